#pragma once

#include <QString>
#include <QUrl>
#include <functional>

#include "core/method_channel.h"
#include "net/api_client.h"
#include "storage/device_access.h"

namespace kd {

// Where the session finds the service and keeps this device's files and secrets.
struct SessionEnvironment {
  ApiClientSettings api;
  // The per-user application-support directory: installation id, device marker, offline cache.
  QString dataDirectory;
  // Opens the secure stores of the saved access (once, at start).
  std::function<DeviceAccess::Stores()> deviceStores;
  // The product website (its pages open in the system's browser) and how a page is opened:
  // the system's browser when empty; tests record the address instead.
  QString websiteBaseUrl;
  std::function<bool(const QUrl&)> openUrl;
  // The named channels to the shell program around the module (the update channel); none when the
  // module runs alone.
  MethodMessenger* messenger;
};

}  // namespace kd
