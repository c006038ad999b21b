#include "core/base64.h"

#include <sodium.h>

#include <QString>
#include <algorithm>

#include "core/failures.h"

namespace kd {
namespace {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;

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
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
  text.resize(text.size() - 1);  // the terminating zero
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
  std::vector<unsigned char> bytes(decodedCapacity(text));
  bytes.resize(decodeInto(text, bytes.data(), bytes.size()));
  return bytes;
}

SecretBytes fromBase64Secret(std::string_view text) {
  SecretBytes bytes(decodedCapacity(text));
  bytes.truncate(decodeInto(text, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace kd
