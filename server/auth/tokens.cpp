/*
 * Keeps bearer tokens in the tokens table keyed by a hash, so the plain token exists only in the
 * IssuedToken returned at issue time. Lookup, renewal and revocation all take the hash. Revocation
 * sets a revoked flag rather than deleting rows, and findSession skips revoked or expired rows.
 */
#include "server/auth/tokens.h"

#include "server/store/database.h"
#include "server/support/policy.h"
#include "server/support/secrets.h"

namespace kd::server {
namespace {

QString kindName(TokenKind kind) {
  return kind == TokenKind::Device ? QStringLiteral("device") : QStringLiteral("sign-in");
}

qint64 lifeOf(TokenKind kind) {
  return kind == TokenKind::Device ? policy::kDeviceTokenLife : policy::kSignInTokenLife;
}

}  // namespace

IssuedToken issueToken(Database& db, const QString& accountId, TokenKind kind, const QString& deviceName,
                       const QString& installationId, qint64 now) {
  IssuedToken issued{randomToken(32), now + lifeOf(kind)};
  // An empty installation id is stored as SQL NULL. The installation_id = ? matches in the revoke
  // functions never select such rows, because NULL equals nothing.
  db.query(QStringLiteral("INSERT INTO tokens (token_hash, account_id, kind, installation_id, device_name,"
                          " created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)"))
      .bind(hashSecret(issued.token))
      .bind(accountId)
      .bind(kindName(kind))
      .bind(installationId.isEmpty() ? nullText() : QVariant(installationId))
      .bind(deviceName)
      .bind(now)
      .bind(issued.expiresAt)
      .exec();
  return issued;
}

std::optional<Session> findSession(Database& db, const QString& token, qint64 now) {
  // Rejects empty tokens, or tokens over 200 characters, before hashing or querying.
  if (token.isEmpty() || token.size() > 200) return std::nullopt;
  const QString tokenHash = hashSecret(token);
  SqlQuery q =
      db.query(QStringLiteral("SELECT account_id, kind, device_name, installation_id FROM tokens"
                              " WHERE token_hash = ? AND revoked = 0 AND expires_at > ?"));
  q.bind(tokenHash).bind(now).exec();
  // No row means the token is unknown, revoked or expired; expires_at must be strictly later than
  // now.
  if (!q.next()) return std::nullopt;
  // Any kind other than 'device' reads as a sign-in token.
  return Session{tokenHash, q.text(0),
                 q.text(1) == QStringLiteral("device") ? TokenKind::Device : TokenKind::SignIn, q.text(2),
                 q.text(3)};
}

qint64 renewDeviceToken(Database& db, const QString& tokenHash, qint64 now) {
  const qint64 expiresAt = now + policy::kDeviceTokenLife;
  // Only device rows match; the renew route has already checked the session kind.
  db.query(QStringLiteral("UPDATE tokens SET expires_at = ? WHERE token_hash = ? AND kind = 'device'"))
      .bind(expiresAt)
      .bind(tokenHash)
      .exec();
  return expiresAt;
}

void revokeToken(Database& db, const QString& tokenHash) {
  db.query(QStringLiteral("UPDATE tokens SET revoked = 1 WHERE token_hash = ?")).bind(tokenHash).exec();
}

void revokeEarlierDeviceTokens(Database& db, const QString& accountId, const QString& installationId,
                               const QString& keep) {
  // token_hash <> ? keeps the asking token. trustDevice inserts the new token after this call, so
  // the new token is not revoked here.
  db.query(QStringLiteral("UPDATE tokens SET revoked = 1 WHERE account_id = ? AND kind = 'device'"
                          " AND installation_id = ? AND token_hash <> ?"))
      .bind(accountId)
      .bind(installationId)
      .bind(keep)
      .exec();
}

void revokeInstallationTokens(Database& db, const QString& accountId, const QString& installationId) {
  // Matches tokens of both kinds on that installation.
  db.query(QStringLiteral("UPDATE tokens SET revoked = 1 WHERE account_id = ? AND installation_id = ?"))
      .bind(accountId)
      .bind(installationId)
      .exec();
}

void revokeAccountTokens(Database& db, const QString& accountId) {
  db.query(QStringLiteral("UPDATE tokens SET revoked = 1 WHERE account_id = ?")).bind(accountId).exec();
}

}  // namespace kd::server
