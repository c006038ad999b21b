// The reader of decrypted documents against the JSON library: the input is a document's text. Both
// refuse it, or both read the same document (key order, number types and the sign of zero
// included); past the reader's nesting limit only the reader refuses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/failures.h"
#include "core/json.h"
#include "core/secret_json_reader.h"
#include "same_json.h"

namespace {

template <typename Parse>
std::optional<kd::Json> parsed(Parse parse, std::string_view text) {
  try {
    return parse(text);
  } catch (const kd::FormatFailure&) {
    return std::nullopt;
  }
}

std::size_t nestingOf(const kd::Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured())
    for (const kd::Json& element : value) deepest = std::max(deepest, nestingOf(element));
  return value.is_structured() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<kd::Json> library = parsed(kd::parseJson, text);
  const std::optional<kd::Json> ours = parsed(kd::parseSecretJson, text);
  if (ours && !(library && kd::test::sameJson(*ours, *library))) __builtin_trap();
  if (!ours && library && nestingOf(*library) <= kd::kSecretJsonMaxDepth) __builtin_trap();
  return 0;
}
