#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "app_lifecycle.h"
#include "controls/dialog_host.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/secret_bytes.h"
#include "crypto/guarded_key.h"
#include "net/api_client.h"
#include "net/device_marker.h"
#include "net/installation_id.h"
#include "storage/device_access.h"
#include "workspace/vault_workspace.h"

namespace kd {

class VaultCache;
class VaultCrypto;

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
};

// The session controller: the single owner of session state (token, account, keyring, the open
// root key, the decrypted items, offline flag, notices, busy flags and timers) and of the flows
// that change it. The screens are drawn from its properties; `changed` asks for a redraw.
class VaultScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the application object")
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(bool vaultOpen READ vaultOpen NOTIFY changed)
  Q_PROPERTY(bool offline READ offline NOTIFY changed)
  Q_PROPERTY(bool autoLock READ autoLock NOTIFY changed)
  Q_PROPERTY(bool savedAccess READ savedAccess NOTIFY changed)
  Q_PROPERTY(bool vaultReady READ vaultReady NOTIFY changed)
  Q_PROPERTY(bool preferSavedAccess READ preferSavedAccess NOTIFY changed)
  Q_PROPERTY(bool modalOpen READ modalOpen NOTIFY changed)
  Q_PROPERTY(kd::DialogHost* dialogs READ dialogs CONSTANT)
  Q_PROPERTY(QString emailField READ emailField WRITE setEmailField NOTIFY changed)
  Q_PROPERTY(QString loginPasswordField READ loginPasswordField WRITE setLoginPasswordField NOTIFY changed)
  Q_PROPERTY(QString codeField READ codeField WRITE setCodeField NOTIFY changed)
  Q_PROPERTY(bool emailCodeMode READ emailCodeMode WRITE setEmailCodeMode NOTIFY changed)
  Q_PROPERTY(bool emailCodeRequested READ emailCodeRequested NOTIFY changed)
  Q_PROPERTY(bool hasKeyring READ hasKeyring NOTIFY changed)
  Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)
  Q_PROPERTY(bool hasRecoveryKey READ hasRecoveryKey NOTIFY changed)
  Q_PROPERTY(QDateTime syncedAt READ syncedAt NOTIFY changed)
  Q_PROPERTY(QString offlineBannerText READ offlineBannerText NOTIFY changed)
  Q_PROPERTY(bool needsRelease READ needsRelease NOTIFY changed)
  Q_PROPERTY(bool savedOffer READ savedOffer NOTIFY changed)
  // The open vault's workspace; none while the vault is closed.
  Q_PROPERTY(kd::VaultWorkspace* workspace READ workspace NOTIFY workspaceChanged)

 public:
  // Deferred-lock endings: what happens when a device-store step that set `deferLock` ends.
  enum class DeferredLock {
    IfAutoLockInBackground,  // lock when autoLock and the window is in the background
    IfInBackground,          // lock when the window is in the background, whatever autoLock says
    Never,
  };

  VaultScreenState(VaultCrypto& crypto, SessionEnvironment environment, Clock& clock = Clock::system(),
                   QObject* parent = nullptr);
  ~VaultScreenState() override;

  // The root screen is shown: the lifecycle is followed and the saved state is loaded.
  void start();
  // The root screen goes away: timers stop, keys are disposed, the text inputs are released.
  void dispose();
  bool shown() const { return m_shown; }

  // Runs a user action: busy while it runs, its failure turned into the notice. Never fails.
  [[nodiscard]] QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
  Q_INVOKABLE void lock();
  Q_INVOKABLE void touch();

  // What the screens start, by name: "login", "unlock", "sendEmailCode", "deviceUnlock",
  // "openOffline", "leaveOffline", "recoverVaultAccess", "showRecovery", "signOut",
  // "protectionSettings", "lockButton", "openSignupWebsite". Unknown names do nothing.
  Q_INVOKABLE void trigger(const QString& action);
  // Enter in a sign-in field: nothing while busy; `unlock` when signed in, else `login`.
  Q_INVOKABLE void submit();
  // Leaves the saved-access offer for the sign-in form, for the rest of the session.
  Q_INVOKABLE void usePasswordSignIn();
  // The account menu's entries for the state of this moment: {"value", "label", "enabled"}.
  Q_INVOKABLE QVariantList accountMenu() const;
  Q_INVOKABLE void chooseAccountEntry(const QString& value);
  // The update library is about to close the application: refuses while work is under way,
  // otherwise locks and agrees.
  bool prepareForUpdate();

  // Installs a newly opened root key unless a lock happened since `startedAtGeneration`; the
  // key is disposed then. Returns whether the vault is now open with it.
  bool installRootKey(GuardedKey key, quint64 startedAtGeneration);

  // One request to the service with the session's token and this installation's id.
  [[nodiscard]] QCoro::Task<Json> api(QString path, ApiCall call = {});
  [[nodiscard]] QCoro::Task<Json> api(const char* path, ApiCall call = {}) {
    return api(QString::fromUtf8(path), std::move(call));
  }
  // Replays the whole change log (or the offline copy), replaces the item list as a whole and,
  // online, rewrites the offline cache; a cache that cannot be written only sets a notice,
  // unless `requireCache`.
  [[nodiscard]] QCoro::Task<void> sync(bool requireCache = false);
  // Encrypts and uploads one item (a new one when `existing` is none), then syncs.
  [[nodiscard]] QCoro::Task<void> saveItem(Json data, std::optional<Json> existing, bool deleted = false);

  // Sign-in: the account password with an authenticator or e-mail code, the e-mail code request,
  // taking the service's sign-in reply into the session, and opening or creating the vault.
  [[nodiscard]] QCoro::Task<void> login();
  [[nodiscard]] QCoro::Task<void> sendEmailCode();
  [[nodiscard]] QCoro::Task<void> acceptLogin(Json reply);
  [[nodiscard]] QCoro::Task<void> unlock();
  [[nodiscard]] QCoro::Task<void> recoverVaultAccess();
  [[nodiscard]] QCoro::Task<void> showRecovery();

  // Trusts this device with the service and saves its access (with `key` and `keyring` when
  // given, else the session's own).
  [[nodiscard]] QCoro::Task<void> saveDevice(const GuardedKey* key = nullptr,
                                             std::optional<Json> keyring = std::nullopt);
  // The saved key belongs to an older vault generation: the key of the new one is requested.
  [[nodiscard]] QCoro::Task<void> reconnectSavedVault(Json saved, Json keyring);

  // Opening the vault with this device's saved access, online or from the offline copy.
  [[nodiscard]] QCoro::Task<void> deviceUnlock(bool localOnly = false);
  [[nodiscard]] QCoro::Task<void> offlineEntry(std::optional<std::string> expectedUid,
                                               std::optional<std::string> expectedKeyId);
  [[nodiscard]] QCoro::Task<void> openOffline();
  [[nodiscard]] QCoro::Task<void> leaveOffline();

  // Asks for confirmation, then wipes this device's data of the account and signs out.
  [[nodiscard]] QCoro::Task<void> signOut();
  // Forgets the account on this device: the saved access, the offline copy and the marker, the
  // session's account fields; then tells the service, within 5 seconds, if a token was held.
  [[nodiscard]] QCoro::Task<void> forgetAccountOnDevice();
  // How this device protects its saved access: direct entry, PIN, or PIN with the system's
  // verification.
  [[nodiscard]] QCoro::Task<void> protectionSettings();
  [[nodiscard]] QCoro::Task<void> showAbout();
  // The account-creation page in the system's browser; fails when the system cannot open it.
  [[nodiscard]] QCoro::Task<void> openSignupWebsite();

  // At start: offers the saved access and, with direct entry, opens the vault at once.
  [[nodiscard]] QCoro::Task<void> loadSavedState();

  // Marks a device-store step that may raise the system's verification prompt.
  void beginDeferLock();
  void endDeferLock(DeferredLock ending);

  // Item saves and vault-password changes in flight (an update waits for them).
  void beginPendingWrite();
  void endPendingWrite();

  // Follows a protection mode just read from the device store: direct entry ("none") neither
  // locks on inactivity nor in the background; every other mode does.
  void applyProtectionMode(const QString& mode);

  // The vault workspace's "dialog open" input.
  void setModalOpen(bool open);

  AppLifecycle& lifecycle() { return m_lifecycle; }
  DeviceAccess& device() { return *m_device; }
  DialogHost* dialogs() { return &m_dialogs; }
  VaultCrypto& crypto() { return m_crypto; }
  Clock& clock() { return m_clock; }

  const QString& message() const { return m_message; }
  bool messageIsError() const { return m_messageIsError; }
  bool busy() const { return m_busy; }
  bool signedIn() const { return m_token.has_value() || m_offline; }
  bool vaultOpen() const { return m_rootKey.has_value(); }
  bool offline() const { return m_offline; }
  bool autoLock() const { return m_autoLock; }
  bool savedAccess() const { return m_savedAccess; }
  bool vaultReady() const { return m_vaultReady; }
  bool preferSavedAccess() const { return m_preferSavedAccess; }
  bool modalOpen() const { return m_modalFlag || m_dialogs.modalOpen(); }
  bool deferLock() const { return m_deferLock; }
  int pendingWrites() const { return m_pendingWrites; }
  quint64 generation() const { return m_generation; }
  const std::optional<GuardedKey>& rootKey() const { return m_rootKey; }
  const std::optional<QString>& token() const { return m_token; }
  const std::optional<QString>& userId() const { return m_userId; }
  const std::optional<Json>& keyring() const { return m_keyring; }
  bool hasKeyring() const { return m_keyring.has_value(); }
  bool reconnecting() const { return m_reconnecting; }
  bool hasRecoveryKey() const { return m_recoveryKey.has_value(); }
  QDateTime syncedAt() const { return m_syncedAt.value_or(QDateTime()); }
  QString offlineBannerText() const;
  // Signed in online with a key ring, but this device holds no saved root key for the vault.
  bool needsRelease() const { return signedIn() && !m_offline && m_keyring && !m_vaultReady; }
  // Not signed in, and this device's saved access is offered first.
  bool savedOffer() const { return !signedIn() && m_savedAccess && m_preferSavedAccess; }
  bool useRecoveryKey() const { return m_useRecoveryKey; }
  const QString& emailField() const { return m_emailField; }
  const QString& loginPasswordField() const { return m_loginPasswordField; }
  const QString& codeField() const { return m_codeField; }
  bool emailCodeMode() const { return m_emailCodeMode; }
  bool emailCodeRequested() const { return m_emailChallenge.has_value(); }
  void setEmailField(const QString& text);
  void setLoginPasswordField(const QString& text);
  void setCodeField(const QString& text);
  // Choosing the second factor discards a requested e-mail code and the typed code.
  void setEmailCodeMode(bool emailCode);
  // The vault password or recovery key handed to `unlock`; never shown as a field.
  void setVaultSecret(SecretBytes secret, bool isRecoveryKey);
  const Json& items() const { return m_items; }
  VaultWorkspace* workspace() const { return m_workspace.get(); }

 signals:
  void changed();
  void workspaceChanged();

 private:
  void redraw();
  // The workspace follows the session: created when the vault opens, replaced when its
  // identity changes, told when the items changed, closed with the vault.
  void followWorkspace();
  void closeWorkspace();
  WorkspaceInputs workspaceInputs();
  // The workspace's save and sync: a save counts as a pending write; both redraw afterwards.
  [[nodiscard]] QCoro::Task<void> saveFromWorkspace(Json data, std::optional<Json> existing, bool deleted);
  [[nodiscard]] QCoro::Task<void> syncFromWorkspace();
  void onLifecycleChanged(Lifecycle state);
  void cancelPairing();
  void disposeRootKey();
  void installSavedRootKey(const std::string& base64);
  // recoveryKey = the saved record's "recovery" (none when null).
  void restoreRecoveryKey(const Json& saved);
  // Opens a page of the product website in the system's browser; false when it could not.
  bool openWebsite(const QString& path) const;
  // The saved-access record of this session, with `root` (when given) as its root key.
  Json deviceRecord(const GuardedKey* root, const std::optional<Json>& ring) const;
  VaultCache& cache();
  static bool gone(const QPointer<VaultScreenState>& self) { return !self || !self->m_shown; }

  VaultCrypto& m_crypto;
  SessionEnvironment m_environment;
  Clock& m_clock;
  InstallationId m_installationId;
  ApiClient m_api;
  DeviceMarker m_deviceMarker;
  std::unique_ptr<VaultCache> m_cache;
  AppLifecycle m_lifecycle;
  DialogHost m_dialogs;
  bool m_shown = false;

  // Account and keys.
  std::optional<QString> m_token;
  std::optional<QString> m_userId;
  std::optional<Json> m_keyring;
  std::optional<GuardedKey> m_rootKey;
  // Raised whenever the root key is installed or disposed, so a flow can tell "the same key".
  quint64 m_rootKeySerial = 0;
  std::optional<SecretBytes> m_recoveryKey;
  Json m_previousVaults = Json::object();
  std::optional<Json> m_reconnectRecord;
  bool m_reconnecting = false;

  // This device.
  std::unique_ptr<DeviceAccess> m_device;
  bool m_savedAccess = false;
  bool m_vaultReady = false;
  bool m_preferSavedAccess = true;
  bool m_autoLock = true;

  // Sign-in in progress.
  QString m_emailField;
  QString m_loginPasswordField;
  QString m_codeField;
  SecretBytes m_vaultSecretField;
  bool m_emailCodeMode = false;
  std::optional<Json> m_emailChallenge;
  std::optional<Json> m_approvalRequest;
  bool m_useRecoveryKey = false;

  // Device pairing in progress.
  std::optional<QString> m_pairingId;
  std::unique_ptr<ScheduledCall> m_pairingTimer;

  // Vault content.
  Json m_items = Json::array();
  // Raised whenever the item list is replaced, so the workspace rebuilds only then.
  quint64 m_itemsRevision = 0;
  quint64 m_workspaceItemsRevision = 0;
  struct DeleteWorkspaceLater {
    void operator()(VaultWorkspace* workspace) const { workspace->deleteLater(); }
  };
  // Deleted from the event loop: QML may still hold it during the change that closes it.
  std::unique_ptr<VaultWorkspace, DeleteWorkspaceLater> m_workspace;
  Json m_pendingDevices = Json::array();
  bool m_offline = false;
  std::optional<Json> m_offlineSnapshot;
  std::optional<QDateTime> m_syncedAt;

  // Control.
  QString m_message;
  bool m_messageIsError = false;
  bool m_busy = false;
  bool m_modalFlag = false;
  bool m_deferLock = false;
  int m_pendingWrites = 0;
  quint64 m_generation = 0;
  std::unique_ptr<ScheduledCall> m_idleTimer;
};

}  // namespace kd
