#pragma once

#include <QStringList>
#include <functional>

#include "update_library.h"

namespace kd::test {

// An update library that records what the shell asks of it and lets a test play the library's
// thread through the two callbacks it was handed.
class FakeUpdateLibrary : public UpdateLibrary {
 public:
  void setAppDetails(const QString& company, const QString& application, const QString& version) override {
    calls << QStringLiteral("details %1 %2 %3").arg(company, application, version);
  }
  void setAppBuildVersion(const QString& build) override { calls << QStringLiteral("build ") + build; }
  void setSettingsPath(const QString& group) override { calls << QStringLiteral("settings ") + group; }
  void setLanguage(const QString& language) override { calls << QStringLiteral("language ") + language; }
  void setAppcastUrl(const QUrl& url) override { calls << QStringLiteral("appcast ") + url.toString(); }
  void setEdDsaPublicKey(const QString& base64) override { calls << QStringLiteral("key ") + base64; }
  void setUpdateCheckInterval(int seconds) override { calls << QStringLiteral("interval %1").arg(seconds); }
  void setCanShutdownCallback(std::function<bool()> callback) override {
    calls << QStringLiteral("can-shutdown callback");
    canShutdown = std::move(callback);
  }
  void setShutdownRequestCallback(std::function<void()> callback) override {
    calls << QStringLiteral("shutdown callback");
    shutdownRequest = std::move(callback);
  }
  void setAutomaticCheckForUpdates(bool value) override {
    // The bool is recorded as 1 or 0, so "automatic 1" means on.
    calls << QStringLiteral("automatic %1").arg(value);
    automatic = value;
  }
  void init() override { calls << QStringLiteral("init"); }
  // Reading the flag records nothing in `calls`.
  bool automaticCheckForUpdates() const override { return automatic; }
  void checkUpdateWithUi() override { calls << QStringLiteral("check"); }
  void cleanup() override { calls << QStringLiteral("cleanup"); }

  QStringList calls;
  bool automatic = false;
  // Both callbacks stay empty until the bridge hands them over; calling an empty std::function
  // throws std::bad_function_call.
  std::function<bool()> canShutdown;
  std::function<void()> shutdownRequest;
};

}  // namespace kd::test
