#pragma once

#include <QChar>
#include <QString>

namespace kd {

// What the generator's password is made of. Out-of-range lengths are brought into range; with no
// class chosen, letters are used.
struct PasswordOptions {
  static constexpr int kMinLength = 8;
  static constexpr int kMaxLength = 128;
  int length = 24;
  bool letters = true;
  bool digits = true;
  bool symbols = true;
  // Leaves out I, O, l, 0, 1 and |, which are easily read as one another.
  bool avoidLookAlikes = true;
};

// A passphrase: words of the passphrase word list joined by a separator. Out-of-range word
// counts are brought into range.
struct PassphraseOptions {
  static constexpr int kMinWords = 4;
  static constexpr int kMaxWords = 10;
  int words = 5;
  QChar separator = u'-';
};

// Every character is drawn uniformly from the chosen classes with libsodium's
// randombytes_uniform; a draw that misses one of the chosen classes is thrown away and drawn
// again, so each chosen class appears and the kept passwords stay uniform among those that
// have every class.
QString generatePassword(const PasswordOptions& options);

// Each word is drawn uniformly and independently from the word list (repeats allowed).
QString generatePassphrase(const PassphraseOptions& options);

}  // namespace kd
