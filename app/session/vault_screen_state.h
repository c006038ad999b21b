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
#include "session/desktop_updates.h"
#include "session/flows/account_management.h"
#include "session/flows/device_approvals.h"
#include "session/flows/device_entry.h"
#include "session/flows/device_pairing.h"
#include "session/flows/device_protection.h"
#include "session/flows/device_trust.h"
#include "session/flows/login_approval.h"
#include "session/flows/sign_in.h"
#include "session/flows/sign_out.h"
#include "session/flows/vault_password_change.h"
#include "session/flows/vault_sync.h"
#include "session/session_context.h"
#include "session/session_environment.h"
#include "session/sign_in_panel_model.h"
#include "workspace/vault_workspace.h"

namespace kd {

class VaultCrypto;
struct ImportActions;

// The session controller: the single owner of session state (token, account, keyring, the open
// root key, the decrypted items, offline flag, notices, busy flags and timers). Each family of
// flows is a class of its own on the shared SessionContext; this class composes them, runs them
// for the screens and signals, property by property, what they changed.
class VaultScreenState : public QObject, public SessionScreen {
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
  [[nodiscard]] QCoro::Task<void> run(std::function<QCoro::Task<void>()> action) override;
  Q_INVOKABLE void lock() override;
  Q_INVOKABLE void touch() override;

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
  // "Esqueci a senha da conta": the account recovery dialog.
  Q_INVOKABLE void requestAccountRecovery();
  // "Autorizar por outro aparelho" / "Verificar autorização" on the sign-in form, and
  // "Cancelar solicitação" (which works even while busy).
  Q_INVOKABLE void requestLoginApproval();
  Q_INVOKABLE void abandonLoginApproval();
  // The same button on the unlock panel: asks for a pairing, or checks the pending one; and
  // "Cancelar autorização".
  Q_INVOKABLE void requestPairing();
  Q_INVOKABLE void cancelPairing();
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

  // The flow families.
  SignIn& signIn() { return m_signIn; }
  DeviceEntry& deviceEntry() { return m_deviceEntry; }
  DeviceTrust& deviceTrust() { return m_deviceTrust; }
  VaultSync& vaultSync() { return m_vaultSync; }
  SignOut& signOutFlow() { return m_signOut; }
  DeviceProtection& deviceProtection() { return m_deviceProtection; }
  DevicePairing& devicePairing() { return m_devicePairing; }
  LoginApproval& loginApproval() { return m_loginApproval; }
  DeviceApprovals& deviceApprovals() { return m_deviceApprovals; }
  VaultPasswordChange& vaultPasswordChange() { return m_vaultPasswordChange; }
  // What "Importar dados" works with: the vault's items, the storing of one new item, the list's
  // refresh after a run, and activity that keeps the vault from locking while it runs.
  ImportActions importActions();
  AccountManagement& accountManagement() { return m_accountManagement; }

  // The last device-store step that deferred locking ended: locks now when `ending` asks for it.
  void endDeferLock(DeferredLock ending);

  // Follows a protection mode just read from the device store: direct entry ("none") neither
  // locks on inactivity nor in the background; every other mode does.
  void applyProtectionMode(const QString& mode) override;
  bool inForeground() const override { return m_lifecycle.state() == Lifecycle::Resumed; }

  // The vault workspace's "dialog open" input.
  void setModalOpen(bool open);

  AppLifecycle& lifecycle() { return m_lifecycle; }
  SessionContext& context() { return m_context; }
  DeviceAccess& device() { return m_context.device(); }
  DialogHost* dialogs() { return &m_context.dialogs; }
  VaultCrypto& crypto() { return m_context.crypto; }
  Clock& clock() { return m_context.clock; }
  SessionState& session() { return m_session; }

  const QString& message() const { return m_context.notice.text; }
  bool messageIsError() const { return m_context.notice.isError; }
  bool busy() const override { return m_busy; }
  bool signedIn() const { return m_session.token.has_value() || m_session.offline; }
  bool vaultOpen() const { return m_session.vaultOpen(); }
  bool offline() const { return m_session.offline; }
  bool autoLock() const { return m_context.deviceStatus.autoLock; }
  bool savedAccess() const { return m_context.deviceStatus.savedAccess; }
  bool vaultReady() const { return m_context.deviceStatus.vaultReady; }
  bool preferSavedAccess() const { return m_context.deviceStatus.preferSavedAccess; }
  bool modalOpen() const { return m_modalFlag || m_context.dialogs.modalOpen(); }
  bool deferLock() const { return m_session.deferLock(); }
  int pendingWrites() const { return m_session.pendingWrites(); }
  quint64 generation() const { return m_session.generation(); }
  const std::optional<GuardedKey>& rootKey() const { return m_session.rootKey(); }
  const std::optional<SecretBytes>& token() const { return m_session.token; }
  const std::optional<QString>& userId() const { return m_session.userId; }
  const std::optional<Json>& keyring() const { return m_session.keyring; }
  bool hasKeyring() const { return m_session.keyring.has_value(); }
  bool reconnecting() const { return m_context.earlier.reconnecting; }
  bool hasRecoveryKey() const { return m_session.recoveryKey.has_value(); }
  QDateTime syncedAt() const { return m_context.vault.syncedAt.value_or(QDateTime()); }
  QString offlineBannerText() const;
  // Signed in online with a key ring, but this device holds no saved root key for the vault.
  bool needsRelease() const { return signedIn() && !offline() && hasKeyring() && !vaultReady(); }
  // Not signed in, and this device's saved access is offered first.
  bool savedOffer() const { return !signedIn() && savedAccess() && preferSavedAccess(); }
  const QString& emailField() const { return m_context.fields.email; }
  const QString& loginPasswordField() const { return m_context.fields.loginPassword; }
  const QString& codeField() const { return m_context.fields.code; }
  bool emailCodeMode() const { return m_context.fields.emailCodeMode; }
  bool emailCodeRequested() const { return m_context.fields.emailChallenge.has_value(); }
  void setEmailField(const QString& text);
  void setLoginPasswordField(const QString& text);
  void setCodeField(const QString& text);
  // Choosing the second factor discards a requested e-mail code and the typed code.
  void setEmailCodeMode(bool emailCode);
  // The vault password or recovery key handed to `unlock`; never shown as a field.
  void setVaultSecret(SecretBytes secret, bool isRecoveryKey);
  const Json& items() const { return m_context.vault.items; }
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
  void redraw() override;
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
    quint64 typedCleared = 0;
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
  // "Sincronizar": busy while it runs, then a short notice (or the failure's).
  [[nodiscard]] QCoro::Task<void> syncFromWorkspace();
  // One imported item stored without refreshing the list; its id.
  [[nodiscard]] QCoro::Task<std::string> storeImported(Json data);
  // The list's refresh after an import's items are stored.
  [[nodiscard]] QCoro::Task<void> refreshAfterImport();
  [[nodiscard]] QCoro::Task<void> syncAndReport();
  void onLifecycleChanged(Lifecycle state);
  // A dialog that only informs ("Sobre o Keldora", "Atalhos de teclado"), until it is closed.
  [[nodiscard]] QCoro::Task<void> showInformation(DialogPtr<DialogModel> dialog);
  // The account-creation page in the system's browser; fails when the system cannot open it.
  [[nodiscard]] QCoro::Task<void> openSignupWebsite();

  SessionContext m_context;
  SessionState& m_session;
  VaultSync m_vaultSync;
  DeviceTrust m_deviceTrust;
  DevicePairing m_devicePairing;
  DeviceEntry m_deviceEntry;
  SignIn m_signIn;
  LoginApproval m_loginApproval;
  SignOut m_signOut;
  DeviceProtection m_deviceProtection;
  DeviceApprovals m_deviceApprovals;
  VaultPasswordChange m_vaultPasswordChange;
  AccountManagement m_accountManagement;
  DesktopUpdates m_updates;

  DrawnState m_drawn{};
  AppLifecycle m_lifecycle;
  SignInPanelModel m_signInPanel;
  bool m_busy = false;
  bool m_modalFlag = false;
  std::unique_ptr<ScheduledCall> m_idleTimer;

  // The workspace's view of the item list: rebuilt only when the list was replaced.
  quint64 m_workspaceItemsRevision = 0;
  struct DeleteWorkspaceLater {
    void operator()(VaultWorkspace* workspace) const { workspace->deleteLater(); }
  };
  // Deleted from the event loop: QML may still hold it during the change that closes it.
  std::unique_ptr<VaultWorkspace, DeleteWorkspaceLater> m_workspace;
};

}  // namespace kd
