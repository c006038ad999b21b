#pragma once

#include <QObject>
#include <QTimer>

#include "server/connections/connection_limits.h"
#include "server/connections/request_stream.h"
#include "server/connections/route_limits.h"

class QSslSocket;

namespace kd::server {

// Watches one connection from its TLS handshake on, ahead of the HTTP server: it reads the bytes as
// they arrive (without taking them) to see where requests begin and end, refuses a body larger
// than its route allows as soon as the head declares it, and closes a connection that stays idle
// or sends a request too slowly. Owned by its socket.
class ConnectionGuard : public QObject {
  Q_OBJECT

 public:
  ConnectionGuard(QSslSocket* socket, const ConnectionLimits& limits, const RouteLimits& routes);

 private:
  void onReadyRead();
  void onBytesWritten();
  void onDeadline();
  // Arms the timer for the stream's state: the head's or the body's deadline, or the idle time when
  // no reply is owed.
  void armTimer();
  // Answers `status` with the sentence and stops the HTTP server reading; the connection closes
  // when the client closes it or after a short grace.
  void refuse(int status, const QString& message);
  // Throws away what arrives after a refusal.
  void discard();

  QSslSocket* m_socket;
  ConnectionLimits m_limits;
  const RouteLimits& m_routes;
  RequestStream m_stream;
  QTimer m_timer;
  RequestStream::State m_timedState = RequestStream::State::Between;
  // Requests received whose replies have not all been sent yet.
  bool m_replyOwed = false;
  qint64 m_discarded = 0;
};

}  // namespace kd::server
