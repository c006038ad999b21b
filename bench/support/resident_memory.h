#pragma once

// The process's resident memory, as the kernel reports it in /proc/self/status.

#include <malloc.h>

#include <QFile>

namespace kd::bench {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1 when it cannot be read.
inline long statusKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
  return -1;
}

// The resident memory in KiB once freed memory has been handed back to the system.
inline long residentKiB() {
  malloc_trim(0);
  return statusKiB("VmRSS:");
}

// The process's peak resident memory in KiB.
inline long peakKiB() {
  return statusKiB("VmHWM:");
}

}  // namespace kd::bench
