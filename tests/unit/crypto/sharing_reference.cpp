/*
 * Implements identities, encrypted envelopes, key grants and ownership certificates for shared
 * collections with libsodium, under a reference namespace. An identity derives box and signing key
 * pairs from a 32-byte root key and a user id, then signs its own public record. identityValid
 * verifies that proof before any key in a record is used. Envelopes seal bytes with
 * XChaCha20-Poly1305 under an AAD built by the collection and shared-item helpers. grant seals a
 * collection key to a recipient and signs it, openGrant reverses that, and certificate and
 * certificateValid sign and check a member list; each of these calls ready() first.
 */
#include "sharing_reference.h"

#include <sodium.h>

#include <initializer_list>
#include <set>
#include <stdexcept>

namespace kd::reference {
namespace {

// sodium_init returns 0, or 1 when already initialised, and -1 on failure. The static caches the
// first result, so after a failure every later call throws without retrying.
void ready() {
  static const bool initialised = sodium_init() >= 0;
  if (!initialised) throw std::runtime_error("libsodium could not be initialised");
}

// Reinterprets the string's bytes as the unsigned char pointer that libsodium takes; nothing is
// copied.
const unsigned char* raw(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The member `key` of an object, or null when absent or when `object` is not an object.
const Json& field(const Json& object, const std::string& key) {
  // A static null Json gives a stable reference to return for absent members.
  static const Json missing;
  if (!object.is_object()) return missing;
  const auto it = object.find(key);
  return it == object.end() ? missing : *it;
}

// A new object holding the named members of `source`, in the order given.
Json pick(const Json& source, std::initializer_list<const char*> keys) {
  Json out = Json::object();
  for (const char* key : keys) out[key] = field(source, key);
  return out;
}

// The encoded length libsodium reports includes the terminating NUL. For 32 bytes that is 45, and
// 44 characters remain after pop_back.
std::string toBase64(const Bytes& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // terminating NUL
  return out;
}

// Strict standard Base64 with padding; nullopt for a non-text value or invalid input.
std::optional<Bytes> fromBase64(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // The buffer allows 3 bytes per 4 characters plus slack. For 44 characters that is 36, and
  // length then receives the true 32.
  Bytes out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  // With no characters to ignore and no end pointer, libsodium fails unless the whole text is
  // valid padded Base64.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// 32-byte BLAKE2b of the text, keyed when `key` is not empty.
Bytes blake2b(const std::string& text, const Bytes& key) {
  // Passing nullptr with a zero key length makes crypto_generichash unkeyed; fingerprint relies on
  // this by passing an empty key.
  Bytes out(32);
  crypto_generichash(out.data(), out.size(), raw(text), text.size(), key.empty() ? nullptr : key.data(),
                     key.size());
  return out;
}

// Produces a detached Ed25519 signature of crypto_sign_BYTES (64) bytes and returns it as Base64.
std::string sign(const std::string& message, const Bytes& signSecret) {
  Bytes signature(crypto_sign_BYTES);
  crypto_sign_detached(signature.data(), nullptr, raw(message), message.size(), signSecret.data());
  return toBase64(signature);
}

// Any decoding failure or wrong length short-circuits to false before crypto_sign_verify_detached
// runs, so malformed JSON values never reach libsodium.
bool verify(const Json& signature, const std::string& message, const Json& signKey) {
  const auto bytes = fromBase64(signature);
  const auto key = fromBase64(signKey);
  return bytes && bytes->size() == crypto_sign_BYTES && key && key->size() == crypto_sign_PUBLICKEYBYTES &&
         crypto_sign_verify_detached(bytes->data(), raw(message), message.size(), key->data()) == 0;
}

// The signed identity text joins user_id, box_key and sign_key as their Base64 strings. A record
// missing any of them, or holding a non-string in one, yields nullopt.
std::optional<std::string> identityMessage(const Json& record) {
  const Json &user = field(record, "user_id"), &box = field(record, "box_key"),
             &signKey = field(record, "sign_key");
  if (!user.is_string() || !box.is_string() || !signKey.is_string()) return std::nullopt;
  return "kd:identity:1:" + user.get<std::string>() + ":" + box.get<std::string>() + ":" +
         signKey.get<std::string>();
}

// The grant text binds collection id, key version, recipient id, permission and the Base64 sealed
// key, so a change to any of them breaks the signature.
std::string grantMessage(const std::string& collectionId, std::int64_t keyVersion, const std::string& userId,
                         const std::string& permission, const std::string& sealedKey) {
  return "kd:grant:1:" + collectionId + ":" + std::to_string(keyVersion) + ":" + userId + ":" + permission +
         ":" + sealedKey;
}

}  // namespace

// Two seeds come from keyed BLAKE2b of the user id under the root key, each with its own label.
// The box and signing pairs therefore differ from each other, yet repeat for the same inputs. Each
// seed is zeroed after use.
Identity identity(const Bytes& rootKey32, const std::string& userId) {
  ready();
  if (rootKey32.size() != 32) throw std::invalid_argument("root key must be 32 bytes");
  Identity id{Bytes(crypto_box_PUBLICKEYBYTES), Bytes(crypto_box_SECRETKEYBYTES),
              Bytes(crypto_sign_PUBLICKEYBYTES), Bytes(crypto_sign_SECRETKEYBYTES), Json::object()};
  Bytes seed = blake2b("kd:identity-seed:1:box:" + userId, rootKey32);
  crypto_box_seed_keypair(id.boxPublic.data(), id.boxSecret.data(), seed.data());
  sodium_memzero(seed.data(), seed.size());
  seed = blake2b("kd:identity-seed:1:sign:" + userId, rootKey32);
  crypto_sign_seed_keypair(id.signPublic.data(), id.signSecret.data(), seed.data());
  sodium_memzero(seed.data(), seed.size());
  // proof is added only after the three fields are in place, because identityMessage reads them
  // from the record itself.
  id.record =
      Json{{"user_id", userId}, {"box_key", toBase64(id.boxPublic)}, {"sign_key", toBase64(id.signPublic)}};
  id.record["proof"] = sign(*identityMessage(id.record), id.signSecret);
  return id;
}

// Requires both public keys to decode to 32 bytes and the proof to verify under the record's own
// sign_key. A record with wrong types yields false rather than throwing.
bool identityValid(const Json& record) {
  ready();
  const auto box = fromBase64(field(record, "box_key"));
  const auto signKey = fromBase64(field(record, "sign_key"));
  const auto message = identityMessage(record);
  return box && box->size() == 32 && signKey && signKey->size() == 32 && message &&
         verify(field(record, "proof"), *message, field(record, "sign_key"));
}

// Hashes the identity text unkeyed and shows the first 16 of its 32 bytes as upper-case hex, with
// a space after every two bytes. That gives 8 groups of 4 digits, 39 characters in all. An invalid
// record gives an empty string.
std::string fingerprint(const Json& record) {
  if (!identityValid(record)) return {};
  const Bytes digest = blake2b(*identityMessage(record), {});
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < 16; ++i) {
    if (i > 0 && i % 2 == 0) out += ' ';
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0x0f];
  }
  return out;
}

// Each call draws a fresh random 24-byte nonce, and the ciphertext is the plaintext plus a 16-byte
// tag. The AAD is authenticated but not stored, so openEnvelope must be given the same AAD.
Json sealEnvelope(const Bytes& plaintext, const Bytes& key32, const std::string& aad) {
  ready();
  if (key32.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
    throw std::invalid_argument("key must be 32 bytes");
  Bytes nonce(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  randombytes_buf(nonce.data(), nonce.size());
  Bytes ciphertext(plaintext.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  crypto_aead_xchacha20poly1305_ietf_encrypt(ciphertext.data(), nullptr, plaintext.data(), plaintext.size(),
                                             raw(aad), aad.size(), nullptr, nonce.data(), key32.data());
  return Json{{"version", 1},
              {"algorithm", "xchacha20poly1305"},
              {"nonce", toBase64(nonce)},
              {"ciphertext", toBase64(ciphertext)}};
}

std::optional<Bytes> openEnvelope(const Json& envelope, const Bytes& key32, const std::string& aad) {
  ready();
  // The version must be a JSON integer equal to 1, so 1.0 is refused, and the algorithm text must
  // match exactly.
  const Json& version = field(envelope, "version");
  if (key32.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES || !version.is_number_integer() ||
      version != 1 || field(envelope, "algorithm") != "xchacha20poly1305")
    return std::nullopt;
  const auto nonce = fromBase64(field(envelope, "nonce"));
  const auto ciphertext = fromBase64(field(envelope, "ciphertext"));
  // The ciphertext must hold at least the 16-byte tag and at most 1048576 bytes; a 16-byte
  // ciphertext opens to an empty plaintext.
  if (!nonce || nonce->size() != crypto_aead_xchacha20poly1305_ietf_NPUBBYTES || !ciphertext ||
      ciphertext->size() < crypto_aead_xchacha20poly1305_ietf_ABYTES || ciphertext->size() > 1048576)
    return std::nullopt;
  Bytes plaintext(ciphertext->size() - crypto_aead_xchacha20poly1305_ietf_ABYTES);
  // Decryption fails if the nonce, ciphertext, key or AAD differ from those used to seal, and the
  // result is then nullopt.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), nullptr, nullptr, ciphertext->data(),
                                                 ciphertext->size(), raw(aad), aad.size(), nonce->data(),
                                                 key32.data()) != 0)
    return std::nullopt;
  return plaintext;
}

// The AAD helpers tie an envelope to its collection and key version and, for items, to the item id
// and revision. Any different number gives a different AAD, and the envelope will not open.
std::string collectionAAD(const std::string& collectionId, std::int64_t keyVersion) {
  return "kd:collection:1:" + collectionId + ":" + std::to_string(keyVersion);
}

std::string sharedItemAAD(const std::string& collectionId, const std::string& itemId, std::int64_t keyVersion,
                          std::int64_t revision) {
  return "kd:shared-item:1:" + collectionId + ":" + itemId + ":" + std::to_string(keyVersion) + ":" +
         std::to_string(revision);
}

// The recipient's record must carry a valid proof before its box key is used. The key goes into a
// JSON payload with the collection, version, recipient and owner ids, and that payload is sealed
// anonymously to the box key.
Json grant(const Identity& granter, const Json& recipientRecord, const std::string& collectionId,
           std::int64_t keyVersion, const std::string& permission, const Bytes& key32) {
  ready();
  if (!identityValid(recipientRecord) || key32.size() != 32)
    throw std::invalid_argument("invalid recipient identity or key");
  const std::string recipientId = field(recipientRecord, "user_id").get<std::string>();
  std::string payload = Json{
      {"collection_id", collectionId},
      {"key_version", keyVersion},
      {"user_id", recipientId},
      {"owner_id", field(granter.record, "user_id")},
      {"key",
       toBase64(key32)}}.dump();
  // identityValid has already checked that box_key decodes to 32 bytes, so the optional holds a
  // value here.
  const Bytes box = *fromBase64(field(recipientRecord, "box_key"));
  // A sealed box adds crypto_box_SEALBYTES (48) bytes for the ephemeral public key and tag.
  Bytes sealed(payload.size() + crypto_box_SEALBYTES);
  crypto_box_seal(sealed.data(), raw(payload), payload.size(), box.data());
  // The plain payload holds the collection key in Base64, so it is zeroed once sealed.
  sodium_memzero(payload.data(), payload.size());
  const std::string sealedKey = toBase64(sealed);
  // permission is not inside the sealed payload; only the signature over grantMessage covers it.
  return Json{{"sealed_key", sealedKey},
              {"signature", sign(grantMessage(collectionId, keyVersion, recipientId, permission, sealedKey),
                                 granter.signSecret)}};
}

// Reverses grant. It checks the owner's identity, rebuilds the grant text with the caller's own
// user id and verifies the owner's signature. It then opens the sealed box and requires the
// payload's ids and version to match the collection record.
std::optional<Bytes> openGrant(const Identity& own, const Json& ownerRecord, const Json& collectionRecord) {
  ready();
  const Json &id = field(collectionRecord, "id"), &version = field(collectionRecord, "key_version"),
             &permission = field(collectionRecord, "permission"),
             &sealedKey = field(collectionRecord, "sealed_key");
  if (!identityValid(ownerRecord) || !id.is_string() || !version.is_number_integer() ||
      !permission.is_string() || !sealedKey.is_string())
    return std::nullopt;
  const Json& ownId = field(own.record, "user_id");
  // Because the caller's own id is used, a grant signed for another user fails verification here.
  const std::string message =
      grantMessage(id.get<std::string>(), version.get<std::int64_t>(), ownId.get<std::string>(),
                   permission.get<std::string>(), sealedKey.get<std::string>());
  if (!verify(field(collectionRecord, "signature"), message, field(ownerRecord, "sign_key")))
    return std::nullopt;
  const auto sealed = fromBase64(sealedKey);
  if (!sealed || sealed->size() < crypto_box_SEALBYTES) return std::nullopt;
  // The plaintext size is the sealed size minus the 48-byte overhead.
  std::string payload(sealed->size() - crypto_box_SEALBYTES, '\0');
  if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(payload.data()), sealed->data(), sealed->size(),
                           own.boxPublic.data(), own.boxSecret.data()) != 0)
    return std::nullopt;
  // Parsing without exceptions yields a discarded value on bad input, which the is_object check
  // turns into nullopt. The payload is zeroed right after parsing.
  const Json opened = Json::parse(payload, nullptr, false);
  sodium_memzero(payload.data(), payload.size());
  // key_version must be an integer equal to the record's, so a float of equal value is refused.
  if (!opened.is_object() || field(opened, "user_id") != ownId ||
      field(opened, "owner_id") != field(ownerRecord, "user_id") || field(opened, "collection_id") != id ||
      !field(opened, "key_version").is_number_integer() || field(opened, "key_version") != version)
    return std::nullopt;
  auto key = fromBase64(field(opened, "key"));
  if (!key || key->size() != 32) return std::nullopt;
  return key;
}

// Each member and the recipient are reduced to the listed fields, with absent ones as null. The
// payload is dumped to text once, and the signature covers that exact text with the ownership
// label in front.
Json certificate(const Identity& from, const std::string& collectionId, std::int64_t revision,
                 std::int64_t keyVersion, const Json& toRecord, const Json& members) {
  ready();
  Json list = Json::array();
  for (const Json& member : members)
    list.push_back(pick(member, {"user_id", "permission", "box_key", "sign_key", "proof"}));
  const std::string payload = Json{
      {"collection_id", collectionId},
      {"revision", revision},
      {"key_version", keyVersion},
      {"from", from.record},
      {"to", pick(toRecord, {"user_id", "box_key", "sign_key", "proof"})},
      {"members", list}}.dump();
  return Json{{"payload", payload}, {"signature", sign("kd:ownership:1:" + payload, from.signSecret)}};
}

// Verifies the signature over the stored payload text rather than a re-serialisation, so the bytes
// signed are the bytes checked. The signing key comes from the from record inside the payload.
bool certificateValid(const Json& certificate, const std::string& collectionId) {
  ready();
  const Json& text = field(certificate, "payload");
  if (!text.is_string()) return false;
  const std::string& payloadText = text.get_ref<const std::string&>();
  // A payload that is not valid JSON parses to a discarded value. field then returns null for
  // every member, and the identity check fails.
  const Json payload = Json::parse(payloadText, nullptr, false);
  const Json &from = field(payload, "from"), &revision = field(payload, "revision"),
             &members = field(payload, "members");
  if (!identityValid(from) || !identityValid(field(payload, "to")) ||
      field(payload, "collection_id") != collectionId || !revision.is_number_integer() || revision < 1 ||
      !members.is_array() ||
      !verify(field(certificate, "signature"), "kd:ownership:1:" + payloadText, field(from, "sign_key")))
    return false;
  // Each member must be a valid identity and appear only once by user_id; an empty members array
  // passes.
  std::set<std::string> seen;
  for (const Json& member : members)
    if (!identityValid(member) || !seen.insert(field(member, "user_id").get<std::string>()).second)
      return false;
  return true;
}

}  // namespace kd::reference
