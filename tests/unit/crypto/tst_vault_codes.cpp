/*
 * Tests the short codes and strings VaultCrypto produces. Pairing codes are checked against fixed
 * known answers and a fixed shape, and generated passwords for length, alphabet and uniqueness.
 * The associated-data strings for items, root and recovery keys and the device PIN are compared
 * with exact literals, and bytes() with its UTF-8 output. Every slot uses the one VaultCrypto
 * member, and no slot depends on another having run.
 */
#include <QtTest>

#include "crypto/vault_crypto.h"
#include "formats/domain_strings.h"

using namespace kd;

class VaultCodesTest : public QObject {
  Q_OBJECT

  VaultCrypto m_crypto;

 private slots:
  // Known answers computed with an independent BLAKE2b (Python's hashlib).
  void pairingCodeKnownAnswers() {
    // Fixed inputs: any change in what pairingCode hashes, or in how it formats the digest, breaks
    // both expected codes.
    const std::string requestId = "4c1d8e2a-7b3f-4a9e-b5c6-d2e1f0a9b8c7";
    const std::string publicKey = "q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=";
    QCOMPARE(m_crypto.pairingCode(publicKey, requestId), QStringLiteral("738A-8398-CFB6"));
    // The request id and the public key swapped give another code.
    QCOMPARE(m_crypto.pairingCode(requestId, publicKey), QStringLiteral("CB77-9ED3-45B7"));
  }

  void pairingCodeShape() {
    // Three groups of four upper-case hex digits joined by hyphens, 4 + 1 + 4 + 1 + 4 = 14
    // characters; 200 request ids give 200 digests to check the formatting on.
    static const QRegularExpression shape(QStringLiteral("^[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$"));
    for (int i = 0; i < 200; ++i) {
      const std::string id = std::to_string(i);
      const QString code = m_crypto.pairingCode("public-key", id);
      QCOMPARE(code.size(), 14);
      QVERIFY2(shape.match(code).hasMatch(), qPrintable(code));
    }
  }

  void generatedPasswords() {
    const QString alphabet =
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!@#$%&*+-=?");
    QCOMPARE(alphabet.size(), 68);
    QSet<QChar> seen;
    QSet<QString> passwords;
    for (int i = 0; i < 500; ++i) {
      const QString password = m_crypto.generate();
      QCOMPARE(password.size(), 24);
      for (const QChar character : password) {
        QVERIFY2(alphabet.contains(character), qPrintable(password));
        seen.insert(character);
      }
      // Checks the look-alikes I, O, l, 0 and 1 one by one, apart from the alphabet check above.
      for (const QChar lookAlike : QStringLiteral("IOl01")) QVERIFY(!password.contains(lookAlike));
      passwords.insert(password);
    }
    // A repeated password would collapse in the set and leave fewer than 500.
    QCOMPARE(passwords.size(), 500);
    // 12,000 uniform draws from 68 characters reach every one of them.
    QCOMPARE(seen.size(), 68);
  }

  void domainStrings_data() {
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");
    // Fields are joined by colons in argument order after a fixed prefix, so reordered arguments
    // give a different string.
    QTest::newRow("item") << QString::fromStdString(m_crypto.itemAAD("u-1", "i-2", "k-3", 12))
                          << QStringLiteral("kd:item:1:u-1:i-2:k-3:12");
    QTest::newRow("item, first revision")
        << QString::fromStdString(m_crypto.itemAAD("u", "i", "k", 1)) << QStringLiteral("kd:item:1:u:i:k:1");
    // The revision is written digit for digit, however large.
    QTest::newRow("item, large revision")
        << QString::fromStdString(m_crypto.itemAAD("u", "i", "k", 9007199254740993))
        << QStringLiteral("kd:item:1:u:i:k:9007199254740993");
    QTest::newRow("root") << QString::fromStdString(domain::rootKeyAAD("u-1", "k-3"))
                          << QStringLiteral("kd:root:1:u-1:k-3");
    QTest::newRow("recovery") << QString::fromStdString(domain::recoveryAAD("u-1", "k-3"))
                              << QStringLiteral("kd:recovery:1:u-1:k-3");
    QTest::newRow("device PIN") << QString::fromStdString(std::string(domain::kDevicePin))
                                << QStringLiteral("kd:device-pin:1");
  }
  void domainStrings() {
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
  }

  void bytesAreUtf8() {
    // bytes() gives the UTF-8 encoding, with four bytes for the character outside the BMP, and an
    // empty string for a null QString.
    QCOMPARE(m_crypto.bytes(QStringLiteral("Çé🔑")), std::string("\xc3\x87\xc3\xa9\xf0\x9f\x94\x91"));
    QCOMPARE(m_crypto.bytes(QString()), std::string());
  }
};

QTEST_GUILESS_MAIN(VaultCodesTest)
#include "tst_vault_codes.moc"
