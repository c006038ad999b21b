/*
 * Opens the vault from the access saved on this device, or from the offline cache. deviceUnlock
 * reads the saved record and restores the user, email, token and keyring; unless localOnly is set,
 * it then compares the service's keyring with the saved one. A changed key_id starts a
 * reconnection, a missing service keyring is initialized from the saved one, and the token is
 * renewed. Connection failures and timeouts fall back to offlineEntry, which loads the cached
 * document only if it matches the expected user and key. openOffline and leaveOffline switch
 * between these paths.
 */
#include "core/failures.h"
#include "core/json_fields.h"
#include "storage/session_record.h"
#include "storage/vault_cache.h"
#include "vault_screen_state.h"

namespace kd {
namespace {

const QString kNoOfflineCopy =
    QStringLiteral("Entre na conta e sincronize seu cofre antes de usar o acesso offline.");

}  // namespace

QCoro::Task<void> VaultScreenState::deviceUnlock(bool localOnly) {
  const FlowTicket flow = ticket();
  const DeferLockScope deferring(m_session, DeferredLock::IfAutoLockInBackground);
  auto reading = m_device->read();
  std::optional<Json> saved = co_await reading;
  const SecretFieldsWipe wipingSaved(saved);
  if (!flow.alive()) co_return;
  auto readingMode = m_device->opensDirectly();
  const bool direct = co_await readingMode;
  if (!flow.alive()) co_return;

  // Auto-lock is on unless the device store opens directly. It is set before the missing-record
  // check, so it holds even when that check throws.
  m_autoLock = !direct;
  if (!saved) throw FormatFailure(QStringLiteral("Entre uma vez para salvar o acesso neste dispositivo."));
  if (!flow.current()) co_return;
  const std::string uid = textField(*saved, "uid");
  // A session already bound to another user is refused before any of its fields are overwritten.
  if (m_session.userId && toUtf8(*m_session.userId) != uid)
    throw FormatFailure(QStringLiteral("Este aparelho está vinculado a outra conta."));

  // Earlier vaults from a previous session are forgotten and replaced by those archived in this
  // record, or by an empty object when there are none.
  forgetEarlierVaults();
  m_previousVaults = optionalObject(*saved, "previous_vaults").value_or(Json::object());
  m_session.userId = toQString(uid);
  m_emailField = toQString(textField(*saved, "email"));
  const std::optional<std::string> token = optionalText(*saved, "token");
  m_session.token = token ? std::optional<SecretBytes>(SecretBytes::fromText(*token)) : std::nullopt;
  m_session.keyring = optionalObject(*saved, "ring");
  m_session.offline = false;
  redraw();

  const std::optional<std::string> savedRoot = optionalText(*saved, "root");
  const std::optional<std::string> savedKeyId = keyIdOf(m_session.keyring);

  // localOnly skips the service entirely; otherwise connection and timeout failures below also
  // switch to the offline copy.
  bool useOfflineCopy = localOnly;
  if (!localOnly) {
    try {
      auto fetchingKeys = api("/vault/keys");
      const Json keys = co_await fetchingKeys;
      if (!flow.current()) co_return;
      const std::optional<Json> serviceRing = keys.contains("keyring") && keys["keyring"].is_object()
                                                  ? std::optional<Json>(keys["keyring"])
                                                  : std::nullopt;
      // A saved root whose keyring id differs from the service's means the key changed elsewhere;
      // the reconnection replaces the rest of this unlock.
      if (savedRoot && serviceRing && textField(*serviceRing, "key_id") != savedKeyId) {
        auto reconnecting = reconnectSavedVault(*saved, *serviceRing);
        co_await reconnecting;
        co_return;
      }
      // The service has no keyring yet, but this device saved one together with a root, so it is
      // uploaded for the service to adopt. In every other case the service's keyring, possibly
      // none, replaces the saved one.
      if (!serviceRing && savedRoot && m_session.keyring) {
        ApiCall initialize = postCall(*m_session.keyring);
        auto initializing = api("/vault/initialize", std::move(initialize));
        co_await initializing;
        if (!flow.current()) co_return;
      } else {
        m_session.keyring = serviceRing;
      }
      ApiCall renew = postCall();
      auto renewing = api("/auth/renew", std::move(renew));
      co_await renewing;
      if (!flow.current()) co_return;
    } catch (const StateFailure& failure) {
      // Only an expired session is translated, and the token is dropped so the next attempt signs
      // in again. Other state failures pass through unchanged.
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
  // Passing the saved uid and key id makes the cache match them, so an offline copy of another
  // account or key is refused.
  if (useOfflineCopy) {
    auto enteringOffline = offlineEntry(uid, savedKeyId);
    co_await enteringOffline;
  }
  if (!flow.current()) co_return;

  restoreRecoveryKey(*saved);
  // Without a saved root the account is confirmed but the vault stays closed. The message depends
  // on whether a keyring exists that could be unlocked.
  m_vaultReady = savedRoot.has_value();
  if (!savedRoot) {
    m_message = m_session.keyring
                    ? QStringLiteral(
                          "Conta confirmada. Falta liberar o cofre neste aparelho uma única vez. Use "
                          "outro aparelho já desbloqueado ou uma das opções abaixo.")
                    : QStringLiteral("Conta confirmada. Agora você pode criar seu cofre.");
  } else {
    m_session.installRootKey(savedRootKey(*savedRoot), flow);
    touch();
    auto syncing = sync();
    co_await syncing;
  }
  if (flow.alive()) redraw();
}

QCoro::Task<void> VaultScreenState::offlineEntry(std::optional<std::string> expectedUid,
                                                 std::optional<std::string> expectedKeyId) {
  // Each expected value that is given must match the cache: the user id and the keyring's key_id;
  // a nullopt skips that check. A missing or unparsable synced_at gives an invalid QDateTime and
  // leaves m_syncedAt empty.
  std::optional<Json> document = cache().read();
  if (!document) throw FormatFailure(kNoOfflineCopy);
  const std::string& userId = textField(*document, "user_id");
  const Json& keyring = objectField(*document, "keyring");
  if ((expectedUid && *expectedUid != userId) ||
      (expectedKeyId && *expectedKeyId != textField(keyring, "key_id")))
    throw FormatFailure(QStringLiteral("O cache offline pertence a outra conta ou chave."));
  m_session.userId = toQString(userId);
  m_session.keyring = keyring;
  const std::optional<std::string> syncedAt = optionalText(*document, "synced_at");
  const QDateTime parsed =
      syncedAt ? QDateTime::fromString(toQString(*syncedAt), Qt::ISODateWithMs) : QDateTime();
  m_syncedAt = parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
  m_offlineSnapshot = std::move(document);
  m_session.offline = true;
  m_useRecoveryKey = false;
  redraw();
  co_return;
}

QCoro::Task<void> VaultScreenState::openOffline() {
  const FlowTicket flow = ticket();
  // The cache is checked first, so both paths require it. With saved access, deviceUnlock(true)
  // restores the full session locally; otherwise only the cache is opened, with no expectations.
  if (!cache().read()) throw FormatFailure(kNoOfflineCopy);
  auto lookingForSaved = m_device->hasSavedAccess();
  const bool saved = co_await lookingForSaved;
  if (!flow.current()) co_return;
  if (saved) {
    m_savedAccess = true;
    auto unlocking = deviceUnlock(true);
    co_await unlocking;
  } else {
    auto enteringOffline = offlineEntry(std::nullopt, std::nullopt);
    co_await enteringOffline;
  }
}

QCoro::Task<void> VaultScreenState::leaveOffline() {
  // Locking first drops the open key. With saved access the device unlock goes online again;
  // otherwise the credentials are cleared, so the person must sign in.
  lock();
  if (m_savedAccess) {
    auto unlocking = deviceUnlock();
    co_await unlocking;
    co_return;
  }
  m_session.token.reset();
  m_session.userId.reset();
  m_session.keyring.reset();
  m_session.offline = false;
  redraw();
}

}  // namespace kd
