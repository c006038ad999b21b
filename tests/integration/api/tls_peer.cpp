/*
 * Serves HTTPS on the loopback address for client tests, with certificates made by the openssl
 * command in a temporary directory. TestCertificates creates a CA first, then issues server
 * identities of a chosen kind under it. TlsPeer presents one identity, records each complete
 * request and replies with whatever m_answer holds when that request completes; replyHead builds
 * such replies' heads.
 */
#include "tls_peer.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTimer>

namespace kd::test {
namespace {

// True only if openssl ends within 30 seconds, without crashing and with exit code 0; its file
// names are relative to `directory`.
bool runOpenssl(const QString& directory, const QStringList& arguments) {
  QProcess openssl;
  openssl.setWorkingDirectory(directory);
  openssl.start(QStringLiteral("openssl"), arguments);
  return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
         openssl.exitCode() == 0;
}

QStringList openSslArguments(const QString& line) {
  return line.split(QLatin1Char(' '));
}

// A new P-256 key for a request, unencrypted.
const QStringList kNewKey =
    openSslArguments(QStringLiteral("-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"));

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The length of a complete request at the start of `buffer`, or 0 while it is incomplete.
qsizetype completeRequestLength(const QByteArray& buffer) {
  // Example: "GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello" has the blank line at 33, so the
  // total is 33 + 4 + 5 = 42; with only "hel" received the size is 40 and the result 0.
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) return 0;
  qsizetype bodyLength = 0;
  // Header names match in any case, trimmed() drops each line's '\r', and a missing or unreadable
  // Content-Length counts as no body.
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
  // Writes only while less than four chunks' worth waits in the plain and encrypted buffers, so
  // memory stays bounded however long the client reads.
  const auto refill = [socket, chunk] {
    while (!chunk.isEmpty() && socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() + socket->encryptedBytesToWrite() < 4 * chunk.size()) {
      socket->write(chunk);
    }
  };
  // Each batch of encrypted bytes sent tops the queue up again; the direct call starts the flow.
  QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, refill);
  refill();
}

}  // namespace

TestCertificates::TestCertificates() {
  const QString ca = QStringLiteral(
      "req -x509 -days 2 -keyout ca.key -out ca.pem -subj /CN=KeldoraTestCA -addext "
      "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
  // The server identity is made only when the CA was created.
  if (runOpenssl(m_directory.path(), openSslArguments(ca) + kNewKey)) m_server = make(Kind::Good);
}

// Writes the extension lines to <name>.ext, makes a new key and request, then signs it with
// `issuer`'s certificate and key for `days` days; false means some step failed.
bool TestCertificates::issue(const QString& name, const QString& subject, const QByteArray& extensions,
                             const QString& issuer, int days) const {
  QFile extensionFile(m_directory.filePath(name + QStringLiteral(".ext")));
  if (!extensionFile.open(QIODevice::WriteOnly) || extensionFile.write(extensions) != extensions.size())
    return false;
  extensionFile.close();
  const QString request = QStringLiteral("req -keyout %1.key -out %1.csr -subj %2").arg(name, subject);
  const QString signing =
      QStringLiteral(
          "x509 -req -days %1 -in %2.csr -CA %3.pem -CAkey %3.key -CAcreateserial -out %2.pem "
          "-extfile %2.ext")
          .arg(QString::number(days), name, issuer);
  return runOpenssl(m_directory.path(), openSslArguments(request) + kNewKey) &&
         runOpenssl(m_directory.path(), openSslArguments(signing));
}

PeerIdentity TestCertificates::make(Kind kind) const {
  const QByteArray forThisPeer = "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n";
  // The two issuers below the CA differ only in whether they may issue certificates.
  QString issuer = QStringLiteral("ca");
  // Both extra issuers are signed by the CA; ThroughLeaf's is marked CA:FALSE, so it may not issue
  // certificates.
  if (kind == Kind::ThroughIntermediateCa || kind == Kind::ThroughLeaf) {
    const bool isCa = kind == Kind::ThroughIntermediateCa;
    issuer = isCa ? QStringLiteral("intermediate") : QStringLiteral("leaf");
    if (!issue(issuer, QStringLiteral("/CN=") + issuer,
               isCa ? "basicConstraints=critical,CA:TRUE\n" : "basicConstraints=critical,CA:FALSE\n",
               QStringLiteral("ca")))
      return {};
  }
  const QString name = QStringLiteral("server-%1").arg(static_cast<int>(kind));
  // Expired is signed for -1 days, so its validity has already ended; OtherHostName names only
  // elsewhere.example.
  const bool made =
      kind == Kind::OtherHostName
          ? issue(name, QStringLiteral("/CN=elsewhere.example"),
                  "subjectAltName=DNS:elsewhere.example\nextendedKeyUsage=serverAuth\n", issuer)
          : issue(name, QStringLiteral("/CN=127.0.0.1"), forThisPeer, issuer, kind == Kind::Expired ? -1 : 2);
  if (!made) return {};
  PeerIdentity identity{QSslCertificate::fromPath(m_directory.filePath(name + QStringLiteral(".pem"))),
                        QSslKey(readAll(m_directory.filePath(name + QStringLiteral(".key"))), QSsl::Ec)};
  // The served chain carries the issuer's certificate after the server's own, so the client can
  // build the path to the CA.
  if (issuer != QStringLiteral("ca"))
    identity.chain += QSslCertificate::fromPath(m_directory.filePath(issuer + QStringLiteral(".pem")));
  return identity;
}

TlsPeer::TlsPeer(const TestCertificates& certificates) : m_identity(certificates.server()) {
  // Port 0 lets the system pick a free port, which baseUrl() reads back.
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
  socket->setLocalCertificateChain(m_identity.chain);
  socket->setPrivateKey(m_identity.key);
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  // A request may arrive over several reads, so bytes gather in this per-connection buffer.
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
    buffer->append(socket->readAll());
    const qsizetype length = completeRequestLength(*buffer);
    if (length == 0) return;
    m_requests.append(buffer->left(length));
    buffer->remove(0, length);
    // Copied when the request completes, so changes to m_answer apply only to later requests; a
    // silent answer leaves the client waiting.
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
    // The head is flushed first, so the client sees it before the delayed body; finish() then
    // closes, as Connection: close announces.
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
  // The reason phrase is always "Status"; each extra header must end with "\r\n", since the blank
  // line follows directly.
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
  if (!contentType.isEmpty()) head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + QByteArray::number(bodyLength) + "\r\nConnection: close\r\n" + extraHeaders +
          "\r\n";
  return head;
}

}  // namespace kd::test
