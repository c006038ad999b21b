/*
 * Creates a development certificate authority and a localhost server certificate signed by it, by
 * running the openssl command line tool inside a temporary directory. The authority is made first,
 * then the server's key and signing request, then an extensions file, and finally the signed
 * certificate. Only ca.pem, server.pem and server-key.pem are moved into the target directory; the
 * authority's key, the request and the serial file are removed with the temporary directory.
 */
#include "server/support/dev_cert.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

namespace kd::server {
namespace {

void openssl(const QStringList& arguments) {
  QProcess process;
  // Merging output streams lets the error message carry whatever openssl printed, warnings and
  // errors alike.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), arguments);
  // The wait is 60000 ms, that is 60 s. A timeout, a crash or a non-zero exit code all throw.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    throw std::runtime_error("openssl falhou: " + process.readAll().toStdString());
}

void writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  // Truncate and a full-length write check mean a short write is reported instead of leaving a
  // partial file.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
    throw std::runtime_error("Não foi possível gravar " + path.toStdString());
}

void replaceFile(const QString& from, const QString& to) {
  // QFile::rename does not replace an existing file, so the target is removed first. The copy
  // fallback covers a rename that fails, such as one across file systems.
  QFile::remove(to);
  if (!QFile::rename(from, to) && !QFile::copy(from, to))
    throw std::runtime_error("Não foi possível gravar " + to.toStdString());
}

}  // namespace

void writeDevCertificates(const QString& dir) {
  if (!QDir().mkpath(dir)) throw std::runtime_error("Não foi possível criar a pasta " + dir.toStdString());
  // QTemporaryDir deletes the directory and its contents when it goes out of scope, including on a
  // throw.
  QTemporaryDir work;
  if (!work.isValid()) throw std::runtime_error("Não foi possível criar uma pasta temporária.");
  const auto at = [&](const char* name) { return work.filePath(QString::fromLatin1(name)); };
  // Each key is a P-256 elliptic-curve key written without a passphrase (-nodes), so the server
  // can load it unattended.
  const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  // A self-signed CA certificate valid for 3650 days, limited by its extensions to signing
  // certificates and revocation lists.
  openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
          QStringList{QStringLiteral("-keyout"), at("ca-key.pem"), QStringLiteral("-out"), at("ca.pem"),
                      QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=Keldora Development CA"), QStringLiteral("-addext"),
                      QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                      QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
  // A new key and a signing request for CN=localhost; the request has no extensions of its own.
  openssl(QStringList{QStringLiteral("req")} + ecKey +
          QStringList{QStringLiteral("-keyout"), at("server-key.pem"), QStringLiteral("-out"),
                      at("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
  writeText(at("server.ext"),
            "basicConstraints=critical,CA:FALSE\n"
            "keyUsage=critical,digitalSignature\n"
            "extendedKeyUsage=serverAuth\n"
            "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
  // The CA signs the request for 825 days; -CAcreateserial writes a serial file into the temporary
  // directory.
  openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), at("server.csr"),
           QStringLiteral("-CA"), at("ca.pem"), QStringLiteral("-CAkey"), at("ca-key.pem"),
           QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), at("server.pem"),
           QStringLiteral("-days"), QStringLiteral("825"), QStringLiteral("-extfile"), at("server.ext")});
  // The server key is restricted to owner read and write while still in the temporary directory.
  QFile::setPermissions(at("server-key.pem"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QDir out(dir);
  // The CA key is not moved out, so once the temporary directory is deleted no further certificate
  // can be signed by this CA.
  replaceFile(at("ca.pem"), out.filePath(QStringLiteral("ca.pem")));
  replaceFile(at("server.pem"), out.filePath(QStringLiteral("server.pem")));
  replaceFile(at("server-key.pem"), out.filePath(QStringLiteral("server-key.pem")));
}

}  // namespace kd::server
