/*
 * Decrypts the vault's items and keeps the offline cache in step with the service. Offline, sync
 * decrypts the stored snapshot and installs the items without any network call. Online, it checks
 * that the service's keyring still carries the installed key id, then pulls change pages by cursor
 * until has_more is no longer true. Each record goes through SyncRun, which decrypts it for the
 * screen and also keeps its encrypted form for the cache file. saveItem encrypts one item and
 * uploads it as a POST for new items or a conditional PUT for existing ones, then syncs again so
 * the list shows the service's view.
 */
#include <sodium.h>
#include <QDateTime>
#include <QPointer>
#include <QUuid>

#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "item_accumulator.h"
#include "record_reading.h"
#include "storage/vault_cache.h"
#include "vault_screen_state.h"

namespace kd {
namespace {

// Decrypts one change or cached record into the two maps of a sync run.
class SyncRun {
 public:
  // Holds references to the crypto and the root key, so both must outlive the run.
  SyncRun(const VaultCrypto& crypto, const GuardedKey& rootKey, std::string userId, std::string keyId)
      : m_crypto(crypto), m_rootKey(rootKey), m_userId(std::move(userId)), m_keyId(std::move(keyId)) {}

  // A record sealed under another key id throws and ends the whole run, so no partial list is
  // installed.
  void accept(const Json& record, const std::string& itemId) {
    const std::string& keyId = textField(record, "key_id");
    if (keyId != m_keyId) throw FormatFailure(QStringLiteral("Chave do item não corresponde ao cofre."));
    const std::int64_t revision = integerFieldRequired(record, "revision");
    const Json& envelope = objectField(record, "envelope");
    const bool deleted = booleanField(record, "deleted");
    // The user id, item id, key id and revision go into the additional data for decrypt, so the
    // record is opened only for the identity it was sealed with.
    const SecretBytes plaintext =
        m_crypto.decrypt(envelope, m_rootKey, m_crypto.itemAAD(m_userId, itemId, keyId, revision));
    Json data = parseJson(plaintext.view());
    // raw keeps the envelope as received, for the cache file; items keeps the decrypted data for
    // the screen.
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

// Shown when the service sync succeeded but the local cache file could not be written.
const QString kCacheNotWritten =
    QStringLiteral("Cofre sincronizado. O cache offline não pôde ser atualizado neste dispositivo.");

}  // namespace

QCoro::Task<void> VaultScreenState::sync(bool requireCache) {
  if (!m_rootKey || !m_keyring || !m_userId) co_return;
  // A guarded pointer, so sameKey can tell that this object was destroyed during a wait.
  QPointer<VaultScreenState> self(this);
  const quint64 keySerial = m_rootKeySerial;
  // After every wait: the same root key must still be installed, or the run ends silently.
  auto sameKey = [self, keySerial] { return self && self->m_rootKey && self->m_rootKeySerial == keySerial; };

  const std::string userId = toUtf8(*m_userId);
  std::string keyId = textField(*m_keyring, "key_id");

  // Offline, nothing is fetched or written, and m_syncedAt keeps the time of the last online sync.
  if (m_offline) {
    SyncRun run(m_crypto, *m_rootKey, userId, keyId);
    if (m_offlineSnapshot)
      for (const Json& record : arrayField(*m_offlineSnapshot, "items"))
        run.accept(record, textField(record, "id"));
    m_items = std::move(run.items()).toArray();
    ++m_itemsRevision;
    redraw();
    co_return;
  }

  auto fetchingKeys = api("/vault/keys");
  const Json keys = co_await fetchingKeys;
  if (!sameKey()) co_return;
  const Json* serviceKeyring =
      keys.contains("keyring") && keys["keyring"].is_object() ? &keys["keyring"] : nullptr;
  // The service's keyring must name the same key the items are opened with; otherwise the user has
  // to open the vault again.
  if (!serviceKeyring || !serviceKeyring->contains("key_id") || (*serviceKeyring)["key_id"] != keyId)
    throw FormatFailure(QStringLiteral("A chave do cofre mudou. Abra o cofre novamente."));
  m_keyring = *serviceKeyring;

  SyncRun run(m_crypto, *m_rootKey, userId, keyId);
  // The cursor starts at 0 and each page's cursor is sent with the next request. For example, a
  // page for cursor 0 answering cursor 40 and has_more true leads to a request with cursor=40. A
  // missing has_more, or any value other than true, stops the loop.
  std::int64_t cursor = 0;
  for (;;) {
    const QString pagePath = QString::fromUtf8("/sync/changes?cursor=") + QString::number(cursor);
    auto fetchingPage = api(pagePath);
    const Json page = co_await fetchingPage;
    if (!sameKey()) co_return;
    for (const Json& change : arrayField(page, "changes")) run.accept(change, textField(change, "item_id"));
    cursor = integerFieldRequired(page, "cursor");
    if (!page.contains("has_more") || page["has_more"] != true) break;
  }
  // Items are replaced only after every page is read; a run ended by sameKey leaves the previous
  // list in place.
  m_items = std::move(run.items()).toArray();
  ++m_itemsRevision;

  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The cache keeps only encrypted envelopes plus the keyring, so reading it offline still needs
  // the root key.
  const Json document{{"format", "keldora.cache.v1"},
                      {"user_id", userId},
                      {"keyring", *m_keyring},
                      {"items", std::move(run.raw()).toArray()},
                      {"synced_at", toUtf8(now.toString(Qt::ISODateWithMs))}};
  // A failed write is reported as a message and rethrown only when requireCache is set; m_syncedAt
  // moves only when the write succeeds.
  try {
    cache().write(document);
    m_syncedAt = now;
  } catch (...) {
    m_message = kCacheNotWritten;
    redraw();
    if (requireCache) throw;
  }
  redraw();
}

QCoro::Task<void> VaultScreenState::saveItem(Json data, std::optional<Json> existing, bool deleted) {
  // Saving needs an unlocked vault: root key, keyring and user id.
  if (!m_rootKey || !m_keyring || !m_userId) throw StateFailure(QStringLiteral("Desbloqueie o cofre."));
  const std::string id =
      existing ? textField(*existing, "id") : toUtf8(QUuid::createUuid().toString(QUuid::WithoutBraces));
  // An existing item at revision 7 is sealed as revision 8; a new item starts at revision 1.
  const std::int64_t revision = (existing ? integerFieldRequired(*existing, "revision") : 0) + 1;
  const std::string keyId = textField(*m_keyring, "key_id");
  std::string plaintext = dumpJson(data);
  Json envelope =
      m_crypto.encrypt(plaintext, *m_rootKey, m_crypto.itemAAD(toUtf8(*m_userId), id, keyId, revision));
  // The serialized plaintext is wiped as soon as the envelope exists.
  sodium_memzero(plaintext.data(), plaintext.size());

  if (m_offline)
    throw StateFailure(QStringLiteral(
        "Conecte-se à conta para salvar alterações. O acesso offline permite leitura e cópia."));

  ApiCall call;
  // A fresh key for each call, so the service can recognise a repeat of this one request.
  call.extra.emplace_back("Idempotency-Key", QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
  if (existing) {
    call.method = "PUT";
    call.body = Json{{"key_id", keyId}, {"envelope", std::move(envelope)}, {"deleted", deleted}};
    // If-Match carries the base revision (7 in the example above), while the envelope is sealed
    // for the next one.
    call.extra.emplace_back("If-Match", QByteArray::number(integerFieldRequired(*existing, "revision")));
    const QString itemPath = QString::fromUtf8("/vault/items/") + toQString(id);
    auto uploading = api(itemPath, std::move(call));
    co_await uploading;
  } else {
    call.method = "POST";
    call.body = Json{{"id", id}, {"key_id", keyId}, {"envelope", std::move(envelope)}, {"deleted", deleted}};
    auto uploading = api("/vault/items", std::move(call));
    co_await uploading;
  }
  // Resyncs so the list reflects the service's revision of the saved item.
  auto syncing = sync();
  co_await syncing;
}

}  // namespace kd
