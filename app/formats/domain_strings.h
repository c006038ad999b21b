#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kd {

// Associated data and hash inputs of the vault: each names its purpose and format version, so a
// record moved to another account, key generation, item or revision no longer opens.
namespace domain {
// Associated data of the PIN-protected local record.
inline constexpr std::string_view kDevicePin = "kd:device-pin:1";

std::string rootKeyAAD(std::string_view userId, std::string_view keyId);
std::string recoveryAAD(std::string_view userId, std::string_view keyId);
std::string itemAAD(std::string_view userId, std::string_view itemId, std::string_view keyId,
                    std::int64_t revision);
std::string pairingInput(std::string_view requestId, std::string_view publicKey);
// Associated data of this device's sharing ledger of an account.
std::string sharingLedgerAAD(std::string_view userId);

// Sharing: the keyed-hash input of an identity seed (purpose "box" or "sign"), the identity
// message that is signed and fingerprinted (the keys as the Base64 texts of the record), the
// associated data under a collection key, a grant's signed message and a certificate's.
std::string identitySeedInput(std::string_view purpose, std::string_view userId);
std::string identityMessage(std::string_view userId, std::string_view boxKey, std::string_view signKey);
std::string collectionAAD(std::string_view collectionId, std::int64_t keyVersion);
std::string sharedItemAAD(std::string_view collectionId, std::string_view itemId, std::int64_t keyVersion,
                          std::int64_t revision);
std::string grantMessage(std::string_view collectionId, std::int64_t keyVersion, std::string_view recipientId,
                         std::string_view permission, std::string_view sealedKey);
std::string ownershipMessage(std::string_view payloadText);
}  // namespace domain

}  // namespace kd
