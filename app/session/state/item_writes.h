#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace kd {

// One upload of an item, prepared once.
struct ItemWrite {
  std::string id;
  // The revision the envelope is bound to: the item's revision plus 1, or 1 for a new item.
  std::int64_t revision = 1;
  bool isNew = true;
  QByteArray idempotencyKey;
  // {"id" (new items only), "key_id", "envelope", "deleted"}.
  Json body;
  // A digest of the save it was prepared for: the item, its revision, the data and the flag.
  std::array<unsigned char, 32> save{};
};

// Uploads whose outcome is not known: one that failed on the way may still have been stored.
// A retry of the same save (same item and revision, same data, same trash flag) sends the very
// same request — id, revision, envelope and "Idempotency-Key" — so the service recognises it and
// nothing is ever stored twice. Anything else is a new write.
class ItemWrites {
 public:
  // Encrypts an item's data for (item id, revision).
  using Seal = std::function<Json(std::string_view plaintext, const std::string& id, std::int64_t revision)>;

  ItemWrite prepare(const Json& data, const std::optional<Json>& existing, bool deleted,
                    const std::string& keyId, const Seal& seal);
  // The upload failed: kept for a retry of the same save (a successful one is simply dropped).
  void failed(ItemWrite write) { m_unconfirmed.push_back(std::move(write)); }
  // A lock or another account: nothing is retried across it.
  void clear() { m_unconfirmed.clear(); }

 private:
  std::vector<ItemWrite> m_unconfirmed;
};

}  // namespace kd
