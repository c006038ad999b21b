/*
 * Builds the associated-data and hash-input strings from a versioned purpose prefix followed by
 * colon-separated parts.
 */
#include "crypto/domain_strings.h"

#include <initializer_list>

namespace kd::domain {
namespace {

// The purpose prefix followed by each part, joined with ":".
std::string joined(std::string_view prefix, std::initializer_list<std::string_view> parts) {
  // For example, rootKeyAAD("u1", "k2") gives "kd:root:1:u1:k2".
  std::string text(prefix);
  for (const std::string_view part : parts) {
    text += ':';
    text += part;
  }
  return text;
}

}  // namespace

std::string rootKeyAAD(std::string_view userId, std::string_view keyId) {
  return joined("kd:root:1", {userId, keyId});
}

std::string recoveryAAD(std::string_view userId, std::string_view keyId) {
  return joined("kd:recovery:1", {userId, keyId});
}

std::string itemAAD(std::string_view userId, std::string_view itemId, std::string_view keyId,
                    std::int64_t revision) {
  // The revision is written in decimal as the last part, so revision 7 ends the text with ":7".
  return joined("kd:item:1", {userId, itemId, keyId, std::to_string(revision)});
}

std::string pairingInput(std::string_view requestId, std::string_view publicKey) {
  return joined("kd:pair:1", {requestId, publicKey});
}

}  // namespace kd::domain
