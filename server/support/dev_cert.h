#pragma once

#include <QString>

namespace kd::server {

// Writes, into `dir`, a development certificate authority ("ca.pem") and a server certificate
// it signed ("server.pem", key "server-key.pem") for 127.0.0.1 and localhost, using the openssl
// command-line tool. The authority's key is deleted once it has signed, so the authority can
// vouch for nothing else. Throws std::runtime_error with a sentence for the operator.
void writeDevCertificates(const QString& dir);

}  // namespace kd::server
