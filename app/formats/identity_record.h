#pragma once

#include <cstddef>
#include <string>

#include "core/json.h"

namespace kd {

// The public record of a sharing identity, {"user_id", "box_key", "sign_key", "proof"}: the
// user's X25519 and Ed25519 public keys in Base64, and in "proof" the Ed25519 signature of the
// identity message with the sign key. The app makes and checks these records; the service
// checks what an account publishes.
namespace identity_record {
inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kProofBytes = 64;

// The message that is signed and fingerprinted: domain::identityMessage over "user_id", "box_key"
// and "sign_key" as the record holds them. A key that is absent or not a text raises a
// TypeFailure.
std::string message(const Json& record);
}  // namespace identity_record

}  // namespace kd
