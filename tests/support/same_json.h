#pragma once

#include <bit>
#include <cstdint>

#include "core/json.h"

namespace kd::test {

// Whether two documents are the same down to what `==` lets pass: the order of keys, the type of
// each number (1, 1u and 1.0 compare equal) and the sign of a zero.
inline bool sameJson(const Json& left, const Json& right) {
  if (left.type() != right.type() || left.size() != right.size()) return false;
  if (left.is_number_float())
    return std::bit_cast<std::uint64_t>(left.get<double>()) ==
           std::bit_cast<std::uint64_t>(right.get<double>());
  if (!left.is_structured()) return left == right;
  for (auto one = left.begin(), other = right.begin(); one != left.end(); ++one, ++other) {
    if (left.is_object() && one.key() != other.key()) return false;
    if (!sameJson(*one, *other)) return false;
  }
  return true;
}

}  // namespace kd::test
