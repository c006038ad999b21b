#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace kd {

// The update library as the shell program drives it: it reads the appcast, offers a newer version
// in its own window, downloads and verifies the package and hands it to the system's installer.
// The calls are made on the UI thread in the order below: the settings calls, then `init` once the
// window has been shown, `check` and the automatic-check setter at any time, `cleanup` last.
//
// The two callbacks are called on the library's own thread (never the UI thread):
// `canShutdown` when a verified package is about to be installed (it may block for a while and
// answers whether the program may close now); `shutdownRequest` once the installer was started
// and the program should close.
class UpdateLibrary {
 public:
  virtual ~UpdateLibrary() = default;

  virtual void setAppDetails(const QString& company, const QString& application, const QString& version) = 0;
  virtual void setAppBuildVersion(const QString& build) = 0;
  // The group of the per-user settings (QSettings, organisation "Norvane", application "Keldora")
  // where the library keeps its own values, e.g. "Updates".
  virtual void setSettingsPath(const QString& group) = 0;
  virtual void setLanguage(const QString& language) = 0;
  virtual void setAppcastUrl(const QUrl& url) = 0;
  // The Ed25519 public key (32 bytes, Base64) every package must be signed with.
  virtual void setEdDsaPublicKey(const QString& base64) = 0;
  virtual void setUpdateCheckInterval(int seconds) = 0;
  virtual void setCanShutdownCallback(std::function<bool()> callback) = 0;
  virtual void setShutdownRequestCallback(std::function<void()> callback) = 0;
  virtual void setAutomaticCheckForUpdates(bool automatic) = 0;
  virtual void init() = 0;
  virtual bool automaticCheckForUpdates() const = 0;
  // Checks now and shows the library's window with the outcome (a newer version, none, or why
  // the check failed).
  virtual void checkUpdateWithUi() = 0;
  // Stops checks, closes its window and ends its thread; nothing is called back afterwards.
  virtual void cleanup() = 0;
};

}  // namespace kd
