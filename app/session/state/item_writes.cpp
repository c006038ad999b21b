/*
 * Builds the upload for one item save and reuses an unconfirmed one for an identical save. prepare
 * digests the target item, base revision, trash flag, key id and data. A match among m_unconfirmed
 * is handed back, keeping its id, revision, idempotency key and sealed body, so a retry repeats
 * the same request. Otherwise a new write is sealed through the caller's Seal. The plaintext is
 * wiped on every path.
 */
#include "item_writes.h"

#include <sodium.h>
#include <algorithm>

#include "core/ids.h"
#include "core/json_fields.h"

namespace kd {
namespace {

using Digest = std::array<unsigned char, 32>;

// A digest of one save: the item, the revision it starts from, the trash flag, the vault key and
// the data.
Digest digestOf(const std::string& target, std::int64_t baseRevision, bool deleted, const std::string& keyId,
                std::string_view plaintext) {
  // Fields are newline-separated; a new item has an empty target and base 0.
  const std::string head =
      target + '\n' + std::to_string(baseRevision) + '\n' + (deleted ? "1" : "0") + '\n' + keyId + '\n';
  crypto_generichash_state state;
  // Unkeyed 32-byte BLAKE2b.
  crypto_generichash_init(&state, nullptr, 0, 32);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(head.data()), head.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(plaintext.data()),
                            plaintext.size());
  Digest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

}  // namespace

ItemWrite ItemWrites::prepare(const Json& data, const std::optional<Json>& existing, bool deleted,
                              const std::string& keyId, const Seal& seal) {
  const std::string target = existing ? textField(*existing, "id") : std::string();
  const std::int64_t baseRevision = existing ? integerFieldRequired(*existing, "revision") : 0;
  std::string plaintext = dumpJson(data);
  const Digest save = digestOf(target, baseRevision, deleted, keyId, plaintext);
  const auto retained = std::find_if(m_unconfirmed.begin(), m_unconfirmed.end(),
                                     [&](const ItemWrite& earlier) { return earlier.save == save; });
  if (retained != m_unconfirmed.end()) {
    sodium_memzero(plaintext.data(), plaintext.size());
    ItemWrite write = std::move(*retained);
    // The matched write leaves the list; the caller owns it from here.
    m_unconfirmed.erase(retained);
    return write;
  }

  ItemWrite write;
  write.save = save;
  write.isNew = !existing;
  write.id = existing ? target : newUuid();
  write.revision = baseRevision + 1;
  write.idempotencyKey = QByteArray::fromStdString(newUuid());
  try {
    Json envelope = seal(plaintext, write.id, write.revision);
    sodium_memzero(plaintext.data(), plaintext.size());
    write.body = Json{{"key_id", keyId}, {"envelope", std::move(envelope)}, {"deleted", deleted}};
  } catch (...) {
    // The plaintext is wiped before the sealing failure propagates.
    sodium_memzero(plaintext.data(), plaintext.size());
    throw;
  }
  // Only new items carry their id in the body.
  if (write.isNew) write.body["id"] = write.id;
  return write;
}

}  // namespace kd
