#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace kd::record {

// The integer value of a JSON value: nothing for a text, a fractional number or anything else.
std::optional<std::int64_t> integerOf(const Json& value);
// `record`[key] as an integer; nothing when `record` is not an object or the key is absent.
std::optional<std::int64_t> integerField(const Json& record, std::string_view key);
// True when `record`[key] is a text equal to `expected`; false for anything else.
bool hasText(const Json& record, std::string_view key, std::string_view expected);
// `record`[key] as a text or an object; missing, of another type, or `record` not being an
// object raises a TypeFailure (a malformed record).
const std::string& textField(const Json& record, std::string_view key);
const Json& objectField(const Json& record, std::string_view key);

}  // namespace kd::record
