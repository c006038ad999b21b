#pragma once

#include <QString>

#include "storage/secure_store.h"

namespace kd {

// The operating system's per-user secure store through QtKeychain (the Secret Service on Linux,
// the Credential Store on Windows), without any plaintext fallback. `service` names the store:
// entries of different services never meet.
//
// Failures raise PlatformFailure(code, details): the code names the kind ("ACCESS_DENIED",
// "USER_CANCELED", "NO_BACKEND", "NOT_IMPLEMENTED", "DELETE_FAILED", "STORE_ERROR") and the
// details are the backend's description of the error.
class KeychainStore : public SecureStore {
 public:
  explicit KeychainStore(QString service);

  [[nodiscard]] QCoro::Task<std::optional<SecretBytes>> read(QString key) override;
  [[nodiscard]] QCoro::Task<void> write(QString key, SecretBytes value) override;
  [[nodiscard]] QCoro::Task<void> remove(QString key) override;
  // Answers from a marker kept beside each value, without reading the value.
  [[nodiscard]] QCoro::Task<bool> contains(QString key) override;

 private:
  QString m_service;
};

}  // namespace kd
