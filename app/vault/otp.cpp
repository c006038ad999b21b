#include "vault/otp.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUrlQuery>
#include <array>
#include <cstring>
#include <optional>

#include "core/failures.h"
#include "vault/base32.h"

namespace kd {
namespace {

// The key text as written, before the secret is normalized and checked.
struct KeyText {
  QString secret;
  // These defaults hold for a bare key; a URI may override them.
  QString hashName = QStringLiteral("SHA1");
  int digits = 6;
  int period = 30;
};

QString notTotpMessage() {
  return QStringLiteral("Use uma chave TOTP.");
}
QString invalidKeyMessage() {
  return QStringLiteral("Chave TOTP inválida. Use Base32 ou otpauth://.");
}
// Fixed on purpose: the parser's own description would quote the URI, secret included.
QString invalidUriMessage() {
  return QStringLiteral("O endereço otpauth:// não é válido.");
}

int decimalOrZero(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  // A missing digits or period falls back to "6" or "30", but a text that is not a number becomes
  // 0, which otpConfig then rejects.
  return ok ? value : 0;
}

KeyText readUri(const QString& text) {
  const QUrl url(text);
  if (!url.isValid()) throw FormatFailure(invalidUriMessage());
  if (url.host() != QStringLiteral("totp")) throw FormatFailure(notTotpMessage());
  const QUrlQuery query(url);
  const auto parameter = [&query](const QString& name, const QString& missing) {
    // A parameter that is present but empty gives "", not the default.
    return query.hasQueryItem(name) ? query.queryItemValue(name, QUrl::FullyDecoded) : missing;
  };
  // The algorithm name is upper-cased so that "sha256" matches hashNamed; a missing secret gives
  // "", which fails the length check.
  return {parameter(QStringLiteral("secret"), QString()),
          parameter(QStringLiteral("algorithm"), QStringLiteral("SHA1")).toUpper(),
          decimalOrZero(parameter(QStringLiteral("digits"), QStringLiteral("6"))),
          decimalOrZero(parameter(QStringLiteral("period"), QStringLiteral("30")))};
}

// Secrets are often shown in groups, with padding, in lower case.
QString normalizedSecret(QString secret) {
  // For example, "ab cd-ef==" becomes "ABCDEF".
  secret.removeIf([](QChar c) { return c.isSpace() || c == u'=' || c == u'-'; });
  return secret.toUpper();
}

std::optional<OtpHash> hashNamed(const QString& name) {
  if (name == QStringLiteral("SHA1")) return OtpHash::Sha1;
  if (name == QStringLiteral("SHA256")) return OtpHash::Sha256;
  if (name == QStringLiteral("SHA512")) return OtpHash::Sha512;
  return std::nullopt;
}

QCryptographicHash::Algorithm algorithmOf(OtpHash hash) {
  switch (hash) {
    case OtpHash::Sha1:
      return QCryptographicHash::Sha1;
    case OtpHash::Sha256:
      return QCryptographicHash::Sha256;
    case OtpHash::Sha512:
      return QCryptographicHash::Sha512;
  }
  return QCryptographicHash::Sha1;
}

// HMAC first hashes a key longer than the hash's block and pads a shorter one with zeros. Doing
// both here, in a buffer that is zeroed after use, hands Qt a key of exactly one block: it has
// nothing left to pad or hash, so it keeps no unzeroed copy of its own.
SecretBytes blockSizedKey(const SecretBytes& key, OtpHash hash) {
  // SHA-1 and SHA-256 work on 64-byte blocks, SHA-512 on 128-byte blocks.
  SecretBytes block(hash == OtpHash::Sha512 ? 128 : 64);
  std::memset(block.data(), 0, block.size());
  // For example, a 100-byte key with SHA-1 becomes its 20-byte digest followed by 44 zeros, while
  // a 20-byte key is copied as it is, followed by 44 zeros.
  if (key.size() > block.size()) {
    QCryptographicHash digest(algorithmOf(hash));
    digest.addData(QByteArrayView(key.data(), static_cast<qsizetype>(key.size())));
    const QByteArrayView digested = digest.resultView();
    std::memcpy(block.data(), digested.data(), static_cast<std::size_t>(digested.size()));
  } else if (!key.empty()) {
    std::memcpy(block.data(), key.data(), key.size());
  }
  return block;
}

// Division rounding towards minus infinity, so that times before 1970 still count correctly.
qint64 floorDiv(qint64 value, qint64 divisor) {
  const qint64 quotient = value / divisor;
  // For example, floorDiv(-5, 30) is -1, where plain division gives 0.
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

OtpConfig otpConfig(const QString& keyText) {
  const QString text = keyText.trimmed();
  // A bare key is taken whole as the secret, with the default hash, 6 digits and 30 seconds.
  const KeyText key = text.startsWith(QStringLiteral("otpauth://")) ? readUri(text) : KeyText{text};
  const QString secret = normalizedSecret(key.secret);
  const std::optional<OtpHash> hash = hashNamed(key.hashName);
  // The limit of 16 to 256 characters applies after normalizing; 16 characters decode to 10 bytes.
  const bool valid = secret.size() >= 16 && secret.size() <= 256 && isBase32(secret) &&
                     (key.digits == 6 || key.digits == 8) && (key.period == 30 || key.period == 60) &&
                     hash.has_value();
  if (!valid) throw FormatFailure(invalidKeyMessage());
  // isBase32 has already passed, so decodeBase32 cannot throw here.
  return {*hash, key.digits, key.period, decodeBase32(secret)};
}

QByteArray otpHmac(OtpHash hash, const SecretBytes& key, QByteArrayView message) {
  const SecretBytes block = blockSizedKey(key, hash);
  QMessageAuthenticationCode code(algorithmOf(hash),
                                  QByteArray::fromRawData(reinterpret_cast<const char*>(block.data()),
                                                          static_cast<qsizetype>(block.size())));
  code.addData(message.data(), message.size());
  return code.result();
}

OtpCode otpCodeAt(const OtpConfig& config, qint64 unixSeconds) {
  const qint64 counter = floorDiv(unixSeconds, config.period);
  std::array<char, 8> message{};
  // The counter is written big-endian into 8 bytes, which form the HMAC message.
  for (int i = 0; i < 8; ++i)
    message[7 - i] = static_cast<char>((static_cast<quint64>(counter) >> (8 * i)) & 0xFF);
  const QByteArray mac = otpHmac(config.hash, config.key, QByteArrayView(message.data(), message.size()));
  const auto byteAt = [&mac](qsizetype i) {
    return static_cast<quint32>(static_cast<unsigned char>(mac.at(i)));
  };
  // The low 4 bits of the last MAC byte choose where four bytes are read. The offset is at most
  // 15, so byte 18 is the last one read, which lies inside even a 20-byte SHA-1 MAC.
  const qsizetype offset = byteAt(mac.size() - 1) & 0x0F;
  // The top bit is masked off, so the value fits in 31 bits.
  const quint32 value =
      (byteAt(offset) & 0x7F) << 24 | byteAt(offset + 1) << 16 | byteAt(offset + 2) << 8 | byteAt(offset + 3);
  const quint32 modulus = config.digits == 8 ? 100'000'000 : 1'000'000;
  // The code is padded with leading zeros to its width, and the second value is the seconds left
  // in the step: at 95 s with period 30 the counter is 3, and 30 - (95 - 90) = 25 seconds remain.
  return {QString::number(value % modulus).rightJustified(config.digits, u'0'),
          static_cast<int>(config.period - (unixSeconds - counter * config.period))};
}

OtpCode totp(const QString& keyText, const Clock& clock) {
  const OtpConfig config = otpConfig(keyText);
  // Milliseconds are floored to whole seconds, so a time just before 1970 falls in the earlier
  // second.
  return otpCodeAt(config, floorDiv(clock.nowMs(), 1000));
}

}  // namespace kd
