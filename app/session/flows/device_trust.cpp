/*
 * Trusts this device with the service and writes its saved-access record to the device store.
 * saveDevice posts to "/auth/trust" and takes the reply's token. When a reconnect record for the
 * same user still holds a root key under another key_id, that generation's cache is archived and
 * its ring, root and recovery are kept among the previous vaults. It then saves the record built
 * by deviceRecord, reads the protection mode back, and updates the screen, the marker and the
 * device status. The flow is checked after every await: current() before anything is saved,
 * alive() once the store has been written.
 */
#include "device_trust.h"

#include "core/failures.h"
#include "core/json_fields.h"
#include "formats/base64.h"
#include "session/session_context.h"
#include "storage/session_record.h"
#include "storage/vault_cache.h"

namespace kd {
namespace {

// Turns an absent ring into JSON null, so the record always has a "ring" key.
Json nullable(const std::optional<Json>& value) {
  return value ? *value : Json(nullptr);
}

}  // namespace

QCoro::Task<void> DeviceTrust::saveDevice(const GuardedKey* key, std::optional<Json> keyring) {
  SessionState& session = m_context.session;
  // Offline, or without a token or user id, nothing is sent and nothing changes.
  if (session.offline || !session.token || !session.userId) co_return;
  const FlowTicket flow = m_context.ticket();
  {
    // The scope lasts until the block closes, so it covers the trust request, the device save and
    // the mode read; the redraw at the end runs after it is released.
    const DeferLockScope deferring(session, DeferredLock::IfAutoLockInBackground);
    ApiCall trust = postCall();
    auto trusting = m_context.api("/auth/trust", std::move(trust));
    const Json reply = co_await trusting;
    // A flow that is no longer current stops here, before the token is replaced or anything is
    // saved.
    if (!flow.current()) co_return;
    session.token = SecretBytes::fromText(textField(reply, "token"));

    // The root to save is the one passed in, else the session's open root, else none. With none,
    // the record holds a null root and vaultReady becomes false.
    const GuardedKey* rootAtHand = key ? key : (session.rootKey() ? &*session.rootKey() : nullptr);
    const std::optional<Json> ring = keyring ? keyring : session.keyring;
    const std::string userId = toUtf8(*session.userId);

    EarlierVaults& earlier = m_context.earlier;
    // Example: the reconnect record has ring key_id "k1" and the new ring has "k2". The k1 cache
    // is archived and previous["k1"] keeps its ring, root and recovery, with recovery null when
    // absent. If the new ring is still "k1", nothing is archived.
    if (earlier.reconnectRecord && rootAtHand && textField(*earlier.reconnectRecord, "uid") == userId &&
        optionalText(*earlier.reconnectRecord, "root")) {
      const Json& oldRing = objectField(*earlier.reconnectRecord, "ring");
      const std::string oldKeyId = textField(oldRing, "key_id");
      if (!ring || textField(*ring, "key_id") != oldKeyId) {
        m_context.cache().archiveBeforeReconnection(*session.userId, toQString(oldKeyId));
        earlier.previous[oldKeyId] =
            Json{{"ring", oldRing},
                 {"root", (*earlier.reconnectRecord)["root"]},
                 {"recovery", earlier.reconnectRecord->value("recovery", Json(nullptr))}};
      }
    }

    // deviceRecord reads earlier.previous, so an entry added just above is saved in this same
    // record.
    Json record = deviceRecord(rootAtHand, ring);
    auto saving = m_context.device().save(std::move(record));
    co_await saving;
    // What was saved is recorded even after a lock: the marker follows the device store.
    if (!flow.alive()) co_return;
    // Only a save that carries a root key ends the reconnection and drops the reconnect record; a
    // save without one leaves both as they were.
    if (rootAtHand) {
      earlier.reconnecting = false;
      earlier.forgetReconnectRecord();
    }
    auto readingMode = m_context.device().protection();
    const QString mode = co_await readingMode;
    if (!flow.alive()) co_return;
    m_context.screen.applyProtectionMode(mode);
    // The marker stores the e-mail and whether a root key went into the saved record.
    m_context.deviceMarker.write({m_context.fields.email, rootAtHand != nullptr});
    m_context.deviceStatus.savedAccess = true;
    m_context.deviceStatus.vaultReady = rootAtHand != nullptr;
  }
  if (flow.alive()) m_context.screen.redraw();
}

// Every key is present. A missing user id or token becomes an empty string, and a missing recovery
// key or ring becomes null.
Json DeviceTrust::deviceRecord(const GuardedKey* root, const std::optional<Json>& ring) const {
  const SessionState& session = m_context.session;
  Json record{
      {"version", 1},
      {"uid", toUtf8(session.userId.value_or(QString()))},
      {"email", toUtf8(m_context.fields.email)},
      {"token", session.token ? std::string(session.token->view()) : std::string()},
      {"ring", nullable(ring)},
      {"root", nullptr},
      {"recovery", session.recoveryKey ? Json(std::string(session.recoveryKey->view())) : Json(nullptr)}};
  if (root) {
    // The root is base64-encoded inside the key's read scope into a SecretBytes, whose text is
    // then copied into the record.
    const SecretBytes text =
        root->read([](std::span<const unsigned char> bytes) { return toBase64Secret(bytes); });
    record["root"] = std::string(text.view());
  }
  // "previous_vaults" is written only when at least one earlier generation is held.
  if (!m_context.earlier.previous.empty()) record["previous_vaults"] = m_context.earlier.previous;
  return record;
}

}  // namespace kd
