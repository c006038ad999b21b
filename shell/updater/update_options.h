#pragma once

#include <QString>
#include <QStringList>

namespace kd {

class Clock;

// What the Linux update library is built with, beyond the interface's settings.
struct LinuxUpdateOptions {
  // The installer of a verified package: the program, then its arguments; every "{package}" in
  // them is replaced by the package's absolute path (each argument stays one argument, no shell).
  QStringList installCommand;
  // The largest package downloaded, whatever the feed announces.
  qint64 packageSizeLimit = qint64{512} << 20;
  // A CA certificate file trusted for the feed and the package in addition to the system's (a
  // development build's, or a test's); empty for none.
  QString extraCaFile;
  // The clock of the automatic checks; the system's when null. Must outlive the library.
  Clock* clock = nullptr;
};

// The options of the product: the installer and the extra CA file of the build settings.
LinuxUpdateOptions productUpdateOptions();

}  // namespace kd
