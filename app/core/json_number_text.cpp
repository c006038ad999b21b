#include "core/json_number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace kd {
namespace {

bool isDigit(std::string_view text, std::size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

std::size_t skipDigits(std::string_view text, std::size_t at) {
  while (isDigit(text, at)) ++at;
  return at;
}

// Whether the whole number `number` fits the integer type, read into `into` as that type.
template <typename Integer>
bool readInteger(std::string_view number, Json& into) {
  Integer value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return false;
  into = value;
  return true;
}

// For a number out of a double's range: whether it is out of it by size rather than by closeness to
// zero, that is whether its first significant digit stands at the units or above. (A number whose
// digits are all zero is always in range.)
bool beyondLargest(std::string_view number) {
  const std::size_t exponentAt = std::min(number.find_first_of("eE"), number.size());
  const std::string_view mantissa = number.substr(0, exponentAt);
  const auto point = static_cast<std::ptrdiff_t>(std::min(mantissa.find('.'), mantissa.size()));
  const auto first = static_cast<std::ptrdiff_t>(mantissa.find_first_of("123456789"));
  std::int64_t scale = first < point ? point - first - 1 : point - first;
  if (exponentAt < number.size()) {
    std::string_view exponent = number.substr(exponentAt + 1);
    const bool negative = exponent.front() == '-';
    if (exponent.front() == '-' || exponent.front() == '+') exponent.remove_prefix(1);
    // Capped far beyond any double's exponent, so that no digit count overflows it.
    constexpr std::int64_t kCap = 1'000'000'000;
    std::int64_t magnitude = 0;
    for (const char digit : exponent) magnitude = std::min(magnitude * 10 + (digit - '0'), kCap);
    scale += negative ? -magnitude : magnitude;
  }
  return scale >= 0;
}

double readDouble(std::string_view number) {
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc()) return value;
  if (error != std::errc::result_out_of_range || beyondLargest(number)) raiseNotJson();
  return number.front() == '-' ? -0.0 : 0.0;
}

}  // namespace

void readJsonNumber(std::string_view& text, Json& into) {
  const bool negative = text.front() == '-';
  std::size_t at = negative ? 1 : 0;
  if (!isDigit(text, at)) raiseNotJson();
  at = text[at] == '0' ? at + 1 : skipDigits(text, at);
  bool whole = true;
  if (at < text.size() && text[at] == '.') {
    if (!isDigit(text, at + 1)) raiseNotJson();
    at = skipDigits(text, at + 1);
    whole = false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!isDigit(text, at)) raiseNotJson();
    at = skipDigits(text, at);
    whole = false;
  }
  const std::string_view number = text.substr(0, at);
  text.remove_prefix(at);
  if (whole &&
      (negative ? readInteger<std::int64_t>(number, into) : readInteger<std::uint64_t>(number, into)))
    return;
  into = readDouble(number);
}

}  // namespace kd
