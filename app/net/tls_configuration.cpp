/*
 * Builds the TLS settings for every API request from Qt's defaults, always requiring peer
 * verification.
 */
#include "net/tls_configuration.h"

#include <QSslCertificate>
#include <QtDebug>

namespace kd {

QSslConfiguration verifiedTlsConfiguration(const QString& extraCaFile) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!extraCaFile.isEmpty()) {
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(extraCaFile, QSsl::Pem);
    // An empty list still reaches addCaCertificates, which then adds nothing.
    if (extra.isEmpty()) qWarning("The extra CA certificate file holds no certificate; it is ignored.");
    tls.addCaCertificates(extra);
  }
  return tls;
}

}  // namespace kd
