/*
 * Runs each hand-over on its own std::thread and posts every stage to the context's thread through
 * a queued call. The shared m_stop flag is checked between steps and passed to runInstaller.
 * stop() sets the flag, joins the thread, and reports whether an installer was abandoned. The
 * destructor calls stop(), so the thread never outlives this object or the context.
 */
#include "updater/update_handover.h"

namespace kd {

UpdateHandover::UpdateHandover(QObject& context) : m_context(&context) {}

UpdateHandover::~UpdateHandover() {
  stop();
}

void UpdateHandover::start(Callbacks callbacks, QStringList command, Reporter report) {
  if (m_stop.load()) return;
  // Joins the previous thread, because assigning to a std::thread that is still joinable
  // terminates the program.
  if (m_thread.joinable()) m_thread.join();
  m_thread = std::thread([this, callbacks = std::move(callbacks), command = std::move(command),
                          report = std::move(report)] { run(callbacks, command, report); });
}

bool UpdateHandover::stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  return m_installerLeftRunning.load();
}

void UpdateHandover::run(const Callbacks& callbacks, const QStringList& command, const Reporter& report) {
  // The flag is checked after the question because the callback may block. A stop during that time
  // ends the hand-over without a report.
  const bool mayClose = callbacks.canShutdown && callbacks.canShutdown();
  if (m_stop.load()) return;
  if (!mayClose) {
    post(report, {Stage::AppBusy});
    return;
  }
  post(report, {Stage::Installing});
  const InstallerEnd installer = runInstaller(command, m_stop);
  // Nothing more is posted here. The flag is what makes stop() return true.
  if (installer.kind == InstallerEnd::Kind::Abandoned) {
    m_installerLeftRunning = true;
    return;
  }
  if (installer.kind != InstallerEnd::Kind::Succeeded) {
    post(report, {Stage::InstallFailed, installer});
    return;
  }
  // A stop that arrives while the installer runs suppresses both the Installed report and the
  // shutdown request.
  if (m_stop.load()) return;
  post(report, {Stage::Installed, installer});
  if (callbacks.shutdownRequest) callbacks.shutdownRequest();
}

void UpdateHandover::post(const Reporter& report, Report what) {
  // Delivered on the context's thread; the context outlives this thread (stop() joins it).
  QMetaObject::invokeMethod(
      m_context, [report, what] { report(what); }, Qt::QueuedConnection);
}

}  // namespace kd
