#include "tls_peer.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTimer>

namespace kd::test {
namespace {

bool runOpenssl(const QString& directory, const QStringList& arguments) {
  QProcess openssl;
  openssl.setWorkingDirectory(directory);
  openssl.start(QStringLiteral("openssl"), arguments);
  return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
         openssl.exitCode() == 0;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The length of a complete request at the start of `buffer`, or 0 while it is incomplete.
qsizetype completeRequestLength(const QByteArray& buffer) {
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) return 0;
  qsizetype bodyLength = 0;
  for (const QByteArray& line : buffer.left(headEnd).split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
      bodyLength = line.mid(colon + 1).trimmed().toLongLong();
    }
  }
  const qsizetype total = headEnd + 4 + bodyLength;
  return buffer.size() >= total ? total : 0;
}

// Writes `chunk` again and again, a little ahead of what the connection has taken, until the
// client closes it.
void sendEndlessly(QSslSocket* socket, const QByteArray& chunk) {
  const auto refill = [socket, chunk] {
    while (!chunk.isEmpty() && socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() + socket->encryptedBytesToWrite() < 4 * chunk.size()) {
      socket->write(chunk);
    }
  };
  QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, refill);
  refill();
}

}  // namespace

TestCertificates::TestCertificates() {
  const QString dir = m_directory.path();
  const auto args = [](const char* line) { return QString::fromLatin1(line).split(QLatin1Char(' ')); };
  const QStringList newKey = args("-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes");
  QFile extensions(m_directory.filePath(QStringLiteral("server.ext")));
  const bool made =
      runOpenssl(
          dir, args("req -x509 -days 2 -keyout ca.key -out ca.pem -subj /CN=KeldoraTestCA") + newKey +
                   args("-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign")) &&
      runOpenssl(dir, args("req -keyout server.key -out server.csr -subj /CN=127.0.0.1") + newKey) &&
      extensions.open(QIODevice::WriteOnly) &&
      extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n") > 0 &&
      extensions.flush() &&
      runOpenssl(dir, args("x509 -req -days 2 -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                           "-out server.pem -extfile server.ext"));
  if (!made) return;
  m_certificate = QSslCertificate(readAll(m_directory.filePath(QStringLiteral("server.pem"))));
  m_key = QSslKey(readAll(m_directory.filePath(QStringLiteral("server.key"))), QSsl::Ec);
}

TlsPeer::TlsPeer(const TestCertificates& certificates) : m_certificates(certificates) {
  listen(QHostAddress::LocalHost);
}

QString TlsPeer::baseUrl() const {
  return QStringLiteral("https://127.0.0.1:%1/api/v1").arg(serverPort());
}

void TlsPeer::incomingConnection(qintptr descriptor) {
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  socket->setLocalCertificate(m_certificates.certificate());
  socket->setPrivateKey(m_certificates.key());
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
    buffer->append(socket->readAll());
    const qsizetype length = completeRequestLength(*buffer);
    if (length == 0) return;
    m_requests.append(buffer->left(length));
    buffer->remove(0, length);
    const Answer answer = m_answer;
    if (answer.silent) return;
    socket->write(answer.head);
    if (answer.endless) {
      sendEndlessly(socket, answer.body);
      return;
    }
    const auto finish = [socket, body = answer.body] {
      socket->write(body);
      socket->disconnectFromHost();
    };
    if (answer.bodyDelayMs > 0) {
      socket->flush();
      QTimer::singleShot(answer.bodyDelayMs, socket, finish);
    } else {
      finish();
    }
  });
  socket->startServerEncryption();
}

QByteArray replyHead(int status, const QByteArray& contentType, qsizetype bodyLength,
                     const QByteArray& extraHeaders) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
  if (!contentType.isEmpty()) head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + QByteArray::number(bodyLength) + "\r\nConnection: close\r\n" + extraHeaders +
          "\r\n";
  return head;
}

}  // namespace kd::test
