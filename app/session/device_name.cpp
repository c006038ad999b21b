#include "device_name.h"

namespace kd {

// Chosen at compile time; any platform other than Windows or macOS reports linux.
QString deviceName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("Keldora em windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("Keldora em macos");
#else
  return QStringLiteral("Keldora em linux");
#endif
}

}  // namespace kd
