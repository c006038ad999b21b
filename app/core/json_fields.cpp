/*
 * Reads typed fields from JSON records. A shared lookup yields a pointer to the key's value, or
 * null when the record is not an object or lacks the key. Strict readers turn null or a wrong type
 * into a TypeFailure naming the key. Optional readers treat a JSON null like absence, and lenient
 * readers return shared static empties.
 */
#include "core/json_fields.h"

#include <limits>

#include "core/failures.h"

namespace kd::record {
namespace {

[[noreturn]] void malformed(std::string_view key) {
  // The message carries only the key's name, never the value found under it.
  throw TypeFailure(QStringLiteral("Registro malformado: %1.").arg(QString::fromUtf8(QByteArrayView(key))));
}

const Json* find(const Json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  const auto at = record.find(key);
  return at == record.end() ? nullptr : &*at;
}

// Returned by reference from textOrEmpty, so it must outlive every caller; a static empty string
// does.
const std::string kNoText;

}  // namespace

// An unsigned value above the int64 maximum, such as 9223372036854775808, gives nothing rather
// than wrapping to a negative number. nlohmann stores non-negative parsed integers as unsigned, so
// this branch is the usual one; floats fail both tests.
std::optional<std::int64_t> integerOf(const Json& value) {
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
  const Json* value = find(record, key);
  return value ? integerOf(*value) : std::nullopt;
}

bool hasText(const Json& record, std::string_view key, std::string_view expected) {
  const Json* value = find(record, key);
  return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

bool isTrue(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  return value && value->is_boolean() && value->get<bool>();
}

// The reference points into `record`, so it is valid only while the record lives unchanged.
const std::string& textField(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  if (!value || !value->is_string()) malformed(key);
  return value->get_ref<const std::string&>();
}

const Json& objectField(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  if (!value || !value->is_object()) malformed(key);
  return *value;
}

const Json& arrayField(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  if (!value || !value->is_array()) malformed(key);
  return *value;
}

std::int64_t integerFieldRequired(const Json& record, std::string_view key) {
  const std::optional<std::int64_t> value = integerField(record, key);
  if (!value) malformed(key);
  return *value;
}

bool booleanField(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  if (!value || !value->is_boolean()) malformed(key);
  return value->get<bool>();
}

std::optional<std::string> optionalText(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  // A JSON null counts as absent, so {"k": null} and {} both give nothing, while {"k": 5} raises.
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) malformed(key);
  return value->get<std::string>();
}

std::optional<Json> optionalObject(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_object()) malformed(key);
  return *value;
}

// A present keyring without a text "key_id" raises through textField.
std::optional<std::string> keyIdOf(const std::optional<Json>& keyring) {
  if (!keyring) return std::nullopt;
  return textField(*keyring, "key_id");
}

const std::string& textOrEmpty(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  return value && value->is_string() ? value->get_ref<const std::string&>() : kNoText;
}

QString qTextOrEmpty(const Json& record, std::string_view key) {
  return toQString(textOrEmpty(record, key));
}

const Json& objectOrEmpty(const Json& record, std::string_view key) {
  // A function-local static, built once, so the returned reference stays valid.
  static const Json kEmptyObject = Json::object();
  const Json* value = find(record, key);
  return value && value->is_object() ? *value : kEmptyObject;
}

}  // namespace kd::record
