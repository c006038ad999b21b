/*
 * Moves a vault root key between devices with libsodium sealed boxes. The receiving device makes a
 * BoxKeyPair and gives out its public key as Base64. The sender builds a JSON handover of uid,
 * request id, key id and root, seals it to that key and returns Base64. The receiver opens it with
 * openSealed, parses it with parseSecretJson and reads the fields into a KeyHandover.
 * takeHandoverRoot then checks the root's length and moves it into guarded memory.
 */
#include "crypto/key_handover.h"

#include <sodium.h>

#include <QString>
#include <algorithm>
#include <utility>

#include "core/failures.h"
#include "core/json.h"
#include "core/secret_json_reader.h"
#include "crypto/secret_json.h"
#include "formats/base64.h"
#include "formats/keyring.h"

namespace kd {
namespace {

[[noreturn]] void refuseRoot() {
  throw FormatFailure(QStringLiteral("Chave inválida."));
}

[[noreturn]] void refuseHandover() {
  throw FormatFailure(QStringLiteral("Autorização recebida malformada."));
}

// A missing or non-text field makes the whole handover malformed.
const std::string& textOf(const Json& handover, const char* key) {
  const auto found = handover.find(key);
  if (found == handover.end() || !found->is_string()) refuseHandover();
  return found->get_ref<const std::string&>();
}

}  // namespace

SecretBytes openSealed(const std::vector<unsigned char>& sealed, const BoxKeyPair& keys) {
  if (keys.publicKey.size() != crypto_box_PUBLICKEYBYTES ||
      keys.secretKey.size() != crypto_box_SECRETKEYBYTES)
    throw TypeFailure(QStringLiteral("O par de chaves do aparelho não está disponível."));
  // A wrong key pair and altered bytes fail alike; so does a text too short to be a seal.
  const QString notOpened = QStringLiteral("A autenticação do envelope falhou.");
  // This check also keeps the size subtraction below from wrapping around, since a seal is
  // crypto_box_SEALBYTES longer than its message.
  if (sealed.size() < crypto_box_SEALBYTES) throw CryptoFailure(notOpened);
  SecretBytes opened(sealed.size() - crypto_box_SEALBYTES);
  const int result = keys.secretKey.read([&](std::span<const unsigned char> secretKey) {
    return crypto_box_seal_open(opened.data(), sealed.data(), sealed.size(), keys.publicKey.data(),
                                secretKey.data());
  });
  if (result != 0) throw CryptoFailure(notOpened);
  return opened;
}

BoxKeyPair BoxKeyPair::generate() {
  BoxKeyPair keys{std::vector<unsigned char>(crypto_box_PUBLICKEYBYTES),
                  GuardedKey(crypto_box_SECRETKEYBYTES)};
  // The public key is written in the same call, while the secret key's pages are writable.
  const int result = keys.secretKey.write([&](std::span<unsigned char> secretKey) {
    return crypto_box_keypair(keys.publicKey.data(), secretKey.data());
  });
  if (result != 0) throw CryptoFailure(QStringLiteral("O par de chaves não pôde ser criado."));
  return keys;
}

std::string BoxKeyPair::publicKeyText() const {
  return toBase64(publicKey);
}

void BoxKeyPair::dispose() {
  secretKey.dispose();
  publicKey.clear();
}

std::string sealKeyHandover(std::string_view uid, std::string_view requestId, std::string_view keyId,
                            const GuardedKey& rootKey, std::string_view recipientPublicKeyText) {
  const std::vector<unsigned char> recipient = fromBase64(recipientPublicKeyText);
  // Only a key of exactly crypto_box_PUBLICKEYBYTES after decoding can be sealed to.
  if (recipient.size() != crypto_box_PUBLICKEYBYTES)
    throw FormatFailure(QStringLiteral("Chave pública do aparelho inválida."));
  const Json fields = {{"uid", uid}, {"request_id", requestId}, {"key_id", keyId}};
  const SecretBytes handover = jsonWithSecretField(fields, "root", rootKey);
  std::vector<unsigned char> sealed(handover.size() + crypto_box_SEALBYTES);
  if (crypto_box_seal(sealed.data(), handover.data(), handover.size(), recipient.data()) != 0)
    throw CryptoFailure(QStringLiteral("A selagem da chave falhou."));
  return toBase64(sealed);
}

KeyHandover openKeyHandover(std::string_view sealedKeyText, const BoxKeyPair& keys) {
  const SecretBytes opened = openSealed(fromBase64(sealedKeyText), keys);
  Json document = parseSecretJson(opened.view());
  // Set up before any check, so it is already in place on every refusal thrown below.
  const TextFieldWipe wipe(document, "root");
  if (!document.is_object()) refuseHandover();
  KeyHandover handover{
      textOf(document, "uid"), textOf(document, "request_id"), textOf(document, "key_id"), {}};
  const std::string& rootText = textOf(document, "root");
  // A root that is not valid Base64 is reported as an invalid key, not as a malformed handover.
  try {
    handover.root = fromBase64Secret(rootText);
  } catch (const FormatFailure&) {
    refuseRoot();
  }
  return handover;
}

GuardedKey takeHandoverRoot(KeyHandover& handover) {
  // Moving the root out leaves the handover empty. The local buffer is wiped when it goes away, on
  // the refusal path too.
  const SecretBytes root = std::move(handover.root);
  if (root.size() != keyring::kRootKeyBytes) refuseRoot();
  // The root ends up in guarded memory, and the plain buffer is zeroed on return.
  return GuardedKey::copyOf({root.data(), root.size()});
}

}  // namespace kd
