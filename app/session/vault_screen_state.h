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
#include "session/sign_in_panel_model.h"
#include "session/state/flow_ticket.h"
#include "session/state/session_state.h"
#include "storage/device_access.h"
#include "storage/device_marker.h"
#include "storage/installation_id.h"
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
  Q_PROPERTY(QString message READ message NOTIFY messageChanged)
  Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY messageIsErrorChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
  Q_PROPERTY(bool vaultOpen READ vaultOpen NOTIFY vaultOpenChanged)
  Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
  Q_PROPERTY(bool autoLock READ autoLock NOTIFY autoLockChanged)
  Q_PROPERTY(bool savedAccess READ savedAccess NOTIFY savedAccessChanged)
  Q_PROPERTY(bool vaultReady READ vaultReady NOTIFY vaultReadyChanged)
  Q_PROPERTY(bool preferSavedAccess READ preferSavedAccess NOTIFY preferSavedAccessChanged)
  Q_PROPERTY(bool modalOpen READ modalOpen NOTIFY modalOpenChanged)
  Q_PROPERTY(kd::DialogHost* dialogs READ dialogs CONSTANT)
  Q_PROPERTY(QString emailField READ emailField WRITE setEmailField NOTIFY emailFieldChanged)
  Q_PROPERTY(QString loginPasswordField READ loginPasswordField WRITE setLoginPasswordField NOTIFY
                 loginPasswordFieldChanged)
  Q_PROPERTY(QString codeField READ codeField WRITE setCodeField NOTIFY codeFieldChanged)
  Q_PROPERTY(bool emailCodeMode READ emailCodeMode WRITE setEmailCodeMode NOTIFY emailCodeModeChanged)
  Q_PROPERTY(bool emailCodeRequested READ emailCodeRequested NOTIFY emailCodeRequestedChanged)
  Q_PROPERTY(bool hasKeyring READ hasKeyring NOTIFY hasKeyringChanged)
  Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
  Q_PROPERTY(bool hasRecoveryKey READ hasRecoveryKey NOTIFY hasRecoveryKeyChanged)
  Q_PROPERTY(QDateTime syncedAt READ syncedAt NOTIFY syncedAtChanged)
  Q_PROPERTY(QString offlineBannerText READ offlineBannerText NOTIFY offlineBannerTextChanged)
  Q_PROPERTY(bool needsRelease READ needsRelease NOTIFY needsReleaseChanged)
  Q_PROPERTY(bool savedOffer READ savedOffer NOTIFY savedOfferChanged)
  // What the sign-in panel shows, following the flags above.
  Q_PROPERTY(kd::SignInPanelModel* signInPanel READ signInPanel CONSTANT)
  // The open vault's workspace; none while the vault is closed.
  Q_PROPERTY(kd::VaultWorkspace* workspace READ workspace NOTIFY workspaceChanged)

 public:
  VaultScreenState(VaultCrypto& crypto, SessionEnvironment environment, Clock& clock = Clock::system(),
                   QObject* parent = nullptr);
  ~VaultScreenState() override;

  // The root screen is shown: the lifecycle is followed and the saved state is loaded.
  void start();
  // The root screen goes away: timers stop, keys are disposed, the text inputs are released.
  void dispose();
  bool shown() const { return m_session.shown(); }

  // Runs a user action: busy while it runs, its failure turned into the notice. Never fails.
  [[nodiscard]] QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
  Q_INVOKABLE void lock();
  Q_INVOKABLE void touch();

  // What the screens start. Each runs its flow in the background, busy while it runs (the dialog
  // flows — recovery, recovery key, sign-out — show their dialog first).
  Q_INVOKABLE void requestLogin();
  Q_INVOKABLE void requestUnlock();
  Q_INVOKABLE void requestEmailCode();
  Q_INVOKABLE void requestDeviceUnlock();
  Q_INVOKABLE void requestOfflineAccess();
  // "Conectar" in the offline banner.
  Q_INVOKABLE void requestReconnect();
  Q_INVOKABLE void requestProtectionChoice();
  Q_INVOKABLE void requestSignupPage();
  Q_INVOKABLE void requestVaultRecovery();
  Q_INVOKABLE void requestRecoveryKey();
  Q_INVOKABLE void requestSignOut();
  // Locks; with direct entry (nothing to lock) offers the protection choice instead.
  Q_INVOKABLE void pressLockButton();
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

  // The last device-store step that deferred locking ended: locks now when `ending` asks for it.
  void endDeferLock(DeferredLock ending);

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
  SessionState& session() { return m_session; }

  const QString& message() const { return m_message; }
  bool messageIsError() const { return m_messageIsError; }
  bool busy() const { return m_busy; }
  bool signedIn() const { return m_session.token.has_value() || m_session.offline; }
  bool vaultOpen() const { return m_session.vaultOpen(); }
  bool offline() const { return m_session.offline; }
  bool autoLock() const { return m_autoLock; }
  bool savedAccess() const { return m_savedAccess; }
  bool vaultReady() const { return m_vaultReady; }
  bool preferSavedAccess() const { return m_preferSavedAccess; }
  bool modalOpen() const { return m_modalFlag || m_dialogs.modalOpen(); }
  bool deferLock() const { return m_session.deferLock(); }
  int pendingWrites() const { return m_session.pendingWrites(); }
  quint64 generation() const { return m_session.generation(); }
  const std::optional<GuardedKey>& rootKey() const { return m_session.rootKey(); }
  const std::optional<SecretBytes>& token() const { return m_session.token; }
  const std::optional<QString>& userId() const { return m_session.userId; }
  const std::optional<Json>& keyring() const { return m_session.keyring; }
  bool hasKeyring() const { return m_session.keyring.has_value(); }
  bool reconnecting() const { return m_reconnecting; }
  bool hasRecoveryKey() const { return m_session.recoveryKey.has_value(); }
  QDateTime syncedAt() const { return m_syncedAt.value_or(QDateTime()); }
  QString offlineBannerText() const;
  // Signed in online with a key ring, but this device holds no saved root key for the vault.
  bool needsRelease() const { return signedIn() && !offline() && hasKeyring() && !m_vaultReady; }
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
  SignInPanelModel* signInPanel() { return &m_signInPanel; }

 signals:
  void messageChanged();
  void messageIsErrorChanged();
  void busyChanged();
  void signedInChanged();
  void vaultOpenChanged();
  void offlineChanged();
  void autoLockChanged();
  void savedAccessChanged();
  void vaultReadyChanged();
  void preferSavedAccessChanged();
  void modalOpenChanged();
  void emailFieldChanged();
  void loginPasswordFieldChanged();
  void codeFieldChanged();
  void emailCodeModeChanged();
  void emailCodeRequestedChanged();
  void hasKeyringChanged();
  void reconnectingChanged();
  void hasRecoveryKeyChanged();
  void syncedAtChanged();
  void offlineBannerTextChanged();
  void needsReleaseChanged();
  void savedOfferChanged();
  // The item list was replaced (a sync, a lock).
  void itemsReplaced();
  void workspaceChanged();

 private:
  void redraw();
  void runDetached(std::function<QCoro::Task<void>()> action);
  // What the screen was last told; a redraw signals only the properties that differ from it.
  // The password and code fields are left out (no second copy of what was typed): their setters
  // signal them.
  struct DrawnState {
    QString message;
    bool messageIsError = false;
    bool busy = false;
    bool signedIn = false;
    bool vaultOpen = false;
    bool offline = false;
    bool autoLock = false;
    bool savedAccess = false;
    bool vaultReady = false;
    bool preferSavedAccess = false;
    bool modalOpen = false;
    QString emailField;
    bool emailCodeMode = false;
    bool emailCodeRequested = false;
    bool hasKeyring = false;
    bool reconnecting = false;
    bool hasRecoveryKey = false;
    QDateTime syncedAt;
    bool needsRelease = false;
    bool savedOffer = false;
    quint64 itemsRevision = 0;
    bool operator==(const DrawnState&) const = default;
  };
  DrawnState drawnState() const;
  void signalChanges();
  // The workspace follows the session: created when the vault opens, replaced when its
  // identity changes, told when the items changed, closed with the vault.
  void followWorkspace();
  void closeWorkspace();
  WorkspaceInputs workspaceInputs();
  SignInPanelInputs signInPanelInputs() const;
  // The workspace's save and sync: a save counts as a pending write; both redraw afterwards.
  [[nodiscard]] QCoro::Task<void> saveFromWorkspace(Json data, std::optional<Json> existing, bool deleted);
  [[nodiscard]] QCoro::Task<void> syncFromWorkspace();
  void onLifecycleChanged(Lifecycle state);
  void cancelPairing();
  // Wipes and drops the keys of earlier vault generations and the reconnection record.
  void forgetEarlierVaults();
  // recoveryKey = the saved record's "recovery" (none when null).
  void restoreRecoveryKey(const Json& saved);
  // Opens a page of the product website in the system's browser; false when it could not.
  bool openWebsite(const QString& path) const;
  // The saved-access record of this session, with `root` (when given) as its root key.
  Json deviceRecord(const GuardedKey* root, const std::optional<Json>& ring) const;
  VaultCache& cache();
  FlowTicket ticket() { return FlowTicket(m_session); }

  VaultCrypto& m_crypto;
  SessionEnvironment m_environment;
  Clock& m_clock;
  DrawnState m_drawn{};
  InstallationId m_installationId;
  ApiClient m_api;
  DeviceMarker m_deviceMarker;
  std::unique_ptr<VaultCache> m_cache;
  AppLifecycle m_lifecycle;
  DialogHost m_dialogs;
  SignInPanelModel m_signInPanel;
  SessionState m_session;

  // Earlier vault generations and reconnection.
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
  std::optional<Json> m_offlineSnapshot;
  std::optional<QDateTime> m_syncedAt;

  // Control.
  QString m_message;
  bool m_messageIsError = false;
  bool m_busy = false;
  bool m_modalFlag = false;
  std::unique_ptr<ScheduledCall> m_idleTimer;
};

}  // namespace kd
