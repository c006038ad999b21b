/*
 * Decrypts a batch of change-log records into items. acceptAll splits the records into two halves,
 * giving the second half its own key copy when the count reaches kTwoThreadsFrom. take merges the
 * earlier half, then the later one, into accumulators keyed by item id, so a later record replaces
 * an earlier one in its place. Every record must carry the run's key id, and decryption is bound
 * to user, item, key id and revision. With keepRecords, each encrypted record is also kept for the
 * offline copy.
 */
#include "sync_run.h"

#include <span>

#include "core/failures.h"
#include "core/json_fields.h"
#include "core/secret_json_reader.h"
#include "core/two_halves.h"
#include "crypto/guarded_key.h"
#include "crypto/vault_crypto.h"

namespace kd {
struct SyncRun::Opened {
  std::string id;
  Json item;
  // The record as the offline copy keeps it (null when the run keeps none).
  Json record;
};

SyncRun::SyncRun(const VaultCrypto& crypto, const GuardedKey& rootKey, std::string userId, std::string keyId,
                 bool keepRecords)
    : m_crypto(crypto),
      m_rootKey(rootKey),
      m_userId(std::move(userId)),
      m_keyId(std::move(keyId)),
      m_keepRecords(keepRecords) {}

void SyncRun::acceptAll(const Json& records, const std::string& idKey) {
  // The key is used by one thread at a time: the second thread reads its own copy, made here.
  const std::size_t count = records.size();
  // Below kTwoThreadsFrom the second key is an empty GuardedKey, and no copy of the root is made.
  const GuardedKey secondKey = count >= kTwoThreadsFrom ? m_rootKey.copy() : GuardedKey();
  auto [earlier, later] = inTwoHalves(
      count, [&](std::size_t from, std::size_t to) { return open(records, idKey, from, to, m_rootKey); },
      [&](std::size_t from, std::size_t to) { return open(records, idKey, from, to, secondKey); });
  // The earlier half goes in first, so first appearance and replacement follow record order.
  take(std::move(earlier));
  take(std::move(later));
}

std::vector<SyncRun::Opened> SyncRun::open(const Json& records, const std::string& idKey, std::size_t from,
                                           std::size_t to, const GuardedKey& key) const {
  std::vector<Opened> opened;
  opened.reserve(to - from);
  // One read scope around the batch: the envelopes' own scopes nest inside it without switching
  // the key's page protection for every record.
  key.read([&](std::span<const unsigned char>) {
    for (std::size_t index = from; index < to; ++index) {
      const Json& record = records[index];
      const std::string& itemId = textField(record, idKey);
      const std::string& keyId = textField(record, "key_id");
      // One record under another key id fails the whole batch.
      if (keyId != m_keyId) throw FormatFailure(QStringLiteral("Chave do item não corresponde ao cofre."));
      const std::int64_t revision = integerFieldRequired(record, "revision");
      const Json& envelope = objectField(record, "envelope");
      const bool deleted = booleanField(record, "deleted");
      // The AAD includes the revision and item id, so an envelope moved to another item or
      // revision fails to decrypt.
      const SecretBytes plaintext =
          m_crypto.decrypt(envelope, key, m_crypto.itemAAD(m_userId, itemId, keyId, revision));
      Json item{{"id", itemId},
                {"revision", revision},
                {"deleted", deleted},
                {"data", parseSecretJson(plaintext.view())}};
      // The kept record holds the envelope still encrypted, never the plaintext.
      Json kept = m_keepRecords ? Json{{"id", itemId},
                                       {"revision", revision},
                                       {"key_id", keyId},
                                       {"envelope", envelope},
                                       {"deleted", deleted}}
                                : Json();
      opened.push_back(Opened{itemId, std::move(item), std::move(kept)});
    }
  });
  return opened;
}

void SyncRun::take(std::vector<Opened> opened) {
  for (Opened& one : opened) {
    // Records and items use the same id, so both accumulators keep the same order.
    if (m_keepRecords) m_records.put(one.id, std::move(one.record));
    m_items.put(one.id, std::move(one.item));
  }
}

}  // namespace kd
