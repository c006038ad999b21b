/*
 * Seals and opens XChaCha20-Poly1305 envelopes with libsodium. readEnvelope checks a stored record
 * and decodes its Base64 nonce and ciphertext, and openEnvelope decrypts those parts. sealEnvelope
 * produces a new record with the same four keys. Both crypto calls check the key first and touch
 * its bytes only inside a GuardedKey read scope.
 */
#include "crypto/envelope.h"

#include <sodium.h>

#include <QString>
#include <array>

#include "core/failures.h"
#include "core/json_fields.h"
#include "formats/base64.h"

namespace kd {
namespace {

// Ties the envelope format's sizes to libsodium's, so a mismatch on either side stops the build.
static_assert(envelope::kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(envelope::kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(envelope::kTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

void requireKeyLength(const GuardedKey& key) {
  // A disposed key has size 0 and no data, so both checks refuse it.
  if (key.size() != envelope::kKeyBytes || !key.holdsKey()) {
    throw TypeFailure(QStringLiteral("A chave do envelope precisa ter 32 bytes."));
  }
}

}  // namespace

EnvelopeParts readEnvelope(const Json& record) {
  if (!record.is_object()) throw TypeFailure(QStringLiteral("Envelope malformado."));
  // The version is checked before any decoding, so a record of another version is reported as such
  // even when its fields would not decode.
  if (!envelope::hasCurrentVersion(record))
    throw FormatFailure(QStringLiteral("Versão criptográfica inválida."));

  EnvelopeParts parts{fromBase64(record::textField(record, "nonce")),
                      fromBase64(record::textField(record, "ciphertext"))};
  if (!envelope::hasValidLengths(parts.nonce.size(), parts.ciphertext.size()))
    throw FormatFailure(QStringLiteral("Envelope inválido."));
  return parts;
}

Json sealEnvelope(std::span<const unsigned char> plaintext, const GuardedKey& key,
                  std::string_view associatedData) {
  requireKeyLength(key);
  std::array<unsigned char, envelope::kNonceBytes> nonce{};
  randombytes_buf(nonce.data(), nonce.size());
  // The 16-byte tag follows the encrypted bytes, so 100 bytes of plaintext give 116 bytes of
  // ciphertext.
  std::vector<unsigned char> ciphertext(plaintext.size() + envelope::kTagBytes);
  unsigned long long written = 0;
  const int result = key.read([&](std::span<const unsigned char> keyBytes) {
    return crypto_aead_xchacha20poly1305_ietf_encrypt(
        ciphertext.data(), &written, plaintext.data(), plaintext.size(), bytesOf(associatedData),
        associatedData.size(), nullptr, nonce.data(), keyBytes.data());
  });
  if (result != 0) throw CryptoFailure(QStringLiteral("A cifragem falhou."));
  return Json{{"version", envelope::kVersion},
              {"algorithm", envelope::kAlgorithm},
              {"nonce", toBase64(nonce)},
              {"ciphertext", toBase64(ciphertext)}};
}

SecretBytes openEnvelope(const EnvelopeParts& parts, const GuardedKey& key, std::string_view associatedData) {
  requireKeyLength(key);
  // Sized as the ciphertext less the tag. If authentication fails, the throw destroys this buffer,
  // and destroying it zeroes it.
  SecretBytes plaintext(parts.ciphertext.size() - envelope::kTagBytes);
  unsigned long long written = 0;
  const int result = key.read([&](std::span<const unsigned char> keyBytes) {
    return crypto_aead_xchacha20poly1305_ietf_decrypt(
        plaintext.data(), &written, nullptr, parts.ciphertext.data(), parts.ciphertext.size(),
        bytesOf(associatedData), associatedData.size(), parts.nonce.data(), keyBytes.data());
  });
  if (result != 0) throw CryptoFailure(QStringLiteral("A autenticação do envelope falhou."));
  return plaintext;
}

}  // namespace kd
