/*
 * Each reader looks the key up through find, which gives null both for an absent key and for a
 * record that is not an object. Any mismatch goes through malformed, which raises a TypeFailure
 * naming only the key.
 */
#include "record_reading.h"

#include "core/failures.h"

namespace kd {
namespace {

[[noreturn]] void malformed(std::string_view key) {
  throw TypeFailure(QStringLiteral("malformed record field: %1").arg(QString::fromUtf8(QByteArrayView(key))));
}

const Json* find(const Json& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  const auto at = record.find(key);
  return at == record.end() ? nullptr : &*at;
}

}  // namespace

const Json& arrayField(const Json& record, std::string_view key) {
  const Json* value = find(record, key);
  if (!value || !value->is_array()) malformed(key);
  return *value;
}

std::int64_t integerFieldRequired(const Json& record, std::string_view key) {
  const std::optional<std::int64_t> value = record::integerField(record, key);
  // Any none from record::integerField counts as malformed, whatever its cause.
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
  // Example: {"root": null} and {} both give none, while {"root": 5} raises.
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

std::optional<std::string> keyIdOf(const std::optional<Json>& keyring) {
  if (!keyring) return std::nullopt;
  // A ring that is present but lacks key_id raises rather than giving none.
  return textField(*keyring, "key_id");
}

}  // namespace kd
