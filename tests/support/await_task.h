#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kd::test {
namespace detail {

// What the runner of awaitTask hands back. The runner's frame owns it together with the caller,
// so a task that ends after the caller gave up writes into memory that still exists, and the
// loop is reached only while the caller still runs it.
template <typename T>
struct AwaitedEnd {
  std::optional<T> value;
  std::exception_ptr failure;
  bool finished = false;
  QPointer<QEventLoop> loop;
};

template <typename T>
[[nodiscard]] QCoro::Task<void> runToEnd(QCoro::Task<T> task, std::shared_ptr<AwaitedEnd<T>> end) {
  try {
    T value = co_await task;
    end->value.emplace(std::move(value));
  } catch (...) {
    end->failure = std::current_exception();
  }
  end->finished = true;
  if (end->loop) end->loop->quit();
}

[[nodiscard]] inline QCoro::Task<bool> finishedFlag(QCoro::Task<void> task) {
  co_await task;
  co_return true;
}

}  // namespace detail

// Runs `task` to its end on a local event loop and returns its value, or rethrows what it threw.
// (QCoro::waitFor never returns when the task throws.) Fails after `limitMs` without an end; the
// task then goes on by itself and touches nothing of this call when it ends.
template <typename T>
T awaitTask(QCoro::Task<T> task, int limitMs = 60000) {
  auto end = std::make_shared<detail::AwaitedEnd<T>>();
  QEventLoop loop;
  end->loop = &loop;
  const auto running = detail::runToEnd(std::move(task), end);
  if (!end->finished) {
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!end->finished) throw std::runtime_error("awaitTask: the task did not finish in time");
  if (end->failure) std::rethrow_exception(end->failure);
  return std::move(*end->value);
}

inline void awaitTask(QCoro::Task<void> task, int limitMs = 60000) {
  awaitTask(detail::finishedFlag(std::move(task)), limitMs);
}

}  // namespace kd::test
