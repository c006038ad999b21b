/*
 * Tests the password and passphrase generators, the word list, strength scoring and
 * PasswordGeneratorDialogModel. Local helpers sort each generated character into letter, digit or
 * symbol. Repeated sampling, kSamples draws per row, checks class coverage, clamped lengths,
 * look-alike avoidance and word-list membership. The dialog test follows how each option change
 * draws a new value and emits valueChanged.
 */
#include <sodium.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <string_view>

#include "vault/passphrase_words.h"
#include "vault/password_generator.h"
#include "vault/password_strength.h"
#include "workspace/password_generator_dialog.h"

using namespace kd;

namespace {

constexpr int kSamples = 200;
// With avoidance on none of these may appear; with it off at least one must turn up across the
// samples.
const QString kLookAlikes = QStringLiteral("IOl01|");

bool isAsciiLetter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}
// Printable ASCII punctuation other than quotes, backslash and backtick.
bool isSymbol(QChar c) {
  return c.unicode() > 32 && c.unicode() < 127 && !c.isLetterOrNumber() &&
         !QStringLiteral("\"'\\`").contains(c);
}

// The binary search needs passphraseWords sorted, which wordList checks.
bool isListedWord(const QString& word) {
  const auto words = passphraseWords();
  const std::string latin = word.toStdString();
  return std::binary_search(words.begin(), words.end(), std::string_view(latin));
}

}  // namespace

class PasswordGeneratorTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(sodium_init() >= 0); }

  void password_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("letters");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<bool>("symbols");
    QTest::addColumn<bool>("avoid");
    QTest::addColumn<int>("expectedLength");
    // Lengths outside 8 to 128 are clamped to the nearest end of that range.
    QTest::newRow("shortest, every class") << 8 << true << true << true << true << 8;
    QTest::newRow("longest, every class") << 128 << true << true << true << false << 128;
    QTest::newRow("below the range") << 3 << true << true << true << true << 8;
    QTest::newRow("above the range") << 500 << true << true << true << true << 128;
    QTest::newRow("letters") << 24 << true << false << false << true << 24;
    QTest::newRow("digits, look-alikes allowed") << 8 << false << true << false << false << 8;
    QTest::newRow("digits, look-alikes avoided") << 8 << false << true << false << true << 8;
    QTest::newRow("symbols") << 16 << false << false << true << true << 16;
    QTest::newRow("letters and digits") << 8 << true << true << false << false << 8;
    QTest::newRow("no class: letters") << 12 << false << false << false << true << 12;
  }

  // Only the chosen classes, each of them in every password; look-alikes only when allowed, and
  // then they do turn up.
  void password() {
    QFETCH(int, length);
    QFETCH(bool, letters);
    QFETCH(bool, digits);
    QFETCH(bool, symbols);
    QFETCH(bool, avoid);
    QFETCH(int, expectedLength);
    // With no class picked, the generator falls back to letters.
    const bool lettersUsed = letters || (!digits && !symbols);
    PasswordOptions options{length, letters, digits, symbols, avoid};
    bool lookAlikeSeen = false;
    for (int sample = 0; sample < kSamples; ++sample) {
      const QString password = generatePassword(options);
      QCOMPARE(password.size(), expectedLength);
      bool hasLetter = false, hasDigit = false, hasSymbol = false;
      for (const QChar c : password) {
        hasLetter |= isAsciiLetter(c);
        hasDigit |= isAsciiDigit(c);
        hasSymbol |= isSymbol(c);
        QVERIFY2(isAsciiLetter(c) || isAsciiDigit(c) || isSymbol(c), qPrintable(password));
        lookAlikeSeen |= kLookAlikes.contains(c);
      }
      // Every password holds each chosen class and no other.
      QCOMPARE(hasLetter, lettersUsed);
      QCOMPARE(hasDigit, digits);
      QCOMPARE(hasSymbol, symbols);
    }
    QCOMPARE(lookAlikeSeen, !avoid);
  }

  // Each of the eight digits 2-9 is drawn about equally often (within five standard deviations).
  void charactersDrawnUniformly() {
    std::map<QChar, int> counts;
    constexpr int kPasswords = 1000;
    for (int i = 0; i < kPasswords; ++i) {
      // With look-alikes avoided only the digits 2-9 remain: 1000 passwords of 8 digits give 8000
      // draws, about 1000 for each digit.
      for (const QChar c : generatePassword({8, false, true, false, true})) ++counts[c];
    }
    QCOMPARE(counts.size(), std::size_t(8));
    // Each count is binomial with n = 8000 and p = 1/8, so sd = sqrt(8000 × 1/8 × 7/8) ≈ 29.6;
    // five of those is about 148, hence 850 to 1150.
    for (const auto& [digit, count] : counts)
      QVERIFY2(count > 850 && count < 1150, qPrintable(QString(digit)));
  }

  void passphrase_data() {
    QTest::addColumn<int>("words");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<int>("expectedWords");
    QTest::newRow("fewest, hyphen") << 4 << QChar(u'-') << 4;
    QTest::newRow("most, dot") << 10 << QChar(u'.') << 10;
    QTest::newRow("underscore") << 5 << QChar(u'_') << 5;
    QTest::newRow("space") << 6 << QChar(u' ') << 6;
    // Word counts are clamped to the range 4 to 10.
    QTest::newRow("below the range") << 1 << QChar(u'-') << 4;
    QTest::newRow("above the range") << 40 << QChar(u'-') << 10;
  }

  void passphrase() {
    QFETCH(int, words);
    QFETCH(QChar, separator);
    QFETCH(int, expectedWords);
    for (int sample = 0; sample < kSamples; ++sample) {
      const QString phrase = generatePassphrase({words, separator});
      // Splitting on the separator, even a space, gives back the words, since listed words hold
      // only a-z.
      const QStringList parts = phrase.split(separator);
      QCOMPARE(parts.size(), expectedWords);
      for (const QString& word : parts) QVERIFY2(isListedWord(word), qPrintable(phrase));
    }
  }

  // At least 7,776 words of 4 to 8 letters a-z, sorted, none twice.
  void wordList() {
    const auto words = passphraseWords();
    QVERIFY2(words.size() >= 7776, qPrintable(QString::number(words.size())));
    // greater_equal finds any neighbouring pair that is not strictly increasing, so passing means
    // the list is sorted with no duplicates.
    QVERIFY(std::adjacent_find(words.begin(), words.end(), std::greater_equal<>()) == words.end());
    for (const std::string_view word : words) {
      QVERIFY(word.size() >= 4 && word.size() <= 8);
      QVERIFY(std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
    }
  }

  void strengthLevels_data() {
    QTest::addColumn<double>("bits");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("label");
    // Entropy bands: below 28 bits scores 0, 28 scores 1, 40 through 63.9 score 2, 64 scores 3 and
    // 100 scores 4.
    QTest::newRow("none") << 0.0 << 0 << "Muito fraca";
    QTest::newRow("27.9") << 27.9 << 0 << "Muito fraca";
    QTest::newRow("28") << 28.0 << 1 << "Fraca";
    QTest::newRow("40") << 40.0 << 2 << "Razoável";
    QTest::newRow("63.9") << 63.9 << 2 << "Razoável";
    QTest::newRow("64") << 64.0 << 3 << "Forte";
    QTest::newRow("100") << 100.0 << 4 << "Muito forte";
  }

  void strengthLevels() {
    QFETCH(double, bits);
    const PasswordStrength strength = strengthOfEntropy(bits);
    QTEST(strength.score, "score");
    QTEST(strength.label, "label");
  }

  void strengthOfPasswords_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("score");
    QTest::newRow("common word") << "senha" << 0;
    QTest::newRow("common word and digits") << "senha123" << 0;
    QTest::newRow("keyboard walk") << "qwertyuiop" << 0;
    QTest::newRow("random, 24 characters") << "4AYy54GmtTFxg6MRRq83beJX" << 4;
  }

  void strengthOfPasswords() {
    QFETCH(QString, password);
    QTEST(passwordStrength(password).score, "score");
  }

  // Every option draws a new value; the last class on stays on; "Usar esta senha" hands the
  // value over.
  void dialogOptions() {
    PasswordGeneratorDialogModel dialog;
    QSignalSpy values(&dialog, &PasswordGeneratorDialogModel::valueChanged);
    // The defaults are 24 characters, every class on and look-alikes avoided, which scores 4.
    QCOMPARE(dialog.value().size(), 24);
    QVERIFY(dialog.letters() && dialog.digits() && dialog.symbols() && dialog.avoidLookAlikes());
    QCOMPARE(dialog.strength(), 4);
    QCOMPARE(dialog.strengthLabel(), QStringLiteral("Muito forte"));

    // 200 is clamped to 128.
    dialog.setLength(200);
    QCOMPARE(dialog.length(), 128);
    QCOMPARE(dialog.value().size(), 128);
    dialog.setLength(8);
    dialog.setLetters(false);
    dialog.setSymbols(false);
    // Four values so far: length 200, length 8, letters off, symbols off.
    QCOMPARE(values.count(), 4);
    // Turning off the last class on is refused: digits stay on and no new value is drawn.
    dialog.setDigits(false);
    QVERIFY(dialog.digits());
    QCOMPARE(dialog.classCount(), 1);
    QCOMPARE(values.count(), 4);
    QVERIFY(std::all_of(dialog.value().begin(), dialog.value().end(), isAsciiDigit));
    // Eight digits score at most 1.
    QVERIFY(dialog.strength() <= 1);

    dialog.regenerate();
    QCOMPARE(values.count(), 5);
    QCOMPARE(dialog.value().size(), 8);

    // Passphrase mode starts at five words joined by hyphens.
    dialog.setPassphrase(true);
    QCOMPARE(dialog.words(), 5);
    QCOMPARE(dialog.value().split(u'-').size(), 5);
    // Separator index 3 is the space, and an out-of-range index of 7 is ignored.
    dialog.setSeparatorIndex(3);
    dialog.setWords(4);
    QCOMPARE(dialog.value().split(u' ').size(), 4);
    dialog.setSeparatorIndex(7);
    QCOMPARE(dialog.separatorIndex(), 3);

    QSignalSpy finished(&dialog, &DialogModel::finished);
    const QString chosen = dialog.value();
    // use finishes the dialog with the value currently shown.
    dialog.use();
    QCOMPARE(finished.first().first().toString(), chosen);
  }
};

QTEST_GUILESS_MAIN(PasswordGeneratorTest)
#include "tst_password_generator.moc"
