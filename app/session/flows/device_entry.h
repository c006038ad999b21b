#pragma once

#include <QCoroTask>
#include <optional>
#include <string>

#include "core/json.h"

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
  // `localOnly` opens from the offline copy (`offlineCopy` when the caller read it already).
  [[nodiscard]] QCoro::Task<void> deviceUnlock(bool localOnly = false,
                                               std::optional<Json> offlineCopy = std::nullopt);
  [[nodiscard]] QCoro::Task<void> openOffline();
  // "Conectar" in the offline banner: back online with the saved access, or to the sign-in form.
  [[nodiscard]] QCoro::Task<void> leaveOffline();

 private:
  // Takes the offline copy (read now unless given) into the session, when it belongs to the
  // expected account and key.
  void offlineEntry(const std::optional<std::string>& expectedUid,
                    const std::optional<std::string>& expectedKeyId,
                    std::optional<Json> document = std::nullopt);

  SessionContext& m_context;
  SessionState& m_session;
  DevicePairing& m_pairing;
  VaultSync& m_vaultSync;
};

}  // namespace kd
