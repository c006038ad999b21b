#pragma once

#include <QCoroTask>
#include <functional>
#include <optional>

#include "core/secret_bytes.h"

namespace kd {

// Asks the person for the device PIN: `creating` is true when a new PIN is being chosen (the
// dialog then also collects its confirmation). Completes with the typed PIN as UTF-8 bytes, in a
// buffer that is zeroed when it goes away, or none when the person cancels. The session
// controller builds it on the PIN dialog shown through its DialogHost, as a modal dialog that a
// press outside does not close.
using PinPrompt = std::function<QCoro::Task<std::optional<SecretBytes>>(bool creating)>;

}  // namespace kd
