// The two Base64 decoders (the fast one for public values, the constant-time one for secrets)
// accept the same texts and give the same bytes; what they accept both encoders write back as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/failures.h"
#include "formats/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::vector<unsigned char>> fast;
  std::optional<kd::SecretBytes> secret;
  try {
    fast = kd::fromBase64(text);
  } catch (const kd::FormatFailure&) {
  }
  try {
    secret = kd::fromBase64Secret(text);
  } catch (const kd::FormatFailure&) {
  }
  if (fast.has_value() != secret.has_value()) __builtin_trap();
  if (!fast) return 0;
  if (fast->size() != secret->size() || !std::equal(fast->begin(), fast->end(), secret->data()))
    __builtin_trap();
  if (kd::toBase64(*fast) != text || kd::toBase64Secret(*fast).view() != text) __builtin_trap();
  return 0;
}
