#include "session/vault_screen_state.h"

namespace kd {

VaultScreenState::VaultScreenState(VaultCrypto& crypto, QObject* parent)
    : QObject(parent), m_crypto(crypto) {}

VaultScreenState::~VaultScreenState() {
  dispose();
}

void VaultScreenState::start() {
  m_shown = true;
}

void VaultScreenState::dispose() {
  m_shown = false;
}

}  // namespace kd
