#pragma once

#include "core/failures.h"

namespace kd {

// The service refused a change made against a state that changed meanwhile (HTTP 409): reading
// again and repeating the change may succeed.
class ConflictFailure : public GeneralFailure {
  using GeneralFailure::GeneralFailure;
};

}  // namespace kd
