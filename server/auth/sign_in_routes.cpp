// Signing in with the sign-in password and a second factor: an authenticator code, or a code
// sent by e-mail.
#include "server/auth/authenticator_check.h"
#include "server/auth/email_codes.h"
#include "server/auth/sign_in_checks.h"
#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"

namespace kd::server {
namespace {

// The same purpose is passed when the challenge is started and when it is redeemed, which ties the
// two steps of an e-mail sign-in together.
const char* const kEmailPurpose = "sign-in";
// The client only ever sees these ids and masked labels, never the addresses themselves.
const QString kPrimaryDestination = QStringLiteral("primary");
const QString kBackupDestination = QStringLiteral("backup");

// Order matters: the password check with its per-account throttle comes first, then the
// authenticator code. Failures are cleared only once both have passed.
Json login(Request& request) {
  const Json& body = request.body();
  const QString email = textField(body, "email");
  const QString password = textField(body, "password");
  const QString otp = textField(body, "otp", 100);
  const QString deviceName = deviceNameOf(body);
  const Account account = checkSignInPassword(request, email, password);
  checkAuthenticatorCode(request, account, otp);
  clearSignInFailures(request, account);
  return signInReply(request, account.id, deviceName);
}

Json startEmailSignIn(Request& request) {
  const Json& body = request.body();
  const QString email = textField(body, "email");
  const QString password = textField(body, "password");
  // Without destination_id the call only lists where a code can go; with it, the call sends the
  // code. Both calls check the password again.
  const bool choosing = !body.contains("destination_id");
  const QString destination = choosing ? QString() : textField(body, "destination_id", 100);
  const Account account = checkSignInPassword(request, email, password);
  // Cleared as soon as the password passes; the e-mail code is checked later, in a separate
  // request.
  clearSignInFailures(request, account);
  if (choosing) {
    Json destinations =
        Json::array({{{"id", toUtf8(kPrimaryDestination)}, {"label", toUtf8(maskedEmail(account.email))}}});
    // The backup destination is offered only when the account has a backup address.
    if (!account.backupEmail.isEmpty())
      destinations.push_back(
          {{"id", toUtf8(kBackupDestination)}, {"label", toUtf8(maskedEmail(account.backupEmail))}});
    return {{"destinations", std::move(destinations)}};
  }
  QString address;
  // Asking for the backup on an account with none falls through to the same 400 as an unknown id.
  if (destination == kPrimaryDestination)
    address = account.email;
  else if (destination == kBackupDestination && !account.backupEmail.isEmpty())
    address = account.backupEmail;
  else
    throw HttpError(status::kBadRequest, QStringLiteral("Destino de e-mail desconhecido."));
  const QString label = maskedEmail(address);
  const EmailChallenge challenge =
      startEmailChallenge(request, account.id, address, QString::fromLatin1(kEmailPurpose));
  // Seconds left, derived from the challenge's expiry in milliseconds.
  return {{"challenge_id", toUtf8(challenge.id)},
          {"destination", toUtf8(label)},
          {"expires_in", (challenge.expiresAt - request.now()) / 1000}};
}

Json verifyEmailSignIn(Request& request) {
  const Json& body = request.body();
  const QString challengeId = textField(body, "challenge_id", 100);
  const QString code = textField(body, "code", 100);
  const QString deviceName = deviceNameOf(body);
  // No password is checked here: the challenge id and code alone lead to the account id, and this
  // function touches no failure counter.
  const QString accountId = redeemEmailCode(request, challengeId, QString::fromLatin1(kEmailPurpose), {},
                                            code, status::kUnauthorized);
  return signInReply(request, accountId, deviceName);
}

}  // namespace

void addSignInRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  using Access = ApiRouter::Access;
  router.add(Method::Post, QStringLiteral("/auth/login"), login, Access::SignIn);
  router.add(Method::Post, QStringLiteral("/auth/email/start"), startEmailSignIn, Access::SignIn);
  router.add(Method::Post, QStringLiteral("/auth/email/verify"), verifyEmailSignIn, Access::SignIn);
}

}  // namespace kd::server
