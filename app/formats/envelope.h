#pragma once

#include <cstddef>
#include <string_view>

#include "core/json.h"

namespace kd {

// The symmetric record of the whole system: XChaCha20-Poly1305 (IETF, combined mode) under a
// 32-byte key, {"version": 1, "algorithm": "xchacha20poly1305", "nonce", "ciphertext"}, with the
// nonce and ciphertext in Base64. The associated data is not stored: the reader rebuilds it.
// Sealing and opening are the app's (crypto/envelope.h); the service checks the shape only.
namespace envelope {
inline constexpr int kVersion = 1;
inline constexpr std::string_view kAlgorithm = "xchacha20poly1305";
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr std::size_t kMaxCiphertextBytes = 1048576;

// Whether `record` names this version and algorithm: "version" the integer 1 and "algorithm" the
// text above. False for a record that is not an object.
bool hasCurrentVersion(const Json& record);

// Whether a decoded nonce and ciphertext have an envelope's lengths: a nonce of kNonceBytes, a
// ciphertext of at least the tag and at most kMaxCiphertextBytes.
bool hasValidLengths(std::size_t nonceBytes, std::size_t ciphertextBytes);
}  // namespace envelope

}  // namespace kd
