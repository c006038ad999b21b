/*
 * Records this device's access to the vault once the service trusts it, and builds the record kept
 * in the device's secure store. saveDevice asks the service to trust the device and stores the
 * returned token. If a reconnection is pending, it archives the old vault, then saves the record
 * that deviceRecord builds, reads the protection mode back and writes the device marker.
 * reconnectSavedVault prepares that case: it closes the open vault and keeps the saved record in
 * m_reconnectRecord, so a later saveDevice that has a root key can archive the old keyring under
 * m_previousVaults.
 */
#include "core/base64.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "storage/session_record.h"
#include "storage/vault_cache.h"
#include "vault_screen_state.h"

namespace kd {
namespace {

// Turns an absent value into JSON null, so the record carries the field either way; for example, a
// missing keyring is saved as "ring": null.
Json nullable(const std::optional<Json>& value) {
  return value ? *value : Json(nullptr);
}

}  // namespace

QCoro::Task<void> VaultScreenState::saveDevice(const GuardedKey* key, std::optional<Json> keyring) {
  // Offline, or without a token or user, there is nothing for the service to trust, so the call
  // does nothing.
  if (m_session.offline || !m_session.token || !m_session.userId) co_return;
  const FlowTicket flow = ticket();
  {
    const DeferLockScope deferring(m_session, DeferredLock::IfAutoLockInBackground);
    ApiCall trust = postCall();
    auto trusting = api("/auth/trust", std::move(trust));
    const Json reply = co_await trusting;
    // If another flow took over while the request ran, its reply is dropped before the token is
    // replaced.
    if (!flow.current()) co_return;
    m_session.token = SecretBytes::fromText(textField(reply, "token"));

    // An explicit key, as given for a freshly created vault, wins over the session's open root
    // key; with neither, the record is saved without a root.
    const GuardedKey* rootAtHand = key ? key : (m_session.rootKey() ? &*m_session.rootKey() : nullptr);
    const std::optional<Json> ring = keyring ? keyring : m_session.keyring;
    const std::string userId = toUtf8(*m_session.userId);

    // Archiving needs a pending reconnection for the same user with a saved root, and a root key
    // at hand now.
    if (m_reconnectRecord && rootAtHand && textField(*m_reconnectRecord, "uid") == userId &&
        optionalText(*m_reconnectRecord, "root")) {
      const Json& oldRing = objectField(*m_reconnectRecord, "ring");
      const std::string oldKeyId = textField(oldRing, "key_id");
      // Archives when the new keyring is absent or has another key_id. For example, a saved key_id
      // "a" and a new "b" store the old ring, root and recovery under m_previousVaults["a"]; an
      // equal key_id archives nothing.
      if (!ring || textField(*ring, "key_id") != oldKeyId) {
        cache().archiveBeforeReconnection(*m_session.userId, toQString(oldKeyId));
        m_previousVaults[oldKeyId] = Json{{"ring", oldRing},
                                          {"root", (*m_reconnectRecord)["root"]},
                                          {"recovery", m_reconnectRecord->value("recovery", Json(nullptr))}};
      }
    }

    Json record = deviceRecord(rootAtHand, ring);
    auto saving = m_device->save(std::move(record));
    co_await saving;
    // What was saved is recorded even after a lock: the marker follows the device store.
    if (!flow.alive()) co_return;
    // The reconnection is finished only when a root key was saved; the record's secrets are wiped
    // before it is dropped.
    if (rootAtHand) {
      m_reconnecting = false;
      wipeSecretFields(*m_reconnectRecord);
      m_reconnectRecord.reset();
    }
    auto readingMode = m_device->protection();
    const QString mode = co_await readingMode;
    applyProtectionMode(mode);
    if (!flow.alive()) co_return;
    // The marker holds the email and whether a root was saved, so a later sign-in knows to consult
    // the device store.
    m_deviceMarker.write({m_emailField, rootAtHand != nullptr});
    m_savedAccess = true;
    m_vaultReady = rootAtHand != nullptr;
  }
  if (flow.alive()) redraw();
}

// Builds version 1 of the saved record. root stays null unless a key is given; a given key's bytes
// are base64-encoded inside its read callback. previous_vaults is added only when some vault was
// archived.
Json VaultScreenState::deviceRecord(const GuardedKey* root, const std::optional<Json>& ring) const {
  Json record{
      {"version", 1},
      {"uid", toUtf8(m_session.userId.value_or(QString()))},
      {"email", toUtf8(m_emailField)},
      {"token", m_session.token ? std::string(m_session.token->view()) : std::string()},
      {"ring", nullable(ring)},
      {"root", nullptr},
      {"recovery", m_session.recoveryKey ? Json(std::string(m_session.recoveryKey->view())) : Json(nullptr)}};
  if (root) {
    const SecretBytes text =
        root->read([](std::span<const unsigned char> bytes) { return toBase64Secret(bytes); });
    record["root"] = std::string(text.view());
  }
  if (!m_previousVaults.empty()) record["previous_vaults"] = m_previousVaults;
  return record;
}

// Puts the screen into reconnect mode. The root key, items and recovery key are dropped, the new
// keyring is installed, and the old record is kept for saveDevice; the revision bump tells views
// the item list changed. After redrawing, it throws a FormatFailure, so a caller's co_await of it
// fails.
QCoro::Task<void> VaultScreenState::reconnectSavedVault(Json saved, Json keyring) {
  m_session.disposeRootKey();
  m_items = Json::array();
  ++m_itemsRevision;
  m_session.keyring = std::move(keyring);
  m_session.recoveryKey.reset();
  m_vaultReady = false;
  m_reconnecting = true;
  m_reconnectRecord = std::move(saved);
  m_message = QStringLiteral(
      "Seu acesso neste aparelho precisa ser atualizado. Aprove a solicitação em outro aparelho onde o cofre "
      "já "
      "abre. Seu PIN e a digital continuam independentes em cada aparelho.");
  redraw();
  // Requesting the new key from another device (pairing) is not available in this version.
  throw FormatFailure(
      QStringLiteral("Este aparelho precisa receber a nova chave do cofre de outro aparelho, o que ainda não "
                     "é possível nesta "
                     "versão. Use a senha do cofre ou a chave de recuperação."));
  co_return;
}

}  // namespace kd
