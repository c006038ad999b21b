#pragma once

#include <QByteArrayView>
#include <QString>

#include "core/json.h"

namespace kd {

// Parses a reply body as JSON after decoding it by the charset of its Content-Type: UTF-8 for
// "application/json" without a charset (and for charsets this build does not know), ISO-8859-1
// for other types without one. A body that is not JSON raises the parser's FormatFailure; JSON
// that is not an object raises a TypeFailure.
Json parseReplyBody(QByteArrayView body, QByteArrayView contentType);

// The service's answer to a request for `path` with the given status and parsed body: the body
// itself below 400; "SESSION_EXPIRED" for 401 outside "/auth/"; otherwise a GeneralFailure with
// the service's "error"."message" (a ConflictFailure for 409), or "Falha de conexão." when there
// is none.
Json acceptReply(int status, const QString& path, Json body);

}  // namespace kd
