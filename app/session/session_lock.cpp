#include "storage/session_record.h"
#include "vault_screen_state.h"

namespace kd {
namespace {

constexpr qint64 kIdleLockMs = 300'000;

}  // namespace

void VaultScreenState::lock() {
  m_session.lock();
  cancelPairing();
  forgetEarlierVaults();
  m_reconnecting = false;
  if (m_device) m_device->lock();
  if (modalOpen() && m_session.shown()) {
    m_dialogs.closeAll();
    m_modalFlag = false;
  }
  m_items = Json::array();
  ++m_itemsRevision;
  m_message.clear();
  m_vaultSecretField.wipe();
  m_session.recoveryKey.reset();
  m_pendingDevices = Json::array();
  m_idleTimer.reset();
  redraw();
}

void VaultScreenState::forgetEarlierVaults() {
  for (Json& vault : m_previousVaults) wipeSecretFields(vault);
  m_previousVaults = Json::object();
  if (m_reconnectRecord) wipeSecretFields(*m_reconnectRecord);
  m_reconnectRecord.reset();
}

void VaultScreenState::touch() {
  if (!m_session.rootKey() || !m_autoLock) return;
  m_idleTimer = m_clock.schedule(kIdleLockMs, [this] { lock(); });
}

void VaultScreenState::cancelPairing() {
  m_pairingTimer.reset();
  m_pairingId.reset();
}

void VaultScreenState::onLifecycleChanged(Lifecycle state) {
  if ((state == Lifecycle::Paused || state == Lifecycle::Hidden) && m_autoLock && !m_session.deferLock())
    lock();
}

void VaultScreenState::applyProtectionMode(const QString& mode) {
  m_autoLock = mode != QStringLiteral("none");
  if (!m_autoLock) m_idleTimer.reset();
  redraw();
}

void VaultScreenState::endDeferLock(DeferredLock ending) {
  const bool background = m_lifecycle.inBackground();
  if ((ending == DeferredLock::IfAutoLockInBackground && m_autoLock && background) ||
      (ending == DeferredLock::IfInBackground && background))
    lock();
}

bool VaultScreenState::prepareForUpdate() {
  if (!m_session.shown() || m_busy || m_session.deferLock() || modalOpen() || m_session.pendingWrites() > 0)
    return false;
  lock();
  return true;
}

}  // namespace kd
