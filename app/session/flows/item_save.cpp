/*
 * Uploads item changes for VaultSync. upload needs an unlocked vault and prepares a sealed write
 * through session.itemWrites. The seal encrypts with the root key and an AAD bound to the user,
 * item id, key id and revision. A new item is POSTed and an existing one is PUT, with an
 * Idempotency-Key and an If-Match revision. saveItem runs a sync after the upload; storeNewItem
 * returns the item id without syncing.
 */
#include "core/failure_text.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/vault_crypto.h"
#include "session/session_context.h"
#include "vault_sync.h"

namespace kd {

// Upload failures reach the caller unchanged; only a failure of the sync that follows becomes a
// notice.
QCoro::Task<void> VaultSync::saveItem(Json data, std::optional<Json> existing, bool deleted) {
  const FlowTicket flow = m_context.ticket();
  auto uploading = upload(std::move(data), std::move(existing), deleted);
  co_await uploading;

  // Stored. A list that cannot be refreshed now is reported as such, not as a failed save.
  try {
    auto syncing = sync();
    co_await syncing;
  } catch (...) {
    // When the flow's session has ended, the sync error is rethrown instead of being shown.
    if (!flow.alive()) throw;
    m_context.notice.text = QStringLiteral("O item foi salvo, mas a lista não pôde ser atualizada. %1")
                                .arg(actionFailureText(std::current_exception()));
    m_context.notice.isError = true;
    m_context.screen.redraw();
  }
}

QCoro::Task<std::string> VaultSync::storeNewItem(Json data) {
  auto uploading = upload(std::move(data), std::nullopt, false);
  co_return co_await uploading;
}

QCoro::Task<std::string> VaultSync::upload(Json data, std::optional<Json> existing, bool deleted) {
  SessionState& session = m_context.session;
  // Without a root key, keyring or user id, no write is prepared.
  if (!session.rootKey() || !session.keyring || !session.userId)
    throw StateFailure(QStringLiteral("Desbloqueie o cofre."));
  const FlowTicket flow = m_context.ticket();
  const std::string userId = toUtf8(*session.userId);
  const std::string keyId = textField(*session.keyring, "key_id");
  const GuardedKey& rootKey = *session.rootKey();
  const VaultCrypto& crypto = m_context.crypto;
  // The seal holds references to locals of this frame and is used while prepare runs.
  const ItemWrites::Seal seal = [&](std::string_view plaintext, const std::string& id,
                                    std::int64_t revision) {
    return crypto.encrypt(plaintext, rootKey, crypto.itemAAD(userId, id, keyId, revision));
  };
  ItemWrite write = session.itemWrites.prepare(data, existing, deleted, keyId, seal);

  if (session.offline)
    throw StateFailure(QStringLiteral(
        "Conecte-se à conta para salvar alterações. O acesso offline permite leitura e cópia."));

  ApiCall call;
  call.method = write.isNew ? "POST" : "PUT";
  call.body = write.body;
  call.extra.emplace_back("Idempotency-Key", write.idempotencyKey);
  // If-Match holds the revision the service should have now: a write prepared at revision 5 sends
  // "4".
  if (!write.isNew) call.extra.emplace_back("If-Match", QByteArray::number(write.revision - 1));
  const QString path =
      write.isNew ? QStringLiteral("/vault/items") : QStringLiteral("/vault/items/") + toQString(write.id);
  try {
    auto uploading = m_context.api(path, std::move(call));
    co_await uploading;
  } catch (...) {
    // The service may have stored it all the same: a retry of this save sends the same request.
    if (flow.alive()) session.itemWrites.failed(std::move(write));
    throw;
  }
  // The id of the prepared write is returned; the service's reply body is not read.
  co_return write.id;
}

}  // namespace kd
