#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

// Reading fields of JSON records. Strict readers serve records from the service, the offline
// cache and the device store: a missing key or a value of another type raises a TypeFailure (a
// malformed record, never shown as it reads). Lenient readers serve item data, which the entry
// model reads forgivingly.
namespace kd::record {

// The integer value of a JSON value: nothing for a text, a fractional number or anything else.
std::optional<std::int64_t> integerOf(const Json& value);
// `record`[key] as an integer; nothing when `record` is not an object or the key is absent.
std::optional<std::int64_t> integerField(const Json& record, std::string_view key);
// True when `record`[key] is a text equal to `expected`; false for anything else.
bool hasText(const Json& record, std::string_view key, std::string_view expected);
// True when `record`[key] is the boolean true; false for anything else.
bool isTrue(const Json& record, std::string_view key);

// Strict: `record`[key] of exactly this type.
const std::string& textField(const Json& record, std::string_view key);
const Json& objectField(const Json& record, std::string_view key);
const Json& arrayField(const Json& record, std::string_view key);
std::int64_t integerFieldRequired(const Json& record, std::string_view key);
bool booleanField(const Json& record, std::string_view key);
// The text or object under `key`, or none when it is absent or null; another type raises.
std::optional<std::string> optionalText(const Json& record, std::string_view key);
std::optional<Json> optionalObject(const Json& record, std::string_view key);
// The "key_id" of a keyring, or none for none.
std::optional<std::string> keyIdOf(const std::optional<Json>& keyring);

// Lenient: the text under `key`, "" when the record is not an object or the value is missing or
// not a text.
const std::string& textOrEmpty(const Json& record, std::string_view key);
QString qTextOrEmpty(const Json& record, std::string_view key);
// Lenient: the object under `key`, an empty object when the record is not an object or the value
// is missing or not an object.
const Json& objectOrEmpty(const Json& record, std::string_view key);

}  // namespace kd::record

namespace kd {

using record::arrayField;
using record::booleanField;
using record::integerFieldRequired;
using record::keyIdOf;
using record::objectField;
using record::objectOrEmpty;
using record::optionalObject;
using record::optionalText;
using record::qTextOrEmpty;
using record::textField;
using record::textOrEmpty;

}  // namespace kd
