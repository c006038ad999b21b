#pragma once

#include <QByteArray>

#include "core/json.h"

namespace kd::server {

// An application/x-www-form-urlencoded body (what an HTML form posts) as a JSON object of texts,
// so that the field readers of json_fields.h read it too. Refused with 400 when a name repeats
// or a name or value is not UTF-8.
Json parseFormBody(const QByteArray& raw);

}  // namespace kd::server
