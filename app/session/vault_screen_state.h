#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app_lifecycle.h"
#include "controls/dialog_host.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/secret_bytes.h"
#include "crypto/guarded_key.h"

namespace kd {

class VaultCrypto;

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

 public:
  // Deferred-lock endings: what happens when a device-store step that set `deferLock` ends.
  enum class DeferredLock {
    IfAutoLockInBackground,  // lock when autoLock and the window is in the background
    IfInBackground,          // lock when the window is in the background, whatever autoLock says
    Never,
  };

  explicit VaultScreenState(VaultCrypto& crypto, Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~VaultScreenState() override;

  // The root screen is shown: the lifecycle is followed and the saved state is loaded.
  void start();
  // The root screen goes away: timers stop, keys are disposed, the text inputs are released.
  void dispose();
  bool shown() const { return m_shown; }

  // Runs a user action: busy while it runs, its failure turned into the notice. Never fails.
  QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
  Q_INVOKABLE void lock();
  Q_INVOKABLE void touch();
  // The update library is about to close the application: refuses while work is under way,
  // otherwise locks and agrees.
  bool prepareForUpdate();

  // Installs a newly opened root key unless a lock happened since `startedAtGeneration`; the
  // key is disposed then. Returns whether the vault is now open with it.
  bool installRootKey(GuardedKey key, quint64 startedAtGeneration);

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
  const Json& items() const { return m_items; }

 signals:
  void changed();

 private:
  void redraw();
  void onLifecycleChanged(Lifecycle state);
  void cancelPairing();
  void disposeRootKey();

  VaultCrypto& m_crypto;
  Clock& m_clock;
  AppLifecycle m_lifecycle;
  DialogHost m_dialogs;
  bool m_shown = false;

  // Account and keys.
  std::optional<QString> m_token;
  std::optional<QString> m_userId;
  std::optional<Json> m_keyring;
  std::optional<GuardedKey> m_rootKey;
  std::optional<SecretBytes> m_recoveryKey;
  std::map<std::string, Json> m_previousVaults;
  std::optional<Json> m_reconnectRecord;
  bool m_reconnecting = false;

  // This device.
  bool m_savedAccess = false;
  bool m_vaultReady = false;
  bool m_preferSavedAccess = true;
  bool m_autoLock = true;

  // Sign-in in progress.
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
