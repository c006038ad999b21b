#include "crypto/vault_crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace kd {

VaultCrypto::VaultCrypto() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium is not initialised");
}

}  // namespace kd
