#include "vault/base32.h"

#include <algorithm>

#include "core/failures.h"

namespace kd {
namespace {

// The 5-bit value of a Base32 character, or -1 for any other character.
int base32Value(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'A' && u <= u'Z') return u - u'A';
  if (u >= u'2' && u <= u'7') return u - u'2' + 26;
  return -1;
}

}  // namespace

bool isBase32(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return base32Value(c) >= 0; });
}

SecretBytes decodeBase32(QStringView text) {
  SecretBytes bytes(static_cast<std::size_t>(text.size()) * 5 / 8);
  unsigned buffer = 0;  // only its lowest `pending` bits are still to be emitted
  int pending = 0;
  std::size_t written = 0;
  for (QChar c : text) {
    const int value = base32Value(c);
    if (value < 0) throw TypeFailure(QStringLiteral("Base32 text holds a character outside its alphabet."));
    buffer = (buffer << 5) | static_cast<unsigned>(value);
    pending += 5;
    if (pending >= 8) {
      pending -= 8;
      bytes.data()[written++] = static_cast<unsigned char>(buffer >> pending);
    }
  }
  return bytes;
}

}  // namespace kd
