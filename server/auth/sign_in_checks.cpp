/*
 * Checks a sign-in password against the account's stored hash and keeps failure state in the
 * accounts row. failed_sign_ins counts consecutive failures, and sign_in_blocked_until is the time
 * before which checkSignInPassword refuses with 429. refuseSignIn raises both after a wrong
 * password. The routes call clearSignInFailures once every check has passed, then signInReply
 * issues the token.
 */
#include "server/auth/sign_in_checks.h"

#include <algorithm>

#include "server/auth/password_hash.h"
#include "server/auth/tokens.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/http/request.h"
#include "server/store/database.h"
#include "server/support/policy.h"

namespace kd::server {
namespace {

const QString kWrongCredentials = QStringLiteral("E-mail ou senha de entrada incorretos.");

// The wait after the given number of consecutive failures: none for the first few, then
// doubling up to the longest wait.
qint64 delayAfter(int failures) {
  // Below the free count there is no wait; at exactly the free count doublings is 0, which gives
  // the first delay.
  if (failures < policy::kFreeSignInFailures) return 0;
  // Caps the shift at 10 places before the result is capped at the longest delay.
  const int doublings = std::min(failures - policy::kFreeSignInFailures, 10);
  return std::min(policy::kFirstSignInDelay << doublings, policy::kLongestSignInDelay);
}

}  // namespace

Account checkSignInPassword(Request& request, const QString& email, const QString& password) {
  const auto account = findAccountByEmail(request.db(), email);
  if (!account) {
    // Checking against a placeholder hash makes an unknown e-mail cost a password check like a
    // known one, so the timing does not tell them apart.
    request.passwordMatches(placeholderPasswordHash(), password);
    throw HttpError(status::kUnauthorized, kWrongCredentials);
  }
  if (account->signInBlockedUntil > request.now()) {
    // Rounded up, so a remaining wait of 1 ms is reported as 1 second, never 0.
    const qint64 seconds = (account->signInBlockedUntil - request.now() + 999) / 1000;
    throw HttpError(
        status::kTooManyRequests,
        QStringLiteral("Muitas tentativas de entrada. Aguarde %1 segundos e tente novamente.").arg(seconds),
        /*keepChanges=*/false, seconds);
  }
  if (!request.passwordMatches(account->passwordHash, password))
    refuseSignIn(request, *account, kWrongCredentials);
  return *account;
}

void refuseSignIn(Request& request, const Account& account, const QString& message) {
  const int failures = account.failedSignIns + 1;
  const qint64 delay = delayAfter(failures);
  request.db()
      .query(
          QStringLiteral("UPDATE accounts SET failed_sign_ins = ?, sign_in_blocked_until = ? WHERE id = ?"))
      .bind(failures)
      .bind(delay ? request.now() + delay : 0)
      .bind(account.id)
      .exec();
  // keepChanges is true so the failure count written above survives the error. The 429 refusal
  // passes false because it wrote nothing.
  throw HttpError(status::kUnauthorized, message, /*keepChanges=*/true);
}

void clearSignInFailures(Request& request, const Account& account) {
  // Skips the write when nothing is recorded, so a sign-in with no past failures does no update.
  if (account.failedSignIns == 0 && account.signInBlockedUntil == 0) return;
  request.db()
      .query(
          QStringLiteral("UPDATE accounts SET failed_sign_ins = 0, sign_in_blocked_until = 0 WHERE id = ?"))
      .bind(account.id)
      .exec();
}

Json signInReply(Request& request, const QString& accountId, const QString& deviceName) {
  const auto account = findAccount(request.db(), accountId);
  if (!account) throw HttpError(status::kUnauthorized, kWrongCredentials);
  const IssuedToken issued = issueToken(request.db(), accountId, TokenKind::SignIn, deviceName,
                                        request.installationId(), request.now());
  return {{"token", toUtf8(issued.token)},
          {"user", {{"id", toUtf8(account->id)}, {"email", toUtf8(account->email)}}}};
}

QString deviceNameOf(const Json& body) {
  // simplified collapses runs of inner whitespace and trims the ends before the cut to 100
  // characters.
  const QString name = textField(body, "device_name", 1000).simplified().left(100);
  return name.isEmpty() ? QStringLiteral("Aparelho sem nome") : name;
}

}  // namespace kd::server
