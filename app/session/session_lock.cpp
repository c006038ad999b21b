/*
 * Decides when the open vault is locked: on request, after idle time, on going to the background,
 * when a deferred lock ends, or before an update. lock() clears pairing, pending devices, earlier
 * vaults, open dialogs, items, the notice, the typed secret and the recovery key, and stops the
 * idle timer.
 */
#include "vault_screen_state.h"

namespace kd {
namespace {

// 300,000 ms is five minutes of inactivity before touch()'s timer locks.
constexpr qint64 kIdleLockMs = 300'000;

}  // namespace

void VaultScreenState::lock() {
  m_session.lock();
  m_context.requests.cancelPairing();
  m_context.requests.pendingDevices = Json::array();
  m_context.earlier.forget();
  m_context.earlier.reconnecting = false;
  if (m_context.deviceOpen()) device().lock();
  if (modalOpen() && m_session.shown()) {
    m_context.dialogs.closeAll();
    m_modalFlag = false;
  }
  m_context.vault.replaceItems(Json::array());
  m_context.notice.text.clear();
  m_context.fields.vaultSecret.wipe();
  m_session.recoveryKey.reset();
  m_idleTimer.reset();
  redraw();
}

void VaultScreenState::touch() {
  // Each call replaces the timer, so the five minutes restart from the latest activity. Nothing is
  // scheduled without an open root key or with auto-lock off.
  if (!m_session.rootKey() || !autoLock()) return;
  m_idleTimer = clock().schedule(kIdleLockMs, [this] { lock(); });
}

void VaultScreenState::onLifecycleChanged(Lifecycle state) {
  // Going to the background does not lock while a lock is deferred; endDeferLock applies the lock
  // afterwards.
  if ((state == Lifecycle::Paused || state == Lifecycle::Hidden) && autoLock() && !m_session.deferLock())
    lock();
}

void VaultScreenState::applyProtectionMode(const QString& mode) {
  m_context.deviceStatus.autoLock = mode != protection_mode::kNone;
  if (!autoLock()) m_idleTimer.reset();
  redraw();
}

void VaultScreenState::endDeferLock(DeferredLock ending) {
  const bool background = m_lifecycle.inBackground();
  // IfAutoLockInBackground locks only with auto-lock on, and IfInBackground locks regardless.
  // Never, or any scope ending in the foreground, leaves the vault open.
  if ((ending == DeferredLock::IfAutoLockInBackground && autoLock() && background) ||
      (ending == DeferredLock::IfInBackground && background))
    lock();
}

bool VaultScreenState::prepareForUpdate() {
  // Refuses while busy, deferring, showing a dialog or with writes pending, so an update doesn't
  // cut into a save; otherwise it locks and agrees.
  if (!m_session.shown() || m_busy || m_session.deferLock() || modalOpen() || m_session.pendingWrites() > 0)
    return false;
  lock();
  return true;
}

}  // namespace kd
