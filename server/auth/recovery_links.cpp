/*
 * Looks up recovery links by a hash of their token among rows not yet expired, and uses a live
 * link to set a new sign-in password. The rules check comes first, then the link lookup, then
 * hashing, and only then are the link deleted, the password and slow-down counters written and the
 * account's tokens revoked.
 */
#include "server/auth/recovery_links.h"

#include <optional>

#include "server/auth/accounts.h"
#include "server/auth/tokens.h"
#include "server/http/http_error.h"
#include "server/http/request.h"
#include "server/store/database.h"
#include "server/support/secrets.h"

namespace kd::server {
namespace {

// The account of the live link `token` names, if any.
std::optional<QString> liveLinkAccount(Database& db, const QString& token, qint64 now) {
  // The token is looked up by its hash, so the plain token is not needed in the table; a row at or
  // past expires_at counts as absent.
  SqlQuery q = db.query(
      QStringLiteral("SELECT account_id FROM recovery_links WHERE token_hash = ? AND expires_at > ?"));
  q.bind(hashSecret(token)).bind(now).exec();
  if (!q.next()) return std::nullopt;
  return q.text(0);
}

[[noreturn]] void refuseDeadLink() {
  throw HttpError(status::kBadRequest,
                  QStringLiteral("O link de recuperação expirou ou já foi usado. Peça um novo link."));
}

}  // namespace

QString recoveryLink(const QString& websiteUrl, const QString& token) {
  return websiteUrl + kRecoveryPagePath + QStringLiteral("?token=") + token;
}

void requireLiveRecoveryLink(Database& db, const QString& token, qint64 now) {
  if (!liveLinkAccount(db, token, now)) refuseDeadLink();
}

void setPasswordThroughRecoveryLink(Request& request, const QString& token, const QString& password) {
  // Checked before the token lookup, so a refused password leaves the link live.
  if (!isAcceptablePassword(password))
    throw HttpError(status::kBadRequest, QStringLiteral("Use de 8 a 1024 caracteres na senha de entrada."));
  Database& db = request.db();
  const std::optional<QString> accountId = liveLinkAccount(db, token, request.now());
  if (!accountId) refuseDeadLink();
  // Hashing happens before any write, so if it throws, nothing has changed yet.
  const QString passwordHash = request.hashedPassword(password);
  // Deletes every recovery link of the account, not only the one used.
  db.query(QStringLiteral("DELETE FROM recovery_links WHERE account_id = ?")).bind(*accountId).exec();
  db.query(
        QStringLiteral("UPDATE accounts SET password_hash = ?, failed_sign_ins = 0, sign_in_blocked_until = 0"
                       " WHERE id = ?"))
      .bind(passwordHash)
      .bind(*accountId)
      .exec();
  // Revoking the account's tokens ends every session, including any opened with the old password.
  revokeAccountTokens(db, *accountId);
}

}  // namespace kd::server
