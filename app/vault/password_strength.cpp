/*
 * Rates how hard a password is to guess. Its UTF-8 form goes to zxcvbn for an entropy estimate in
 * bits, and strengthOfEntropy maps that number to a score and a label by fixed thresholds.
 */
#include "vault/password_strength.h"

#include <sodium.h>
#include <zxcvbn.h>

#include <QByteArray>
#include <array>

namespace kd {

double passwordEntropyBits(QStringView password) {
  QByteArray utf8 = password.toUtf8();
  const double bits = ZxcvbnMatch(utf8.constData(), nullptr, nullptr);
  // The UTF-8 copy holds the password itself, so it is wiped before the result leaves.
  sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return bits;
}

PasswordStrength strengthOfEntropy(double bits) {
  struct Level {
    double below;
    const char* label;
  };
  static constexpr std::array<Level, 4> kLevels{
      {{28, "Muito fraca"}, {40, "Fraca"}, {64, "Razoável"}, {100, "Forte"}}};
  // The first threshold above the bits wins. For example, 50 bits passes 28 and 40 and first falls
  // below 64, giving score 2, "Razoável".
  for (std::size_t score = 0; score < kLevels.size(); ++score) {
    if (bits < kLevels[score].below)
      return {static_cast<int>(score), QString::fromUtf8(kLevels[score].label)};
  }
  return {static_cast<int>(kLevels.size()), QStringLiteral("Muito forte")};
}

PasswordStrength passwordStrength(QStringView password) {
  return strengthOfEntropy(passwordEntropyBits(password));
}

}  // namespace kd
