#include "vault/password_generator.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vault/passphrase_words.h"

namespace kd {
namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";
// Printable ASCII punctuation, less the quotes, the backslash and the backtick, which other
// programs and forms often treat specially.
constexpr std::string_view kSymbols = "!#$%&()*+,-./:;<=>?@[]^_{|}~";
constexpr std::string_view kLookAlikes = "IOl01|";

std::uint32_t uniformIndex(std::size_t bound) {
  return randombytes_uniform(static_cast<std::uint32_t>(bound));
}

// The characters to draw from, with the class (0, 1, 2, in the order chosen) of each.
struct Alphabet {
  std::string characters;
  std::vector<std::uint8_t> classOf;
  std::uint8_t classes = 0;

  void add(std::string_view set, bool avoidLookAlikes) {
    for (const char c : set) {
      if (avoidLookAlikes && kLookAlikes.find(c) != std::string_view::npos) continue;
      characters.push_back(c);
      classOf.push_back(classes);
    }
    ++classes;
  }
};

Alphabet alphabetOf(const PasswordOptions& options) {
  Alphabet alphabet;
  const bool letters = options.letters || (!options.digits && !options.symbols);
  if (letters) alphabet.add(kLetters, options.avoidLookAlikes);
  if (options.digits) alphabet.add(kDigits, options.avoidLookAlikes);
  if (options.symbols) alphabet.add(kSymbols, options.avoidLookAlikes);
  return alphabet;
}

}  // namespace

QString generatePassword(const PasswordOptions& options) {
  const Alphabet alphabet = alphabetOf(options);
  const int length = std::clamp(options.length, PasswordOptions::kMinLength, PasswordOptions::kMaxLength);
  // Written in place, so no shorter copy of the password is left behind by a reallocation.
  QString password(length, Qt::Uninitialized);
  for (;;) {
    std::array<bool, 3> seen{};
    for (int position = 0; position < length; ++position) {
      const std::uint32_t index = uniformIndex(alphabet.characters.size());
      password[position] = QLatin1Char(alphabet.characters[index]);
      seen[alphabet.classOf[index]] = true;
    }
    if (std::all_of(seen.begin(), seen.begin() + alphabet.classes, [](bool found) { return found; }))
      return password;
  }
}

QString generatePassphrase(const PassphraseOptions& options) {
  const auto words = passphraseWords();
  const int count = std::clamp(options.words, PassphraseOptions::kMinWords, PassphraseOptions::kMaxWords);
  // Room for the longest words and their separators: the text is never reallocated.
  constexpr qsizetype kLongestWord = 8;
  QString phrase;
  phrase.reserve(count * (kLongestWord + 1));
  for (int i = 0; i < count; ++i) {
    if (i > 0) phrase.append(options.separator);
    const std::string_view word = words[uniformIndex(words.size())];
    phrase.append(QLatin1String(word.data(), static_cast<qsizetype>(word.size())));
  }
  return phrase;
}

}  // namespace kd
