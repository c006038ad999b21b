/*
 * Builds and releases JSON texts that carry key material. The key's Base64 is spliced into an
 * already serialised object inside a SecretBytes, and TextFieldWipe zeroes a parsed document's
 * secret string when it goes out of scope.
 */
#include "crypto/secret_json.h"

#include <sodium.h>

#include <algorithm>
#include <string>

#include "formats/base64.h"

namespace kd {

SecretBytes jsonWithSecretField(const Json& fields, std::string_view name, const GuardedKey& key) {
  std::string head = dumpJson(fields);
  // Removing the "}" lets the secret field be appended. For empty fields the head is "{" and no
  // comma is added, giving {"name":"..."}.
  head.pop_back();  // the closing brace
  if (!fields.empty()) head += ',';
  head += dumpJson(Json(std::string(name)));
  head += ":\"";
  constexpr std::string_view tail = "\"}";
  const SecretBytes encoded =
      key.read([](std::span<const unsigned char> bytes) { return toBase64Secret(bytes); });
  SecretBytes text(head.size() + encoded.size() + tail.size());
  unsigned char* out = std::ranges::copy(head, text.data()).out;
  out = std::copy_n(encoded.data(), encoded.size(), out);
  std::ranges::copy(tail, out);
  return text;
}

TextFieldWipe::~TextFieldWipe() {
  if (!m_document.is_object()) return;
  const auto found = m_document.find(m_key);
  if (found == m_document.end() || !found->is_string()) return;
  std::string& text = found->get_ref<std::string&>();
  sodium_memzero(text.data(), text.size());
}

}  // namespace kd
