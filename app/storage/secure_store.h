#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "core/secret_bytes.h"

namespace kd {

// A per-user secure key-value store of texts (UTF-8). Values may hold secrets, so they travel
// in buffers that are zeroed when they go away. Every operation is asynchronous; a failure of
// the platform's store raises a PlatformFailure with a code and details that never contain a
// stored value.
class SecureStore {
 public:
  virtual ~SecureStore() = default;

  // The text stored under `key`, or none when there is none.
  [[nodiscard]] virtual QCoro::Task<std::optional<SecretBytes>> read(QString key) = 0;
  // Stores `value` under `key`, replacing what was there.
  [[nodiscard]] virtual QCoro::Task<void> write(QString key, SecretBytes value) = 0;
  // Deletes `key`; deleting a key that does not exist succeeds.
  [[nodiscard]] virtual QCoro::Task<void> remove(QString key) = 0;
  [[nodiscard]] virtual QCoro::Task<bool> contains(QString key) = 0;
};

}  // namespace kd
