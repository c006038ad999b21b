// Deleting the account: a code by e-mail, then the code and the word "EXCLUIR". Everything the
// account owns goes with it.
#include "server/auth/accounts.h"
#include "server/auth/email_codes.h"
#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"
#include "server/store/database.h"

namespace kd::server {
namespace {

// redeemEmailCode matches on both challenge id and purpose, so a code started for another purpose
// is refused here.
const QString kPurpose = QStringLiteral("account-deletion");

Json start(Request& request) {
  const auto account = findAccount(request.db(), request.accountId());
  // Answers 401 when the session's account id no longer finds a row.
  if (!account)
    throw HttpError(status::kUnauthorized,
                    QStringLiteral("Sua sessão expirou. Entre novamente na sua conta."));
  // Starting again replaces any earlier deletion code of this account.
  const EmailChallenge challenge = startEmailChallenge(request, account->id, account->email, kPurpose);
  return {{"challenge_id", toUtf8(challenge.id)},
          {"email", toUtf8(account->email)},
          {"expires_in", (challenge.expiresAt - request.now()) / 1000}};
}

Json confirm(Request& request) {
  const Json& body = request.body();
  refuseUnknownKeys(body, {"challenge_id", "code", "confirmation"});
  const QString challengeId = textField(body, "challenge_id", 100);
  const QString code = textField(body, "code", 100);
  // The confirmation word is checked before the code is redeemed, so mistyping it does not spend a
  // code attempt.
  if (textField(body, "confirmation", 100) != QStringLiteral("EXCLUIR"))
    throw HttpError(status::kBadRequest, QStringLiteral("Digite EXCLUIR para confirmar."));
  const QString accountId = request.accountId();
  // Passing the session's account id means a challenge that belongs to another account is refused
  // with 403, like a wrong code.
  redeemEmailCode(request, challengeId, kPurpose, accountId, code, status::kForbidden);
  request.db().query(QStringLiteral("DELETE FROM accounts WHERE id = ?")).bind(accountId).exec();
  return Json::object();
}

}  // namespace

void addDeletionRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  router.add(Method::Post, QStringLiteral("/me/deletion/start"), start);
  router.add(Method::Post, QStringLiteral("/me/deletion/confirm"), confirm);
}

}  // namespace kd::server
