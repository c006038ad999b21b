#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>

#include "core/method_channel.h"
#include "update_library.h"

class QWindow;

namespace kd {

// What the bridge hands the update library, fixed at build time in the product.
struct UpdateBridgeSettings {
  QString version;  // "0.8.2+24"
  QUrl appcastUrl;
  QString publicKey;  // Ed25519, Base64
  // The group of the per-user settings (organisation "Norvane", application "Keldora") where the
  // library keeps its values and the bridge marks the first-run default as applied.
  QString settingsGroup = QStringLiteral("Updates");
  // How long the library's can-shutdown question waits for the module's answer.
  std::chrono::milliseconds questionTimeout = std::chrono::seconds(10);
};

// The shell program's side of the update channel "keldora/updates": it configures the update
// library, answers the module's "status", "check" and "setAutomatic", and relays the library's
// can-shutdown question (asked on the library's thread) to the module's "prepareForUpdate" on the
// UI thread. One bridge exists at a time; it lives on the UI thread with the window it closes.
class UpdateBridge {
 public:
  UpdateBridge(QWindow& window, MethodMessenger& messenger, UpdateLibrary& library,
               UpdateBridgeSettings settings);
  ~UpdateBridge();
  UpdateBridge(const UpdateBridge&) = delete;
  UpdateBridge& operator=(const UpdateBridge&) = delete;

  // Initialises the update library, once (after the window's first frame).
  void start();
  // Asks the module the pending can-shutdown question, if there is one (UI thread).
  void forwardPendingQuestion();
  // The library decided to close the program for the installer: the window closes as usual.
  void closeWindow();

 private:
  void applyFirstRunDefault();
  void handle(const QString& method, const QVariant& argument, const MethodResult& reply);

  QPointer<QWindow> m_window;
  MethodChannel m_channel;
  UpdateLibrary& m_library;
  UpdateBridgeSettings m_settings;
  bool m_started = false;
};

}  // namespace kd
