#include "formats/base64.h"

#include <sodium.h>

#include <QString>
#include <algorithm>
#include <array>

#include "core/failures.h"

namespace kd {
namespace {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks a byte outside the alphabet in the decoding table; no character's value has this bit.
constexpr unsigned char kInvalid = 0x80;

[[noreturn]] void refuse() {
  throw FormatFailure(QStringLiteral("O conteúdo não está em Base64 válido."));
}

bool isAlphabetOrPadding(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

// Decodes into `out`, which has room for every byte the text could hold, and returns the
// number of bytes written. Bytes outside the alphabet are refused here: the library's decoder
// reads every byte above 0x7f as one of its 64 characters.
std::size_t decodeInto(std::string_view text, unsigned char* out, std::size_t capacity) {
  if (!std::ranges::all_of(text, isAlphabetOrPadding)) refuse();
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out, capacity, text.data(), text.size(), nullptr, &length, &end, kVariant) != 0 ||
      end != text.data() + text.size()) {
    refuse();
  }
  return length;
}

std::size_t decodedCapacity(std::string_view text) {
  return text.size() / 4 * 3 + 3;
}

}  // namespace

std::string toBase64(std::span<const unsigned char> bytes) {
  // Table-driven, for public values only: toBase64Secret keeps the library's constant-time encoder.
  std::string text((bytes.size() + 2) / 3 * 4, '=');
  char* out = text.data();
  const unsigned char* in = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 3; left -= 3, in += 3, out += 4) {
    const unsigned int value = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
    out[0] = kAlphabet[value >> 18];
    out[1] = kAlphabet[(value >> 12) & 63];
    out[2] = kAlphabet[(value >> 6) & 63];
    out[3] = kAlphabet[value & 63];
  }
  if (left > 0) {
    const unsigned int value = (unsigned{in[0]} << 16) | (left == 2 ? unsigned{in[1]} << 8 : 0U);
    out[0] = kAlphabet[value >> 18];
    out[1] = kAlphabet[(value >> 12) & 63];
    if (left == 2) out[2] = kAlphabet[(value >> 6) & 63];
  }
  return text;
}

std::string toBase64(std::string_view bytes) {
  return toBase64(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

SecretBytes toBase64Secret(std::span<const unsigned char> bytes) {
  SecretBytes text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant));
  sodium_bin2base64(reinterpret_cast<char*>(text.data()), text.size(), bytes.data(), bytes.size(), kVariant);
  text.truncate(text.size() - 1);
  return text;
}

std::vector<unsigned char> fromBase64(std::string_view text) {
  // Table-driven: many times faster than the library's constant-time decoder, which stays for
  // secrets. It accepts exactly the same texts (whole quanta, complete padding, zero trailing bits).
  static constexpr std::array<unsigned char, 256> kValues = [] {
    std::array<unsigned char, 256> values{};
    values.fill(kInvalid);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
      values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    return values;
  }();
  if (text.size() % 4 != 0) refuse();
  if (text.empty()) return {};
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  std::vector<unsigned char> bytes(text.size() / 4 * 3 - padding);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char* out = bytes.data();
  const std::size_t whole = text.size() / 4 - (padding > 0 ? 1 : 0);
  unsigned int invalid = 0;
  for (std::size_t quantum = 0; quantum < whole; ++quantum, in += 4, out += 3) {
    const unsigned int a = kValues[in[0]], b = kValues[in[1]], c = kValues[in[2]], d = kValues[in[3]];
    invalid |= a | b | c | d;
    const unsigned int value = (a << 18) | (b << 12) | (c << 6) | d;
    out[0] = static_cast<unsigned char>(value >> 16);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value);
  }
  if (padding > 0) {
    const unsigned int a = kValues[in[0]], b = kValues[in[1]], c = padding == 1 ? kValues[in[2]] : 0;
    invalid |= a | b | c;
    const unsigned int value = (a << 18) | (b << 12) | (c << 6);
    // The bits after the last byte are zero in the one text form of these bytes.
    if ((value & (padding == 1 ? 0xFFU : 0xFFFFU)) != 0) refuse();
    out[0] = static_cast<unsigned char>(value >> 16);
    if (padding == 1) out[1] = static_cast<unsigned char>(value >> 8);
  }
  if ((invalid & kInvalid) != 0) refuse();
  return bytes;
}

SecretBytes fromBase64Secret(std::string_view text) {
  SecretBytes bytes(decodedCapacity(text));
  bytes.truncate(decodeInto(text, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace kd
