/*
 * Encrypts one item, uploads it, then refreshes the list. The seal callback binds each ciphertext
 * to the user, item id, key id and revision through the additional authenticated data. ItemWrites
 * prepares the request and is handed the write when the upload fails.
 */
#include "core/failure_text.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/vault_crypto.h"
#include "vault_screen_state.h"

namespace kd {

QCoro::Task<void> VaultScreenState::saveItem(Json data, std::optional<Json> existing, bool deleted) {
  if (!m_session.rootKey() || !m_session.keyring || !m_session.userId)
    throw StateFailure(QStringLiteral("Desbloqueie o cofre."));
  const FlowTicket flow = ticket();
  const std::string userId = toUtf8(*m_session.userId);
  const std::string keyId = textField(*m_session.keyring, "key_id");
  const GuardedKey& rootKey = *m_session.rootKey();
  const ItemWrites::Seal seal = [&](std::string_view plaintext, const std::string& id,
                                    std::int64_t revision) {
    return m_crypto.encrypt(plaintext, rootKey, m_crypto.itemAAD(userId, id, keyId, revision));
  };
  ItemWrite write = m_session.itemWrites.prepare(data, existing, deleted, keyId, seal);

  // Offline, the save is refused after preparation and nothing is sent.
  if (m_session.offline)
    throw StateFailure(QStringLiteral(
        "Conecte-se à conta para salvar alterações. O acesso offline permite leitura e cópia."));

  ApiCall call;
  call.method = write.isNew ? "POST" : "PUT";
  call.body = write.body;
  // The idempotency key lets the service recognise a repeated request. If-Match carries the
  // revision being replaced; for example, a write at revision 5 sends 4.
  call.extra.emplace_back("Idempotency-Key", write.idempotencyKey);
  if (!write.isNew) call.extra.emplace_back("If-Match", QByteArray::number(write.revision - 1));
  const QString path =
      write.isNew ? QStringLiteral("/vault/items") : QStringLiteral("/vault/items/") + toQString(write.id);
  try {
    auto uploading = api(path, std::move(call));
    co_await uploading;
  } catch (...) {
    // The service may have stored it all the same: a retry of this save sends the same request.
    if (flow.alive()) m_session.itemWrites.failed(std::move(write));
    throw;
  }

  // Stored. A list that cannot be refreshed now is reported as such, not as a failed save.
  try {
    auto syncing = sync();
    co_await syncing;
  } catch (...) {
    // After the flow ends, the sync failure propagates; otherwise the save is reported as done,
    // with the list error appended.
    if (!flow.alive()) throw;
    m_message = QStringLiteral("O item foi salvo, mas a lista não pôde ser atualizada. %1")
                    .arg(actionFailureText(std::current_exception()));
    m_messageIsError = true;
    redraw();
  }
}

}  // namespace kd
