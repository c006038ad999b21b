#pragma once

#include <cstddef>
#include <string_view>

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

}  // namespace kd
