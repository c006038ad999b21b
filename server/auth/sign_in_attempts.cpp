/*
 * Each address keeps a deque of attempt times in milliseconds, oldest first. attempt trims that
 * deque to the last minute before comparing its size with the limit, and sweep drops whole stale
 * addresses from the hash.
 */
#include "server/auth/sign_in_attempts.h"

#include "server/support/policy.h"

namespace kd::server {

SignInAttempts::SignInAttempts(int perMinute) : m_perMinute(perMinute) {}

qint64 SignInAttempts::attempt(const QHostAddress& address, qint64 nowMs) {
  sweep(nowMs);
  std::deque<qint64>& times = m_attempts[address];
  while (!times.empty() && times.front() <= nowMs - policy::kMinute) times.pop_front();
  // The wait is rounded up to whole seconds. With the oldest attempt at t and now at t + kMinute −
  // 500, it is (500 + 999) / 1000 = 1.
  if (static_cast<int>(times.size()) >= m_perMinute)
    return (times.front() + policy::kMinute - nowMs + 999) / 1000;
  times.push_back(nowMs);
  return 0;
}

void SignInAttempts::sweep(qint64 nowMs) {
  if (nowMs - m_lastSweep < policy::kMinute) return;
  m_lastSweep = nowMs;
  m_attempts.removeIf([nowMs](const auto& entry) {
    return entry.value().empty() || entry.value().back() <= nowMs - policy::kMinute;
  });
}

}  // namespace kd::server
