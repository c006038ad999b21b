/*
 * Starts the system installer for a downloaded package and waits for it. installerCommand puts the
 * package path into each argument. runInstaller encodes the arguments for the file system and
 * spawns the program with stdin on /dev/null. It then polls the child until it ends or the stop
 * flag is raised, and endOf turns the wait status into an InstallerEnd.
 */
#include "updater/installer_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QFile>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kd {
namespace {

// How often a running installer is looked at.
constexpr std::chrono::milliseconds kPollInterval{50};

// posix_spawn's file actions, released on every path.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions{};
};

// A signal or other abnormal end has no exit status, so exitCode becomes -1; exit status 3 gives
// Failed with 3.
InstallerEnd endOf(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {InstallerEnd::Kind::Succeeded, 0};
  return {InstallerEnd::Kind::Failed, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

QStringList installerCommand(const QStringList& command, const QString& packagePath) {
  QStringList arguments;
  arguments.reserve(command.size());
  // Each argument is a copy, so `command` stays intact; "--file={package}" with "/tmp/a b" stays
  // one argument, "--file=/tmp/a b".
  for (QString argument : command)
    arguments.append(argument.replace(QStringLiteral("{package}"), packagePath));
  return arguments;
}

InstallerEnd runInstaller(const QStringList& command, const std::atomic<bool>& stop) {
  if (command.isEmpty() || command.first().isEmpty()) return {InstallerEnd::Kind::NotStarted, 0};
  std::vector<std::string> encoded;
  encoded.reserve(static_cast<std::size_t>(command.size()));
  for (const QString& argument : command) encoded.push_back(QFile::encodeName(argument).toStdString());
  std::vector<char*> argv;
  argv.reserve(encoded.size() + 1);
  // argv points into `encoded`, which is complete and unchanged from here on, so the pointers stay
  // valid through posix_spawnp.
  for (std::string& argument : encoded) argv.push_back(argument.data());
  argv.push_back(nullptr);

  SpawnActions actions;
  if (posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0)
    return {InstallerEnd::Kind::NotStarted, 0};
  pid_t child = 0;
  if (posix_spawnp(&child, argv.front(), actions.get(), nullptr, argv.data(), environ) != 0)
    return {InstallerEnd::Kind::NotStarted, 0};

  for (;;) {
    int status = 0;
    // WNOHANG lets the loop look at `stop` every 50 ms; EINTR is retried, and any other wait error
    // ends as Failed with -1.
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return endOf(status);
    if (ended < 0 && errno != EINTR) return {InstallerEnd::Kind::Failed, -1};
    if (stop.load()) return {InstallerEnd::Kind::Abandoned, 0};
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace kd
