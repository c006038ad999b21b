#include "server/connections/connection_guard.h"

#include <QHostAddress>
#include <QSslSocket>
#include <algorithm>

#include "server/http/http_error.h"

namespace kd::server {
namespace {

// After a refusal the connection stays open a little while, to let the client finish sending
// and read the answer: a connection closed with unread bytes is reset, and the reset can destroy
// the answer before the client reads it. What arrives meanwhile is thrown away, up to the larger
// of a bound and twice the route's own limit.
constexpr int kRefusalGraceMs = 2000;
constexpr qint64 kDiscardedBytes = qint64{8} * 1024 * 1024;

}  // namespace

ConnectionGuard::ConnectionGuard(QSslSocket* socket, const ConnectionLimits& limits,
                                 const RouteLimits& routes)
    : QObject(socket),
      m_socket(socket),
      m_limits(limits),
      m_routes(routes),
      m_stream([&routes](const QByteArray& method, const QByteArray& path) {
        return routes.bodyLimitOf(method, path);
      }) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &ConnectionGuard::onDeadline);
  connect(socket, &QSslSocket::encrypted, this, &ConnectionGuard::armTimer);
  connect(socket, &QIODevice::readyRead, this, &ConnectionGuard::onReadyRead);
  connect(socket, &QIODevice::bytesWritten, this, &ConnectionGuard::onBytesWritten);
}

void ConnectionGuard::onReadyRead() {
  // Connected before the HTTP server, this runs first and sees exactly the bytes it will read.
  const int completed = m_stream.completed();
  if (std::optional<RequestStream::Refusal> refusal =
          m_stream.take(m_socket->peek(m_socket->bytesAvailable()))) {
    refuse(refusal->status, refusal->message);
    return;
  }
  const bool newReply = m_stream.completed() > completed;
  if (newReply) m_replyOwed = true;
  if (newReply || m_stream.state() != m_timedState) armTimer();
}

void ConnectionGuard::onBytesWritten() {
  if (!m_replyOwed || m_socket->bytesToWrite() > 0) return;
  m_replyOwed = false;
  if (m_stream.state() == RequestStream::State::Between) armTimer();
}

void ConnectionGuard::onDeadline() {
  if (m_stream.state() == RequestStream::State::Between) {
    m_socket->disconnectFromHost();
    return;
  }
  refuse(status::kRequestTimeout, QStringLiteral("O pedido demorou demais para chegar. Tente novamente."));
}

void ConnectionGuard::armTimer() {
  m_timedState = m_stream.state();
  switch (m_timedState) {
    case RequestStream::State::Head:
      m_timer.start(m_limits.requestHeadMs);
      break;
    case RequestStream::State::Body:
      m_timer.start(m_limits.requestBodyMs);
      break;
    case RequestStream::State::Between:
      // While a reply is owed the service, not the client, is the one to act.
      if (m_replyOwed)
        m_timer.stop();
      else
        m_timer.start(m_limits.idleMs);
      break;
  }
}

void ConnectionGuard::refuse(int status, const QString& message) {
  qInfo("%s: pedido recusado na conexão, %d", qPrintable(m_socket->peerAddress().toString()), status);
  m_timer.stop();
  // The HTTP server reads nothing more of this connection.
  disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
  m_socket->write(m_routes.refusalOf(m_stream.path(), status, message));
  connect(m_socket, &QIODevice::readyRead, this, &ConnectionGuard::discard);
  discard();
  QTimer::singleShot(kRefusalGraceMs, m_socket, &QAbstractSocket::abort);
}

void ConnectionGuard::discard() {
  m_discarded += m_socket->skip(m_socket->bytesAvailable());
  if (m_discarded > std::max(kDiscardedBytes, 2 * m_stream.bodyLimit())) m_socket->abort();
}

}  // namespace kd::server
