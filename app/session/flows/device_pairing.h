#pragma once

#include <QCoroTask>
#include <QString>

#include "core/json.h"

namespace kd {

class DeviceTrust;
class SessionContext;
class SessionState;
class VaultSync;

// Pairing: this device, signed in but without the vault key (new, or holding the key of an older
// vault generation), asks another device of the person for it and polls until it arrives.
class DevicePairing {
 public:
  DevicePairing(SessionContext& context, DeviceTrust& trust, VaultSync& vaultSync);

  [[nodiscard]] QCoro::Task<void> startPairing();
  // Asks the service once whether the key arrived; opens the vault with it when it did.
  [[nodiscard]] QCoro::Task<void> receivePairing();
  // The saved key belongs to an older vault generation: the key of the new one is requested.
  [[nodiscard]] QCoro::Task<void> reconnectSavedVault(Json saved, Json keyring);
  // The comparison code of the pending pairing; empty when none is pending.
  QString pairingCode() const;

 private:
  void schedulePoll();
  // Every 3 seconds while a pairing is pending: checks once, but only in the foreground and
  // when nothing else runs; past the deadline the pairing ends with a notice.
  void pollTick();
  // The poll's check: a failure stops the polling (a check by hand may retry) and is shown.
  [[nodiscard]] QCoro::Task<void> receiveFromPoll();

  SessionContext& m_context;
  SessionState& m_session;
  DeviceTrust& m_trust;
  VaultSync& m_vaultSync;
};

}  // namespace kd
