/*
 * Implements the SharingCrypto operations on collection keys: encrypting and decrypting JSON
 * objects with VaultCrypto, and making and opening grants. A grant seals a JSON payload carrying
 * the Base64 key to the recipient's box key. It then signs, with the granter's Ed25519 key, a
 * domain message binding the collection, key version, recipient, permission and sealed text.
 * openGrant checks that signature against the owner's identity before opening the seal, and checks
 * the payload's bindings before it releases the key.
 */
#include <sodium.h>

#include <array>

#include "core/failures.h"
#include "core/json_fields.h"
#include "core/secret_json_reader.h"
#include "crypto/secret_json.h"
#include "crypto/sharing_crypto.h"
#include "crypto/vault_crypto.h"
#include "formats/base64.h"
#include "formats/domain_strings.h"

namespace kd {
namespace {

// Collection keys are 32 bytes; openGrant refuses a decoded key of any other length.
constexpr std::size_t kCollectionKeyBytes = 32;

std::span<const unsigned char> bytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Zeroes a plain text holding a serialised secret when the scope ends.
class TextWipe {
 public:
  explicit TextWipe(std::string& text) : m_text(text) {}
  ~TextWipe() { sodium_memzero(m_text.data(), m_text.size()); }
  TextWipe(const TextWipe&) = delete;
  TextWipe& operator=(const TextWipe&) = delete;

 private:
  std::string& m_text;
};

}  // namespace

std::string SharingCrypto::collectionAAD(std::string_view collectionId, std::int64_t keyVersion) {
  return domain::collectionAAD(collectionId, keyVersion);
}

std::string SharingCrypto::itemAAD(std::string_view collectionId, std::string_view itemId,
                                   std::int64_t keyVersion, std::int64_t revision) {
  return domain::sharedItemAAD(collectionId, itemId, keyVersion, revision);
}

Json SharingCrypto::encryptJson(const Json& object, const GuardedKey& key,
                                std::string_view associatedData) const {
  std::string text = dumpJson(object);
  // Destroyed before text, so the serialised plaintext is zeroed after encrypt returns or throws.
  const TextWipe wipe(text);
  return m_crypto.encrypt(std::string_view(text), key, associatedData);
}

Json SharingCrypto::decryptJson(const Json& envelope, const GuardedKey& key,
                                std::string_view associatedData) const {
  // A wrong key or wrong associated data makes decrypt fail before any parsing. The plaintext
  // bytes are released on every path out of this function.
  const SecretBytes plaintext = m_crypto.decrypt(envelope, key, associatedData);
  Json object = parseSecretJson(plaintext.view());
  if (!object.is_object()) throw TypeFailure(QStringLiteral("O conteúdo decifrado não é um objeto."));
  return object;
}

std::string SharingCrypto::grantMessage(std::string_view collectionId, std::int64_t keyVersion,
                                        std::string_view recipientId, std::string_view permission,
                                        std::string_view sealedKey) {
  return domain::grantMessage(collectionId, keyVersion, recipientId, permission, sealedKey);
}

Json SharingCrypto::grant(const SharingIdentity& granter, const Json& recipient,
                          std::string_view collectionId, std::int64_t keyVersion, std::string_view permission,
                          const GuardedKey& key) {
  // The recipient record must be a valid self-signed identity before its box_key is used as the
  // sealing target.
  checkIdentity(recipient);
  const std::string& recipientId = textField(recipient, "user_id");
  const Json fields = {{"collection_id", collectionId},
                       {"key_version", keyVersion},
                       {"user_id", recipientId},
                       {"owner_id", granter.userId()}};
  // The payload holds collection_id, key_version, user_id and owner_id with key last. openGrant
  // compares each of the first four with the grant's context.
  const SecretBytes payload = jsonWithSecretField(fields, "key", key);
  const std::vector<unsigned char> boxKey = fromBase64(textField(recipient, "box_key"));
  // A sealed box is the plaintext plus crypto_box_SEALBYTES for the ephemeral public key and the
  // MAC.
  std::vector<unsigned char> sealed(payload.size() + crypto_box_SEALBYTES);
  if (crypto_box_seal(sealed.data(), payload.data(), payload.size(), boxKey.data()) != 0)
    throw CryptoFailure(QStringLiteral("A selagem da chave falhou."));
  std::string sealedText = toBase64(sealed);
  // The signature covers the Base64 sealed text itself. Changing the sealed bytes, the permission
  // or the recipient therefore breaks verification.
  const std::string message = grantMessage(collectionId, keyVersion, recipientId, permission, sealedText);
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  granter.signSecretKey.read([&](std::span<const unsigned char> secret) {
    crypto_sign_detached(signature.data(), nullptr, bytesOf(message).data(), message.size(), secret.data());
  });
  return {{"sealed_key", std::move(sealedText)}, {"signature", toBase64(signature)}};
}

GuardedKey SharingCrypto::openGrant(const SharingIdentity& own, const Json& owner, const Json& collection) {
  checkIdentity(owner);
  const std::string& collectionId = textField(collection, "id");
  const std::int64_t keyVersion = integerFieldRequired(collection, "key_version");
  const std::string& sealedKey = textField(collection, "sealed_key");
  const std::vector<unsigned char> signature = fromBase64(textField(collection, "signature"));
  const std::vector<unsigned char> signKey = fromBase64(textField(owner, "sign_key"));
  // The message is rebuilt with own.userId() as recipient, so a grant addressed to another user
  // fails verification.
  const std::string message =
      grantMessage(collectionId, keyVersion, own.userId(), textField(collection, "permission"), sealedKey);
  // The length test runs first, so verification never reads a short signature. signKey is 32 bytes
  // because checkIdentity(owner) has already checked it.
  if (signature.size() != crypto_sign_BYTES ||
      crypto_sign_verify_detached(signature.data(), bytesOf(message).data(), message.size(),
                                  signKey.data()) != 0)
    throw FormatFailure(QStringLiteral("Assinatura de compartilhamento inválida."));

  // The seal is opened only after the signature holds. A seal made for another key pair raises a
  // CryptoFailure.
  const SecretBytes opened = openSealed(fromBase64(sealedKey), own.box);
  Json payload = parseSecretJson(opened.view());
  // Declared before the binding checks so the key's Base64 text is zeroed even when a check
  // throws.
  const TextFieldWipe wipe(payload, "key");
  // These bindings stop a validly sealed payload from being reused under another collection,
  // version, recipient or owner. A missing key_version gives nothing, which never equals
  // keyVersion.
  if (!record::hasText(payload, "user_id", own.userId()) ||
      !record::hasText(payload, "owner_id", textField(owner, "user_id")) ||
      !record::hasText(payload, "collection_id", collectionId) ||
      record::integerField(payload, "key_version") != keyVersion)
    throw FormatFailure(QStringLiteral("Chave vinculada a outro compartilhamento."));
  const SecretBytes key = fromBase64Secret(textField(payload, "key"));
  if (key.size() != kCollectionKeyBytes) throw FormatFailure(QStringLiteral("Chave inválida."));
  // The key is copied into guarded memory; the decoded SecretBytes is released when the function
  // returns.
  return GuardedKey::copyOf({key.data(), key.size()});
}

}  // namespace kd
