#include "vault_sync.h"

#include <QDateTime>

#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/vault_crypto.h"
#include "item_accumulator.h"
#include "session/session_context.h"
#include "storage/vault_cache.h"
#include "sync_page.h"

namespace kd {
namespace {

// Decrypts one change or cached record into the two maps of a sync run.
class SyncRun {
 public:
  SyncRun(const VaultCrypto& crypto, const GuardedKey& rootKey, std::string userId, std::string keyId)
      : m_crypto(crypto), m_rootKey(rootKey), m_userId(std::move(userId)), m_keyId(std::move(keyId)) {}

  void accept(const Json& record, const std::string& itemId) {
    const std::string& keyId = textField(record, "key_id");
    if (keyId != m_keyId) throw FormatFailure(QStringLiteral("Chave do item não corresponde ao cofre."));
    const std::int64_t revision = integerFieldRequired(record, "revision");
    const Json& envelope = objectField(record, "envelope");
    const bool deleted = booleanField(record, "deleted");
    const SecretBytes plaintext =
        m_crypto.decrypt(envelope, m_rootKey, m_crypto.itemAAD(m_userId, itemId, keyId, revision));
    Json data = parseJson(plaintext.view());
    m_raw.put(itemId, Json{{"id", itemId},
                           {"revision", revision},
                           {"key_id", keyId},
                           {"envelope", envelope},
                           {"deleted", deleted}});
    m_items.put(
        itemId,
        Json{{"id", itemId}, {"revision", revision}, {"deleted", deleted}, {"data", std::move(data)}});
  }

  ItemAccumulator& items() { return m_items; }
  ItemAccumulator& raw() { return m_raw; }

 private:
  const VaultCrypto& m_crypto;
  const GuardedKey& m_rootKey;
  std::string m_userId;
  std::string m_keyId;
  ItemAccumulator m_items;
  ItemAccumulator m_raw;
};

const QString kCacheNotWritten =
    QStringLiteral("Cofre sincronizado. O cache offline não pôde ser atualizado neste dispositivo.");

}  // namespace

QCoro::Task<void> VaultSync::sync(bool requireCache) {
  SessionState& session = m_context.session;
  VaultContent& vault = m_context.vault;
  if (!session.rootKey() || !session.keyring || !session.userId) co_return;
  const FlowTicket flow = m_context.ticket();
  const quint64 keySerial = session.rootKeySerial();
  // After every wait: the same root key must still be installed, or the run ends silently.
  auto sameKey = [&session, flow, keySerial] {
    return flow.current() && session.vaultOpen() && session.rootKeySerial() == keySerial;
  };
  const std::string userId = toUtf8(*session.userId);
  std::string keyId = textField(*session.keyring, "key_id");

  if (session.offline) {
    SyncRun run(m_context.crypto, *session.rootKey(), userId, keyId);
    if (vault.offlineSnapshot)
      for (const Json& record : arrayField(*vault.offlineSnapshot, "items"))
        run.accept(record, textField(record, "id"));
    vault.replaceItems(std::move(run.items()).toArray());
    m_context.screen.redraw();
    co_return;
  }

  auto fetchingKeys = m_context.api("/vault/keys");
  const Json keys = co_await fetchingKeys;
  if (!sameKey()) co_return;
  const Json* serviceKeyring =
      keys.contains("keyring") && keys["keyring"].is_object() ? &keys["keyring"] : nullptr;
  if (!serviceKeyring || !serviceKeyring->contains("key_id") || (*serviceKeyring)["key_id"] != keyId)
    throw FormatFailure(QStringLiteral("A chave do cofre mudou. Abra o cofre novamente."));
  session.keyring = *serviceKeyring;

  SyncRun run(m_context.crypto, *session.rootKey(), userId, keyId);
  std::int64_t cursor = 0;
  for (;;) {
    const QString pagePath = QString::fromUtf8("/sync/changes?cursor=") + QString::number(cursor);
    auto fetchingPage = m_context.api(pagePath);
    const Json reply = co_await fetchingPage;
    if (!sameKey()) co_return;
    const SyncPage page = readSyncPage(reply, cursor);
    for (const Json& change : page.changes) run.accept(change, textField(change, "item_id"));
    if (!page.hasMore) break;
    cursor = page.cursor;
  }
  vault.replaceItems(std::move(run.items()).toArray());

  const QDateTime now = QDateTime::currentDateTimeUtc();
  const Json document{{"format", "keldora.cache.v1"},
                      {"user_id", userId},
                      {"keyring", *session.keyring},
                      {"items", std::move(run.raw()).toArray()},
                      {"synced_at", toUtf8(now.toString(Qt::ISODateWithMs))}};
  try {
    m_context.cache().write(document);
    vault.syncedAt = now;
  } catch (...) {
    m_context.notice.text = kCacheNotWritten;
    m_context.screen.redraw();
    if (requireCache) throw;
  }
  m_context.screen.redraw();
}

}  // namespace kd
