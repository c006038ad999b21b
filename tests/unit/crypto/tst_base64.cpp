/*
 * Tests the Base64 codec in its plain form (toBase64, fromBase64) and its secret form
 * (toBase64Secret, fromBase64Secret) against the same data. Each known answer is checked in both
 * directions through both forms. Every non-canonical input must throw FormatFailure from both
 * decoders. A loop then round-trips lengths 0 to 69, so each padding case recurs many times.
 */
#include <QtTest>
#include <numeric>

#include "core/failures.h"
#include "formats/base64.h"

using namespace kd;

class Base64Test : public QObject {
  Q_OBJECT

 private slots:
  // Known answers of the standard alphabet with padding (RFC 4648 test vectors and a run of all
  // 256 byte values, written by an independent encoder).
  void encodesKnownAnswers_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("f") << QByteArray("f") << QStringLiteral("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QStringLiteral("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QStringLiteral("Zm9v");
    QTest::newRow("foobar") << QByteArray("foobar") << QStringLiteral("Zm9vYmFy");
    // The bytes fb ff bf produce the last two alphabet characters, the ones where the standard and
    // URL-safe alphabets differ.
    QTest::newRow("plus and slash") << QByteArray("\xfb\xff\xbf", 3) << QStringLiteral("+/+/");
    // iota fills the bytes 0, 1, ..., 255. Only the first 45 are used: 15 full groups of three, so
    // the expected text has 60 characters and no padding.
    QByteArray all(256, '\0');
    std::iota(all.begin(), all.end(), 0);
    QTest::newRow("all bytes, first 45")
        << all.left(45) << QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKiss");
  }
  void encodesKnownAnswers() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The view carries the explicit size, so the empty row and any zero byte reach the codec
    // unchanged.
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QCOMPARE(QString::fromStdString(toBase64(view)), text);
    // The secret encoder takes unsigned bytes, so the same view is reinterpreted rather than
    // copied. Its output is read back as Latin-1, which is enough for Base64 text.
    const auto secret =
        toBase64Secret(std::span(reinterpret_cast<const unsigned char*>(view.data()), view.size()));
    QCOMPARE(QString::fromLatin1(secret.view()), text);

    const auto decoded = fromBase64(text.toStdString());
    QCOMPARE(
        QByteArray(reinterpret_cast<const char*>(decoded.data()), static_cast<qsizetype>(decoded.size())),
        bytes);
    // The secret decoder must give the same bytes as the plain one for every row.
    const SecretBytes secretDecoded = fromBase64Secret(text.toStdString());
    QCOMPARE(QByteArray(secretDecoded.view().data(), static_cast<qsizetype>(secretDecoded.size())), bytes);
  }

  // Only the canonical form is read: everything else is a FormatFailure, never a crash.
  void refusesOtherForms_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("missing padding") << QByteArray("Zg");
    QTest::newRow("short padding") << QByteArray("Zg=");
    QTest::newRow("padding in the middle") << QByteArray("Zg==Zg==");
    QTest::newRow("too much padding") << QByteArray("Zm8==");
    QTest::newRow("url-safe alphabet") << QByteArray("-_-_");
    QTest::newRow("leading space") << QByteArray(" Zm9v");
    QTest::newRow("trailing line break") << QByteArray("Zm9v\n");
    QTest::newRow("inner space") << QByteArray("Zm9v Zm9v");
    // Canonical text needs the unused low bits of the last character before the padding to be
    // zero. These two rows set some of them.
    QTest::newRow("non-zero trailing bits") << QByteArray("Zh==");
    QTest::newRow("non-zero trailing bits before one pad") << QByteArray("Zm9=");
    QTest::newRow("padding inside the last group") << QByteArray("Zg=v");
    QTest::newRow("single character") << QByteArray("Z");
    QTest::newRow("only padding") << QByteArray("====");
    QTest::newRow("non-ASCII") << QByteArray("Zm9v\xc3\xa9");
    // Non-ASCII bytes inside an otherwise complete group of four, so rejection cannot rest on
    // group count alone.
    QTest::newRow("non-ASCII byte in a full group") << QByteArray("Zm9\xbb");
    QTest::newRow("two-byte character in a full group") << QByteArray("Zm\xd2\xbb");
    // The explicit length 4 keeps the zero byte. Without it, QByteArray would stop at the zero.
    QTest::newRow("embedded zero") << QByteArray("Zm\0v", 4);
  }
  void refusesOtherForms() {
    QFETCH(QByteArray, text);
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    // Both decoders must refuse each row with the same failure type.
    QVERIFY_THROWS_EXCEPTION(FormatFailure, fromBase64(view));
    QVERIFY_THROWS_EXCEPTION(FormatFailure, fromBase64Secret(view));
  }

  void roundTripsEveryLength() {
    std::vector<unsigned char> bytes;
    // The byte pushed after each check grows the input for the next pass, starting from the empty
    // vector. length * 37 + 11 is truncated to unsigned char: length 7 gives 270, stored as 14.
    for (int length = 0; length < 70; ++length) {
      QCOMPARE(fromBase64(toBase64(bytes)), bytes);
      bytes.push_back(static_cast<unsigned char>(length * 37 + 11));
    }
  }
};

// Runs the slots without creating a GUI application.
QTEST_GUILESS_MAIN(Base64Test)
#include "tst_base64.moc"
