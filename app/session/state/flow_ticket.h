#pragma once

#include <QPointer>

#include "session_state.h"

namespace kd {

// Taken when a flow starts; after every wait the flow asks whether it is still current: the
// session still exists, its screen is still shown and no lock happened since.
class FlowTicket {
 public:
  explicit FlowTicket(SessionState& state) : m_state(&state), m_generation(state.generation()) {}

  bool current() const { return m_state && m_state->shown() && m_state->generation() == m_generation; }
  // The session still exists (a flow may still tidy up after a lock).
  bool alive() const { return !m_state.isNull(); }

 private:
  QPointer<SessionState> m_state;
  quint64 m_generation;
};

// Defers locking for the scope of a device-store step; when the last such scope ends, on any
// path, the session is told with this scope's ending.
class DeferLockScope {
 public:
  DeferLockScope(SessionState& state, DeferredLock ending);
  ~DeferLockScope();
  DeferLockScope(const DeferLockScope&) = delete;
  DeferLockScope& operator=(const DeferLockScope&) = delete;

 private:
  QPointer<SessionState> m_state;
  DeferredLock m_ending;
};

// Counts a write in flight for the scope, on any path.
class PendingWriteScope {
 public:
  explicit PendingWriteScope(SessionState& state);
  ~PendingWriteScope();
  PendingWriteScope(const PendingWriteScope&) = delete;
  PendingWriteScope& operator=(const PendingWriteScope&) = delete;

 private:
  QPointer<SessionState> m_state;
};

}  // namespace kd
