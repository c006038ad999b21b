#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "crypto/guarded_key.h"
#include "crypto/key_handover.h"

namespace kd {

class VaultCrypto;

// The user's sharing identity, in memory only: an X25519 pair that receives collection keys, an
// Ed25519 pair that signs grants and certificates, and the public record
// {"user_id", "box_key", "sign_key", "proof"} published to the service. Both secret halves are
// guarded keys; dispose() frees them.
struct SharingIdentity {
  BoxKeyPair box;
  std::vector<unsigned char> signPublicKey;
  GuardedKey signSecretKey;
  Json publicIdentity;

  const std::string& userId() const;
  void dispose();
};

// The identity this user trusts for a user id (the own one, or a confirmed one), or none.
using IdentityLookup = std::function<std::optional<Json>(const std::string& userId)>;

// "A identidade de um membro mudou. Confirme antes de renovar o acesso."
QString memberIdentityChanged();

// The cryptography of sharing: identities and their fingerprints, collection keys sealed and
// signed as grants, the envelopes under a collection key, and ownership certificates with the
// trust rules built on them. Stateless; keys handed in stay the caller's.
//
// Failures: FormatFailure with the sentence for the person ("Identidade criptográfica
// inválida.", "Assinatura de compartilhamento inválida.", "Chave vinculada a outro
// compartilhamento.", "Chave inválida.", "Transferência de propriedade inválida.", "Membros
// duplicados.", "Histórico de propriedade inválido."), CryptoFailure when a seal or envelope does
// not open, TypeFailure for a field of the wrong type, and the decoders' own failures.
class SharingCrypto {
 public:
  explicit SharingCrypto(const VaultCrypto& crypto) : m_crypto(crypto) {}

  // Derives both key pairs from the vault root key and the user id and signs the public record.
  SharingIdentity identity(const GuardedKey& rootKey, std::string_view userId) const;
  // Refuses a record that is not a valid self-signed identity.
  static void checkIdentity(const Json& record);
  // Eight groups of four upper-case hexadecimal digits; checks the record first.
  static QString fingerprint(const Json& record);

  static std::string collectionAAD(std::string_view collectionId, std::int64_t keyVersion);
  static std::string itemAAD(std::string_view collectionId, std::string_view itemId, std::int64_t keyVersion,
                             std::int64_t revision);
  // The object as compact JSON, encrypted; the plaintext text is zeroed afterwards.
  Json encryptJson(const Json& object, const GuardedKey& key, std::string_view associatedData) const;
  // The decrypted JSON object; the plaintext is zeroed on every path. Anything but an object is
  // refused.
  Json decryptJson(const Json& envelope, const GuardedKey& key, std::string_view associatedData) const;

  static std::string grantMessage(std::string_view collectionId, std::int64_t keyVersion,
                                  std::string_view recipientId, std::string_view permission,
                                  std::string_view sealedKey);
  // {"sealed_key", "signature"}: the key payload sealed to the recipient and signed by the granter.
  static Json grant(const SharingIdentity& granter, const Json& recipient, std::string_view collectionId,
                    std::int64_t keyVersion, std::string_view permission, const GuardedKey& key);
  // The collection key of the own grant in `collection` ("id", "key_version", "permission",
  // "sealed_key", "signature"), after the owner's signature and every binding checked.
  static GuardedKey openGrant(const SharingIdentity& own, const Json& owner, const Json& collection);

  // {"payload", "signature"}: the own identity hands `collection` to `futureOwner` (a member record).
  static Json ownershipCertificate(const SharingIdentity& own, const Json& collection,
                                   const Json& futureOwner);
  // The certificate's payload object once its identities, binding and signature check out.
  static Json verifyOwnershipCertificate(const Json& certificate, std::string_view collectionId);
  // Whether the collection's owner identity is pinned, or reached from a pinned owner through the
  // collection's "ownership_chain".
  static bool trustedOwner(const Json& collection, const Json& owner, const IdentityLookup& lookup);
  // Whether a member record is pinned, or named by the last certificate of a chain that verifies,
  // is anchored in a trusted identity and ends at the collection's "owner". A member whose
  // confirmed identity differs from the record is refused with memberIdentityChanged(), whatever
  // a certificate says.
  static bool trustedMember(const Json& collection, const Json& member, const IdentityLookup& lookup);

 private:
  const VaultCrypto& m_crypto;
};

}  // namespace kd
