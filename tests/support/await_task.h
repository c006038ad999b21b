#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>
#include <stdexcept>

namespace kd::test {

// Runs `task` to its end on a local event loop and returns its value, or rethrows what it threw.
// (QCoro::waitFor never returns when the task throws.) Fails after `limitMs` without an end.
template <typename T>
T awaitTask(QCoro::Task<T> task, int limitMs = 60000) {
  std::optional<T> value;
  std::exception_ptr failure;
  bool finished = false;
  QEventLoop loop;
  auto runner = [&]() -> QCoro::Task<void> {
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
    loop.quit();
  };
  auto running = runner();
  if (!finished) {
    QTimer::singleShot(limitMs, &loop, [&loop] { loop.quit(); });
    loop.exec();
  }
  if (!finished) throw std::runtime_error("awaitTask: the task did not finish in time");
  if (failure) std::rethrow_exception(failure);
  return std::move(*value);
}

inline void awaitTask(QCoro::Task<void> task, int limitMs = 60000) {
  auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
    co_await std::move(inner);
    co_return true;
  };
  awaitTask(wrapped(std::move(task)), limitMs);
}

}  // namespace kd::test
