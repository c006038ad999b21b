#pragma once

#include <QCoroTask>
#include <QString>

#include "core/json.h"

namespace kd::test {

// What a request came to, in one comparable text: "value <json>", or the failure's kind followed
// by its text where the text is what matters ("general <message>", "format <message>",
// "state <message>"), or the kind alone ("type", "timeout", "connection").
QString outcomeOf(QCoro::Task<Json> request, int limitMs = 30000);

}  // namespace kd::test
