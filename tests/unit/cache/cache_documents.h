#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/json.h"

namespace kd::test {

// Valid offline cache documents to start from: deterministic ids and envelope bytes, so a test
// changes exactly the one value it is about.

inline const std::string kUserId = "3f2b8c1e-5a4d-4e6f-9a7b-1c2d3e4f5a6b";
inline const std::string kKeyId = "9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a";

// The n-th item id, a lower-case UUID.
std::string itemId(std::size_t n);
// An envelope record whose ciphertext decodes to the given number of bytes.
Json envelopeRecord(std::size_t ciphertextBytes = 64);
Json passwordKeyring(const std::string& keyId = kKeyId);
Json recoveryOnlyKeyring(const std::string& keyId = kKeyId);
Json cacheItem(std::size_t n, const std::string& keyId = kKeyId, std::size_t ciphertextBytes = 64);
// A document with a version-1 keyring, `itemCount` items and "synced_at".
Json cacheDocument(std::size_t itemCount, std::size_t ciphertextBytes = 64);

}  // namespace kd::test
