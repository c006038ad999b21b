/*
 * Checks the authenticator code of a password sign-in and accepts the codes of the current time
 * step and of its two neighbours. The matched step is stored in totp_last_step, and that step and
 * every earlier one are skipped afterwards, so each code works at most once. When none matches,
 * the failure goes to refuseSignIn, which counts it against the account.
 */
#include "server/auth/authenticator_check.h"

#include <sodium.h>

#include "server/auth/sign_in_checks.h"
#include "server/http/http_error.h"
#include "server/http/request.h"
#include "server/store/database.h"
#include "vault/otp.h"

namespace kd::server {
namespace {

bool sameCode(const QString& a, const QString& b) {
  // sodium_memcmp compares in time independent of where the bytes differ. It is called only after
  // the lengths match, because it compares a single length.
  const QByteArray left = a.toLatin1();
  const QByteArray right = b.toLatin1();
  return left.size() == right.size() &&
         sodium_memcmp(left.constData(), right.constData(), static_cast<std::size_t>(left.size())) == 0;
}

}  // namespace

void checkAuthenticatorCode(Request& request, const Account& account, const QString& code) {
  if (account.totpSecret.isEmpty()) return;
  const QString typed = code.trimmed();
  if (typed.isEmpty())
    throw HttpError(status::kUnauthorized, QStringLiteral("Informe o código do autenticador."));
  const OtpConfig config = otpConfig(account.totpSecret);
  // request.now() is in milliseconds. With a 30-second period, at 95 s the current step is 3 and
  // steps 2, 3 and 4 are tried.
  const qint64 nowSeconds = request.now() / 1000;
  const qint64 currentStep = nowSeconds / config.period;
  for (qint64 step = currentStep - 1; step <= currentStep + 1; ++step) {
    // Skipping steps at or before the last used one stops a code from being replayed, including an
    // older neighbour's code.
    if (step <= account.totpLastStep) continue;
    if (!sameCode(otpCodeAt(config, step * config.period).code, typed)) continue;
    request.db()
        .query(QStringLiteral("UPDATE accounts SET totp_last_step = ? WHERE id = ?"))
        .bind(step)
        .bind(account.id)
        .exec();
    return;
  }
  // Reached when every candidate step was already used or its code differed.
  refuseSignIn(request, account, QStringLiteral("Código do autenticador incorreto."));
}

}  // namespace kd::server
