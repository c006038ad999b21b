#include "core/failure_text.h"
#include "vault_screen_state.h"

namespace kd {

QCoro::Task<void> VaultScreenState::run(std::function<QCoro::Task<void>()> action) {
  const FlowTicket flow = m_context.ticket();
  m_busy = true;
  m_context.notice = {};
  redraw();

  std::exception_ptr failure;
  try {
    auto running = action();
    co_await running;
  } catch (...) {
    failure = std::current_exception();
  }

  // Busy ends after a lock too; only a screen that went away is left alone.
  if (!flow.alive() || !m_session.shown()) co_return;
  if (failure) {
    m_context.notice = {actionFailureText(failure), true};
  }
  m_busy = false;
  redraw();
}

}  // namespace kd
