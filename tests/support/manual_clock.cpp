/*
 * Pending calls sit in a map ordered by due monotonic time, then by a rising id; schedule hands
 * back a ManualCall whose destruction erases its entry, and advance runs due entries in that
 * order.
 */
#include "manual_clock.h"

namespace kd::test {

class ManualCall : public ScheduledCall {
 public:
  ManualCall(ManualClock& clock, std::pair<qint64, quint64> key) : m_clock(clock), m_key(key) {}
  ~ManualCall() override { m_clock.m_calls.erase(m_key); }

 private:
  ManualClock& m_clock;
  std::pair<qint64, quint64> m_key;
};

std::unique_ptr<ScheduledCall> ManualClock::schedule(qint64 delayMs, std::function<void()> callback) {
  const std::pair<qint64, quint64> key{m_monotonic + delayMs, m_nextId++};
  m_calls.emplace(key, std::move(callback));
  return std::make_unique<ManualCall>(*this, key);
}

void ManualClock::advance(qint64 ms) {
  const qint64 target = m_monotonic + ms;
  while (!m_calls.empty() && m_calls.begin()->first.first <= target) {
    auto due = m_calls.begin();
    m_now += due->first.first - m_monotonic;
    m_monotonic = due->first.first;
    // Moved out and erased before it runs, so the callback may schedule or cancel calls without
    // touching this entry.
    std::function<void()> callback = std::move(due->second);
    m_calls.erase(due);
    callback();
  }
  m_now += target - m_monotonic;
  m_monotonic = target;
}

}  // namespace kd::test
