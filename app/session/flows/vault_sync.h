#pragma once

#include <QCoroTask>
#include <optional>
#include <string>

#include "core/json.h"

namespace kd {

class SessionContext;

// Reading the vault's items (the change log online, the offline copy offline) and writing one
// item.
class VaultSync {
 public:
  explicit VaultSync(SessionContext& context) : m_context(context) {}

  // Replays the whole change log (or the offline copy), replaces the item list as a whole and,
  // online, rewrites the offline cache; a cache that cannot be written only sets a notice,
  // unless `requireCache`.
  [[nodiscard]] QCoro::Task<void> sync(bool requireCache = false);
  // Encrypts and uploads one item (a new one when `existing` is none), then syncs.
  [[nodiscard]] QCoro::Task<void> saveItem(Json data, std::optional<Json> existing, bool deleted = false);
  // Encrypts and uploads one new item without syncing, for many saves in a row followed by one
  // sync; returns the item's id.
  [[nodiscard]] QCoro::Task<std::string> storeNewItem(Json data);

 private:
  // The upload of saveItem and storeNewItem.
  [[nodiscard]] QCoro::Task<std::string> upload(Json data, std::optional<Json> existing, bool deleted);

  SessionContext& m_context;
};

}  // namespace kd
