#include "core/json_string_text.h"

#include "core/json.h"

namespace kd {
namespace {

unsigned char byteAt(std::string_view text, std::size_t index) {
  return static_cast<unsigned char>(text[index]);
}

// The length of the well-formed UTF-8 sequence of two to four bytes that `text` starts with, or 0:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t sequenceLength(std::string_view text) {
  const unsigned char lead = byteAt(text, 0);
  unsigned char secondFrom = 0x80;
  unsigned char secondTo = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondFrom = 0xA0;
    if (lead == 0xED) secondTo = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondFrom = 0x90;
    if (lead == 0xF4) secondTo = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byteAt(text, 1) < secondFrom || byteAt(text, 1) > secondTo) return 0;
  for (std::size_t index = 2; index < length; ++index)
    if (byteAt(text, index) < 0x80 || byteAt(text, index) > 0xBF) return 0;
  return length;
}

// The four hex digits `rest` starts with, taken.
char32_t readHexUnit(std::string_view& rest) {
  if (rest.size() < 4) raiseNotJson();
  char32_t unit = 0;
  for (const char digit : rest.substr(0, 4)) {
    unit <<= 4;
    if (digit >= '0' && digit <= '9')
      unit |= static_cast<char32_t>(digit - '0');
    else if (digit >= 'a' && digit <= 'f')
      unit |= static_cast<char32_t>(digit - 'a' + 10);
    else if (digit >= 'A' && digit <= 'F')
      unit |= static_cast<char32_t>(digit - 'A' + 10);
    else
      raiseNotJson();
  }
  rest.remove_prefix(4);
  return unit;
}

// The code point of a \u escape whose hex digits `rest` starts with, taken: a high surrogate must
// be followed by the \u escape of a low one, and a low one alone is refused.
char32_t readCodePoint(std::string_view& rest) {
  const char32_t unit = readHexUnit(rest);
  if (unit >= 0xDC00 && unit <= 0xDFFF) raiseNotJson();
  if (unit < 0xD800 || unit > 0xDBFF) return unit;
  if (!rest.starts_with("\\u")) raiseNotJson();
  rest.remove_prefix(2);
  const char32_t low = readHexUnit(rest);
  if (low < 0xDC00 || low > 0xDFFF) raiseNotJson();
  return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

void appendUtf8(char32_t codePoint, std::string& into) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (codePoint < 0x80) {
    into += byte(codePoint);
  } else if (codePoint < 0x800) {
    into += byte(0xC0 | (codePoint >> 6));
    into += byte(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    into += byte(0xE0 | (codePoint >> 12));
    into += byte(0x80 | ((codePoint >> 6) & 0x3F));
    into += byte(0x80 | (codePoint & 0x3F));
  } else {
    into += byte(0xF0 | (codePoint >> 18));
    into += byte(0x80 | ((codePoint >> 12) & 0x3F));
    into += byte(0x80 | ((codePoint >> 6) & 0x3F));
    into += byte(0x80 | (codePoint & 0x3F));
  }
}

char escapedByte(char kind) {
  switch (kind) {
    case '"':
    case '\\':
    case '/':
      return kind;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      raiseNotJson();
  }
}

}  // namespace

JsonStringText scanJsonString(std::string_view& text) {
  bool escaped = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char byte = byteAt(text, at);
    if (byte == '"') {
      const JsonStringText string{text.substr(0, at), escaped};
      text.remove_prefix(at + 1);
      return string;
    }
    if (byte == '\\') {
      // The byte after a backslash never ends the string; the escape is checked when decoded.
      escaped = true;
      at += 2;
    } else if (byte < 0x20) {
      raiseNotJson();
    } else if (byte < 0x80) {
      ++at;
    } else {
      const std::size_t length = sequenceLength(text.substr(at));
      if (length == 0) raiseNotJson();
      at += length;
    }
  }
  raiseNotJson();
}

void decodeJsonString(const JsonStringText& string, std::string& into) {
  std::string_view rest = string.raw;
  while (!rest.empty()) {
    const std::size_t escape = rest.find('\\');
    into.append(rest.substr(0, escape));
    if (escape == std::string_view::npos) return;
    // The scan saw to it that a byte follows every backslash.
    const char kind = rest[escape + 1];
    rest.remove_prefix(escape + 2);
    if (kind == 'u')
      appendUtf8(readCodePoint(rest), into);
    else
      into += escapedByte(kind);
  }
}

}  // namespace kd
