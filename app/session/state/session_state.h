#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "core/json.h"
#include "core/secret_bytes.h"
#include "crypto/guarded_key.h"
#include "crypto/key_handover.h"
#include "item_writes.h"

namespace kd {

class FlowTicket;

// What happens when the last device-store step that deferred locking ends.
enum class DeferredLock {
  IfAutoLockInBackground,  // lock when autoLock and the window is in the background
  IfInBackground,          // lock when the window is in the background, whatever autoLock says
  Never,
};

// The state of one session, free of any screen: the account, its keys, the lock generation and
// the counters that keep a lock from cutting a device-store step short and an update from
// cutting a write short. The session controller owns one; its flows read and change it.
class SessionState : public QObject {
  Q_OBJECT

 public:
  SessionState() = default;
  ~SessionState() override { disposeRootKey(); }

  // Account and keys, as the flows set them.
  std::optional<SecretBytes> token;
  std::optional<QString> userId;
  std::optional<Json> keyring;
  std::optional<SecretBytes> recoveryKey;
  // Opened from the offline copy: reading and copying only.
  bool offline = false;
  bool writesAllowed() const { return !offline; }
  // Item uploads that may be retried; a lock forgets them.
  ItemWrites itemWrites;

  // The root screen is shown; every flow ends when it goes away.
  bool shown() const { return m_shown; }
  void setShown(bool shown) { m_shown = shown; }

  // Raised by every lock: a flow that started before it may not open the vault.
  quint64 generation() const { return m_generation; }
  // A lock: a new generation, and the root key disposed.
  void lock();

  const std::optional<GuardedKey>& rootKey() const { return m_rootKey; }
  bool vaultOpen() const { return m_rootKey.has_value(); }
  // Raised whenever the root key is installed or disposed, so a flow can tell "the same key".
  quint64 rootKeySerial() const { return m_rootKeySerial; }
  // The one way a flow opens the vault: the key is installed when `ticket` is still current,
  // and disposed otherwise (a lock since the flow started wins). Returns whether it was installed.
  bool installRootKey(GuardedKey key, const FlowTicket& ticket);
  void disposeRootKey();
  // A vault key handed over by another device belongs here: sealed for this account, for the
  // request `requestId`, under the key ring's key id.
  bool isHandoverFor(const KeyHandover& handover, std::string_view requestId) const;

  // Device-store steps that may raise the system's verification prompt are under way.
  bool deferLock() const { return m_deferLocks > 0; }
  // Item saves and vault-password changes in flight (an update waits for them).
  int pendingWrites() const { return m_pendingWrites; }

 signals:
  // The last deferring step ended; the controller decides whether to lock now.
  void deferLockEnded(kd::DeferredLock ending);

 private:
  friend class DeferLockScope;
  friend class PendingWriteScope;

  bool m_shown = false;
  quint64 m_generation = 0;
  std::optional<GuardedKey> m_rootKey;
  quint64 m_rootKeySerial = 0;
  int m_deferLocks = 0;
  int m_pendingWrites = 0;
};

// Decodes the Base64 root key of a saved-access record; "Chave local inválida." otherwise.
GuardedKey savedRootKey(const std::string& base64);

}  // namespace kd
