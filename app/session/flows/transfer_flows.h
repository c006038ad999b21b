#pragma once

#include <QCoroTask>
#include <QString>

#include "core/json.h"

namespace kd {

class SessionContext;

// "Exportar cofre…": finds how the person proves it is them (the vault password when the vault
// has one, else the device PIN when one is set, else a confirmation), then shows the export dialog
// until it closes.
[[nodiscard]] QCoro::Task<void> exportVault(SessionContext* context);

// The proof kind of the open session (owner_proof's kinds).
[[nodiscard]] QCoro::Task<QString> ownerProofKind(SessionContext* context);

// Checks the proof of `kind`: the vault password against the key ring, or the device PIN through
// the PIN dialog. Raises a FormatFailure with a sentence for the person when it does not hold.
[[nodiscard]] QCoro::Task<void> proveOwner(SessionContext* context, QString kind, QString vaultPassword);

}  // namespace kd
