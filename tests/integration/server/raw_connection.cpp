/*
 * Speaks raw bytes over TLS to the test service and splits what comes back into HTTP replies. The
 * constructor trusts only the server's CA and blocks up to 10 seconds for the handshake; send
 * writes and flushes at once. receive appends whatever has arrived to m_received and cuts complete
 * replies off its front with takeReply, so bytes past the last reply taken stay buffered for the
 * next receive call.
 */
#include "raw_connection.h"

#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace kd::test {
namespace {

// Takes the first complete reply off the front of `buffer`; false while it is incomplete.
bool takeReply(QByteArray& buffer, RawReply& reply) {
  // The head ends at the first blank line; until it has arrived, nothing about the reply's length
  // is known.
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) return false;
  const QByteArray head = buffer.left(headEnd);
  qsizetype bodyLength = 0;
  // The header name is matched case-insensitively; if it repeats, the last one wins, and with none
  // the reply is taken as having no body.
  for (const QByteArray& line : head.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
      bodyLength = line.mid(colon + 1).trimmed().toLongLong();
  }
  // Example: a 40-byte head with Content-Length 5 needs 40 + 4 + 5 = 49 buffered bytes before the
  // reply is taken.
  if (buffer.size() < headEnd + 4 + bodyLength) return false;
  // The status is the second space-separated word, so "HTTP/1.1 404 Not Found" gives 404; a head
  // with no space gives 0.
  reply.status = head.split(' ').value(1).toInt();
  reply.head = head;
  reply.body = buffer.mid(headEnd + 4, bodyLength);
  // Only the consumed bytes go, so a following reply that arrived in the same read stays at the
  // front.
  buffer.remove(0, headEnd + 4 + bodyLength);
  return true;
}

}  // namespace

RawConnection::RawConnection(const TestServer& server) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setCaCertificates(QSslCertificate::fromPath(server.caCertificatePath()));
  m_socket.setSslConfiguration(tls);
  m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
  // The outcome is not checked here; callers ask isEncrypted.
  m_socket.waitForEncrypted(10000);
}

void RawConnection::send(const QByteArray& bytes) {
  m_socket.write(bytes);
  m_socket.flush();
}

RawReplies RawConnection::receive(std::size_t count, int limitMs) {
  RawReplies result;
  // One deadline for the whole call, so however many waits the loop makes, together they last at
  // most limitMs.
  const QDeadlineTimer deadline(limitMs);
  RawReply reply;
  bool stopped = false;
  // After the connection stops, what it delivered last is still read once.
  for (;;) {
    m_received += m_socket.readAll();
    while (result.replies.size() < count && takeReply(m_received, reply)) result.replies.push_back(reply);
    if (result.replies.size() == count || stopped) break;
    // Each wait gets only the time the deadline has left.
    stopped = m_socket.state() != QAbstractSocket::ConnectedState || deadline.hasExpired() ||
              !m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
  }
  // Reported from the socket's state at return, so it can be true even when every asked-for reply
  // arrived.
  result.closed = m_socket.state() != QAbstractSocket::ConnectedState;
  return result;
}

}  // namespace kd::test
