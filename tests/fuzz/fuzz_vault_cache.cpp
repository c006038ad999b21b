// The offline cache reader and its validator: the input is the text of a cache file. It is parsed
// and validated as read() does; an accepted document then goes through the cache files, written
// and read back. read() is not called on every input because it sets aside 16 MiB for any file,
// which under AddressSanitizer costs some 25 ms per call.
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/failures.h"
#include "core/json.h"
#include "storage/vault_cache.h"

namespace {

// One directory for the whole run; each accepted document replaces the cache file in it.
const kd::VaultCache& cache() {
  static const QTemporaryDir directory;
  static const kd::VaultCache cache(directory.path());
  return cache;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kd::Json document;
  try {
    document = kd::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    kd::VaultCache::validate(document);
  } catch (const kd::FormatFailure&) {
    return 0;
  }
  // An accepted document is written, and reads back as the same document.
  cache().write(document);
  const std::optional<kd::Json> stored = cache().read();
  if (!stored || *stored != document) __builtin_trap();
  return 0;
}
