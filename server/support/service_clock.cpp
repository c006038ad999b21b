/*
 * Gives the current time, shifted by a seconds offset read from an optional file.
 */
#include "server/support/service_clock.h"

#include <QDateTime>
#include <QFile>

namespace kd::server {

ServiceClock::ServiceClock(QString offsetFile) : m_offsetFile(std::move(offsetFile)) {}

qint64 ServiceClock::nowMs() const {
  qint64 offsetSeconds = 0;
  if (!m_offsetFile.isEmpty()) {
    QFile file(m_offsetFile);
    // The file is read again on every call; unreadable or non-numeric content gives 0, so "3600"
    // adds an hour and "abc" adds nothing.
    if (file.open(QIODevice::ReadOnly)) offsetSeconds = file.readAll().trimmed().toLongLong();
  }
  return QDateTime::currentMSecsSinceEpoch() + offsetSeconds * 1000;
}

}  // namespace kd::server
