#pragma once

#include <QCoroTask>
#include <optional>
#include <string>

namespace kd {

class DevicePairing;
class SessionContext;
class SessionState;
class VaultSync;

// Opening the vault with this device's saved access, online or from the offline copy, and
// offering the saved access at start.
class DeviceEntry {
 public:
  DeviceEntry(SessionContext& context, DevicePairing& pairing, VaultSync& vaultSync);

  // At start: offers the saved access and, with direct entry, opens the vault at once.
  [[nodiscard]] QCoro::Task<void> loadSavedState();
  [[nodiscard]] QCoro::Task<void> deviceUnlock(bool localOnly = false);
  [[nodiscard]] QCoro::Task<void> openOffline();
  // "Conectar" in the offline banner: back online with the saved access, or to the sign-in form.
  [[nodiscard]] QCoro::Task<void> leaveOffline();

 private:
  // Takes the offline copy into the session, when it belongs to the expected account and key.
  void offlineEntry(const std::optional<std::string>& expectedUid,
                    const std::optional<std::string>& expectedKeyId);

  SessionContext& m_context;
  SessionState& m_session;
  DevicePairing& m_pairing;
  VaultSync& m_vaultSync;
};

}  // namespace kd
