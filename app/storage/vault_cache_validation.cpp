/*
 * Validates an offline cache document strictly and throws the one FormatFailure from reject at the
 * first rule that fails. validateCacheDocument checks the top-level keys and format, then the
 * keyring through validateKeyring, then the items through validateItems against the keyring's
 * key_id. The helpers return booleans that require turns into that failure, and member maps a
 * missing key to null, so every rule also refuses an absent key.
 */
#include "storage/vault_cache_validation.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/failures.h"
#include "crypto/envelope.h"
#include "crypto/password_key.h"
#include "formats/base64.h"
#include "formats/keyring.h"

namespace kd {
namespace {

constexpr std::size_t kMaxItems = 10000;

[[noreturn]] void reject() {
  throw FormatFailure(QStringLiteral("Arquivo de cofre local inválido."));
}

void require(bool condition) {
  if (!condition) reject();
}

bool hasOnlyKeys(const Json& object, std::initializer_list<std::string_view> allowed) {
  for (const auto& entry : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), entry.key()) == allowed.end()) return false;
  }
  return true;
}

// The member, or a null value when it is missing (null never passes any rule).
const Json& member(const Json& object, std::string_view key) {
  // A single static null stands in for every missing member, so the returned reference stays valid
  // after the call. Null fails every type test below.
  static const Json missing;
  const auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

const std::string* text(const Json& value) {
  return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
}

// Lower-case 8-4-4-4-12 hexadecimal.
bool isLowerUuid(const Json& value) {
  const std::string* id = text(value);
  if (id == nullptr || id->size() != 36) return false;
  for (std::size_t i = 0; i < id->size(); ++i) {
    const char c = (*id)[i];
    const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    // Hyphens must sit at offsets 8, 13, 18 and 23, and every other character must be 0-9 or a-f.
    // An upper-case UUID or one in braces is therefore refused.
    if (hyphenPlace ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isInteger(const Json& value, std::int64_t expected) {
  // An unsigned value above INT64_MAX is refused before the signed conversion, so 2^64-1 cannot
  // read as -1 and match.
  return value.is_number_integer() &&
         !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) &&
         value.get<std::int64_t>() == expected;
}

bool isPositiveInteger(const Json& value) {
  // Unsigned values are compared without conversion. Floating numbers such as 1.0 fail
  // is_number_integer and are refused.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() > 0;
  return value.is_number_integer() && value.get<std::int64_t>() > 0;
}

// A Base64 text whose decoding is between minBytes and maxBytes long. The text's length bounds
// the decoded length, so an oversized value is refused before it is decoded.
bool decodesToLength(const Json& value, std::size_t minBytes, std::size_t maxBytes) {
  const std::string* encoded = text(value);
  // Padded Base64 of n bytes takes (n+2)/3*4 characters. For maxBytes 24 that is 26/3*4 = 32, so a
  // text of 33 characters is refused without decoding.
  if (encoded == nullptr || encoded->size() > (maxBytes + 2) / 3 * 4) return false;
  try {
    const std::size_t length = fromBase64(*encoded).size();
    return length >= minBytes && length <= maxBytes;
  } catch (const FormatFailure&) {
    return false;
  }
}

bool isEnvelope(const Json& value) {
  // hasOnlyKeys refuses only extra keys. A missing key reaches member as null and fails its own
  // rule.
  return value.is_object() && hasOnlyKeys(value, {"version", "algorithm", "nonce", "ciphertext"}) &&
         isInteger(member(value, "version"), envelope::kVersion) &&
         text(member(value, "algorithm")) != nullptr &&
         *text(member(value, "algorithm")) == envelope::kAlgorithm &&
         decodesToLength(member(value, "nonce"), envelope::kNonceBytes, envelope::kNonceBytes) &&
         decodesToLength(member(value, "ciphertext"), envelope::kTagBytes, envelope::kMaxCiphertextBytes);
}

bool isDateTime(const Json& value) {
  const std::string* stamp = text(value);
  return stamp != nullptr && QDateTime::fromString(toQString(*stamp), Qt::ISODateWithMs).isValid();
}

void validateKeyring(const Json& keyring) {
  require(keyring.is_object() &&
          hasOnlyKeys(keyring, {"version", "key_id", "kdf", "salt", "wrapped", "recovery"}));
  const auto version = keyring::versionOf(keyring);
  // Only the password version is held to the fixed KDF parameters, the salt length and a wrapped
  // envelope. Both versions need the recovery envelope.
  require(version == keyring::kPasswordVersion || version == keyring::kRecoveryOnlyVersion);
  require(isLowerUuid(member(keyring, "key_id")));
  if (version == keyring::kPasswordVersion) {
    require(keyring::hasFixedKdfParameters(member(keyring, "kdf")));
    require(decodesToLength(member(keyring, "salt"), password_kdf::kSaltBytes, password_kdf::kSaltBytes));
    require(isEnvelope(member(keyring, "wrapped")));
  }
  require(isEnvelope(member(keyring, "recovery")));
}

void validateItems(const Json& items, const std::string& keyId) {
  // The count is bounded before reserve, so a huge array is refused before memory is set aside for
  // it.
  require(items.is_array() && items.size() <= kMaxItems);
  std::unordered_set<std::string_view> seen;
  seen.reserve(items.size());
  for (const Json& item : items) {
    require(item.is_object() && hasOnlyKeys(item, {"id", "revision", "key_id", "envelope", "deleted"}));
    const Json& id = member(item, "id");
    // The set holds views into the item ids, which stay valid while `items` is alive. A second
    // item with the same id fails the insert and is refused.
    require(isLowerUuid(id) && seen.insert(id.get_ref<const std::string&>()).second);
    require(isPositiveInteger(member(item, "revision")));
    const std::string* itemKeyId = text(member(item, "key_id"));
    // Every item must carry the keyring's key_id, so a single item of another vault generation
    // makes the whole document invalid.
    require(itemKeyId != nullptr && *itemKeyId == keyId && member(item, "deleted").is_boolean());
    require(isEnvelope(member(item, "envelope")));
  }
}

}  // namespace

const Json& validateCacheDocument(const Json& document) {
  require(document.is_object() &&
          hasOnlyKeys(document, {"format", "user_id", "keyring", "items", "synced_at"}));
  const std::string* format = text(member(document, "format"));
  require(format != nullptr && *format == "keldora.cache.v1");
  if (document.contains("synced_at")) require(isDateTime(member(document, "synced_at")));
  require(isLowerUuid(member(document, "user_id")));
  const Json& keyring = member(document, "keyring");
  validateKeyring(keyring);
  // The keyring has already been validated, so key_id is a string here and get_ref cannot throw.
  validateItems(member(document, "items"), member(keyring, "key_id").get_ref<const std::string&>());
  return document;  // NOLINT(bugprone-return-const-ref-from-parameter): callers pass documents they hold
}

}  // namespace kd
