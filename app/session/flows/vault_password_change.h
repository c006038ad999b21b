#pragma once

#include <QCoroTask>
#include <QString>

#include "core/json.h"
#include "core/secret_bytes.h"
#include "session/state/flow_ticket.h"

namespace kd {

class SessionContext;
class SessionState;
class VaultSync;

// Giving the vault a new vault password (or its first one): the root key saved on this device is
// rewrapped, the account's key ring replaced on the service with a compare-and-set revision, and
// this device's saved access and offline copy rewritten.
class VaultPasswordChange {
 public:
  VaultPasswordChange(SessionContext& context, VaultSync& vaultSync);

  // Opens the vault password dialog with saveNewPassword as its save step.
  [[nodiscard]] QCoro::Task<void> changeVaultPassword();
  // The dialog's save step: the result text once the service holds the new ring.
  [[nodiscard]] QCoro::Task<QString> saveNewPassword(SecretBytes newPassword);

 private:
  // The steps after the saved record was read, for the change that `flow` started.
  [[nodiscard]] QCoro::Task<QString> replaceKeyring(SecretBytes newPassword, Json saved, FlowTicket flow);

  SessionContext& m_context;
  SessionState& m_session;
  VaultSync& m_vaultSync;
};

}  // namespace kd
