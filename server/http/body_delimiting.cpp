/*
 * Reports an ambiguous body length when a request carries Transfer-Encoding together with
 * Content-Length, two different Content-Length values, or one that is not plain digits.
 */
#include "server/http/body_delimiting.h"

#include <algorithm>
#include <optional>

namespace kd::server {
namespace {

bool isDecimal(const QByteArray& text) {
  return !text.isEmpty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool hasAmbiguousBodyLength(const QHttpServerRequest& request) {
  bool transferEncoding = false;
  std::optional<QByteArray> length;
  for (const auto& [name, value] : request.headers()) {
    if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
      transferEncoding = true;
    } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
      const QByteArray digits = value.trimmed();
      // Surrounding blanks are trimmed first, so " 5 " passes as "5"; "5, 6", an empty value or a
      // sign fails isDecimal, and a repeat with the same digits is accepted.
      if (!isDecimal(digits) || (length && *length != digits)) return true;
      length = digits;
    }
  }
  return transferEncoding && length;
}

}  // namespace kd::server
