/*
 * Runs Argon2id jobs on its own thread pool and caps how many are queued or running at once. The
 * count rises in start and falls in the continuation that runs on the context's thread just before
 * done.
 */
#include "server/auth/password_work.h"

#include <QtConcurrent>

namespace kd::server {

PasswordWork::PasswordWork(int workers, int maxWaiting) : m_maxWaiting(maxWaiting) {
  m_pool.setMaxThreadCount(workers);
}

bool PasswordWork::start(std::function<void()> work, QObject* context, std::function<void()> done) {
  if (m_waiting >= m_maxWaiting) return false;
  ++m_waiting;
  // The continuation runs on context's thread, so m_waiting is changed only there.
  QtConcurrent::run(&m_pool, std::move(work)).then(context, [this, done = std::move(done)] {
    --m_waiting;
    done();
  });
  return true;
}

}  // namespace kd::server
