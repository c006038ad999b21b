#pragma once

#include <QByteArray>
#include <QSslSocket>
#include <vector>

#include "test_server.h"

namespace kd::test {

// One reply read off a raw connection: its status, head (status line and headers) and body.
struct RawReply {
  int status = 0;
  QByteArray head;
  QByteArray body;
};

// What came back on a raw connection: the complete replies in order, and whether the service
// closed the connection.
struct RawReplies {
  std::vector<RawReply> replies;
  bool closed = false;
};

// A TLS connection to a TestServer that sends bytes exactly as given, for requests an HTTP
// library would never write (conflicting lengths, several requests in one write).
class RawConnection {
 public:
  explicit RawConnection(const TestServer& server);

  // Whether the TLS handshake with the service succeeded.
  bool isEncrypted() const { return m_socket.isEncrypted(); }
  void send(const QByteArray& bytes);
  // Reads until `count` replies have arrived, the service closes the connection or `limitMs`
  // pass, whichever comes first. Replies carry a Content-Length, as the service's always do.
  RawReplies receive(std::size_t count, int limitMs = 10000);

 private:
  QSslSocket m_socket;
  QByteArray m_received;
};

}  // namespace kd::test
