// Sign-in password recovery: a link by e-mail, then a new password through the link's token.
#include "server/auth/accounts.h"
#include "server/auth/recovery_links.h"
#include "server/http/api_router.h"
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
                recoveryLink(request.services().websiteUrl, token)});
  return Json::object();
}

// Sets a new sign-in password with the token of a recovery link, for a client of the API; the
// link's own page does the same through a form (recovery_page.cpp).
Json completeRecovery(Request& request) {
  const Json& body = request.body();
  const QString token = textField(body, "token", 200);
  const QString password = textField(body, "password", 1024);
  setPasswordThroughRecoveryLink(request, token, password);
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
