#pragma once

#include <QStringView>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/secret_bytes.h"
#include "crypto/guarded_key.h"

namespace kd {

// The one password derivation of the system: Argon2id 1.3, three passes over 64 MiB, a 16-byte
// salt and a 32-byte output. No other parameters are ever used.
namespace password_kdf {
inline constexpr std::string_view kAlgorithm = "argon2id13";
inline constexpr unsigned long long kOps = 3;
inline constexpr std::size_t kMemory = 67108864;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kKeyBytes = 32;
}  // namespace password_kdf

// The UTF-8 bytes of a password or other typed secret, without a terminating zero.
SecretBytes secretUtf8(QStringView text);

// Derives the 32-byte key of a password. A password or salt outside libsodium's limits raises a
// TypeFailure before the derivation; a failed derivation (e.g. no memory) a CryptoFailure.
GuardedKey derivePasswordKey(const SecretBytes& passwordUtf8, std::span<const unsigned char> salt);

}  // namespace kd
