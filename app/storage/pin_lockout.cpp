/*
 * Converts the persisted PIN attempt record to and from JSON and computes the wait owed after a
 * failed attempt. The reader refuses a record whose counters are negative or are not integers, and
 * the wait doubles up to a ceiling.
 */
#include "storage/pin_lockout.h"

#include <algorithm>

#include "core/json_fields.h"

namespace kd {
namespace {

constexpr qint64 kFreeAttempts = 4;
constexpr qint64 kFirstWaitSeconds = 30;
constexpr qint64 kMaxDoublings = 7;
constexpr qint64 kMaxWaitSeconds = 3600;

// A value under `key`: 0 when absent, nothing when it is not a non-negative integer.
std::optional<qint64> counter(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end()) return 0;
  const auto value = record::integerOf(*found);
  if (!value || *value < 0) return std::nullopt;
  return *value;
}

}  // namespace

std::optional<PinAttempts> readPinAttempts(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto count = counter(record, "count");
  const auto until = counter(record, "until");
  if (!count || !until) return std::nullopt;
  return PinAttempts{*count, *until};
}

Json pinAttemptsRecord(const PinAttempts& attempts) {
  return Json{{"count", attempts.count}, {"until", attempts.untilMs}};
}

qint64 pinWaitSeconds(qint64 attempt) {
  if (attempt <= kFreeAttempts) return 0;
  // Attempt 5 waits 30 s, 6 waits 60 and 11 waits 1920. From attempt 12 on, the shift by 7 gives
  // 3840, which the clamp holds at 3600.
  const qint64 doublings = std::min(attempt - kFreeAttempts - 1, kMaxDoublings);
  return std::clamp(kFirstWaitSeconds << doublings, kFirstWaitSeconds, kMaxWaitSeconds);
}

}  // namespace kd
