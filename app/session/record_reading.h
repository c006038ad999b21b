#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "crypto/record_fields.h"

namespace kd {

// Strict field readers for the records the session reads from the service, the cache and the
// device store: a missing key or a value of another type raises a TypeFailure.
using record::objectField;
using record::textField;
const Json& arrayField(const Json& record, std::string_view key);
std::int64_t integerFieldRequired(const Json& record, std::string_view key);
bool booleanField(const Json& record, std::string_view key);
// The text under `key`, or none when it is absent or null; another type raises a TypeFailure.
std::optional<std::string> optionalText(const Json& record, std::string_view key);
// The object under `key`, or none when it is absent or null; another type raises a TypeFailure.
std::optional<Json> optionalObject(const Json& record, std::string_view key);
// The "key_id" of a keyring, or none for none.
std::optional<std::string> keyIdOf(const std::optional<Json>& keyring);

}  // namespace kd
