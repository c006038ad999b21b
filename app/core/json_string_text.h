#pragma once

#include <string>
#include <string_view>

namespace kd {

// A JSON string as it stands in a document, between its quotes.
struct JsonStringText {
  std::string_view raw;
  // Whether `raw` holds escapes; without them it is the string's value as it stands.
  bool escaped = false;
};

// Reads the string whose opening quote `text` starts just after and leaves `text` just past its
// closing quote. The raw bytes are checked here as the JSON library checks them (control characters
// and ill-formed UTF-8 are refused); the escapes are checked when decoded.
JsonStringText scanJsonString(std::string_view& text);

// Appends the value of `string` to `into`. A value is never longer than its raw text, so once the
// caller has reserved `string.raw.size()` more bytes, `into` never reallocates (which would leave a
// copy of the text behind in freed memory). Refuses a malformed escape.
void decodeJsonString(const JsonStringText& string, std::string& into);

}  // namespace kd
