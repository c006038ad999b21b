/*
 * Builds the domain-separation strings as a purpose prefix followed by the parts, each part
 * preceded by ":". Numbers are written in decimal by std::to_string.
 */
#include "formats/domain_strings.h"

#include <initializer_list>

namespace kd::domain {
namespace {

// The purpose prefix followed by each part, joined with ":".
std::string joined(std::string_view prefix, std::initializer_list<std::string_view> parts) {
  std::string text(prefix);
  // Each part adds its own leading separator, so no trailing ":" appears and an empty list yields
  // the prefix alone.
  for (const std::string_view part : parts) {
    text += ':';
    text += part;
  }
  return text;
}

}  // namespace

std::string rootKeyAAD(std::string_view userId, std::string_view keyId) {
  // For user "u1" and key id "k9" this gives "kd:root:1:u1:k9".
  return joined("kd:root:1", {userId, keyId});
}

std::string recoveryAAD(std::string_view userId, std::string_view keyId) {
  return joined("kd:recovery:1", {userId, keyId});
}

std::string itemAAD(std::string_view userId, std::string_view itemId, std::string_view keyId,
                    std::int64_t revision) {
  // Revision 7 of item "i" under key "k" for user "u" gives "kd:item:1:u:i:k:7"; a negative
  // revision keeps its "-".
  return joined("kd:item:1", {userId, itemId, keyId, std::to_string(revision)});
}

std::string pairingInput(std::string_view requestId, std::string_view publicKey) {
  // The request id comes before the public key; swapping them changes the input.
  return joined("kd:pair:1", {requestId, publicKey});
}

std::string identitySeedInput(std::string_view purpose, std::string_view userId) {
  return joined("kd:identity-seed:1", {purpose, userId});
}

std::string identityMessage(std::string_view userId, std::string_view boxKey, std::string_view signKey) {
  return joined("kd:identity:1", {userId, boxKey, signKey});
}

std::string sharingLedgerAAD(std::string_view userId) {
  return joined("kd:sharing-ledger:1", {userId});
}

std::string collectionAAD(std::string_view collectionId, std::int64_t keyVersion) {
  return joined("kd:collection:1", {collectionId, std::to_string(keyVersion)});
}

std::string sharedItemAAD(std::string_view collectionId, std::string_view itemId, std::int64_t keyVersion,
                          std::int64_t revision) {
  return joined("kd:shared-item:1",
                {collectionId, itemId, std::to_string(keyVersion), std::to_string(revision)});
}

std::string grantMessage(std::string_view collectionId, std::int64_t keyVersion, std::string_view recipientId,
                         std::string_view permission, std::string_view sealedKey) {
  return joined("kd:grant:1", {collectionId, std::to_string(keyVersion), recipientId, permission, sealedKey});
}

std::string ownershipMessage(std::string_view payloadText) {
  // The whole payload text is one part, including any ":" inside it.
  return joined("kd:ownership:1", {payloadText});
}

}  // namespace kd::domain
