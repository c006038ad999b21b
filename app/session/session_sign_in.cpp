/*
 * Signs the person in and opens the vault. login sends the password, answers an email code, or
 * first requests a code. acceptLogin stores the session, fetches the keyring and consults this
 * device's saved access, which may restore the root key, upload a saved keyring or start a
 * reconnection; then saveDevice records the device and sync runs. unlock opens an existing keyring
 * with the vault password or recovery key, or creates a vault when the service has none. The
 * QPointer self stops each step once the screen object is destroyed.
 */
#include <QPointer>

#include "controls/choice_dialog.h"
#include "controls/recovery_backup_dialog.h"
#include "controls/vault_recovery_dialog.h"
#include "core/base64.h"
#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "device_name.h"
#include "record_reading.h"
#include "vault_screen_state.h"

namespace kd {

QCoro::Task<void> VaultScreenState::login() {
  QPointer<VaultScreenState> self(this);
  Json reply;
  // Three paths: the password with an optional one-time code, an email code answering a stored
  // challenge, or, with no challenge yet, a request for a code that ends the call.
  if (!m_emailCodeMode) {
    ApiCall call = postCall(Json{{"email", toUtf8(m_emailField)},
                                 {"password", toUtf8(m_loginPasswordField)},
                                 {"otp", toUtf8(m_codeField)},
                                 {"device_name", toUtf8(deviceName())}});
    auto signingIn = api("/auth/login", std::move(call));
    reply = co_await signingIn;
  } else if (m_emailChallenge) {
    Json body = *m_emailChallenge;
    body["code"] = toUtf8(m_codeField);
    body["device_name"] = toUtf8(deviceName());
    ApiCall call = postCall(std::move(body));
    auto verifying = api("/auth/email/verify", std::move(call));
    reply = co_await verifying;
  } else {
    auto sending = sendEmailCode();
    co_await sending;
    co_return;
  }
  if (gone(self)) co_return;
  auto accepting = acceptLogin(std::move(reply));
  co_await accepting;
}

// Two calls to the same endpoint: the first lists destinations, and the second, with
// destination_id, sends the code. A single destination is used without asking, and cancelling the
// chooser ends quietly.
QCoro::Task<void> VaultScreenState::sendEmailCode() {
  if (m_emailField.isEmpty() || m_loginPasswordField.isEmpty())
    throw FormatFailure(QStringLiteral("Informe o e-mail e a senha da conta."));
  QPointer<VaultScreenState> self(this);
  const std::string email = toUtf8(m_emailField);
  const std::string password = toUtf8(m_loginPasswordField);

  ApiCall first = postCall(Json{{"email", email}, {"password", password}});
  auto starting = api("/auth/email/start", std::move(first));
  const Json start = co_await starting;
  if (gone(self)) co_return;
  const Json& destinations = arrayField(start, "destinations");
  if (destinations.empty()) throw FormatFailure(QStringLiteral("Nenhum e-mail disponível."));

  std::string destinationId;
  if (destinations.size() == 1) {
    destinationId = textField(destinations[0], "id");
  } else {
    QList<ChoiceDialogModel::Option> options;
    for (const Json& destination : destinations)
      options.append({toQString(textField(destination, "id")), toQString(textField(destination, "label"))});
    const auto chooser = makeDialog<ChoiceDialogModel>(QStringLiteral("Receber código em"), options);
    auto choosing = m_dialogs.show(chooser.get());
    const QVariant chosen = co_await choosing;
    if (gone(self) || !chosen.isValid()) co_return;
    destinationId = toUtf8(chosen.toString());
  }

  ApiCall second =
      postCall(Json{{"email", email}, {"password", password}, {"destination_id", destinationId}});
  auto requesting = api("/auth/email/start", std::move(second));
  Json challenge = co_await requesting;
  if (gone(self)) co_return;
  const std::string destination = textField(challenge, "destination");
  m_emailChallenge = std::move(challenge);
  m_message = QStringLiteral("Código solicitado para %1. Confira sua caixa de entrada e o spam.")
                  .arg(toQString(destination));
  redraw();
}

QCoro::Task<void> VaultScreenState::acceptLogin(Json reply) {
  QPointer<VaultScreenState> self(this);
  // Clears any earlier sign-in state before taking the reply; a missing token or user id leaves
  // that field empty.
  m_previousVaults = Json::object();
  m_reconnectRecord.reset();
  m_reconnecting = false;
  m_emailChallenge.reset();
  m_loginPasswordField.clear();
  m_codeField.clear();
  const std::optional<std::string> token = optionalText(reply, "token");
  const std::optional<std::string> userId =
      reply.contains("user") && reply["user"].is_object() ? optionalText(reply["user"], "id") : std::nullopt;
  m_token = token ? std::optional<QString>(toQString(*token)) : std::nullopt;
  m_userId = userId ? std::optional<QString>(toQString(*userId)) : std::nullopt;
  m_offline = false;
  redraw();

  Json keys;
  try {
    auto fetchingKeys = api("/vault/keys");
    keys = co_await fetchingKeys;
  } catch (...) {
    // If the keyring can't be fetched, the half-made session is undone before the failure is
    // rethrown.
    if (self) {
      m_token.reset();
      m_userId.reset();
      disposeRootKey();
      redraw();
    }
    throw;
  }
  if (gone(self)) co_return;
  m_keyring = optionalObject(keys, "keyring");

  // The device store is consulted only when a marker exists. The lock is deferred so that going to
  // the background during store prompts doesn't lock halfway, and it ends with Never on both
  // exits.
  if (m_deviceMarker.exists()) {
    beginDeferLock();
    bool reconnected = false;
    try {
      // A marker whose saved access is gone (the secure store was cleared) means nothing is
      // saved; reading it would fail on every sign-in and keep the person out for good.
      auto lookingForSaved = m_device->hasSavedAccess();
      const bool anythingSaved = co_await lookingForSaved;
      if (gone(self)) co_return;
      std::optional<Json> saved;
      if (anythingSaved) {
        auto reading = m_device->read();
        saved = co_await reading;
      }
      if (gone(self)) co_return;
      // A saved record counts only for the same user. A saved root with a different service key id
      // starts a reconnection; a saved root with a matching service keyring, or none, is
      // installed, and with none the saved keyring is uploaded.
      if (saved && m_userId && textField(*saved, "uid") == toUtf8(*m_userId)) {
        m_previousVaults = optionalObject(*saved, "previous_vaults").value_or(Json::object());
        const std::optional<std::string> savedRoot = optionalText(*saved, "root");
        const std::optional<Json> savedRing = optionalObject(*saved, "ring");
        const std::optional<std::string> savedKeyId = keyIdOf(savedRing);
        if (savedRoot && m_keyring && savedKeyId != keyIdOf(m_keyring)) {
          auto reconnecting = reconnectSavedVault(*saved, *m_keyring);
          co_await reconnecting;
          reconnected = true;
        } else if (savedRoot && (!m_keyring || savedKeyId == keyIdOf(m_keyring))) {
          installSavedRootKey(*savedRoot);
          restoreRecoveryKey(*saved);
          if (!m_keyring && savedRing) {
            m_keyring = savedRing;
            ApiCall initialize = postCall(*savedRing);
            auto initializing = api("/vault/initialize", std::move(initialize));
            co_await initializing;
            if (gone(self)) co_return;
          }
        }
      }
    } catch (...) {
      if (self) endDeferLock(DeferredLock::Never);
      throw;
    }
    if (!self) co_return;
    endDeferLock(DeferredLock::Never);
    // A reconnection has already taken over, so no device save follows.
    if (reconnected) co_return;
  }

  auto savingDevice = saveDevice();
  co_await savingDevice;
  if (gone(self)) co_return;
  // No keyring means no vault yet, so unlock creates one.
  if (!m_keyring) {
    auto unlocking = unlock();
    co_await unlocking;
    if (gone(self)) co_return;
  }
  if (m_rootKey) {
    touch();
    auto syncing = sync();
    co_await syncing;
  }
  if (self) redraw();
}

QCoro::Task<void> VaultScreenState::unlock() {
  QPointer<VaultScreenState> self(this);
  // The typed secret is moved out at once. started records m_generation, and a change in it while
  // awaiting discards the opened key or locks at the end.
  SecretBytes secret = std::move(m_vaultSecretField);
  const quint64 started = m_generation;
  if (!m_userId) throw StateFailure(QStringLiteral("SESSION_EXPIRED"));
  const std::string userId = toUtf8(*m_userId);

  // Without a keyring the service is asked again: an existing keyring is opened through the device
  // path; otherwise a new vault is created and saved to the device before it is initialized on the
  // service, and its root key is disposed if either step fails.
  if (!m_keyring) {
    auto fetchingKeys = api("/vault/keys");
    const Json keys = co_await fetchingKeys;
    if (gone(self)) co_return;
    if (std::optional<Json> existing = optionalObject(keys, "keyring")) {
      m_keyring = std::move(existing);
      auto unlocking = deviceUnlock();
      co_await unlocking;
      co_return;
    }
    CreatedVault created = m_crypto.createDevice(userId);
    m_recoveryKey = created.recoveryText.copy();
    try {
      auto savingDevice = saveDevice(&created.rootKey, created.keyring);
      co_await savingDevice;
      if (gone(self)) co_return;
      ApiCall initialize = postCall(created.keyring);
      auto initializing = api("/vault/initialize", std::move(initialize));
      co_await initializing;
    } catch (...) {
      created.rootKey.dispose();
      throw;
    }
    if (gone(self)) co_return;
    m_keyring = created.keyring;
    disposeRootKey();
    m_rootKey.emplace(std::move(created.rootKey));
    ++m_rootKeySerial;
    m_recoveryKey = std::move(created.recoveryText);
  } else {
    // The secret is copied into text and wiped; m_useRecoveryKey chooses recovery over password
    // unlocking.
    const QString text = QString::fromUtf8(QByteArrayView(secret.view()));
    secret.wipe();
    QCoro::Task<GuardedKey> opening = m_useRecoveryKey ? m_crypto.recoverAsync(text, userId, *m_keyring)
                                                       : m_crypto.unlockAsync(text, userId, *m_keyring);
    GuardedKey key = co_await opening;
    if (gone(self) || m_generation != started) co_return;  // the key goes away with this frame
    disposeRootKey();
    m_rootKey.emplace(std::move(key));
    ++m_rootKeySerial;
    auto savingDevice = saveDevice();
    co_await savingDevice;
    if (gone(self)) co_return;
    cancelPairing();
  }

  // If the generation moved meanwhile, the vault is locked rather than synced.
  if (m_generation == started) {
    touch();
    auto syncing = sync();
    co_await syncing;
  } else {
    lock();
  }
}

QCoro::Task<void> VaultScreenState::recoverVaultAccess() {
  QPointer<VaultScreenState> self(this);
  // Only a version 1 keyring counts as having a vault password, and the dialog adapts to that.
  const bool hasVaultPassword = m_keyring && record::integerField(*m_keyring, "version") == 1;
  const auto dialog = makeDialog<VaultRecoveryDialogModel>(hasVaultPassword);
  auto asking = m_dialogs.show(dialog.get());
  const QVariant answer = co_await asking;
  if (gone(self) || !answer.isValid()) co_return;
  setVaultSecret(dialog->takeSecret(), answer.toMap().value(QStringLiteral("recovery")).toBool());
  // Going through run gives this unlock the busy state and failure notice.
  auto unlocking = run([this] { return unlock(); });
  co_await unlocking;
}

QCoro::Task<void> VaultScreenState::showRecovery() {
  if (!m_recoveryKey) co_return;
  const auto dialog =
      makeDialog<RecoveryBackupDialogModel>(QString::fromUtf8(QByteArrayView(m_recoveryKey->view())));
  auto showing = m_dialogs.show(dialog.get());
  co_await showing;
}

void VaultScreenState::restoreRecoveryKey(const Json& saved) {
  const std::optional<std::string> recovery = optionalText(saved, "recovery");
  // Missing recovery text clears any recovery key held before.
  m_recoveryKey = recovery ? std::optional<SecretBytes>(SecretBytes::fromText(*recovery)) : std::nullopt;
}

// Accepts only base64 that decodes to exactly 32 bytes, with one message for both bad encoding and
// wrong length. The previous root key is disposed only after the new bytes pass these checks, and
// each installed key bumps m_rootKeySerial.
void VaultScreenState::installSavedRootKey(const std::string& base64) {
  const QString invalid = QStringLiteral("Chave local inválida.");
  SecretBytes bytes;
  try {
    bytes = fromBase64Secret(base64);
  } catch (const FormatFailure&) {
    throw FormatFailure(invalid);
  }
  if (bytes.size() != 32) throw FormatFailure(invalid);
  disposeRootKey();
  m_rootKey.emplace(GuardedKey::copyOf({bytes.data(), bytes.size()}));
  ++m_rootKeySerial;
}

}  // namespace kd
