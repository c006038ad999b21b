#pragma once

#include <QtGlobal>
#include <optional>

#include "core/json.h"

namespace kd {

// The record of PIN attempts since the last correct one, {"count", "until"}: "until" is the
// wall-clock time in milliseconds since the epoch before which no attempt is accepted.
struct PinAttempts {
  qint64 count = 0;
  qint64 untilMs = 0;
};

// Reads the attempt record; missing keys count as 0. Nothing for a record of the wrong shape
// (not an object, a value that is not a non-negative integer).
std::optional<PinAttempts> readPinAttempts(const Json& record);
Json pinAttemptsRecord(const PinAttempts& attempts);

// Seconds to wait after the n-th consecutive failed attempt (n counts that attempt): none for the
// first four, then 30 doubling with each attempt, at most 3600.
qint64 pinWaitSeconds(qint64 attempt);

}  // namespace kd
