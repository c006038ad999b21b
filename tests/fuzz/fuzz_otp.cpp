// One-time-code keys: the input is a key text as a person types or pastes it, a bare Base32
// secret or an otpauth:// URI. The Base32 decoder is also fed the text on its own.
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/failures.h"
#include "core/secret_bytes.h"
#include "vault/base32.h"
#include "vault/otp.h"

namespace {

// The Base32 characters of `bytes`, one for each full five bits.
QString base32Of(const kd::SecretBytes& bytes) {
  static constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  QString text;
  unsigned buffer = 0;
  int pending = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    buffer = (buffer << 8) | bytes.data()[i];
    for (pending += 8; pending >= 5; pending -= 5)
      text.append(QChar(kAlphabet[(buffer >> (pending - 5)) & 31]));
  }
  return text;
}

// Decoding keeps floor(5n / 8) bytes, and those bytes encode back to the text's leading characters.
void checkBase32(const QString& text) {
  if (!kd::isBase32(text)) return;
  const kd::SecretBytes bytes = kd::decodeBase32(text);
  if (bytes.size() != static_cast<std::size_t>(text.size()) * 5 / 8) __builtin_trap();
  const QString again = base32Of(bytes);
  if (!text.startsWith(again)) __builtin_trap();
}

void checkCodes(const kd::OtpConfig& config) {
  for (const qint64 at : {qint64{-1}, qint64{0}, qint64{59}, qint64{1'700'000'000}}) {
    const kd::OtpCode code = kd::otpCodeAt(config, at);
    const bool digitsOnly =
        std::all_of(code.code.begin(), code.code.end(), [](QChar c) { return c.isDigit(); });
    if (code.code.size() != config.digits || !digitsOnly || code.remaining < 1 ||
        code.remaining > config.period)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  checkBase32(text);
  kd::OtpConfig config;
  try {
    config = kd::otpConfig(text);
  } catch (const kd::FormatFailure&) {
    return 0;
  }
  // 16 to 256 Base32 characters give 10 to 160 key bytes.
  if ((config.digits != 6 && config.digits != 8) || (config.period != 30 && config.period != 60) ||
      config.key.size() < 10 || config.key.size() > 160) {
    __builtin_trap();
  }
  checkCodes(config);
  return 0;
}
