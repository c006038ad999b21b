#pragma once

#include <QHttpServerRequest>

namespace kd::server {

// Whether a proxy in front of the service could delimit the request's body differently from
// QtHttpServer: Transfer-Encoding together with Content-Length (the server reads a chunked body
// and ignores the length), Content-Length values that differ (it reads the first one), or one
// that is not a single decimal number, such as "5, 6" (it reads no body at all). In each case the
// bytes after the body the server read may be a request the proxy never saw.
bool hasAmbiguousBodyLength(const QHttpServerRequest& request);

}  // namespace kd::server
