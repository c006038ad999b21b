/*
 * Counters behind the scope guards; deferLockEnded is emitted with the scope's ending only when
 * the deferral count drops to zero.
 */
#include "flow_ticket.h"

namespace kd {

DeferLockScope::DeferLockScope(SessionState& state, DeferredLock ending) : m_state(&state), m_ending(ending) {
  ++state.m_deferLocks;
}

DeferLockScope::~DeferLockScope() {
  if (!m_state) return;
  if (--m_state->m_deferLocks == 0) emit m_state->deferLockEnded(m_ending);
}

PendingWriteScope::PendingWriteScope(SessionState& state) : m_state(&state) {
  ++state.m_pendingWrites;
}

PendingWriteScope::~PendingWriteScope() {
  if (m_state) --m_state->m_pendingWrites;
}

}  // namespace kd
