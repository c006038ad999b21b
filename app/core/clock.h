#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace kd {

// A pending one-shot call; destroying the handle cancels it.
class ScheduledCall {
 public:
  virtual ~ScheduledCall() = default;
};

// Wall time, monotonic time and one-shot timers, injectable so that lockouts, one-time codes
// and timers are testable without sleeping.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual qint64 nowMs() const = 0;
  // Milliseconds on a clock that never goes back.
  virtual qint64 monotonicMs() const = 0;
  // Calls `callback` once, on the event loop, after `delayMs`.
  virtual std::unique_ptr<ScheduledCall> schedule(qint64 delayMs, std::function<void()> callback) = 0;

  // The process-wide clock of the real world.
  static Clock& system();
};

}  // namespace kd
