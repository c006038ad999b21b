#pragma once

#include <map>
#include <memory>

#include "core/clock.h"

namespace kd::test {

// A clock that moves only when the test says so; due calls run in order of their due time.
class ManualClock : public Clock {
 public:
  explicit ManualClock(qint64 nowMs = 1'700'000'000'000) : m_now(nowMs) {}

  qint64 nowMs() const override { return m_now; }
  qint64 monotonicMs() const override { return m_monotonic; }
  std::unique_ptr<ScheduledCall> schedule(qint64 delayMs, std::function<void()> callback) override;

  // Moves both clocks forward and runs every call that falls due, in order.
  void advance(qint64 ms);
  // Sets the wall clock alone (forward or back); the monotonic clock and timers do not move.
  void setWallTime(qint64 nowMs) { m_now = nowMs; }
  // Number of calls still pending.
  int pending() const { return static_cast<int>(m_calls.size()); }

 private:
  friend class ManualCall;
  qint64 m_now;
  qint64 m_monotonic = 0;
  quint64 m_nextId = 0;
  std::multimap<std::pair<qint64, quint64>, std::function<void()>> m_calls;
};

}  // namespace kd::test
