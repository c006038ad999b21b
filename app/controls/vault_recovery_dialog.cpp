/*
 * Asks for either a recovery key or the vault password, switching modes only when password mode is
 * allowed. On submit it keeps the trimmed text as UTF-8 secret bytes, then finishes with a map
 * that carries only the chosen mode.
 */
#include "vault_recovery_dialog.h"

#include <QVariantMap>

namespace kd {

VaultRecoveryDialogModel::VaultRecoveryDialogModel(bool passwordModeAllowed, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/VaultRecoveryDialog.qml")), true, parent),
      m_passwordModeAllowed(passwordModeAllowed) {}

QString VaultRecoveryDialogModel::fieldLabel() const {
  return m_recoveryMode ? QStringLiteral("Chave de recuperação") : QStringLiteral("Senha do cofre");
}

QString VaultRecoveryDialogModel::switchLabel() const {
  return m_recoveryMode ? QStringLiteral("Usar a senha do cofre")
                        : QStringLiteral("Usar chave de recuperação");
}

void VaultRecoveryDialogModel::switchMode() {
  // Without password mode the dialog stays in recovery mode, since m_recoveryMode starts true.
  if (!m_passwordModeAllowed) return;
  m_recoveryMode = !m_recoveryMode;
  emit recoveryModeChanged();
}

bool VaultRecoveryDialogModel::submit(const QString& fieldText) {
  const QString trimmed = fieldText.trimmed();
  // Whitespace-only input trims to empty and is refused, as is a submit after the dialog finished.
  if (trimmed.isEmpty() || isFinished()) return false;
  const QByteArray utf8 = trimmed.toUtf8();
  m_secret = SecretBytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  // The result carries only the mode; the caller reads the secret itself through takeSecret.
  finish(QVariantMap{{QStringLiteral("recovery"), m_recoveryMode}});
  return true;
}

}  // namespace kd
