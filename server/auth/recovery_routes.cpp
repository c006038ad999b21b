// Sign-in password recovery: a link by e-mail, then a new password through the link's token.
#include "server/auth/accounts.h"
#include "server/auth/password_hash.h"
#include "server/auth/tokens.h"
#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"
#include "server/store/database.h"
#include "server/support/policy.h"
#include "server/support/secrets.h"

namespace kd::server {
namespace {

// Answers {} whether or not the account exists, so the answer tells nobody which addresses have
// accounts. At most one link a minute per account is sent.
Json startRecovery(Request& request) {
  const QString email = textField(request.body(), "email");
  const auto account = findAccountByEmail(request.db(), email);
  if (!account || request.now() - account->recoveryMailAt < policy::kRecoveryMailInterval)
    return Json::object();
  const QString token = randomToken(32);
  Database& db = request.db();
  db.query(QStringLiteral("DELETE FROM recovery_links WHERE account_id = ?")).bind(account->id).exec();
  db.query(QStringLiteral("INSERT INTO recovery_links (token_hash, account_id, expires_at) VALUES (?, ?, ?)"))
      .bind(hashSecret(token))
      .bind(account->id)
      .bind(request.now() + policy::kRecoveryLinkLife)
      .exec();
  db.query(QStringLiteral("UPDATE accounts SET recovery_mail_at = ? WHERE id = ?"))
      .bind(request.now())
      .bind(account->id)
      .exec();
  request.mail({account->email,
                QStringLiteral("account-recovery"),
                {},
                request.services().websiteUrl + QStringLiteral("/app/nova-senha/#token=") + token});
  return Json::object();
}

// Sets a new sign-in password with the token of a recovery link. The link is used up and every
// session of the account ends: whoever held the old password is signed out.
Json completeRecovery(Request& request) {
  const Json& body = request.body();
  const QString token = textField(body, "token", 200);
  const QString password = textField(body, "password", 1024);
  if (!isAcceptablePassword(password))
    throw HttpError(status::kBadRequest, QStringLiteral("Use de 8 a 1024 caracteres na senha de entrada."));
  Database& db = request.db();
  SqlQuery q = db.query(
      QStringLiteral("SELECT account_id FROM recovery_links WHERE token_hash = ? AND expires_at > ?"));
  q.bind(hashSecret(token)).bind(request.now()).exec();
  if (!q.next())
    throw HttpError(status::kBadRequest,
                    QStringLiteral("O link de recuperação expirou ou já foi usado. Peça um novo link."));
  const QString accountId = q.text(0);
  db.query(QStringLiteral("DELETE FROM recovery_links WHERE account_id = ?")).bind(accountId).exec();
  db.query(
        QStringLiteral("UPDATE accounts SET password_hash = ?, failed_sign_ins = 0, sign_in_blocked_until = 0"
                       " WHERE id = ?"))
      .bind(hashPassword(password))
      .bind(accountId)
      .exec();
  revokeAccountTokens(db, accountId);
  return Json::object();
}

}  // namespace

void addRecoveryRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  using Access = ApiRouter::Access;
  router.add(Method::Post, QStringLiteral("/auth/recovery/start"), startRecovery, Access::Public);
  router.add(Method::Post, QStringLiteral("/auth/recovery/complete"), completeRecovery, Access::Public);
}

}  // namespace kd::server
