#pragma once

#include <QString>
#include <initializer_list>

#include "core/json.h"

namespace kd::server {

// Strict readers of request fields: a missing key or a value of the wrong type is refused with
// 400 and a sentence naming the field.
QString textField(const Json& object, const char* key, qsizetype maxLength = 1000);
bool boolField(const Json& object, const char* key);
qint64 integerField(const Json& object, const char* key);
const Json& objectField(const Json& object, const char* key);

// Refuses with 400 an object holding a key that is not among `allowed` (the sentence names no key:
// nothing the request sent is repeated back).
void refuseUnknownKeys(const Json& object, std::initializer_list<const char*> allowed);

// A 400 refusal naming a field whose value is not acceptable.
[[noreturn]] void refuseField(const char* key);

// Base64 decoded by the system's one rule (formats/base64.h: standard alphabet, "=" padding, one
// text form per value); refused with 400 naming the field unless the text is such Base64 and
// decodes to between minBytes and maxBytes bytes.
QByteArray base64Field(const Json& object, const char* key, qsizetype minBytes, qsizetype maxBytes);

// A lower-case UUID text (8-4-4-4-12 hexadecimal digits).
bool isLowerUuid(const QString& text);

}  // namespace kd::server
