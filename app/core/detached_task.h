#pragma once

#include <QCoroTask>
#include <exception>
#include <utility>

namespace kd {

// Logs, with qWarning, the failure that ended a detached task: its kind and, for the system's own
// failures, its text (which never holds a secret). Other exceptions are logged by their kind alone.
void logDetachedFailure(std::exception_ptr failure);

namespace detail {

template <typename T>
[[nodiscard]] QCoro::Task<void> runDetached(QCoro::Task<T> task) {
  try {
    co_await task;
  } catch (...) {
    logDetachedFailure(std::current_exception());
  }
}

}  // namespace detail

// A task that ends at once: what an action runs when its screen went away meanwhile.
[[nodiscard]] inline QCoro::Task<void> nothingToDo() {
  co_return;
}

// Lets `task` run to its end with nobody awaiting it (actions started from the interface). A
// failure that ends it is logged instead of being lost.
template <typename T>
void detach(QCoro::Task<T> task) {
  // The runner's frame owns the task and frees itself when the task has ended.
  const auto running = detail::runDetached(std::move(task));
}

}  // namespace kd
