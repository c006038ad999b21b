#pragma once

namespace kd {

// The vault's cryptography service: one instance for the whole application, created after
// libsodium is initialised and handed to the root screen.
class VaultCrypto {
 public:
  VaultCrypto();
  VaultCrypto(const VaultCrypto&) = delete;
  VaultCrypto& operator=(const VaultCrypto&) = delete;
};

}  // namespace kd
