/*
 * Builds valid JSON cache documents and their parts for tests, with every id and byte fixed so
 * that two calls give equal values. cacheDocument assembles items from cacheItem, each holding an
 * envelopeRecord, and adds a passwordKeyring. The keyring and the items use the same key id unless
 * a caller passes another.
 */
#include "cache_documents.h"

#include <QString>
#include <vector>

#include "formats/base64.h"

namespace kd::test {
namespace {

// Fills the bytes with i * 31 + 7 truncated to one byte, so i = 0 gives 7 and i = 9 gives 286,
// stored as 30. It then encodes them as base64.
std::string base64OfLength(std::size_t bytes) {
  std::vector<unsigned char> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(i * 31 + 7);
  return toBase64(std::span<const unsigned char>(data));
}

}  // namespace

// Pads n to eight lower-case hex digits for the first group, so n = 26 gives 0000001a-1111-...;
// the other groups stay fixed.
std::string itemId(std::size_t n) {
  return QStringLiteral("%1-1111-4222-8333-444455556666").arg(n, 8, 16, QLatin1Char('0')).toStdString();
}

Json envelopeRecord(std::size_t ciphertextBytes) {
  return Json{{"version", 1},
              {"algorithm", "xchacha20poly1305"},
              {"nonce", base64OfLength(24)},
              {"ciphertext", base64OfLength(ciphertextBytes)}};
}

Json passwordKeyring(const std::string& keyId) {
  return Json{{"version", 1},
              {"key_id", keyId},
              {"kdf", {{"algorithm", "argon2id13"}, {"ops", 3}, {"memory", 67108864}}},
              {"salt", base64OfLength(16)},
              {"wrapped", envelopeRecord(48)},
              {"recovery", envelopeRecord(48)}};
}

Json recoveryOnlyKeyring(const std::string& keyId) {
  return Json{{"version", 2}, {"key_id", keyId}, {"recovery", envelopeRecord(48)}};
}

// The revision cycles from 1 to 7, and every fifth item (n = 4, 9, 14 and so on) is marked
// deleted.
Json cacheItem(std::size_t n, const std::string& keyId, std::size_t ciphertextBytes) {
  return Json{{"id", itemId(n)},
              {"revision", 1 + n % 7},
              {"key_id", keyId},
              {"envelope", envelopeRecord(ciphertextBytes)},
              {"deleted", n % 5 == 4}};
}

Json cacheDocument(std::size_t itemCount, std::size_t ciphertextBytes) {
  Json items = Json::array();
  for (std::size_t n = 0; n < itemCount; ++n) items.push_back(cacheItem(n, kKeyId, ciphertextBytes));
  return Json{{"format", "keldora.cache.v1"},
              {"user_id", kUserId},
              {"keyring", passwordKeyring()},
              {"items", std::move(items)},
              {"synced_at", "2026-12-15T03:04:05.678Z"}};
}

}  // namespace kd::test
