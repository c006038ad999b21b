#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <thread>

#include "updater/installer_run.h"

namespace kd {

// The hand-over of a verified package, on a thread of its own (never the UI thread): it asks the
// can-shutdown callback (which may block for a while) whether the app may close now; only on yes
// it runs the installer and waits for it, and only when that succeeded it calls the
// shutdown-request callback. What happens is reported on the thread of the context object given
// at construction.
class UpdateHandover {
 public:
  enum class Stage {
    // The app cannot close now: nothing was installed.
    AppBusy,
    Installing,
    // The installer ended without success (see `installer`): the app goes on.
    InstallFailed,
    // The installer succeeded and the app was asked to close.
    Installed,
  };
  struct Report {
    Stage stage;
    InstallerEnd installer = {InstallerEnd::Kind::Succeeded};
  };
  struct Callbacks {
    std::function<bool()> canShutdown;
    std::function<void()> shutdownRequest;
  };
  using Reporter = std::function<void(Report)>;

  explicit UpdateHandover(QObject& context);
  ~UpdateHandover();
  UpdateHandover(const UpdateHandover&) = delete;
  UpdateHandover& operator=(const UpdateHandover&) = delete;

  // Starts a hand-over of the package `command` installs; `report` is called on the context
  // object's thread. Call it only once the previous hand-over has reported its last stage (it is
  // then joined); ignored after stop().
  void start(Callbacks callbacks, QStringList command, Reporter report);

  // Ends the hand-over: the thread no longer waits for an installer, calls nothing more back and
  // is joined (a can-shutdown question in progress is waited for). True when an installer was
  // left running, which may still read the package.
  bool stop();

 private:
  void run(const Callbacks& callbacks, const QStringList& command, const Reporter& report);
  void post(const Reporter& report, Report what);

  QObject* m_context;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_installerLeftRunning{false};
};

}  // namespace kd
