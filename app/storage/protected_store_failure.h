#pragma once

#include "core/failures.h"

namespace kd {

// The sentence for a platform failure of the protected store: a cancelled verification, a
// locked or unavailable store (with its code), or any other failure. Always a FormatFailure.
[[noreturn]] void raiseProtectedStoreFailure(const PlatformFailure& failure);

// The protected store cannot be used on this device.
[[noreturn]] void raiseProtectedStoreUnavailable();

}  // namespace kd
