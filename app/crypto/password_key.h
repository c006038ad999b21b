#pragma once

#include <QStringView>
#include <span>

#include "core/secret_bytes.h"
#include "crypto/guarded_key.h"
#include "formats/password_kdf.h"

namespace kd {

// The UTF-8 bytes of a password or other typed secret, without a terminating zero.
SecretBytes secretUtf8(QStringView text);

// Derives the 32-byte key of a password. A password or salt outside libsodium's limits raises a
// TypeFailure before the derivation; a failed derivation (e.g. no memory) a CryptoFailure.
GuardedKey derivePasswordKey(const SecretBytes& passwordUtf8, std::span<const unsigned char> salt);

}  // namespace kd
