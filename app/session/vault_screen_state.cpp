#include "vault_screen_state.h"

namespace kd {

VaultScreenState::VaultScreenState(VaultCrypto& crypto, Clock& clock, QObject* parent)
    : QObject(parent), m_crypto(crypto), m_clock(clock) {
  connect(&m_dialogs, &DialogHost::dialogsChanged, this, &VaultScreenState::changed);
}

VaultScreenState::~VaultScreenState() {
  dispose();
}

void VaultScreenState::start() {
  m_shown = true;
  connect(&m_lifecycle, &AppLifecycle::stateChanged, this, &VaultScreenState::onLifecycleChanged);
}

void VaultScreenState::dispose() {
  if (!m_shown) return;
  m_shown = false;
  disconnect(&m_lifecycle, nullptr, this, nullptr);
  m_idleTimer.reset();
  disposeRootKey();
  cancelPairing();
  m_vaultSecretField.wipe();
  m_recoveryKey.reset();
}

void VaultScreenState::redraw() {
  if (m_shown) emit changed();
}

void VaultScreenState::setModalOpen(bool open) {
  if (m_modalFlag == open) return;
  m_modalFlag = open;
  redraw();
}

}  // namespace kd
