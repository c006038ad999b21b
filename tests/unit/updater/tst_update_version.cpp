/*
 * Checks that UpdateVersion::parse accepts only texts of the form major.minor.patch+build made of
 * plain ASCII decimal numbers, and that parsed versions order part by part. Each test is
 * data-driven: a _data slot fills a table of named columns and the matching slot runs once per
 * row. Accepted rows are also checked for a round trip, where parts holds the four numbers and
 * text() gives back the input unchanged.
 */
#include <QTest>

#include "updater/update_version.h"

using namespace kd;

// Registering std::strong_ordering as a metatype lets it be a QTest column, so comparison rows can
// state the expected order directly.
Q_DECLARE_METATYPE(std::strong_ordering)

class UpdateVersionTest : public QObject {
  Q_OBJECT

 private slots:
  void readsTheFourNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<quint32>>("parts");
    QTest::newRow("the app's own") << QStringLiteral("0.8.2+24") << QList<quint32>{0, 8, 2, 24};
    QTest::newRow("all zero") << QStringLiteral("0.0.0+0") << QList<quint32>{0, 0, 0, 0};
    // Nine digits per part is the widest accepted number; the refused "ten digits" row marks the
    // edge from the other side, and 999999999 still fits in quint32.
    QTest::newRow("nine digits each") << QStringLiteral("999999999.999999999.999999999+999999999")
                                      << QList<quint32>{999999999, 999999999, 999999999, 999999999};
    QTest::newRow("zeros inside a number")
        << QStringLiteral("10.200.3000+40000") << QList<quint32>{10, 200, 3000, 40000};
  }
  // Comparing both parts and text() makes a row fail if parsing reorders, drops or reformats any
  // number.
  void readsTheFourNumbers() {
    QFETCH(QString, text);
    QFETCH(QList<quint32>, parts);
    const std::optional<UpdateVersion> version = UpdateVersion::parse(text);
    QVERIFY(version);
    // parts is turned into a QList<quint32> so both sides of QCOMPARE have the column's type.
    QCOMPARE(QList<quint32>(version->parts.begin(), version->parts.end()), parts);
    QCOMPARE(version->text(), text);
  }

  // Anything but four plain decimal numbers in that form is no version. A leading zero is refused
  // too, so that "01.2.3+4" and "1.2.3+4" cannot both name one release.
  void refusesOddTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("two numbers") << QStringLiteral("1.2");
    QTest::newRow("no build") << QStringLiteral("1.2.3");
    QTest::newRow("build not a number") << QStringLiteral("1.2.3+x");
    QTest::newRow("leading zero in major") << QStringLiteral("01.2.3+4");
    QTest::newRow("leading zero in build") << QStringLiteral("1.2.3+04");
    QTest::newRow("minus sign") << QStringLiteral("-1.0.0+1");
    QTest::newRow("plus sign") << QStringLiteral("+1.0.0+1");
    QTest::newRow("ten digits") << QStringLiteral("1000000000.0.0+1");
    QTest::newRow("four dotted numbers") << QStringLiteral("1.2.3.4");
    QTest::newRow("two builds") << QStringLiteral("1.2.3+4+5");
    QTest::newRow("empty number") << QStringLiteral("1..3+4");
    QTest::newRow("space before") << QStringLiteral(" 1.2.3+4");
    QTest::newRow("space after") << QStringLiteral("1.2.3+4 ");
    QTest::newRow("line break after") << QStringLiteral("1.2.3+4\n");
    QTest::newRow("pre-release part") << QStringLiteral("1.2.3-beta+4");
    // These are decimal digits in Unicode but still refused, so only '0' to '9' count as digits.
    QTest::newRow("full-width digit") << QStringLiteral("\uFF11.2.3+4");
    QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0661.2.3+4");
  }
  void refusesOddTexts() {
    QFETCH(QString, text);
    QVERIFY(!UpdateVersion::parse(text));
  }

  // Part by part, numerically: a higher build of the same release is newer, and 0.10 is newer
  // than 0.9.
  void comparesPartByPart_data() {
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<std::strong_ordering>("order");
    QTest::newRow("same") << QStringLiteral("0.8.2+24") << QStringLiteral("0.8.2+24")
                          << std::strong_ordering::equal;
    QTest::newRow("newer minor") << QStringLiteral("0.8.2+24") << QStringLiteral("0.9.0+25")
                                 << std::strong_ordering::less;
    QTest::newRow("build alone") << QStringLiteral("0.8.2+25") << QStringLiteral("0.8.2+24")
                                 << std::strong_ordering::greater;
    // As text "0.10" sorts before "0.9", but as numbers 10 > 9; the build 99 is never reached
    // because the minor part already decides.
    QTest::newRow("numbers, not texts")
        << QStringLiteral("0.10.0+1") << QStringLiteral("0.9.0+99") << std::strong_ordering::greater;
    QTest::newRow("patch numerically")
        << QStringLiteral("0.8.9+30") << QStringLiteral("0.8.10+1") << std::strong_ordering::less;
    QTest::newRow("major outweighs all")
        << QStringLiteral("1.0.0+0") << QStringLiteral("0.999999999.999999999+999999999")
        << std::strong_ordering::greater;
    // Build numbers do not carry across releases: minor 9 beats minor 8 even with build 1 against
    // 24.
    QTest::newRow("older build of a newer release")
        << QStringLiteral("0.9.0+1") << QStringLiteral("0.8.2+24") << std::strong_ordering::greater;
  }
  void comparesPartByPart() {
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(std::strong_ordering, order);
    const std::optional<UpdateVersion> a = UpdateVersion::parse(left);
    const std::optional<UpdateVersion> b = UpdateVersion::parse(right);
    QVERIFY(a && b);
    QVERIFY((*a <=> *b) == order);
    // Swapping the operands must reverse the result; 0 <=> x turns less into greater, greater into
    // less and keeps equal.
    QVERIFY((*b <=> *a) == (0 <=> (*a <=> *b)));
  }
};

QTEST_APPLESS_MAIN(UpdateVersionTest)
#include "tst_update_version.moc"
