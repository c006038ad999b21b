#pragma once

#include <string_view>

#include "core/json.h"
#include "core/secret_bytes.h"
#include "crypto/guarded_key.h"

namespace kd {

// JSON texts that carry a key: the key's Base64 only ever sits in buffers zeroed on release.

// The compact text of the object `fields` with one more text field, `name` = Base64 of `key`,
// appended last. Base64 needs no escaping inside a JSON string.
SecretBytes jsonWithSecretField(const Json& fields, std::string_view name, const GuardedKey& key);

// Zeroes the text under `key` of a parsed document when the scope ends, on every path.
class TextFieldWipe {
 public:
  TextFieldWipe(Json& document, std::string_view key) : m_document(document), m_key(key) {}
  ~TextFieldWipe();
  TextFieldWipe(const TextFieldWipe&) = delete;
  TextFieldWipe& operator=(const TextFieldWipe&) = delete;

 private:
  Json& m_document;
  std::string_view m_key;
};

}  // namespace kd
