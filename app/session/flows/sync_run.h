#pragma once

#include <string>

#include "core/json.h"
#include "item_accumulator.h"

namespace kd {

class GuardedKey;
class VaultCrypto;

// Decrypts the changes or cached records of a sync run into its items and, when the run rewrites
// the offline copy, into its records; a later record of an item replaces the earlier one.
class SyncRun {
 public:
  SyncRun(const VaultCrypto& crypto, const GuardedKey& rootKey, std::string userId, std::string keyId,
          bool keepRecords);

  // Takes a batch in order: `records` is an array of records whose item id is at `idKey`
  // ("item_id" in a change, "id" in the offline copy). A large batch is decrypted on two threads,
  // each under one read scope of its own copy of the key.
  void acceptAll(const Json& records, const std::string& idKey);

  ItemAccumulator& items() { return m_items; }
  ItemAccumulator& records() { return m_records; }

 private:
  struct Opened;
  // Decrypts `records[from, to)` under one read scope of `key`.
  std::vector<Opened> open(const Json& records, const std::string& idKey, std::size_t from, std::size_t to,
                           const GuardedKey& key) const;
  void take(std::vector<Opened> opened);

  const VaultCrypto& m_crypto;
  const GuardedKey& m_rootKey;
  std::string m_userId;
  std::string m_keyId;
  bool m_keepRecords;
  ItemAccumulator m_items;
  ItemAccumulator m_records;
};

}  // namespace kd
