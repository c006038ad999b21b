#pragma once

#include <QString>
#include <QStringView>

namespace kd {

// How hard a password is to guess, as a score from 0 to 4 and its word.
struct PasswordStrength {
  int score = 0;
  QString label;
};

// zxcvbn's estimate of the password's entropy, in bits (dictionary words, keyboard walks, dates,
// repeats and sequences count for little).
double passwordEntropyBits(QStringView password);

// The score of an entropy: 0 "Muito fraca" below 28 bits, 1 "Fraca" below 40, 2 "Razoável" below
// 64, 3 "Forte" below 100, 4 "Muito forte" from 100 bits on.
PasswordStrength strengthOfEntropy(double bits);

PasswordStrength passwordStrength(QStringView password);

}  // namespace kd
