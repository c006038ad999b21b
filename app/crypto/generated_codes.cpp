/*
 * Derives the pairing comparison code from a BLAKE2b hash and draws random passwords, both with
 * libsodium.
 */
#include "crypto/generated_codes.h"

#include <sodium.h>

#include <array>

#include "formats/domain_strings.h"

namespace kd {

QString pairingCode(std::string_view publicKey, std::string_view requestId) {
  // The request id comes first in the hashed text, although it is the second parameter here.
  const std::string input = domain::pairingInput(requestId, publicKey);
  std::array<unsigned char, 32> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(input.data()),
                     input.size(), nullptr, 0);
  constexpr int kCodeBytes = 6;
  const QString hex = QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(digest.data()), kCodeBytes).toHex().toUpper());
  return hex.mid(0, 4) + u'-' + hex.mid(4, 4) + u'-' + hex.mid(8, 4);
}

QString generatePassword() {
  static_assert(kPasswordAlphabet.size() == 68);
  QString password;
  password.reserve(kGeneratedPasswordLength);
  for (int position = 0; position < kGeneratedPasswordLength; ++position) {
    // randombytes_uniform gives an unbiased index below 68, which a plain modulo of a random word
    // would not.
    const auto index = randombytes_uniform(static_cast<std::uint32_t>(kPasswordAlphabet.size()));
    password.append(QLatin1Char(kPasswordAlphabet[index]));
  }
  return password;
}

}  // namespace kd
