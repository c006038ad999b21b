#include "vault_screen_state.h"

namespace kd {
namespace {

constexpr qint64 kIdleLockMs = 300'000;

}  // namespace

void VaultScreenState::lock() {
  ++m_generation;
  cancelPairing();
  m_previousVaults = Json::object();
  m_reconnectRecord.reset();
  m_reconnecting = false;
  if (m_device) m_device->lock();
  if (modalOpen() && m_shown) {
    m_dialogs.closeAll();
    m_modalFlag = false;
  }
  disposeRootKey();
  m_items = Json::array();
  ++m_itemsRevision;
  m_message.clear();
  m_vaultSecretField.wipe();
  m_recoveryKey.reset();
  m_pendingDevices = Json::array();
  m_idleTimer.reset();
  redraw();
}

void VaultScreenState::touch() {
  if (!m_rootKey || !m_autoLock) return;
  m_idleTimer = m_clock.schedule(kIdleLockMs, [this] { lock(); });
}

bool VaultScreenState::installRootKey(GuardedKey key, quint64 startedAtGeneration) {
  if (startedAtGeneration != m_generation || !m_shown) {
    key.dispose();
    return false;
  }
  disposeRootKey();
  m_rootKey.emplace(std::move(key));
  ++m_rootKeySerial;
  return true;
}

void VaultScreenState::disposeRootKey() {
  if (!m_rootKey) return;
  m_rootKey->dispose();
  m_rootKey.reset();
  ++m_rootKeySerial;
}

void VaultScreenState::cancelPairing() {
  m_pairingTimer.reset();
  m_pairingId.reset();
}

void VaultScreenState::onLifecycleChanged(Lifecycle state) {
  if ((state == Lifecycle::Paused || state == Lifecycle::Hidden) && m_autoLock && !m_deferLock) lock();
}

void VaultScreenState::applyProtectionMode(const QString& mode) {
  m_autoLock = mode != QStringLiteral("none");
  if (!m_autoLock) m_idleTimer.reset();
  redraw();
}

void VaultScreenState::beginDeferLock() {
  m_deferLock = true;
}

void VaultScreenState::endDeferLock(DeferredLock ending) {
  m_deferLock = false;
  const bool background = m_lifecycle.inBackground();
  if ((ending == DeferredLock::IfAutoLockInBackground && m_autoLock && background) ||
      (ending == DeferredLock::IfInBackground && background))
    lock();
}

void VaultScreenState::beginPendingWrite() {
  ++m_pendingWrites;
}

void VaultScreenState::endPendingWrite() {
  if (m_pendingWrites > 0) --m_pendingWrites;
}

bool VaultScreenState::prepareForUpdate() {
  if (!m_shown || m_busy || m_deferLock || modalOpen() || m_pendingWrites > 0) return false;
  lock();
  return true;
}

}  // namespace kd
