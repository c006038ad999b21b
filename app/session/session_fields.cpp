#include "vault_screen_state.h"

namespace kd {

void VaultScreenState::setEmailField(const QString& text) {
  if (m_emailField == text) return;
  m_emailField = text;
  redraw();
}

void VaultScreenState::setLoginPasswordField(const QString& text) {
  if (m_loginPasswordField == text) return;
  m_loginPasswordField = text;
  emit loginPasswordFieldChanged();
  redraw();
}

void VaultScreenState::setCodeField(const QString& text) {
  if (m_codeField == text) return;
  m_codeField = text;
  emit codeFieldChanged();
  redraw();
}

void VaultScreenState::setEmailCodeMode(bool emailCode) {
  m_emailCodeMode = emailCode;
  m_emailChallenge.reset();
  setCodeField(QString());
  redraw();
}

void VaultScreenState::setVaultSecret(SecretBytes secret, bool isRecoveryKey) {
  m_vaultSecretField = std::move(secret);
  m_useRecoveryKey = isRecoveryKey;
}

}  // namespace kd
