#pragma once

#include <string_view>

namespace kd::test {

// Counts the heap blocks freed while it lives that still hold `text`: the copies of a secret that a
// piece of code leaves behind in freed memory. Every allocation of the program goes through the
// operator new and delete of this file; one watch at a time.
class FreedTextWatch {
 public:
  explicit FreedTextWatch(std::string_view text);
  ~FreedTextWatch();
  FreedTextWatch(const FreedTextWatch&) = delete;
  FreedTextWatch& operator=(const FreedTextWatch&) = delete;

  int blocksFound() const;
};

}  // namespace kd::test
