#pragma once

#include <QString>
#include <QtGlobal>

namespace kd::server {

// The service's notion of "now" in milliseconds since the Unix epoch. For tests only, a file
// holding a number of seconds can be named: that many seconds are added to the real time, so
// expiry can be tried without waiting. The product never names one.
class ServiceClock {
 public:
  explicit ServiceClock(QString offsetFile = {});
  qint64 nowMs() const;

 private:
  QString m_offsetFile;
};

}  // namespace kd::server
