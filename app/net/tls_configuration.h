#pragma once

#include <QSslConfiguration>
#include <QString>

namespace kd {

// The TLS settings of every HTTPS call the app makes: the peer is always verified, against the
// system's CA certificates and, when `extraCaFile` is not empty (development builds), also the
// certificates of that PEM file. A file without any certificate is ignored with a warning.
QSslConfiguration verifiedTlsConfiguration(const QString& extraCaFile);

}  // namespace kd
