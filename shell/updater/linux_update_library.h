#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

#include "update_library.h"
#include "updater/appcast.h"
#include "updater/package_download.h"
#include "updater/update_handover.h"
#include "updater/update_network.h"
#include "updater/update_options.h"
#include "updater/update_settings.h"
#include "updater/update_window_model.h"

class QWindow;

namespace kd {

class Clock;
class ScheduledCall;
class UpdateWindow;

// The update library of Linux builds: reads the feed over HTTPS, offers a newer version in its
// own window, downloads and verifies the package, and hands it to the system's installer only
// after the app agreed to close (asked from the library's own thread). Everything else runs on
// the UI thread.
class LinuxUpdateLibrary : public QObject, public UpdateLibrary {
  Q_OBJECT
 public:
  explicit LinuxUpdateLibrary(LinuxUpdateOptions options, QObject* parent = nullptr);
  ~LinuxUpdateLibrary() override;

  // The update window shows the running version; the company and application names are those of
  // the settings ("Norvane", "Keldora").
  void setAppDetails(const QString& company, const QString& application, const QString& version) override;
  // Completes a version text that has no "+BUILD" of its own.
  void setAppBuildVersion(const QString& build) override;
  void setSettingsPath(const QString& group) override;
  // The window speaks Brazilian Portuguese, the app's only language.
  void setLanguage(const QString& language) override;
  void setAppcastUrl(const QUrl& url) override;
  void setEdDsaPublicKey(const QString& base64) override;
  // Raised to a minute at least.
  void setUpdateCheckInterval(int seconds) override;
  void setCanShutdownCallback(std::function<bool()> callback) override;
  void setShutdownRequestCallback(std::function<void()> callback) override;
  void setAutomaticCheckForUpdates(bool automatic) override;
  void init() override;
  bool automaticCheckForUpdates() const override;
  void checkUpdateWithUi() override;
  void cleanup() override;

  // The app's main window: the update window stays in front of it and never keeps the program
  // running once it closed.
  void setParentWindow(QWindow* window);
  // What the update window shows and the person's answers (tests drive it without the window).
  UpdateWindowModel& windowModel() { return m_model; }
  bool isWindowShown() const;

 private:
  enum class Work { Idle, Checking, Downloading, HandingOver };

  void armAutomaticChecks();
  void scheduleAutomaticCheck(qint64 delayMs);
  void runAutomaticCheck();
  void startCheck(bool showWindow);
  [[nodiscard]] QCoro::Task<void> check(quint64 ticket);
  [[nodiscard]] QCoro::Task<std::optional<AppcastItem>> readFeed();
  void startDownload();
  [[nodiscard]] QCoro::Task<void> download(quint64 ticket, AppcastItem item);
  void handOver();
  void onHandover(quint64 ticket, UpdateHandover::Report report);
  void onRequested(UpdateWindowModel::Action action);
  void retry();
  // Drops the check, offer, download or package of the moment.
  void abandon();
  void showWindow();
  std::optional<UpdateVersion> runningVersion() const;

  LinuxUpdateOptions m_options;
  Clock& m_clock;
  UpdateSettings m_settings;
  QString m_version;
  QString m_build;
  QUrl m_appcastUrl;
  QString m_publicKey;
  qint64 m_intervalMs;
  UpdateHandover::Callbacks m_callbacks;
  bool m_initialized = false;
  bool m_cleanedUp = false;

  // The flow under way: each new one, and abandoning one, moves the ticket on, so that a flow
  // still finishing in the background changes nothing.
  quint64 m_ticket = 0;
  Work m_work = Work::Idle;
  bool m_checkShowsWindow = false;
  std::optional<AppcastItem> m_offer;
  std::unique_ptr<VerifiedPackage> m_package;
  std::unique_ptr<ScheduledCall> m_nextCheck;

  UpdateNetwork m_network;
  UpdateWindowModel m_model;
  QPointer<QWindow> m_parentWindow;
  std::unique_ptr<UpdateWindow> m_window;
  // Declared last: joined before anything it reports to goes.
  UpdateHandover m_handover;
};

}  // namespace kd
