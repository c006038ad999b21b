#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "controls/dialog_host.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/secret_bytes.h"
#include "crypto/key_handover.h"
#include "net/api_client.h"
#include "session/session_environment.h"
#include "session/state/flow_ticket.h"
#include "session/state/session_state.h"
#include "storage/device_access.h"
#include "storage/device_marker.h"
#include "storage/installation_id.h"

namespace kd {

class VaultCache;
class VaultCrypto;

// What a flow asks of the screen that runs it.
class SessionScreen {
 public:
  virtual ~SessionScreen() = default;
  // Signals what changed since the last redraw.
  virtual void redraw() = 0;
  // A user action is running.
  virtual bool busy() const = 0;
  virtual void lock() = 0;
  // Restarts the inactivity timer of an open vault.
  virtual void touch() = 0;
  // The window is in the foreground (lifecycle "resumed").
  virtual bool inForeground() const = 0;
  // Follows a protection mode just read from the device store.
  virtual void applyProtectionMode(const QString& mode) = 0;
  // Runs a user action: busy while it runs, its failure turned into the notice. Never fails.
  [[nodiscard]] virtual QCoro::Task<void> run(std::function<QCoro::Task<void>()> action) = 0;

 protected:
  SessionScreen() = default;
  SessionScreen(const SessionScreen&) = default;
  SessionScreen& operator=(const SessionScreen&) = default;
};

// What the sign-in form holds while the person types.
struct SignInFields {
  QString email;
  QString loginPassword;
  QString code;
  // The vault password or recovery text handed to `unlock`; never shown as a field.
  SecretBytes vaultSecret;
  bool useRecoveryKey = false;
  bool emailCodeMode = false;
  // The service's answer to an e-mail code request, sent back with the code.
  std::optional<Json> emailChallenge;
  // Raised whenever a flow clears the typed password and code, so that the screen signals both.
  quint64 typedCleared = 0;

  void clearTyped() {
    loginPassword.clear();
    code.clear();
    ++typedCleared;
  }
};

// What this device holds for the account.
struct DeviceStatus {
  bool savedAccess = false;
  // The saved access holds the vault's root key.
  bool vaultReady = false;
  // The saved access is offered before the sign-in form.
  bool preferSavedAccess = true;
  // Locks on inactivity and in the background; off with direct entry.
  bool autoLock = true;
};

// The open vault's decrypted items and where they came from.
struct VaultContent {
  Json items = Json::array();
  // Raised whenever the list is replaced, so the workspace rebuilds only then.
  quint64 revision = 0;
  // The offline copy the items were read from, when offline.
  std::optional<Json> offlineSnapshot;
  std::optional<QDateTime> syncedAt;

  void replaceItems(Json list) {
    items = std::move(list);
    ++revision;
  }
};

// Keys of earlier vault generations (kept in the saved access) and a saved record whose vault
// generation changed, kept until this device holds the new key.
struct EarlierVaults {
  Json previous = Json::object();
  std::optional<Json> reconnectRecord;
  bool reconnecting = false;

  // Wipes and drops both.
  void forget();
  void forgetReconnectRecord();
};

// This device's requests for the vault key (a login approval, a pairing) and the requests of
// other devices listed for approval here.
struct DeviceRequests {
  std::optional<BoxKeyPair> approvalKeys;
  // The service's login-approval request, sent back unchanged with every check.
  std::optional<Json> approvalRequest;
  std::optional<BoxKeyPair> pairingKeys;
  std::optional<QString> pairingId;
  std::unique_ptr<ScheduledCall> pairingTimer;
  // When the pending pairing expires, on the monotonic clock.
  qint64 pairingDeadlineMs = 0;
  // The requests of the devices dialog: {"id", "device_name", "public_key", "login"}.
  Json pendingDevices = Json::array();

  // Ends a pending pairing here: no more polling, its key pair disposed. The service is not told.
  void cancelPairing();
  // Ends a pending login approval here; the service is not told.
  void abandonApproval();
};

// The line under the form or the banner: a message, or a failure.
struct Notice {
  QString text;
  bool isError = false;
};

// What every flow family shares: this device's services and the session's state. The session
// controller owns one; its flows are built on it.
class SessionContext {
 public:
  SessionContext(VaultCrypto& vaultCrypto, SessionEnvironment settings, Clock& timeSource,
                 SessionScreen& owner);
  ~SessionContext();
  SessionContext(const SessionContext&) = delete;
  SessionContext& operator=(const SessionContext&) = delete;

  // One request to the service with the session's token and this installation's id.
  [[nodiscard]] QCoro::Task<Json> api(QString path, ApiCall call = {});
  // Ends every service call still waiting (the screen goes away).
  void abortCalls() { m_api.abortCalls(); }
  [[nodiscard]] QCoro::Task<Json> api(const char* path, ApiCall call = {}) {
    return api(QString::fromUtf8(path), std::move(call));
  }
  FlowTicket ticket() { return FlowTicket(session); }
  // Opens the secure stores (once, when the screen is shown).
  void openDevice();
  DeviceAccess& device() { return *m_device; }
  bool deviceOpen() const { return m_device != nullptr; }
  VaultCache& cache();
  // The offline copy (`alreadyRead`, else read now), validated. A FormatFailure when there is none,
  // or when it belongs to another account or key than the expected ones.
  Json offlineCopy(const std::optional<std::string>& expectedUid,
                   const std::optional<std::string>& expectedKeyId,
                   std::optional<Json> alreadyRead = std::nullopt);
  // recoveryKey = the saved record's "recovery" (none when null).
  void restoreRecoveryKey(const Json& saved);
  // The session leaves the account: no token, account, key ring or offline copy, nothing saved on
  // this device for it, and the typed vault secret wiped.
  void forgetAccount();
  // Opens a page of the product website in the system's browser; false when it could not.
  bool openWebsite(const QString& path) const;
  // Opens a web address in the system's browser (or the environment's stand-in).
  bool openUrl(const QUrl& url) const;

  VaultCrypto& crypto;
  const SessionEnvironment environment;
  Clock& clock;
  SessionScreen& screen;
  SessionState session;
  DialogHost dialogs;
  DeviceMarker deviceMarker;

  SignInFields fields;
  DeviceStatus deviceStatus;
  VaultContent vault;
  EarlierVaults earlier;
  DeviceRequests requests;
  Notice notice;

 private:
  InstallationId m_installationId;
  ApiClient m_api;
  std::unique_ptr<DeviceAccess> m_device;
  std::unique_ptr<VaultCache> m_cache;
};

}  // namespace kd
