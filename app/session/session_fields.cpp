/*
 * Setters for the sign-in form. The text setters return early on an unchanged value, so their
 * signals and redraws fire only on real edits.
 */
#include "vault_screen_state.h"

namespace kd {

void VaultScreenState::setEmailField(const QString& text) {
  if (m_context.fields.email == text) return;
  m_context.fields.email = text;
  redraw();
}

void VaultScreenState::setLoginPasswordField(const QString& text) {
  if (m_context.fields.loginPassword == text) return;
  m_context.fields.loginPassword = text;
  emit loginPasswordFieldChanged();
  redraw();
}

void VaultScreenState::setCodeField(const QString& text) {
  if (m_context.fields.code == text) return;
  m_context.fields.code = text;
  emit codeFieldChanged();
  redraw();
}

// Switching mode drops any pending email challenge and clears the code, so a typed code doesn't
// carry over.
void VaultScreenState::setEmailCodeMode(bool emailCode) {
  m_context.fields.emailCodeMode = emailCode;
  m_context.fields.emailChallenge.reset();
  setCodeField(QString());
  redraw();
}

// Stores the secret without a redraw; the flag chooses recovery-key unlocking over the vault
// password.
void VaultScreenState::setVaultSecret(SecretBytes secret, bool isRecoveryKey) {
  m_context.fields.vaultSecret = std::move(secret);
  m_context.fields.useRecoveryKey = isRecoveryKey;
}

}  // namespace kd
