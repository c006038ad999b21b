#pragma once

#include <QCoroTask>
#include <optional>

#include "core/json.h"
#include "crypto/guarded_key.h"

namespace kd {

class SessionContext;

// Trusting this device with the service and saving its access: the saved-access record, and a
// saved key of an older vault generation.
class DeviceTrust {
 public:
  explicit DeviceTrust(SessionContext& context) : m_context(context) {}

  // Trusts this device with the service and saves its access (with `key` and `keyring` when
  // given, else the session's own).
  [[nodiscard]] QCoro::Task<void> saveDevice(const GuardedKey* key = nullptr,
                                             std::optional<Json> keyring = std::nullopt);
  // The saved-access record of this session, with `root` (when given) as its root key.
  Json deviceRecord(const GuardedKey* root, const std::optional<Json>& ring) const;

 private:
  SessionContext& m_context;
};

}  // namespace kd
