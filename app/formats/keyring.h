#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/json.h"

namespace kd {

// The server-held key record of a vault. Version 1 has a vault password:
//   {"version": 1, "key_id", "kdf": {"algorithm", "ops", "memory"}, "salt", "wrapped", "recovery"}
// version 2 has none: {"version": 2, "key_id", "recovery"}. "wrapped" and "recovery" are
// envelopes of the 32-byte root key under the password key and the recovery key.
namespace keyring {
inline constexpr std::int64_t kPasswordVersion = 1;
inline constexpr std::int64_t kRecoveryOnlyVersion = 2;
inline constexpr std::size_t kRootKeyBytes = 32;
inline constexpr std::size_t kRecoveryKeyBytes = 32;

// The "kdf" object: {"algorithm": "argon2id13", "ops": 3, "memory": 67108864}.
Json kdfParameters();
// True when `kdf` is exactly that object: the same three keys with integer values.
bool hasFixedKdfParameters(const Json& kdf);

// "version" when it is an integer; nothing otherwise, also for a keyring that is not an object.
std::optional<std::int64_t> versionOf(const Json& keyring);

// The records this service writes, with their keys in this order.
Json recoveryOnly(std::string_view keyId, Json recovery);
Json passwordProtected(std::string_view keyId, std::span<const unsigned char> salt, Json wrapped,
                       Json recovery);
}  // namespace keyring

}  // namespace kd
