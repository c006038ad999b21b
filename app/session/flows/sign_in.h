#pragma once

#include <QCoroTask>

#include "core/json.h"

namespace kd {

class DeviceEntry;
class DevicePairing;
class DeviceTrust;
class SessionContext;
class SessionState;
class VaultSync;

// Signing in: the account password with an authenticator or e-mail code, the e-mail code
// request, taking the service's sign-in reply into the session, and opening or creating the vault
// with the vault password or the recovery key.
class SignIn {
 public:
  SignIn(SessionContext& context, DeviceTrust& trust, DevicePairing& pairing, DeviceEntry& entry,
         VaultSync& vaultSync);

  [[nodiscard]] QCoro::Task<void> login();
  [[nodiscard]] QCoro::Task<void> sendEmailCode();
  [[nodiscard]] QCoro::Task<void> acceptLogin(Json reply);
  [[nodiscard]] QCoro::Task<void> unlock();
  // Asks for the vault password or recovery key, then unlocks with it.
  [[nodiscard]] QCoro::Task<void> recoverVaultAccess();
  // Shows the recovery key of a vault created in this session.
  [[nodiscard]] QCoro::Task<void> showRecovery();

 private:
  SessionContext& m_context;
  SessionState& m_session;
  DeviceTrust& m_trust;
  DevicePairing& m_pairing;
  DeviceEntry& m_entry;
  VaultSync& m_vaultSync;
};

}  // namespace kd
