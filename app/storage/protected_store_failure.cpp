/*
 * Maps platform failures of the protected store to FormatFailures that carry a Portuguese sentence
 * for the person, so callers never show a raw platform failure. Both functions always throw.
 */
#include "storage/protected_store_failure.h"

#include <QString>

namespace kd {

void raiseProtectedStoreFailure(const PlatformFailure& failure) {
  const QString& details = failure.details();
  // The detail -128, or any code that contains CANCEL, gets the cancelled sentence, which tells
  // the person the access is still saved.
  if (details == QStringLiteral("-128") || failure.code().contains(QStringLiteral("CANCEL"))) {
    throw FormatFailure(
        QStringLiteral("Desbloqueio cancelado. Seu acesso continua salvo; tente novamente quando quiser."));
  }
  // Only these two detail codes get the sentence that names the code. Every other failure falls
  // through to the generic sentence below.
  if (details == QStringLiteral("-25291") || details == QStringLiteral("-25308")) {
    throw FormatFailure(
        QStringLiteral("O armazenamento protegido está indisponível (código %1). Desbloqueie o "
                       "aparelho com seu código e tente novamente. Se continuar, reinicie o "
                       "aparelho. Seu cofre não foi apagado.")
            .arg(details));
  }
  throw FormatFailure(
      QStringLiteral("Não foi possível acessar a proteção do dispositivo. Confirme o desbloqueio "
                     "e tente novamente. Seu cofre não foi apagado."));
}

void raiseProtectedStoreUnavailable() {
  throw FormatFailure(
      QStringLiteral("Configure a senha da sua conta do Mac para proteger o Keldora. O Touch ID "
                     "também pode ser usado, quando disponível."));
}

}  // namespace kd
