/*
 * Counts open connections in a shared OpenConnections record. incomingConnection checks the caps
 * on the raw handle before any TLS work. watch counts a socket once its handshake starts and
 * attaches its ConnectionGuard. Each socket's destruction takes its count back.
 */
#include "server/connections/guarded_tls_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "server/connections/connection_guard.h"

namespace kd::server {
namespace {

QHostAddress peerOf(qintptr handle) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // A failed lookup yields a null QHostAddress, so all such connections share one per-address
  // count.
  if (::getpeername(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

}  // namespace

GuardedTlsServer::GuardedTlsServer(const QSslConfiguration& tls, const ConnectionLimits& limits,
                                   const RouteLimits& routes, QObject* parent)
    : QSslServer(parent), m_limits(limits), m_routes(routes) {
  setSslConfiguration(tls);
  setHandshakeTimeout(limits.handshakeMs);
  setMaxPendingConnections(limits.maxPendingHandshakes);
  connect(this, &QSslServer::startedEncryptionHandshake, this, &GuardedTlsServer::watch);
}

void GuardedTlsServer::incomingConnection(qintptr handle) {
  const QHostAddress peer = peerOf(handle);
  const int fromPeer = m_open->perAddress.value(peer);
  // Closing the descriptor directly refuses the connection without creating a socket or starting a
  // handshake.
  if (m_open->total >= m_limits.maxConnections || fromPeer >= m_limits.maxPerAddress) {
    qInfo("%s: conexão recusada, %d abertas deste endereço e %d ao todo", qPrintable(peer.toString()),
          fromPeer, m_open->total);
    ::close(static_cast<int>(handle));
    return;
  }
  QSslServer::incomingConnection(handle);
}

void GuardedTlsServer::watch(QSslSocket* socket) {
  const QHostAddress peer = socket->peerAddress();
  ++m_open->total;
  ++m_open->perAddress[peer];
  // The lambda below captures the shared_ptr, not this, so the decrement stays valid even when the
  // server is already gone.
  auto* guard = new ConnectionGuard(socket, m_limits, m_routes);
  // The guard is the context: once the handshake ends, this server drops its own connections to
  // the socket.
  connect(socket, &QObject::destroyed, guard, [open = m_open, peer] {
    --open->total;
    // Entries that reach zero are removed, so the hash holds only addresses with open connections.
    if (--open->perAddress[peer] <= 0) open->perAddress.remove(peer);
  });
}

}  // namespace kd::server
