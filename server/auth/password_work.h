#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>

namespace kd::server {

// Thrown by a request handler that needs an Argon2id result it does not have yet. The router runs
// `work` on a PasswordWork thread and then runs the handler again from the start, in a new
// transaction, with the result at hand. Not a std::exception: nothing may take it for a failure.
struct PasswordWorkNeeded {
  std::function<void()> work;
};

// A few threads for Argon2id (checking and making sign-in password hashes), so that the service's
// event loop never waits on it: other requests are answered while sign-ins are checked.
class PasswordWork {
 public:
  // `workers` threads; at most `maxWaiting` jobs queued or running.
  PasswordWork(int workers, int maxWaiting);

  // Runs `work` on a worker, then `done` on the thread of `context` (not when `context` is gone
  // by then). False, and nothing run, when too much work waits already.
  bool start(std::function<void()> work, QObject* context, std::function<void()> done);

 private:
  QThreadPool m_pool;
  int m_maxWaiting;
  int m_waiting = 0;  // touched on the event loop's thread only
};

}  // namespace kd::server
