#include "vault_screen_state.h"

#include "controls/pin_dialog.h"
#include "core/detached_task.h"
#include "storage/vault_cache.h"

namespace kd {

VaultScreenState::VaultScreenState(VaultCrypto& crypto, SessionEnvironment environment, Clock& clock,
                                   QObject* parent)
    : QObject(parent),
      m_crypto(crypto),
      m_environment(std::move(environment)),
      m_clock(clock),
      m_installationId(m_environment.dataDirectory),
      m_api(m_environment.api, m_installationId, [this] { return m_token.value_or(QString()); }),
      m_deviceMarker(m_environment.dataDirectory) {
  connect(&m_dialogs, &DialogHost::dialogsChanged, this, &VaultScreenState::changed);
}

VaultScreenState::~VaultScreenState() {
  dispose();
}

void VaultScreenState::start() {
  m_device =
      std::make_unique<DeviceAccess>(m_crypto, pinPromptOn(m_dialogs), m_environment.deviceStores(), m_clock);
  m_shown = true;
  connect(&m_lifecycle, &AppLifecycle::stateChanged, this, &VaultScreenState::onLifecycleChanged);
  // A saved state that cannot be read leaves the sign-in form, without a notice (only a log line).
  detach(loadSavedState());
}

void VaultScreenState::dispose() {
  if (!m_shown) return;
  m_shown = false;
  closeWorkspace();
  disconnect(&m_lifecycle, nullptr, this, nullptr);
  m_idleTimer.reset();
  if (m_device) m_device->lock();
  disposeRootKey();
  cancelPairing();
  m_vaultSecretField.wipe();
  m_recoveryKey.reset();
  m_emailField.clear();
  m_loginPasswordField.clear();
  m_codeField.clear();
}

void VaultScreenState::redraw() {
  if (!m_shown) return;
  followWorkspace();
  emit changed();
}

QCoro::Task<Json> VaultScreenState::api(QString path, ApiCall call) {
  return m_api.api(std::move(path), std::move(call));
}

VaultCache& VaultScreenState::cache() {
  if (!m_cache) m_cache = std::make_unique<VaultCache>(m_environment.dataDirectory);
  return *m_cache;
}

void VaultScreenState::setModalOpen(bool open) {
  if (m_modalFlag == open) return;
  m_modalFlag = open;
  redraw();
}

}  // namespace kd
