#pragma once

#include <QString>

#include "crypto/guarded_key.h"

namespace kd::server {

// The Ed25519 key update packages are signed with. Its file holds the 64-byte libsodium secret
// key in standard Base64 on one line, readable by its owner only; the public key (32 bytes,
// Base64) is what app builds carry to check the packages.

// Writes a new key to `file` (mode 0600) and returns its public key. When `file` exists and holds
// a valid key, that key is kept and its public key returned; anything else that exists is left
// untouched and refused (std::runtime_error).
QString makeUpdateKey(const QString& file);

// The secret key in `file`; std::runtime_error when the file cannot be read or holds no valid key.
GuardedKey readUpdateKey(const QString& file);

// The public half of a secret key, in Base64.
QString updatePublicKey(const GuardedKey& secretKey);

}  // namespace kd::server
