#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/secret_bytes.h"
#include "crypto/guarded_key.h"

namespace kd {

// An X25519 key pair of a device asking for the vault key (crypto_box_keypair).
struct BoxKeyPair {
  std::vector<unsigned char> publicKey;  // 32 bytes
  GuardedKey secretKey;                  // 32 bytes
  static BoxKeyPair generate();
  // Standard Base64 (with padding) of the public key: what the service and the comparison code get.
  std::string publicKeyText() const;
  void dispose();  // disposes the secret key, clears the public key
};

// Opens bytes sealed with crypto_box_seal to `keys`. A seal that does not open (another key pair,
// altered bytes, too short) raises a CryptoFailure; the opened bytes are zeroed on release.
SecretBytes openSealed(const std::vector<unsigned char>& sealed, const BoxKeyPair& keys);

// What an approving device seals to the asking device: the JSON object
// {"uid", "request_id", "key_id", "root": Base64 of the vault root key}, keys in this order.
struct KeyHandover {
  std::string uid;
  std::string requestId;
  std::string keyId;
  SecretBytes root;  // the Base64-decoded "root" bytes, not yet checked for length
};

// Builds the handover's UTF-8 JSON while reading `rootKey`, seals it with crypto_box_seal to
// `recipientPublicKeyText` (Base64 of 32 bytes; anything else raises a FormatFailure) and returns
// the sealed bytes as Base64 ("sealed_key"). The handover text is zeroed on every path.
std::string sealKeyHandover(std::string_view uid, std::string_view requestId, std::string_view keyId,
                            const GuardedKey& rootKey, std::string_view recipientPublicKeyText);

// Opens a "sealed_key" text with `keys`. Text that is not Base64 raises the decoder's FormatFailure;
// a seal that does not open (another key pair, altered bytes) a CryptoFailure; opened bytes that
// are not a JSON object with the four text fields a FormatFailure, and a "root" that is not Base64
// "Chave inválida.". The opened bytes and the parsed root text are zeroed on every path.
KeyHandover openKeyHandover(std::string_view sealedKeyText, const BoxKeyPair& keys);

// The handover's root as a GuardedKey; "Chave inválida." (FormatFailure) unless it is exactly
// 32 bytes. Wipes handover.root either way.
GuardedKey takeHandoverRoot(KeyHandover& handover);

}  // namespace kd
