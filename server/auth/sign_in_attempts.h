#pragma once

#include <QHash>
#include <QHostAddress>
#include <deque>

namespace kd::server {

// Sign-in attempts of each client address within the last minute, in memory: an address over the
// limit waits until its oldest attempt is a minute old. Failures of one account are limited
// separately, in the database.
class SignInAttempts {
 public:
  explicit SignInAttempts(int perMinute);

  // Counts an attempt from `address` at `nowMs`, or, over the limit, counts nothing and returns the
  // seconds to wait (0 when the attempt may go on).
  qint64 attempt(const QHostAddress& address, qint64 nowMs);

 private:
  // Forgets addresses with no attempt in the last minute, at most once a minute.
  void sweep(qint64 nowMs);

  int m_perMinute;
  QHash<QHostAddress, std::deque<qint64>> m_attempts;
  qint64 m_lastSweep = 0;
};

}  // namespace kd::server
