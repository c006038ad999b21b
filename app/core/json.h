#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kd {

// Every service and local document keeps its key order.
using Json = nlohmann::ordered_json;

// Parses a JSON text; a text that is not JSON raises a FormatFailure.
Json parseJson(std::string_view text);

// Raises the FormatFailure of a text that is not JSON.
[[noreturn]] void raiseNotJson();

// The compact UTF-8 text of a document.
std::string dumpJson(const Json& value);

QString toQString(const std::string& utf8);
std::string toUtf8(const QString& text);

}  // namespace kd
