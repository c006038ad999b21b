// The saved-access record reader: the input is the record's stored text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/failures.h"
#include "core/secret_bytes.h"
#include "storage/session_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kd::SessionRecord record;
  try {
    record = kd::readSessionRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kd::FormatFailure&) {
    return 0;
  }
  // A record that reads may be stored again, and its stored text reads as the same record.
  kd::requireSessionRecord(record);
  const kd::SecretBytes stored = kd::sessionRecordText(record);
  if (kd::readSessionRecord(stored.view()) != record) __builtin_trap();
  return 0;
}
