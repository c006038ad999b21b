// Entry normalisation: the input is the decrypted JSON text of a vault item.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/failures.h"
#include "core/json.h"
#include "vault/entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kd::Json input;
  try {
    input = kd::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kd::FormatFailure&) {
    return 0;
  }
  kd::entryFolderIds(input);
  kd::EntryData entry;
  try {
    entry = kd::normalizeEntry(input);
  } catch (const kd::TypeFailure&) {
    if (input.is_object()) __builtin_trap();
    return 0;
  }
  // Normalizing twice gives the same object.
  if (kd::normalizeEntry(entry) != entry) __builtin_trap();
  return 0;
}
