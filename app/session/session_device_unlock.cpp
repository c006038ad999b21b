#include <QPointer>

#include "core/failures.h"
#include "record_reading.h"
#include "storage/vault_cache.h"
#include "vault_screen_state.h"

namespace kd {
namespace {

const QString kNoOfflineCopy =
    QStringLiteral("Entre na conta e sincronize seu cofre antes de usar o acesso offline.");

}  // namespace

QCoro::Task<void> VaultScreenState::deviceUnlock(bool localOnly) {
  QPointer<VaultScreenState> self(this);
  const quint64 started = m_generation;
  beginDeferLock();
  std::optional<Json> saved;
  bool direct = false;
  try {
    auto reading = m_device->read();
    saved = co_await reading;
    if (self) {
      auto readingMode = m_device->opensDirectly();
      direct = co_await readingMode;
    }
  } catch (...) {
    if (self) endDeferLock(DeferredLock::IfAutoLockInBackground);
    throw;
  }
  if (!self) co_return;

  try {
    m_autoLock = !direct;
    if (!saved) throw FormatFailure(QStringLiteral("Entre uma vez para salvar o acesso neste dispositivo."));
    if (m_shown && m_generation == started) {
      const std::string uid = textField(*saved, "uid");
      if (m_userId && toUtf8(*m_userId) != uid)
        throw FormatFailure(QStringLiteral("Este aparelho está vinculado a outra conta."));

      m_previousVaults = optionalObject(*saved, "previous_vaults").value_or(Json::object());
      m_userId = toQString(uid);
      m_emailField = toQString(textField(*saved, "email"));
      const std::optional<std::string> token = optionalText(*saved, "token");
      m_token = token ? std::optional<QString>(toQString(*token)) : std::nullopt;
      m_keyring = optionalObject(*saved, "ring");
      m_offline = false;
      redraw();

      const std::optional<std::string> savedRoot = optionalText(*saved, "root");
      const std::optional<std::string> savedKeyId = keyIdOf(m_keyring);

      bool useOfflineCopy = localOnly;
      bool reconnected = false;
      if (!localOnly) {
        try {
          auto fetchingKeys = api("/vault/keys");
          const Json keys = co_await fetchingKeys;
          if (!self) co_return;
          const std::optional<Json> serviceRing = keys.contains("keyring") && keys["keyring"].is_object()
                                                      ? std::optional<Json>(keys["keyring"])
                                                      : std::nullopt;
          if (savedRoot && serviceRing && textField(*serviceRing, "key_id") != savedKeyId) {
            reconnected = true;
            auto reconnecting = reconnectSavedVault(*saved, *serviceRing);
            co_await reconnecting;
          } else {
            if (!serviceRing && savedRoot && m_keyring) {
              ApiCall initialize = postCall(*m_keyring);
              auto initializing = api("/vault/initialize", std::move(initialize));
              co_await initializing;
              if (!self) co_return;
            } else {
              m_keyring = serviceRing;
            }
            ApiCall renew = postCall();
            auto renewing = api("/auth/renew", std::move(renew));
            co_await renewing;
            if (!self) co_return;
          }
        } catch (const StateFailure& failure) {
          if (failure.text() != QStringLiteral("SESSION_EXPIRED")) throw;
          m_token.reset();
          throw FormatFailure(QStringLiteral(
              "A sessão foi revogada ou expirou. Confirme sua conta uma vez para renovar este dispositivo."));
        } catch (const ConnectionFailure&) {
          useOfflineCopy = true;
        } catch (const TimeoutFailure&) {
          useOfflineCopy = true;
        }
        if (reconnected) {
          endDeferLock(DeferredLock::IfAutoLockInBackground);
          co_return;
        }
      }
      if (useOfflineCopy) {
        auto enteringOffline = offlineEntry(uid, savedKeyId);
        co_await enteringOffline;
      }
      if (!self) co_return;

      if (m_shown && m_generation == started) {
        restoreRecoveryKey(*saved);
        m_vaultReady = savedRoot.has_value();
        if (!savedRoot) {
          m_message = m_keyring
                          ? QStringLiteral(
                                "Conta confirmada. Falta liberar o cofre neste aparelho uma única vez. Use "
                                "outro aparelho já desbloqueado ou uma das opções abaixo.")
                          : QStringLiteral("Conta confirmada. Agora você pode criar seu cofre.");
        } else {
          installSavedRootKey(*savedRoot);
          touch();
          auto syncing = sync();
          co_await syncing;
        }
      }
    }
  } catch (...) {
    if (self) endDeferLock(DeferredLock::IfAutoLockInBackground);
    throw;
  }
  if (!self) co_return;
  endDeferLock(DeferredLock::IfAutoLockInBackground);
  redraw();
}

QCoro::Task<void> VaultScreenState::offlineEntry(std::optional<std::string> expectedUid,
                                                 std::optional<std::string> expectedKeyId) {
  std::optional<Json> document = cache().read();
  if (!document) throw FormatFailure(kNoOfflineCopy);
  const std::string& userId = textField(*document, "user_id");
  const Json& keyring = objectField(*document, "keyring");
  if ((expectedUid && *expectedUid != userId) ||
      (expectedKeyId && *expectedKeyId != textField(keyring, "key_id")))
    throw FormatFailure(QStringLiteral("O cache offline pertence a outra conta ou chave."));
  m_userId = toQString(userId);
  m_keyring = keyring;
  const std::optional<std::string> syncedAt = optionalText(*document, "synced_at");
  const QDateTime parsed =
      syncedAt ? QDateTime::fromString(toQString(*syncedAt), Qt::ISODateWithMs) : QDateTime();
  m_syncedAt = parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
  m_offlineSnapshot = std::move(document);
  m_offline = true;
  m_useRecoveryKey = false;
  redraw();
  co_return;
}

QCoro::Task<void> VaultScreenState::openOffline() {
  QPointer<VaultScreenState> self(this);
  if (!cache().read()) throw FormatFailure(kNoOfflineCopy);
  auto lookingForSaved = m_device->hasSavedAccess();
  const bool saved = co_await lookingForSaved;
  if (gone(self)) co_return;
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
  lock();
  if (m_savedAccess) {
    auto unlocking = deviceUnlock();
    co_await unlocking;
    co_return;
  }
  m_token.reset();
  m_userId.reset();
  m_keyring.reset();
  m_offline = false;
  redraw();
}

}  // namespace kd
