#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSslServer>
#include <memory>

#include "server/connections/connection_limits.h"
#include "server/connections/route_limits.h"

namespace kd::server {

// The service's TLS listener: it bounds the handshake, the connections open at once (in all and
// from one address) and, through a ConnectionGuard on each, the time and size of what arrives. A
// connection over a cap is closed at once, before its handshake.
class GuardedTlsServer : public QSslServer {
  Q_OBJECT

 public:
  GuardedTlsServer(const QSslConfiguration& tls, const ConnectionLimits& limits, const RouteLimits& routes,
                   QObject* parent = nullptr);

 protected:
  void incomingConnection(qintptr handle) override;

 private:
  void watch(QSslSocket* socket);

  // The connections open now, in all and per address. Shared with each socket's farewell, which
  // may come while this server is being destroyed (its pending sockets are its children).
  struct OpenConnections {
    int total = 0;
    QHash<QHostAddress, int> perAddress;
  };

  ConnectionLimits m_limits;
  const RouteLimits& m_routes;
  std::shared_ptr<OpenConnections> m_open = std::make_shared<OpenConnections>();
};

}  // namespace kd::server
