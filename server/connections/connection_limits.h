#pragma once

namespace kd::server {

// How long a connection may take over each step and how many may be open: a client that opens
// connections and sends nothing, or sends a request slowly, gives them back to others.
struct ConnectionLimits {
  int handshakeMs = 10'000;       // the TLS handshake
  int requestHeadMs = 10'000;     // from a request's first byte to the end of its head
  int requestBodyMs = 60'000;     // from the end of the head to the body's last byte
  int idleMs = 60'000;            // a kept-alive connection between requests
  int maxConnections = 512;       // open at once, in handshake or not
  int maxPerAddress = 32;         // open at once from one client address
  int maxPendingHandshakes = 64;  // handshakes in progress; further connections wait in the backlog
};

}  // namespace kd::server
