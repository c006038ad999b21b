#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <array>

#include "core/failures.h"
#include "manual_clock.h"
#include "vault/otp.h"

using namespace kd;

namespace {

// Expected for otpauth addresses whose type is not totp or is empty, as the hotp and no-host rows
// show.
const QString kNotTotp = QStringLiteral("Use uma chave TOTP.");
// Raised for anything wrong with the key or a parameter: length, alphabet, digits, period,
// algorithm, a missing secret or bad percent-encoding.
const QString kInvalid = QStringLiteral("Chave TOTP inválida. Use Base32 ou otpauth://.");
// Raised when the otpauth text cannot be read as an address at all, such as a port that is not a
// number or a space in the host.
const QString kBadUri = QStringLiteral("O endereço otpauth:// não é válido.");

// The published test keys: the ASCII digits "1234567890" repeated to 20, 32 and 64 bytes.
const QString kRfcSha1 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
// 32 bytes are 256 bits, not a multiple of 40, so the Base32 text ends in padding; the 64-byte key
// below does too, while the 20-byte one above needs none.
const QString kRfcSha256 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
const QString kRfcSha512 = QStringLiteral(
    "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA"
    "=");
// "Hello!" followed by the bytes DE AD BE EF.
const QString kHello = QStringLiteral("JBFHX9CSUMMI2IFV");
// 16 Base32 characters carry 80 bits, exactly these 10 bytes.
const QByteArray kHelloBytes = QByteArray::fromHex("48656c6c6f21deadbeef");

// Cycles the 32-letter alphabet, so every 32 characters carry the same 20 bytes: 256 characters
// give 160 bytes, the 20-byte pattern eight times.
QString base32Run(int length) {
  const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
  QString text;
  for (int i = 0; i < length; ++i) text += alphabet.at(i % alphabet.size());
  return text;
}

QString rfcUri(const QString& secret, const QString& algorithm) {
  // Every published vector uses 8 digits and the default 30-second period, with the algorithm
  // named in the query.
  return QStringLiteral("otpauth://totp/RFC:test?secret=%1&algorithm=%2&digits=8").arg(secret, algorithm);
}

QByteArray keyOf(const OtpConfig& config) {
  // config.key is copied as raw bytes so it can be compared in hex with the expected QByteArray.
  return QByteArray(reinterpret_cast<const char*>(config.key.data()),
                    static_cast<qsizetype>(config.key.size()));
}

OtpCode totpAt(const QString& keyText, qint64 unixSeconds) {
  // ManualClock counts milliseconds, so seconds are scaled by 1000 before totp reads the time.
  test::ManualClock clock(unixSeconds * 1000);
  return totp(keyText, clock);
}

}  // namespace

// Lets OtpHash serve as a column type for QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(OtpHash)

class OtpTest : public QObject {
  Q_OBJECT

 private slots:
  void codesAtTime_data() {
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<qint64>("unixSeconds");
    QTest::addColumn<QString>("code");

    const struct {
      const char* name;
      QString secret;
      std::array<const char*, 6> codes;
    } published[] = {
        {"SHA1", kRfcSha1, {"94287082", "07081804", "14050471", "89005924", "69279037", "65353130"}},
        {"SHA256", kRfcSha256, {"46119246", "68084774", "67062674", "91819424", "90698825", "77737706"}},
        {"SHA512", kRfcSha512, {"90693936", "25091201", "99943326", "93441116", "38618901", "47863826"}},
    };
    // 20000000000 exceeds 2^32 seconds, so this row fails if the time is held in 32 bits; at 59 s
    // with 30-second steps the counter is 1.
    const qint64 times[] = {59, 1111111109, 1111111111, 1234567890, 2000000000, 20000000000};
    for (const auto& vector : published) {
      for (int i = 0; i < 6; ++i) {
        // Each hash gets six rows named like "SHA1 at 59", 18 in all.
        QTest::addRow("%s at %lld", vector.name, times[i])
            << rfcUri(vector.secret, QString::fromLatin1(vector.name)) << times[i]
            << QString::fromLatin1(vector.codes.at(i));
      }
    }
    // Six digits, a leading zero kept, keys longer than the hash's block (hashed first).
    QTest::newRow("bare secret, 6 digits") << kHello << qint64(1700000000) << "324550";
    // Repeats the SHA1 vector at 1111111109 under its own name, because the code's leading zero
    // must survive as text.
    QTest::newRow("leading zero kept")
        << rfcUri(kRfcSha1, QStringLiteral("SHA1")) << qint64(1111111109) << "07081804";
    // 160 key bytes exceed both SHA-1's 64-byte block and SHA-512's 128-byte block.
    QTest::newRow("256 characters, SHA-1") << base32Run(256) << qint64(1700000000) << "502406";
    QTest::newRow("256 characters, SHA-512")
        << QStringLiteral("otpauth://totp/x?algorithm=SHA512&secret=") + base32Run(256) << qint64(1700000000)
        << "951403";
    // The algorithm name is accepted in lower case.
    QTest::newRow("period 60, SHA-512, 8 digits")
        << QStringLiteral("otpauth://totp/x?secret=%1&algorithm=sha512&digits=8&period=60").arg(kHello)
        << qint64(1700000000) << "25721347";
    // 17 characters carry 85 bits: the 5 beyond the tenth byte are dropped.
    QTest::newRow("trailing bits dropped") << kHello + QStringLiteral("7") << qint64(1700000000) << "324550";
  }

  void codesAtTime() {
    QFETCH(QString, keyText);
    QFETCH(qint64, unixSeconds);
    QFETCH(QString, code);
    QCOMPARE(totpAt(keyText, unixSeconds).code, code);
  }

  void remainingSeconds_data() {
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<int>("remaining");
    const QString sixty = QStringLiteral("otpauth://totp/x?period=60&secret=") + kHello;
    // remaining is the period minus the whole seconds past the window start: at 59 s that is 30 -
    // 29 = 1, and at 60 s a fresh 30.
    QTest::newRow("t 59") << kHello << qint64(59'000) << 1;
    QTest::newRow("t 60") << kHello << qint64(60'000) << 30;
    // Milliseconds are dropped first, so 60.999 s still reports 30 and 89.5 s reports 1; remaining
    // runs from 1 up to the period and never reaches 0.
    QTest::newRow("t 60.999") << kHello << qint64(60'999) << 30;
    QTest::newRow("t 89.5") << kHello << qint64(89'500) << 1;
    // With a 60-second period, 60 s gives 60 and 119 s gives 60 - 59 = 1.
    QTest::newRow("period 60, t 60") << sixty << qint64(60'000) << 60;
    QTest::newRow("period 60, t 119") << sixty << qint64(119'000) << 1;
  }

  void remainingSeconds() {
    QFETCH(QString, keyText);
    QFETCH(qint64, nowMs);
    QFETCH(int, remaining);
    test::ManualClock clock(nowMs);
    QCOMPARE(totp(keyText, clock).remaining, remaining);
  }

  void codeChangesAtThePeriodBoundary() {
    // 1700000000 is 20 s into its window, so 1699999980 and 1700000009 are the first and last
    // seconds of one window and 1700000010 opens the next.
    QCOMPARE(totpAt(kHello, 1700000009).code, totpAt(kHello, 1699999980).code);
    QVERIFY(totpAt(kHello, 1700000010).code != totpAt(kHello, 1700000009).code);
  }

  void acceptedKeys_data() {
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<OtpHash>("hash");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("period");
    QTest::addColumn<QByteArray>("key");

    QTest::newRow("bare secret") << kHello << OtpHash::Sha1 << 6 << 30 << kHelloBytes;
    // Case, spaces, tabs, newlines and trailing '=' padding are all ignored before decoding.
    QTest::newRow("lower case, spaced, padded") << "  jbsw y3dp\tehpk 3pxp ==\n"
                                                << OtpHash::Sha1 << 6 << 30 << kHelloBytes;
    // Two million white-space characters do not count toward the 256-character limit.
    QTest::newRow("a million spaces around") << QString(1'000'000, u' ') + kHello + QString(1'000'000, u'\n')
                                             << OtpHash::Sha1 << 6 << 30 << kHelloBytes;
    QTest::newRow("grouped with dashes") << "JBSW-Y3DP-EHPK-3PXP" << OtpHash::Sha1 << 6 << 30 << kHelloBytes;
    // 16 characters, the shortest accepted length, give 10 bytes.
    QTest::newRow("16 characters") << base32Run(16) << OtpHash::Sha1 << 6 << 30
                                   << QByteArray::fromHex("00443214c74254b635cf");
    QTest::newRow("256 characters")
        << base32Run(256) << OtpHash::Sha1 << 6 << 30
        << QByteArray::fromHex("00443214c74254b635cf84653a56d7c675be77df").repeated(8);
    // A 17th character only adds bits beyond the tenth byte, so the key is unchanged.
    QTest::newRow("17 characters give 10 bytes")
        << kHello + QStringLiteral("A") << OtpHash::Sha1 << 6 << 30 << kHelloBytes;
    QTest::newRow("uri with lower-case algorithm, 8 digits, 60 seconds")
        << "otpauth://totp/"
           "Banco:ana@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Banco&algorithm=sha512&digits=8"
           "&period=60"
        << OtpHash::Sha512 << 8 << 60 << kHelloBytes;
    // Without algorithm, digits or period, an address gives SHA-1, 6 digits and 30 seconds, and a
    // lower-case secret is accepted.
    QTest::newRow("uri defaults") << "otpauth://totp/x?secret=jbakq3syrdoz7pza" << OtpHash::Sha1 << 6 << 30
                                  << kHelloBytes;
    QTest::newRow("uri SHA256") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=SHA256"
                                << OtpHash::Sha256 << 6 << 30 << kHelloBytes;
    // The secret is percent-decoded first, and the decoded space and '=' are then ignored as in a
    // bare key.
    QTest::newRow("uri percent-encoded secret")
        << "otpauth://totp/x?secret=JBSW%20Y3DP%3DEHPK3PXP" << OtpHash::Sha1 << 6 << 30 << kHelloBytes;
    // The label may be missing, and a counter parameter has no effect on a totp address.
    QTest::newRow("uri without label, counter ignored")
        << "otpauth://totp?counter=5&secret=JBFHX9CSUMMI2IFV" << OtpHash::Sha1 << 6 << 30 << kHelloBytes;
    // The type matches in any case, but the scheme does not; see the OTPAUTH row among the refused
    // keys.
    QTest::newRow("uri host in capitals")
        << "otpauth://TOTP/x?secret=JBFHX9CSUMMI2IFV" << OtpHash::Sha1 << 6 << 30 << kHelloBytes;
  }

  void acceptedKeys() {
    QFETCH(QString, keyText);
    QFETCH(OtpHash, hash);
    QFETCH(int, digits);
    QFETCH(int, period);
    QFETCH(QByteArray, key);
    const OtpConfig config = otpConfig(keyText);
    QCOMPARE(config.hash, hash);
    QCOMPARE(config.digits, digits);
    QCOMPARE(config.period, period);
    QCOMPARE(keyOf(config).toHex(), key.toHex());
  }

  void refusedKeys_data() {
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << "" << kInvalid;
    QTest::newRow("white space only") << " \t\n " << kInvalid;
    // 16 characters is the minimum, so 15 fails, and padding does not count toward it.
    QTest::newRow("15 characters") << base32Run(15) << kInvalid;
    QTest::newRow("15 characters after padding is removed")
        << base32Run(15) + QStringLiteral("=") << kInvalid;
    // 256 characters is the maximum.
    QTest::newRow("257 characters") << base32Run(257) << kInvalid;
    // 0, 1, 8 and 9 are outside the Base32 alphabet.
    for (const char* digit : {"0", "1", "8", "9"}) {
      QTest::addRow("contains %s", digit)
          << QStringLiteral("JBSWY3DPEHPK3PX") + QLatin1String(digit) << kInvalid;
    }
    QTest::newRow("other punctuation") << "JBSWY3DP.EHPK3PXP" << kInvalid;
    QTest::newRow("non-Latin letters") << QStringLiteral("JBFHX9CSUMMI2IFVÉ") << kInvalid;
    // 7 digits and a 45-second period are refused, though 6 and 8 digits and periods of 30 and 60
    // pass above.
    QTest::newRow("digits 7") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=7" << kInvalid;
    QTest::newRow("period 45") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=45" << kInvalid;
    // Empty, non-numeric and overflowing digit counts all give the same sentence rather than some
    // other failure.
    QTest::newRow("digits empty") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=" << kInvalid;
    QTest::newRow("digits not a number") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=six" << kInvalid;
    QTest::newRow("digits too large")
        << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=99999999999999999999" << kInvalid;
    // Only the three SHA names are accepted, and the dashed spelling is not one of them.
    QTest::newRow("algorithm MD5") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=MD5" << kInvalid;
    QTest::newRow("algorithm SHA-1 spelled with a dash")
        << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=SHA-1" << kInvalid;
    QTest::newRow("secret missing") << "otpauth://totp/x?issuer=Banco" << kInvalid;
    // The secret is read only from the query.
    QTest::newRow("secret in the label only") << "otpauth://totp/JBFHX9CSUMMI2IFV" << kInvalid;
    QTest::newRow("broken percent-encoding") << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV%ZZ" << kInvalid;
    // %FF decodes to a byte that is not valid UTF-8.
    QTest::newRow("percent-encoded invalid UTF-8")
        << "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV%FF" << kInvalid;
    // The scheme must be lower case; otherwise the whole text is read as a bare key, whose ':' and
    // '/' are not Base32.
    QTest::newRow("scheme in capitals is a bare secret")
        << "OTPAUTH://totp/x?secret=JBFHX9CSUMMI2IFV" << kInvalid;
    // hotp and an empty type get the not-TOTP sentence, not the invalid-key one.
    QTest::newRow("counter-based uri") << "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=1" << kNotTotp;
    QTest::newRow("no host") << "otpauth:///x?secret=JBFHX9CSUMMI2IFV" << kNotTotp;
    QTest::newRow("not a uri: bad port") << "otpauth://totp:port/x?secret=JBFHX9CSUMMI2IFV" << kBadUri;
    // Eight million characters, far past the 256 limit, must still fail with the invalid-key
    // sentence, bare or inside an address.
    const QString huge = base32Run(8'000'000);
    QTest::newRow("huge secret") << huge << kInvalid;
    QTest::newRow("huge uri") << QStringLiteral("otpauth://totp/x?secret=") + huge << kInvalid;
    QTest::newRow("not a uri: bad host") << "otpauth://to tp/x?secret=JBFHX9CSUMMI2IFV" << kBadUri;
  }

  void refusedKeys() {
    QFETCH(QString, keyText);
    QFETCH(QString, message);
    // Stays empty if otpConfig does not throw, so a missing failure also fails the comparison.
    QString raised;
    try {
      otpConfig(keyText);
    } catch (const FormatFailure& failure) {
      raised = failure.text();
    }
    QCOMPARE(raised, message);
    // totp must refuse the same key with the same exception type.
    QVERIFY_THROWS_EXCEPTION(FormatFailure, totpAt(keyText, 1700000000));
  }

  // Any text ends in one of the three sentences; the key text never appears in a failure.
  void arbitraryTextOnlyEverFailsWithASentence() {
    // The fixed seed makes every run try the same texts.
    QRandomGenerator random(20261215);
    const QStringList prefixes{QString(), QStringLiteral("otpauth://"), QStringLiteral("otpauth://totp/"),
                               QStringLiteral("otpauth://totp/x?secret=")};
    const QSet<QString> messages{kNotTotp, kInvalid, kBadUri};
    QSet<QString> seen;
    for (int round = 0; round < 4000; ++round) {
      // Lengths run from 1 to 299 because bounded excludes its upper end.
      QByteArray bytes(static_cast<qsizetype>(random.bounded(1, 300)), Qt::Uninitialized);
      for (char& byte : bytes) byte = static_cast<char>(random.bounded(256));
      const QString text = prefixes.at(round % prefixes.size()) +
                           (round % 2 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes));
      // Texts that parse are accepted; any exception other than FormatFailure escapes and fails
      // the test.
      try {
        otpConfig(text);
      } catch (const FormatFailure& failure) {
        QVERIFY2(messages.contains(failure.text()), qPrintable(failure.text()));
        seen.insert(failure.text());
      }
    }
    // Each of the three sentences must occur at least once, so the random texts reach every
    // failure path.
    QCOMPARE(seen, messages);
  }
};

QTEST_APPLESS_MAIN(OtpTest)
#include "tst_otp.moc"
