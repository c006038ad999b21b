/*
 * Derives the user's sharing identity from the vault root key and user id, and checks and
 * fingerprints identity records. For each purpose, keyed BLAKE2b produces a seed that is fed to
 * the matching libsodium seed-keypair function, so the same root key and user id always give the
 * same box and sign key pairs. The Ed25519 key then signs the record's message as its proof.
 * checkIdentity verifies that self-signature, and fingerprint hashes the same message into a short
 * text that people can compare.
 */
#include <sodium.h>

#include <array>

#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/sharing_crypto.h"
#include "formats/base64.h"
#include "formats/domain_strings.h"
#include "formats/identity_record.h"

namespace kd {
namespace {

// The record format's sizes must equal libsodium's, because decoded record keys are passed
// straight to its functions.
static_assert(identity_record::kPublicKeyBytes == crypto_box_PUBLICKEYBYTES);
static_assert(identity_record::kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(identity_record::kProofBytes == crypto_sign_BYTES);

// One seed size serves both seed-keypair functions; crypto_box_SEEDBYTES and crypto_sign_SEEDBYTES
// are both 32.
constexpr std::size_t kSeedBytes = 32;
// Only the first 16 bytes of the 32-byte digest are shown: 32 hex digits, or eight groups of four.
constexpr std::size_t kFingerprintBytes = 16;

[[noreturn]] void invalidIdentity() {
  throw FormatFailure(QStringLiteral("Identidade criptográfica inválida."));
}

std::span<const unsigned char> bytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

[[noreturn]] void derivationFailed() {
  throw CryptoFailure(QStringLiteral("A identidade de compartilhamento não pôde ser criada."));
}

// The 32-byte seed of one purpose: BLAKE2b of the seed input keyed with the root key, written
// straight into guarded memory.
GuardedKey identitySeed(const GuardedKey& rootKey, std::string_view purpose, std::string_view userId) {
  // The purpose and user id both enter the hashed input, so each (purpose, user) pair gets its own
  // seed under the same root.
  const std::string input = domain::identitySeedInput(purpose, userId);
  GuardedKey seed(kSeedBytes);
  // The nested read and write keep both the root and the seed in guarded memory. The hash result
  // is passed out through both lambdas as the int checked below.
  const int result = rootKey.read([&](std::span<const unsigned char> root) {
    return seed.write([&](std::span<unsigned char> out) {
      return crypto_generichash(out.data(), out.size(), bytesOf(input).data(), input.size(), root.data(),
                                root.size());
    });
  });
  if (result != 0) derivationFailed();
  return seed;
}

// Fills one key pair from the purpose's seed with `keypair` (a libsodium seed-keypair function);
// the seed is freed on every path.
template <typename SeedKeypair>
void seedKeyPair(const GuardedKey& rootKey, std::string_view purpose, std::string_view userId,
                 std::vector<unsigned char>& publicKey, GuardedKey& secretKey, SeedKeypair keypair) {
  const GuardedKey seed = identitySeed(rootKey, purpose, userId);
  // publicKey must already have its final size, since the keypair function writes into its buffer
  // without resizing it.
  const int result = seed.read([&](std::span<const unsigned char> seedBytes) {
    return secretKey.write([&](std::span<unsigned char> secret) {
      return keypair(publicKey.data(), secret.data(), seedBytes.data());
    });
  });
  if (result != 0) derivationFailed();
}

}  // namespace

const std::string& SharingIdentity::userId() const {
  // The id is read from the public record on every call, so this throws a TypeFailure while
  // publicIdentity is still null.
  return textField(publicIdentity, "user_id");
}

void SharingIdentity::dispose() {
  box.dispose();
  signSecretKey.dispose();
}

SharingIdentity SharingCrypto::identity(const GuardedKey& rootKey, std::string_view userId) const {
  // All buffers are sized up front, because seedKeyPair writes into them in place.
  SharingIdentity identity{
      {std::vector<unsigned char>(crypto_box_PUBLICKEYBYTES), GuardedKey(crypto_box_SECRETKEYBYTES)},
      std::vector<unsigned char>(crypto_sign_PUBLICKEYBYTES),
      GuardedKey(crypto_sign_SECRETKEYBYTES),
      Json()};
  // The distinct purpose strings give independent seeds, so the box and sign keys differ even
  // though they share one root.
  seedKeyPair(rootKey, "box", userId, identity.box.publicKey, identity.box.secretKey,
              crypto_box_seed_keypair);
  seedKeyPair(rootKey, "sign", userId, identity.signPublicKey, identity.signSecretKey,
              crypto_sign_seed_keypair);
  Json record = {{"user_id", userId},
                 {"box_key", toBase64(identity.box.publicKey)},
                 {"sign_key", toBase64(identity.signPublicKey)}};
  // The proof signs the message built from the record before "proof" is added to it.
  const std::string message = identity_record::message(record);
  std::array<unsigned char, crypto_sign_BYTES> proof{};
  identity.signSecretKey.read([&](std::span<const unsigned char> secret) {
    crypto_sign_detached(proof.data(), nullptr, bytesOf(message).data(), message.size(), secret.data());
  });
  record["proof"] = toBase64(proof);
  identity.publicIdentity = std::move(record);
  return identity;
}

void SharingCrypto::checkIdentity(const Json& record) {
  // Each public key must decode to exactly 32 bytes. A proof of the wrong size raises a
  // TypeFailure rather than the invalid-identity FormatFailure.
  if (fromBase64(textField(record, "box_key")).size() != identity_record::kPublicKeyBytes) invalidIdentity();
  const std::vector<unsigned char> signKey = fromBase64(textField(record, "sign_key"));
  if (signKey.size() != identity_record::kPublicKeyBytes) invalidIdentity();
  const std::vector<unsigned char> proof = fromBase64(textField(record, "proof"));
  if (proof.size() != identity_record::kProofBytes)
    throw TypeFailure(QStringLiteral("Assinatura de tamanho inválido."));
  const std::string message = identity_record::message(record);
  // A record is accepted only when its proof verifies under the record's own sign_key.
  if (crypto_sign_verify_detached(proof.data(), bytesOf(message).data(), message.size(), signKey.data()) != 0)
    invalidIdentity();
}

QString SharingCrypto::fingerprint(const Json& record) {
  checkIdentity(record);
  const std::string message = identity_record::message(record);
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  // Unkeyed BLAKE2b over the identity message, with crypto_generichash_BYTES (32) of output.
  crypto_generichash(digest.data(), digest.size(), bytesOf(message).data(), message.size(), nullptr, 0);
  const QByteArray hex =
      QByteArray(reinterpret_cast<const char*>(digest.data()), kFingerprintBytes).toHex().toUpper();
  QString text;
  // Splits the hex into groups of four: 32 digits become eight groups joined by seven spaces.
  for (qsizetype at = 0; at < hex.size(); at += 4) {
    if (!text.isEmpty()) text += QLatin1Char(' ');
    text += QString::fromLatin1(hex.mid(at, 4));
  }
  return text;
}

}  // namespace kd
