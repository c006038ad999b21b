/*
 * Randomness, hashing and time formatting for the service, built on libsodium and Qt; tokens and
 * codes come from libsodium's generator and are kept only as BLAKE2b hex digests.
 */
#include "server/support/secrets.h"

#include <sodium.h>

#include <QDateTime>
#include <QUuid>

namespace kd::server {

QString newId() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QString randomToken(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  randombytes_buf(raw.data(), static_cast<size_t>(raw.size()));
  const QString token =
      QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  // The raw bytes are wiped once encoded, so only the Base64url text outlives the call.
  sodium_memzero(raw.data(), static_cast<size_t>(raw.size()));
  return token;
}

QString randomDigits(int digits) {
  QString code;
  // randombytes_uniform(10) yields 0 to 9 without modulo bias, and leading zeros stay: six digits
  // may give "004719".
  for (int i = 0; i < digits; ++i) code += QChar(u'0' + static_cast<char16_t>(randombytes_uniform(10)));
  return code;
}

QString hashBytes(const QByteArray& bytes) {
  unsigned char digest[crypto_generichash_BYTES];
  // No key is passed, so equal inputs always give equal digests, which lets a stored hash be
  // looked up by hashing the presented secret.
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long long>(bytes.size()), nullptr, 0);
  // 32 digest bytes become 64 lower-case hex characters.
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

QString hashSecret(const QString& secret) {
  return hashBytes(secret.toUtf8());
}

QString isoTime(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

}  // namespace kd::server
