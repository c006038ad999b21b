#pragma once

#include <cstddef>
#include <future>
#include <utility>

namespace kd {

// Below this many items a second thread costs more than it saves.
inline constexpr std::size_t kTwoThreadsFrom = 512;

// Runs `first(0, half)` on this thread and `second(half, count)` on a thread of its own, and
// returns both results in that order; below kTwoThreadsFrom items, `first(0, count)` alone runs
// and the second result is default-constructed. The two calls must share nothing they write.
// Whatever fails, the second thread has ended before this returns or throws.
template <typename First, typename Second>
auto inTwoHalves(std::size_t count, First first, Second second) {
  using Result = decltype(first(std::size_t{}, std::size_t{}));
  if (count < kTwoThreadsFrom) return std::pair<Result, Result>(first(0, count), Result{});
  const std::size_t half = count / 2;
  std::future<Result> later =
      std::async(std::launch::async, [&second, half, count] { return second(half, count); });
  Result earlier = first(0, half);
  return std::pair<Result, Result>(std::move(earlier), later.get());
}

}  // namespace kd
