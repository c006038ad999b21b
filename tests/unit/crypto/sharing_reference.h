#pragma once

// Independent model of the sharing byte layouts (identities, envelopes, grants, ownership
// certificates), built on libsodium and JSON alone, so tests can compare the application's
// output with it byte for byte. Test code only: keys are plain byte vectors from fixed seeds.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kd::reference {

using Bytes = std::vector<unsigned char>;
using Json = nlohmann::ordered_json;

// Box and sign key pairs of one user and the self-signed public record made from them.
struct Identity {
  Bytes boxPublic;
  Bytes boxSecret;
  Bytes signPublic;
  Bytes signSecret;  // 64 bytes
  Json record;       // "user_id", "box_key", "sign_key", "proof"
};

// Derives both key pairs from a 32-byte root key and the user id, and signs the public record.
Identity identity(const Bytes& rootKey32, const std::string& userId);
// True when both keys decode to 32 bytes and the proof verifies; false for anything malformed.
bool identityValid(const Json& record);
// 39-character comparison text ("XXXX XXXX ...") of a valid record; empty for an invalid one.
std::string fingerprint(const Json& record);

// Encrypts bytes under a 32-byte key into an envelope object bound to the associated data.
Json sealEnvelope(const Bytes& plaintext, const Bytes& key32, const std::string& aad);
// Plaintext of an envelope; nullopt when it is malformed, too large or does not authenticate.
std::optional<Bytes> openEnvelope(const Json& envelope, const Bytes& key32, const std::string& aad);

// Associated data of a collection's metadata envelope.
std::string collectionAAD(const std::string& collectionId, std::int64_t keyVersion);
// Associated data of an item envelope inside a shared collection.
std::string sharedItemAAD(const std::string& collectionId, const std::string& itemId, std::int64_t keyVersion,
                          std::int64_t revision);

// Collection key sealed to the recipient and signed by the granter: {"sealed_key", "signature"}.
Json grant(const Identity& granter, const Json& recipientRecord, const std::string& collectionId,
           std::int64_t keyVersion, const std::string& permission, const Bytes& key32);
// Key of the own grant in a collection record, or nullopt when the owner's signature or any
// binding (recipient, owner, collection, key version, key length) does not hold.
std::optional<Bytes> openGrant(const Identity& own, const Json& ownerRecord, const Json& collectionRecord);

// Ownership certificate signed by `from`, handing the collection to `toRecord`, listing `members`.
Json certificate(const Identity& from, const std::string& collectionId, std::int64_t revision,
                 std::int64_t keyVersion, const Json& toRecord, const Json& members);
// True when the certificate is well formed, names this collection, carries a valid signature
// over its payload text as received, and lists valid members without repeated user ids.
bool certificateValid(const Json& certificate, const std::string& collectionId);

}  // namespace kd::reference
