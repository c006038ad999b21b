#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/secret_bytes.h"
#include "crypto/guarded_key.h"
#include "formats/envelope.h"

namespace kd {

// Sealing and opening the system's envelopes (their shape: formats/envelope.h).

// The decoded parts of an envelope whose version, algorithm and lengths have been checked.
struct EnvelopeParts {
  std::vector<unsigned char> nonce;
  std::vector<unsigned char> ciphertext;
};

// Checks an envelope record and decodes it. "Versão criptográfica inválida." for another
// version or algorithm, "Envelope inválido." for a nonce or ciphertext of the wrong length; a
// record that is not an object or lacks a text "nonce" / "ciphertext" raises a TypeFailure, and
// invalid Base64 the decoder's FormatFailure. Keys other than the four are ignored.
EnvelopeParts readEnvelope(const Json& record);

// Encrypts under a fresh random nonce. A key that is not 32 bytes raises a TypeFailure before
// libsodium is called.
Json sealEnvelope(std::span<const unsigned char> plaintext, const GuardedKey& key,
                  std::string_view associatedData);

// Authenticates and decrypts; a wrong key, wrong associated data or any altered byte raises a
// CryptoFailure and leaves no plaintext behind.
SecretBytes openEnvelope(const EnvelopeParts& parts, const GuardedKey& key, std::string_view associatedData);

}  // namespace kd
