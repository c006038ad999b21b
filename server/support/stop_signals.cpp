/*
 * Routes SIGINT and SIGTERM into the Qt event loop through a socket pair: the signal handler
 * writes one byte, and a socket notifier on the other end calls QCoreApplication::quit.
 */
#include "server/support/stop_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace kd::server {
namespace {

int g_signalPipe[2] = {-1, -1};

// Only a one-byte write happens here, as that is safe inside a signal handler; quitting waits for
// the event loop.
void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

void quitOnStopSignals() {
  // Without the socket pair no handlers are installed, and both signals keep their default action.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
    char byte = 0;
    // The byte is drained so the notifier does not fire again for it.
    [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls the signal interrupted instead of failing them with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace kd::server
