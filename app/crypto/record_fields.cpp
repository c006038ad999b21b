/*
 * Reads typed fields out of parsed JSON records in two styles. integerOf, integerField and hasText
 * answer with nothing or false on any mismatch. textField and objectField go through field and
 * raise the shared malformed-record TypeFailure instead. The references they return point into the
 * caller's record and live only as long as it does.
 */
#include "crypto/record_fields.h"

#include <QString>
#include <limits>

#include "core/failures.h"

namespace kd::record {
namespace {

[[noreturn]] void malformed() {
  throw TypeFailure(QStringLiteral("Registro malformado."));
}

const Json& field(const Json& record, std::string_view key) {
  if (!record.is_object()) malformed();
  const auto found = record.find(key);
  if (found == record.end()) malformed();
  return *found;
}

}  // namespace

std::optional<std::int64_t> integerOf(const Json& value) {
  // An unsigned JSON number above the int64 maximum, such as 9223372036854775808, gives nothing
  // rather than wrapping to a negative value.
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::int64_t> integerField(const Json& record, std::string_view key) {
  // Unlike field, this lookup never throws: a record that is not an object simply has no integer
  // to give.
  if (!record.is_object()) return std::nullopt;
  const auto found = record.find(key);
  if (found == record.end()) return std::nullopt;
  return integerOf(*found);
}

bool hasText(const Json& record, std::string_view key, std::string_view expected) {
  if (!record.is_object()) return false;
  const auto found = record.find(key);
  // The is_string test comes first, so get_ref is only reached on a string. A number 5 compared
  // with "5" gives false.
  return found != record.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

const std::string& textField(const Json& record, std::string_view key) {
  const Json& value = field(record, key);
  if (!value.is_string()) malformed();
  return value.get_ref<const std::string&>();
}

const Json& objectField(const Json& record, std::string_view key) {
  const Json& value = field(record, key);
  if (!value.is_object()) malformed();
  return value;
}

}  // namespace kd::record
