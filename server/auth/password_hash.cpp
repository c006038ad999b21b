/*
 * Hashes and verifies sign-in passwords with libsodium's Argon2id string format, which carries the
 * salt and limits inside the stored text. Passwords pass through a SecretBytes copy, and the
 * temporary QByteArray holding their UTF-8 is zeroed. placeholderPasswordHash hashes 32 random
 * bytes once, so unknown addresses can be checked at the same cost as real ones.
 */
#include "server/auth/password_hash.h"

#include <sodium.h>

#include <stdexcept>

#include "core/secret_bytes.h"

namespace kd::server {
namespace {

SecretBytes utf8Of(const QString& text) {
  QByteArray bytes = text.toUtf8();
  SecretBytes secret(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // Zeroes the temporary UTF-8 copy so the password survives only in the SecretBytes.
  sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  return secret;
}

// The password's bytes for libsodium, which takes no null pointer even for an empty password.
const char* passwordBytes(const SecretBytes& bytes) {
  return bytes.size() > 0 ? reinterpret_cast<const char*>(bytes.data()) : "";
}

}  // namespace

QString hashPassword(const QString& password) {
  const SecretBytes bytes = utf8Of(password);
  char encoded[crypto_pwhash_STRBYTES];
  // The interactive limits are written into the encoded string, so verifyPassword reads them back
  // from the stored hash. A nonzero result, for example from running out of memory, throws.
  if (crypto_pwhash_str(encoded, passwordBytes(bytes), bytes.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("crypto_pwhash_str falhou");
  return QString::fromLatin1(encoded);
}

bool verifyPassword(const QString& encodedHash, const QString& password) {
  const SecretBytes bytes = utf8Of(password);
  const QByteArray encoded = encodedHash.toLatin1();
  // The encoded hash is plain ASCII, so the Latin-1 conversion keeps it intact.
  return crypto_pwhash_str_verify(encoded.constData(), passwordBytes(bytes), bytes.size()) == 0;
}

const QString& placeholderPasswordHash() {
  // Made from random bytes, of which nothing is kept.
  static const QString placeholder = [] {
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    const QString hash = hashPassword(
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toBase64()));
    sodium_memzero(random, sizeof random);
    return hash;
  }();
  return placeholder;
}

}  // namespace kd::server
