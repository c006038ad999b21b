/*
 * Signs the person in and opens or creates the vault. login either posts the password with an
 * authenticator code or verifies an e-mail code against the stored challenge. With no challenge
 * yet, it requests one through sendEmailCode. Every sign-in reply goes to acceptLogin, which sets
 * the token and user id, fetches the keyring and looks for this device's saved access. A saved
 * root for the current key_id is saved again and installed, one for another key_id goes to
 * DevicePairing for reconnection, and with no keyring at all unlock runs. unlock creates a vault
 * or opens the existing one, always saving the device before installing the key, then syncs.
 */
#include "sign_in.h"

#include "controls/choice_dialog.h"
#include "controls/recovery_backup_dialog.h"
#include "controls/vault_recovery_dialog.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/password_key.h"
#include "crypto/vault_crypto.h"
#include "device_entry.h"
#include "device_pairing.h"
#include "device_trust.h"
#include "session/device_name.h"
#include "session/session_context.h"
#include "storage/session_record.h"
#include "vault_sync.h"

namespace kd {

SignIn::SignIn(SessionContext& context, DeviceTrust& trust, DevicePairing& pairing, DeviceEntry& entry,
               VaultSync& vaultSync)
    : m_context(context),
      m_session(context.session),
      m_trust(trust),
      m_pairing(pairing),
      m_entry(entry),
      m_vaultSync(vaultSync) {}

QCoro::Task<void> SignIn::login() {
  const FlowTicket flow = m_context.ticket();
  Json reply;
  // Not in e-mail code mode, the password and code go to "/auth/login". In that mode with a
  // challenge held, the code is verified; without one, only the code request runs and nobody is
  // signed in.
  if (!m_context.fields.emailCodeMode) {
    ApiCall call = postCall(Json{{"email", toUtf8(m_context.fields.email)},
                                 {"password", toUtf8(m_context.fields.loginPassword)},
                                 {"otp", toUtf8(m_context.fields.code)},
                                 {"device_name", toUtf8(deviceName())}});
    auto signingIn = m_context.api("/auth/login", std::move(call));
    reply = co_await signingIn;
  } else if (m_context.fields.emailChallenge) {
    // The challenge returned by the start call is sent back with the typed code and device name
    // added.
    Json body = *m_context.fields.emailChallenge;
    body["code"] = toUtf8(m_context.fields.code);
    body["device_name"] = toUtf8(deviceName());
    ApiCall call = postCall(std::move(body));
    auto verifying = m_context.api("/auth/email/verify", std::move(call));
    reply = co_await verifying;
  } else {
    auto sending = sendEmailCode();
    co_await sending;
    co_return;
  }
  if (!flow.current()) co_return;
  auto accepting = acceptLogin(std::move(reply));
  co_await accepting;
}

QCoro::Task<void> SignIn::sendEmailCode() {
  if (m_context.fields.email.isEmpty() || m_context.fields.loginPassword.isEmpty())
    throw FormatFailure(QStringLiteral("Informe o e-mail e a senha da conta."));
  const FlowTicket flow = m_context.ticket();
  const std::string email = toUtf8(m_context.fields.email);
  // Held across the destination choice, so in a buffer that is wiped when the flow ends.
  const SecretBytes password = secretUtf8(m_context.fields.loginPassword);

  // This first start call only lists destinations; the second one, with destination_id, has the
  // code sent.
  ApiCall first = postCall(Json{{"email", email}, {"password", std::string(password.view())}});
  auto starting = m_context.api("/auth/email/start", std::move(first));
  const Json start = co_await starting;
  if (!flow.current()) co_return;
  const Json& destinations = arrayField(start, "destinations");
  if (destinations.empty()) throw FormatFailure(QStringLiteral("Nenhum e-mail disponível."));

  std::string destinationId;
  // A single destination is used directly. With several, a dialog asks, and cancelling it (an
  // invalid answer) ends without requesting a code.
  if (destinations.size() == 1) {
    destinationId = textField(destinations[0], "id");
  } else {
    QList<ChoiceDialogModel::Option> options;
    for (const Json& destination : destinations)
      options.append({toQString(textField(destination, "id")), toQString(textField(destination, "label"))});
    const auto chooser = makeDialog<ChoiceDialogModel>(QStringLiteral("Receber código em"), options);
    auto choosing = m_context.dialogs.show(chooser.get());
    const QVariant chosen = co_await choosing;
    if (!flow.current() || !chosen.isValid()) co_return;
    destinationId = toUtf8(chosen.toString());
  }

  ApiCall second = postCall(
      Json{{"email", email}, {"password", std::string(password.view())}, {"destination_id", destinationId}});
  auto requesting = m_context.api("/auth/email/start", std::move(second));
  Json challenge = co_await requesting;
  if (!flow.current()) co_return;
  const std::string destination = textField(challenge, "destination");
  // Holding the challenge makes the next login() verify the typed code instead of asking again.
  m_context.fields.emailChallenge = std::move(challenge);
  m_context.notice.text = QStringLiteral("Código solicitado para %1. Confira sua caixa de entrada e o spam.")
                              .arg(toQString(destination));
  m_context.screen.redraw();
}

QCoro::Task<void> SignIn::acceptLogin(Json reply) {
  const FlowTicket flow = m_context.ticket();
  m_context.earlier.forget();
  m_context.earlier.reconnecting = false;
  m_context.fields.emailChallenge.reset();
  m_context.fields.clearTyped();
  // Token and user id are each optional in the reply; a missing one leaves the session without it.
  const std::optional<std::string> token = optionalText(reply, "token");
  const std::optional<std::string> userId =
      reply.contains("user") && reply["user"].is_object() ? optionalText(reply["user"], "id") : std::nullopt;
  m_session.token = token ? std::optional<SecretBytes>(SecretBytes::fromText(*token)) : std::nullopt;
  m_session.userId = userId ? std::optional<QString>(toQString(*userId)) : std::nullopt;
  m_session.offline = false;
  m_context.screen.redraw();

  Json keys;
  try {
    auto fetchingKeys = m_context.api("/vault/keys");
    keys = co_await fetchingKeys;
  } catch (...) {
    // A failed keyring fetch drops the token, user id and root key, so no half sign-in remains;
    // the error still goes to the caller.
    if (flow.alive()) {
      m_session.token.reset();
      m_session.userId.reset();
      m_session.disposeRootKey();
      m_context.screen.redraw();
    }
    throw;
  }
  if (!flow.current()) co_return;
  // A reply without "keyring" (no vault yet) leaves the keyring empty, which leads to unlock
  // below.
  m_session.keyring = optionalObject(keys, "keyring");

  // The root key of this device's saved access: the vault opens with it only once every step
  // below has succeeded, so a failure leaves it closed.
  std::optional<GuardedKey> savedKey;
  try {
    if (m_context.deviceMarker.exists()) {
      const DeferLockScope deferring(m_session, DeferredLock::Never);
      // A marker whose saved access is gone (the secure store was cleared) means nothing is
      // saved; reading it would fail on every sign-in and keep the person out for good.
      auto lookingForSaved = m_context.device().hasSavedAccess();
      const bool anythingSaved = co_await lookingForSaved;
      if (!flow.current()) co_return;
      std::optional<Json> saved;
      // The record read from the device store is wiped when this scope ends, early returns
      // included.
      const SecretFieldsWipe wipingSaved(saved);
      if (anythingSaved) {
        auto reading = m_context.device().read();
        saved = co_await reading;
      }
      if (!flow.current()) co_return;
      // Saved access counts only when its uid matches the signed-in user; otherwise savedKey stays
      // empty and nothing from the record is used.
      if (saved && m_session.userId && textField(*saved, "uid") == toUtf8(*m_session.userId)) {
        m_context.earlier.previous = optionalObject(*saved, "previous_vaults").value_or(Json::object());
        const std::optional<std::string> savedRoot = optionalText(*saved, "root");
        const std::optional<Json> savedRing = optionalObject(*saved, "ring");
        const std::optional<std::string> savedKeyId = keyIdOf(savedRing);
        // Example: the saved ring has key_id "k1" and the service's has "k2". reconnectSavedVault
        // takes over, and acceptLogin ends without saveDevice or sync. A saved record without a
        // ring also differs from a present keyring and goes this way.
        if (savedRoot && m_session.keyring && savedKeyId != keyIdOf(m_session.keyring)) {
          auto reconnecting = m_pairing.reconnectSavedVault(*saved, *m_session.keyring);
          co_await reconnecting;
          co_return;
        }
        if (savedRoot) {
          savedKey = savedRootKey(*savedRoot);
          m_context.restoreRecoveryKey(*saved);
          // The service has no keyring but the device saved one: the service is initialized with
          // the saved ring, which then becomes the session's.
          if (!m_session.keyring && savedRing) {
            ApiCall initialize = postCall(*savedRing);
            auto initializing = m_context.api("/vault/initialize", std::move(initialize));
            co_await initializing;
            if (!flow.current()) co_return;
            m_session.keyring = savedRing;
          }
        }
      }
    }
    // Runs whether or not a saved root was found: the device is trusted again and its record
    // rewritten.
    auto savingDevice = m_trust.saveDevice(savedKey ? &*savedKey : nullptr);
    co_await savingDevice;
  } catch (...) {
    // Any failure in this block drops the recovery key restored from the record before rethrowing.
    if (flow.alive()) m_session.recoveryKey.reset();
    throw;
  }
  if (!flow.current()) co_return;
  // The saved root is installed only after the device save succeeded.
  if (savedKey) m_session.installRootKey(std::move(*savedKey), flow);
  if (!m_session.keyring) {
    auto unlocking = unlock();
    co_await unlocking;
    if (!flow.current()) co_return;
  }
  // Syncs only when a root key is now installed; otherwise the vault stays closed and the screen
  // redraws.
  if (m_session.rootKey()) {
    m_context.screen.touch();
    auto syncing = m_vaultSync.sync();
    co_await syncing;
  }
  if (flow.alive()) m_context.screen.redraw();
}

QCoro::Task<void> SignIn::unlock() {
  const FlowTicket flow = m_context.ticket();
  // The typed secret leaves the field first, so the field is empty on every path, the early
  // failure included.
  SecretBytes secret = std::move(m_context.fields.vaultSecret);
  if (!m_session.userId) throw StateFailure(QStringLiteral("SESSION_EXPIRED"));
  const std::string userId = toUtf8(*m_session.userId);

  // With no keyring, the keys are fetched again. If a vault now exists, deviceUnlock takes over
  // instead of creating a second one.
  if (!m_session.keyring) {
    auto fetchingKeys = m_context.api("/vault/keys");
    const Json keys = co_await fetchingKeys;
    if (!flow.current()) co_return;
    if (std::optional<Json> existing = optionalObject(keys, "keyring")) {
      m_session.keyring = std::move(existing);
      auto unlocking = m_entry.deviceUnlock();
      co_await unlocking;
      co_return;
    }
    CreatedVault created = m_context.crypto.createDevice(userId);
    // The recovery key is held in the session so that showRecovery can display it.
    m_session.recoveryKey = created.recoveryText.copy();
    try {
      // The device is saved with the new root and ring before the service is initialized. A
      // failure of either drops the recovery key, and the new vault is not installed.
      auto savingDevice = m_trust.saveDevice(&created.rootKey, created.keyring);
      co_await savingDevice;
      if (!flow.current()) co_return;
      ApiCall initialize = postCall(created.keyring);
      auto initializing = m_context.api("/vault/initialize", std::move(initialize));
      co_await initializing;
    } catch (...) {
      if (flow.alive()) m_session.recoveryKey.reset();
      throw;
    }
    if (!flow.current()) co_return;
    // Keyring and root become the session's only after both the save and the initialization
    // succeeded.
    m_session.keyring = created.keyring;
    m_session.installRootKey(std::move(created.rootKey), flow);
  } else {
    // The secret moves into the derivation, which wipes it once used.
    QCoro::Task<GuardedKey> opening =
        m_context.fields.useRecoveryKey
            ? m_context.crypto.recoverAsync(std::move(secret), userId, *m_session.keyring)
            : m_context.crypto.unlockAsync(std::move(secret), userId, *m_session.keyring);
    GuardedKey key = co_await opening;
    if (!flow.current()) co_return;  // the key goes away with this frame
    // Saved first: a device store that fails or a PIN prompt that is cancelled leaves the vault closed.
    auto savingDevice = m_trust.saveDevice(&key);
    co_await savingDevice;
    if (!flow.current()) co_return;
    m_session.installRootKey(std::move(key), flow);
    // A successful unlock ends any pending pairing request.
    m_context.requests.cancelPairing();
  }

  m_context.screen.touch();
  auto syncing = m_vaultSync.sync();
  co_await syncing;
}

QCoro::Task<void> SignIn::recoverVaultAccess() {
  const FlowTicket flow = m_context.ticket();
  // The vault password is offered only when the keyring's "version" is 1.
  const bool hasVaultPassword = m_session.keyring && record::integerField(*m_session.keyring, "version") == 1;
  const auto dialog = makeDialog<VaultRecoveryDialogModel>(hasVaultPassword);
  auto asking = m_context.dialogs.show(dialog.get());
  const QVariant answer = co_await asking;
  if (!flow.current() || !answer.isValid()) co_return;
  m_context.fields.vaultSecret = dialog->takeSecret();
  // The dialog's "recovery" flag chooses between recoverAsync and unlockAsync in unlock.
  m_context.fields.useRecoveryKey = answer.toMap().value(QStringLiteral("recovery")).toBool();
  auto unlocking = m_context.screen.run([this] { return unlock(); });
  co_await unlocking;
}

QCoro::Task<void> SignIn::showRecovery() {
  // Without a recovery key held in this session, nothing is shown.
  if (!m_session.recoveryKey) co_return;
  const auto dialog =
      makeDialog<RecoveryBackupDialogModel>(QString::fromUtf8(QByteArrayView(m_session.recoveryKey->view())));
  auto showing = m_context.dialogs.show(dialog.get());
  co_await showing;
}

}  // namespace kd
