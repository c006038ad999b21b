/*
 * Turns a typed password into UTF-8 secret bytes and derives a fixed-size key from them with
 * Argon2id. The static_asserts check the shared KDF constants against libsodium's limits, so a
 * wrong constant stops the build instead of failing at run time.
 */
#include "crypto/password_key.h"

#include <sodium.h>

#include <QByteArray>
#include <QString>

#include "core/failures.h"

namespace kd {

static_assert(password_kdf::kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(password_kdf::kMemory >= crypto_pwhash_MEMLIMIT_MIN);
static_assert(password_kdf::kOps >= crypto_pwhash_OPSLIMIT_MIN);

SecretBytes secretUtf8(QStringView text) {
  QByteArray utf8 = text.toUtf8();
  SecretBytes bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  // The temporary QByteArray is zeroed once its bytes have been copied, so only the SecretBytes
  // copy still holds the password.
  sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return bytes;
}

GuardedKey derivePasswordKey(const SecretBytes& passwordUtf8, std::span<const unsigned char> salt) {
  // crypto_pwhash_PASSWD_MIN is 0, so only the upper limits can be crossed.
  static_assert(crypto_pwhash_PASSWD_MIN == 0);
  // The salt must be exactly the library's salt size. A salt one byte short is refused here
  // instead of reaching crypto_pwhash.
  if (passwordUtf8.size() > crypto_pwhash_PASSWD_MAX || salt.size() != crypto_pwhash_SALTBYTES) {
    throw TypeFailure(QStringLiteral("Senha ou salt fora dos limites da derivação."));
  }
  GuardedKey key(password_kdf::kKeyBytes);
  const int result = key.write([&](std::span<unsigned char> out) {
    return crypto_pwhash(out.data(), out.size(), reinterpret_cast<const char*>(passwordUtf8.data()),
                         passwordUtf8.size(), salt.data(), password_kdf::kOps, password_kdf::kMemory,
                         crypto_pwhash_ALG_ARGON2ID13);
  });
  // crypto_pwhash reports failure with a nonzero result, for example when the memory limit cannot
  // be allocated. The partly written key is then dropped with the throw.
  if (result != 0) throw CryptoFailure(QStringLiteral("A derivação da chave falhou."));
  return key;
}

}  // namespace kd
