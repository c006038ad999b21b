/*
 * Checks an envelope's header fields, and its nonce and ciphertext lengths, against fixed
 * constants.
 */
#include "formats/envelope.h"

#include "core/json_fields.h"

namespace kd::envelope {

bool hasCurrentVersion(const Json& record) {
  return record::integerField(record, "version") == kVersion &&
         record::hasText(record, "algorithm", kAlgorithm);
}

bool hasValidLengths(std::size_t nonceBytes, std::size_t ciphertextBytes) {
  // The ciphertext carries the tag, so an empty plaintext yields exactly kTagBytes.
  return nonceBytes == kNonceBytes && ciphertextBytes >= kTagBytes && ciphertextBytes <= kMaxCiphertextBytes;
}

}  // namespace kd::envelope
