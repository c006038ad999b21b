/*
 * Opens the vault from this device's saved access record. `deviceUnlock` reads the record,
 * restores the account fields into the session and, when online, reconciles the keyring with the
 * service. On connection or timeout failures it falls back to the offline copy, then installs the
 * saved root key and syncs. `openOffline` and `leaveOffline` switch between that path and a bare
 * offline entry, and `loadSavedState` reads the device marker at start. Flow tickets stop any step
 * whose flow was superseded during an await.
 */
#include "device_entry.h"

#include "core/failures.h"
#include "core/json_fields.h"
#include "device_pairing.h"
#include "session/session_context.h"
#include "storage/session_record.h"
#include "storage/vault_cache.h"
#include "vault_sync.h"

namespace kd {

DeviceEntry::DeviceEntry(SessionContext& context, DevicePairing& pairing, VaultSync& vaultSync)
    : m_context(context), m_session(context.session), m_pairing(pairing), m_vaultSync(vaultSync) {}

QCoro::Task<void> DeviceEntry::deviceUnlock(bool localOnly, std::optional<Json> offlineCopy) {
  const FlowTicket flow = m_context.ticket();
  const DeferLockScope deferring(m_session, DeferredLock::IfAutoLockInBackground);
  auto reading = m_context.device().read();
  std::optional<Json> saved = co_await reading;
  const SecretFieldsWipe wipingSaved(saved);
  // After the two reads only `alive` is required, so `autoLock` below is still recorded. The
  // stricter `current` check follows the missing-record failure.
  if (!flow.alive()) co_return;
  auto readingMode = m_context.device().opensDirectly();
  const bool direct = co_await readingMode;
  if (!flow.alive()) co_return;

  // Auto-lock is on exactly when the device does not open directly.
  m_context.deviceStatus.autoLock = !direct;
  if (!saved) throw FormatFailure(QStringLiteral("Entre uma vez para salvar o acesso neste dispositivo."));
  if (!flow.current()) co_return;
  const std::string uid = textField(*saved, "uid");
  // A session that already has a user id refuses a record saved for another uid.
  if (m_session.userId && toUtf8(*m_session.userId) != uid)
    throw FormatFailure(QStringLiteral("Este aparelho está vinculado a outra conta."));

  m_context.earlier.forget();
  m_context.earlier.previous = optionalObject(*saved, "previous_vaults").value_or(Json::object());
  m_session.userId = toQString(uid);
  m_context.fields.email = toQString(textField(*saved, "email"));
  const std::optional<std::string> token = optionalText(*saved, "token");
  // A record without a token clears the session token rather than keeping an older one.
  m_session.token = token ? std::optional<SecretBytes>(SecretBytes::fromText(*token)) : std::nullopt;
  m_session.keyring = optionalObject(*saved, "ring");
  m_session.offline = false;
  m_context.screen.redraw();

  const std::optional<std::string> savedRoot = optionalText(*saved, "root");
  const std::optional<std::string> savedKeyId = keyIdOf(m_session.keyring);

  bool useOfflineCopy = localOnly;
  if (!localOnly) {
    try {
      auto fetchingKeys = m_context.api("/vault/keys");
      const Json keys = co_await fetchingKeys;
      if (!flow.current()) co_return;
      const std::optional<Json> serviceRing = keys.contains("keyring") && keys["keyring"].is_object()
                                                  ? std::optional<Json>(keys["keyring"])
                                                  : std::nullopt;
      // A service keyring whose key id differs from the saved one hands over to reconnecting, and
      // the rest of this unlock is skipped.
      if (savedRoot && serviceRing && textField(*serviceRing, "key_id") != savedKeyId) {
        auto reconnecting = m_pairing.reconnectSavedVault(*saved, *serviceRing);
        co_await reconnecting;
        co_return;
      }
      // If the service has no keyring but this device has a root key and a keyring, the local
      // keyring is posted to initialize it. Otherwise the service's keyring, possibly none,
      // replaces the local one.
      if (!serviceRing && savedRoot && m_session.keyring) {
        ApiCall initialize = postCall(*m_session.keyring);
        auto initializing = m_context.api("/vault/initialize", std::move(initialize));
        co_await initializing;
        if (!flow.current()) co_return;
      } else {
        m_session.keyring = serviceRing;
      }
      ApiCall renew = postCall();
      auto renewing = m_context.api("/auth/renew", std::move(renew));
      co_await renewing;
      if (!flow.current()) co_return;
    } catch (const StateFailure& failure) {
      // Only SESSION_EXPIRED is turned into a message for the user, after the token is dropped;
      // other state failures propagate unchanged.
      if (failure.text() != QStringLiteral("SESSION_EXPIRED")) throw;
      m_session.token.reset();
      throw FormatFailure(QStringLiteral(
          "A sessão foi revogada ou expirou. Confirme sua conta uma vez para renovar este dispositivo."));
    } catch (const ConnectionFailure&) {
      useOfflineCopy = true;
    } catch (const TimeoutFailure&) {
      useOfflineCopy = true;
    }
  }
  if (useOfflineCopy) {
    // Runs for `localOnly` and after a connection or timeout failure. It expects the offline copy
    // to match the saved uid and key id.
    offlineEntry(uid, savedKeyId, std::move(offlineCopy));
  }
  if (!flow.current()) co_return;

  m_context.restoreRecoveryKey(*saved);
  // Without a saved root key the notice distinguishes an existing keyring, where the vault must
  // still be released on this device, from none, where a vault can be created.
  m_context.deviceStatus.vaultReady = savedRoot.has_value();
  if (!savedRoot) {
    m_context.notice.text =
        m_session.keyring ? QStringLiteral(
                                "Conta confirmada. Falta liberar o cofre neste aparelho uma única vez. Use "
                                "outro aparelho já desbloqueado ou uma das opções abaixo.")
                          : QStringLiteral("Conta confirmada. Agora você pode criar seu cofre.");
  } else {
    m_session.installRootKey(savedRootKey(*savedRoot), flow);
    m_context.screen.touch();
    auto syncing = m_vaultSync.sync();
    co_await syncing;
  }
  if (flow.alive()) m_context.screen.redraw();
}

void DeviceEntry::offlineEntry(const std::optional<std::string>& expectedUid,
                               const std::optional<std::string>& expectedKeyId,
                               std::optional<Json> document) {
  Json copy = m_context.offlineCopy(expectedUid, expectedKeyId, std::move(document));
  m_session.userId = toQString(textField(copy, "user_id"));
  m_session.keyring = objectField(copy, "keyring");
  const std::optional<std::string> syncedAt = optionalText(copy, "synced_at");
  // `synced_at` is parsed as an ISO date with milliseconds; if it is absent or unparsable,
  // `syncedAt` becomes empty.
  const QDateTime parsed =
      syncedAt ? QDateTime::fromString(toQString(*syncedAt), Qt::ISODateWithMs) : QDateTime();
  m_context.vault.syncedAt = parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
  m_context.vault.offlineSnapshot = std::move(copy);
  m_session.offline = true;
  m_context.fields.useRecoveryKey = false;
  m_context.screen.redraw();
}

QCoro::Task<void> DeviceEntry::openOffline() {
  const FlowTicket flow = m_context.ticket();
  // The copy is read without an expected account or key. With saved access it goes through
  // `deviceUnlock` in local-only mode, which receives this copy instead of reading it again.
  Json copy = m_context.offlineCopy(std::nullopt, std::nullopt);
  auto lookingForSaved = m_context.device().hasSavedAccess();
  const bool saved = co_await lookingForSaved;
  if (!flow.current()) co_return;
  if (saved) {
    m_context.deviceStatus.savedAccess = true;
    auto unlocking = deviceUnlock(true, std::move(copy));
    co_await unlocking;
  } else {
    offlineEntry(std::nullopt, std::nullopt, std::move(copy));
  }
}

QCoro::Task<void> DeviceEntry::leaveOffline() {
  m_context.screen.lock();
  // With saved access the vault reopens online. Otherwise token, user id and keyring are cleared
  // and the session leaves offline mode.
  if (m_context.deviceStatus.savedAccess) {
    auto unlocking = deviceUnlock();
    co_await unlocking;
    co_return;
  }
  m_session.token.reset();
  m_session.userId.reset();
  m_session.keyring.reset();
  m_session.offline = false;
  m_context.screen.redraw();
}

QCoro::Task<void> DeviceEntry::loadSavedState() {
  const FlowTicket flow = m_context.ticket();
  // Without a device marker nothing is offered. The marker's fields fill the status and e-mail
  // before the device is asked whether it opens directly, and only direct mode unlocks at once
  // through the screen runner.
  if (!m_context.deviceMarker.exists()) co_return;
  const DeviceMarkerContent marker = m_context.deviceMarker.read();
  if (!flow.current()) co_return;
  m_context.deviceStatus.savedAccess = true;
  m_context.deviceStatus.vaultReady = marker.vaultReady;
  m_context.fields.email = marker.email;
  m_context.screen.redraw();
  auto readingMode = m_context.device().opensDirectly();
  const bool direct = co_await readingMode;
  if (!flow.current() || !direct) co_return;
  auto unlocking = m_context.screen.run([this] { return deviceUnlock(); });
  co_await unlocking;
}

}  // namespace kd
