#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

namespace kd {

// The installer command for one package: `command` (the program, then its arguments) with every
// "{package}" replaced by `packagePath`, each argument staying one argument whatever it holds.
QStringList installerCommand(const QStringList& command, const QString& packagePath);

// How a run of the installer ended.
struct InstallerEnd {
  enum class Kind {
    Succeeded,
    // It exited with another status, or was ended by a signal (`exitCode` is then -1).
    Failed,
    // It could not be started at all.
    NotStarted,
    // `stop` was raised while it was still running: it goes on by itself, nobody waits for it.
    Abandoned,
  };
  Kind kind;
  int exitCode = 0;
};

// Runs `command` directly (no shell; the program is looked up in PATH when it holds no "/"), with
// standard input from /dev/null, and waits for it to end or for `stop`. Blocks: call it off the
// UI thread.
InstallerEnd runInstaller(const QStringList& command, const std::atomic<bool>& stop);

}  // namespace kd
