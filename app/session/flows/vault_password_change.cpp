/*
 * Rewraps the vault's root key under a new password and publishes it. changeVaultPassword refuses
 * unless the session is online and unlocked and has saved device access, then opens the dialog
 * whose save step is saveNewPassword. That step reads this device's saved record, requires the
 * same user, the same key id and a root key, and passes a copy to replaceKeyring. replaceKeyring
 * fetches the service ring and revision, builds the new ring and test-opens it, PUTs it, then
 * updates the session, the device record and the offline copy. After each wait, a flow that is no
 * longer alive ends with empty text.
 */
#include "vault_password_change.h"

#include <exception>

#include "controls/vault_password_dialog.h"
#include "core/failures.h"
#include "core/ids.h"
#include "core/json_fields.h"
#include "crypto/vault_crypto.h"
#include "session/session_context.h"
#include "storage/session_record.h"
#include "vault_sync.h"

namespace kd {
namespace {

[[noreturn]] void refuse(const char* sentence) {
  throw FormatFailure(QString::fromUtf8(sentence));
}

// The wrapped root key of a key ring: equal for two rings exactly when one was stored as the other.
const std::string& wrappedKeyOf(const Json& keyring) {
  // Both reads are strict, so a ring without wrapped.ciphertext raises a TypeFailure rather than
  // comparing unequal.
  return textField(objectField(keyring, "wrapped"), "ciphertext");
}

}  // namespace

VaultPasswordChange::VaultPasswordChange(SessionContext& context, VaultSync& vaultSync)
    : m_context(context), m_session(context.session), m_vaultSync(vaultSync) {}

QCoro::Task<void> VaultPasswordChange::changeVaultPassword() {
  // Every missing piece shares one refusal; saved device access is checked separately because the
  // saved record supplies the root key.
  if (m_session.offline || !m_session.token || !m_session.userId || !m_session.keyring ||
      !m_session.rootKey())
    refuse("Conecte-se e abra seu cofre para alterar a senha.");
  if (!m_context.deviceStatus.savedAccess) refuse("Autorize este dispositivo e salve o acesso primeiro.");
  const auto dialog = makeDialog<VaultPasswordDialogModel>(
      [this](SecretBytes newPassword) { return saveNewPassword(std::move(newPassword)); });
  auto showing = m_context.dialogs.show(dialog.get());
  co_await showing;
}

QCoro::Task<QString> VaultPasswordChange::saveNewPassword(SecretBytes newPassword) {
  if (!m_session.userId || !m_session.keyring) refuse("Conecte-se e abra seu cofre para alterar a senha.");
  const FlowTicket flow = m_context.ticket();
  const std::string userId = toUtf8(*m_session.userId);
  const std::string keyId = textField(*m_session.keyring, "key_id");
  // The change counts as a write in flight, and a lock waits for the device store's prompt; a
  // window that went to the background meanwhile is locked when the change ends.
  const DeferLockScope deferring(m_session, DeferredLock::IfInBackground);
  const PendingWriteScope writing(m_session);

  auto reading = m_context.device().read();
  std::optional<Json> saved = co_await reading;
  const SecretFieldsWipe wipingSaved(saved);
  if (!flow.alive()) co_return QString();
  if (!saved || !record::hasText(*saved, "uid", userId) || keyIdOf(optionalObject(*saved, "ring")) != keyId ||
      !optionalText(*saved, "root"))
    refuse("Este dispositivo não possui a chave deste cofre. Autorize-o por outro aparelho.");
  // A copy is handed on because wipingSaved wipes `saved` when this coroutine ends, and
  // replaceKeyring wipes its own copy.
  Json savedRecord = *saved;
  auto replacing = replaceKeyring(std::move(newPassword), std::move(savedRecord), flow);
  QString result = co_await replacing;
  co_return result;
}

QCoro::Task<QString> VaultPasswordChange::replaceKeyring(SecretBytes newPassword, Json saved,
                                                         FlowTicket flow) {
  const SecretFieldsWipe wipingSaved(saved);
  const std::string userId = toUtf8(*m_session.userId);
  const std::string keyId = textField(*m_session.keyring, "key_id");
  // The root key saved on this device, not the session's.
  const GuardedKey root = savedRootKey(textField(saved, "root"));
  if (!flow.current()) refuse("A sessão foi bloqueada. Abra o cofre novamente.");

  auto fetchingKeys = m_context.api("/vault/keys");
  const Json keys = co_await fetchingKeys;
  if (!flow.alive()) co_return QString();
  const Json& serviceRing = objectField(keys, "keyring");
  if (textField(serviceRing, "key_id") != keyId)
    refuse("A chave do cofre mudou. Sincronize antes de continuar.");
  // The revision read here is what the PUT sends as expected_revision, so a ring replaced on the
  // service in between makes the PUT fail.
  const std::int64_t revision = integerFieldRequired(keys, "credential_revision");

  auto changing =
      m_context.crypto.changePasswordAsync(QString::fromUtf8(newPassword.view()), userId, serviceRing, root);
  const Json newRing = co_await changing;
  if (!flow.alive()) co_return QString();
  // newPassword is moved only now, after changePasswordAsync used its view. Reopening the new ring
  // and comparing its bytes with the saved root proves the new wrap before anything is sent.
  auto verifying = m_context.crypto.unlockAsync(std::move(newPassword), userId, newRing);
  GuardedKey reopened = co_await verifying;
  const bool sameKey = reopened.sameBytes(root);
  reopened.dispose();
  if (!sameKey) refuse("Não foi possível verificar a nova proteção.");
  if (!flow.current()) refuse("A sessão foi bloqueada. Tente novamente.");

  ApiCall put;
  put.method = "PUT";
  put.body = Json{{"keyring", newRing}, {"expected_revision", revision}, {"operation_id", newUuid()}};
  std::exception_ptr putFailure;
  try {
    auto storing = m_context.api("/vault/password", std::move(put));
    co_await storing;
  } catch (...) {
    putFailure = std::current_exception();
  }
  if (!flow.alive()) co_return QString();
  // Example: with revision 7, the change counts as applied only when the reread ring carries the
  // new wrapped key and credential_revision is 8; otherwise the PUT's own failure is rethrown. A
  // failing reread raises its own failure instead.
  if (putFailure) {
    // The reply may be lost after the service applied the change: it did exactly when the service
    // holds the new ring under the next revision.
    auto rereading = m_context.api("/vault/keys");
    const Json after = co_await rereading;
    const std::optional<Json> afterRing = optionalObject(after, "keyring");
    const bool applied = afterRing && wrappedKeyOf(*afterRing) == wrappedKeyOf(newRing) &&
                         record::integerField(after, "credential_revision") == revision + 1;
    if (!applied) std::rethrow_exception(putFailure);
  }
  if (!flow.current())
    co_return QStringLiteral("Senha salva no servidor. Abra o cofre conectado para atualizar a cópia local.");

  // From here the service holds the new ring: local shortfalls only change the result text.
  m_session.keyring = newRing;
  bool complete = true;
  Json record = saved;
  // The saved record keeps its other fields, the root key included, and takes the current token
  // (empty text when there is none) and the new ring.
  record["token"] = m_session.token ? std::string(m_session.token->view()) : std::string();
  record["ring"] = newRing;
  try {
    auto savingDevice = m_context.device().save(std::move(record));
    co_await savingDevice;
  } catch (...) {
    complete = false;
  }
  if (!flow.alive()) co_return QString();
  // A flow that is no longer current still syncs but reports the shorter result.
  if (!flow.current()) complete = false;
  try {
    // sync(true) makes an unwritten cache a failure, so that also counts as incomplete.
    auto syncing = m_vaultSync.sync(true);
    co_await syncing;
  } catch (...) {
    complete = false;
  }
  if (flow.alive()) m_context.screen.redraw();
  co_return complete
      ? QStringLiteral("A nova senha e a cópia offline deste aparelho estão atualizadas.")
      : QStringLiteral(
            "Senha salva no servidor. Não foi possível atualizar toda a cópia local; abra o cofre "
            "conectado e sincronize antes de usar a nova senha offline.");
}

}  // namespace kd
