/*
 * Tests parseAppcast, which reads an RSS 2.0 update feed with namespaced version and signature
 * fields into AppcastItem values, and newestUpdate, which picks the item to offer. feedOf wraps
 * item text in a channel with the namespace declared, and validItem builds one complete item. The
 * table tests replace one fragment of that item and expect it to be dropped while a valid
 * neighbour is still read. Feeds that are not XML, not this RSS shape, or larger than
 * kAppcastSizeLimit fail as a whole with a FormatFailure sentence, whereas incomplete items are
 * only left out.
 */
#include <QTest>
#include <string>

#include "core/failures.h"
#include "formats/base64.h"
#include "updater/appcast.h"

using namespace kd;

namespace {

// Bytes whose Base64 starts with "+", a character the URL-safe alphabet writes otherwise.
QByteArray signatureBytes(int size) {
  // Byte 0 is 0xFB = 11111011, whose top six bits 111110 = 62 are written '+' in standard Base64.
  // The char cast wraps later values modulo 256.
  QByteArray bytes(size, '\0');
  for (int index = 0; index < size; ++index) bytes[index] = static_cast<char>(index * 7 + 0xFB);
  return bytes;
}

QString base64Of(const QByteArray& bytes) {
  return QString::fromStdString(
      toBase64(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

// 64 bytes are 21 groups of three plus one byte, so the text is 88 characters ending in "==". The
// padding row chops those two characters.
const QString kSignature = base64Of(signatureBytes(64));

// A complete item of version 0.9.0+25; the tables below change one piece of its text.
QString validItem(const QString& version = QStringLiteral("0.9.0+25")) {
  // %1 fills the title, the version and the file name in the URL, so another version changes all
  // three together. %2 is the signature. The URL carries an explicit port and the description
  // spans a newline.
  return QStringLiteral(
             "<item>\n"
             "  <title>Keldora %1</title>\n"
             "  <keldora:version>%1</keldora:version>\n"
             "  <description>Primeira linha.\nSegunda linha.</description>\n"
             "  <pubDate>Wed, 16 Dec 2026 10:00:00 +0000</pubDate>\n"
             "  <enclosure url=\"https://updates.example:8443/updates/keldora_%1_amd64.deb\" "
             "length=\"12345\"\n"
             "             type=\"application/vnd.debian.binary-package\" keldora:edSignature=\"%2\"/>\n"
             "</item>\n")
      .arg(version, kSignature);
}

QByteArray feedOf(const QString& items) {
  // The prefix is declared on the rss element, and items are placed inside the channel after its
  // title.
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<rss version=\"2.0\" xmlns:keldora=\"https://keldora.com.br/xmlns/updates\">\n"
             "<channel>\n<title>Keldora</title>\n%1</channel>\n</rss>\n")
      .arg(items)
      .toUtf8();
}

// On success this returns a marker that matches no expected sentence, so a feed that parses fails
// the comparison.
QString failureOf(const QByteArray& feed) {
  try {
    parseAppcast(feed);
  } catch (const FormatFailure& failure) {
    return failure.text();
  }
  return QStringLiteral("(no failure)");
}

const QString kNotXml = QStringLiteral("O feed de atualizações não é um XML válido.");
const QString kOtherDocument = QStringLiteral("O feed de atualizações não está no formato esperado.");
const QString kTooLong = QStringLiteral("O feed de atualizações é grande demais.");

}  // namespace

class AppcastTest : public QObject {
  Q_OBJECT

 private slots:
  void readsEveryField() {
    // Two items come back in feed order, so front is 0.9.0+25 and back is 0.10.0+26.
    const std::vector<AppcastItem> items =
        parseAppcast(feedOf(validItem() + validItem(QStringLiteral("0.10.0+26"))));
    QCOMPARE(items.size(), std::size_t{2});
    const AppcastItem& item = items.front();
    QCOMPARE(item.version.text(), QStringLiteral("0.9.0+25"));
    QCOMPARE(item.title, QStringLiteral("Keldora 0.9.0+25"));
    QCOMPARE(item.notes, QStringLiteral("Primeira linha.\nSegunda linha."));
    QCOMPARE(item.url,
             QUrl(QStringLiteral("https://updates.example:8443/updates/keldora_0.9.0+25_amd64.deb")));
    QCOMPARE(item.length, qint64{12345});
    // The attribute is decoded back to the original 64 bytes.
    QCOMPARE(item.signature, signatureBytes(64));
    QCOMPARE(items.back().version.text(), QStringLiteral("0.10.0+26"));
  }

  // What is not a feed of ours fails as a whole, with a sentence for the person.
  void refusesWhatIsNotTheFeed_data() {
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("failure");
    QTest::newRow("empty") << QByteArray() << kNotXml;
    QTest::newRow("plain text") << QByteArray("Keldora 0.9.0+25") << kNotXml;
    QTest::newRow("JSON") << QByteArray(R"({"version": "0.9.0+25"})") << kNotXml;
    // Chopping 30 bytes cuts the closing tags, leaving unfinished XML.
    QTest::newRow("cut short") << feedOf(validItem()).chopped(30) << kNotXml;
    QTest::newRow("unclosed item") << feedOf(QStringLiteral("<item><title>x</title>")) << kNotXml;
    // An undeclared prefix is a namespace error, so the whole feed is refused as not XML rather
    // than the item being skipped.
    QTest::newRow("undeclared prefix")
        << QByteArray("<rss version=\"2.0\"><channel><item><u:version>1</u:version></item></channel></rss>")
        << kNotXml;
    // A second root element after the document makes the whole text invalid XML.
    QTest::newRow("text after the document") << feedOf(validItem()) + "<rss/>" << kNotXml;
    // Well-formed XML that is not an RSS 2.0 document with a channel gets the wrong-format
    // sentence.
    QTest::newRow("HTML page") << QByteArray("<html><body><h1>404</h1></body></html>") << kOtherDocument;
    QTest::newRow("RSS without version") << QByteArray("<rss><channel></channel></rss>") << kOtherDocument;
    QTest::newRow("RSS 0.91") << QByteArray("<rss version=\"0.91\"><channel></channel></rss>")
                              << kOtherDocument;
    QTest::newRow("RSS in a namespace")
        << QByteArray("<rss xmlns=\"urn:other\" version=\"2.0\"><channel></channel></rss>") << kOtherDocument;
    QTest::newRow("Atom") << QByteArray("<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry/></feed>")
                          << kOtherDocument;
    QTest::newRow("no channel") << QByteArray("<rss version=\"2.0\"><item/></rss>") << kOtherDocument;
    // A DTD declaring entities is refused as a wrong format even though this expansion is small: b
    // is four copies of ten-character a.
    QTest::newRow("entity declarations")
        << QByteArray(
               "<?xml version=\"1.0\"?>\n"
               "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
               "<rss version=\"2.0\"><channel><title>&b;</title></channel></rss>")
        << kOtherDocument;
    QTest::newRow("one byte over 1 MiB") << [] {
      QByteArray feed = feedOf(validItem());
      // Trailing spaces after the root are allowed whitespace, so only the size can cause the
      // failure.
      return feed + QByteArray(kAppcastSizeLimit + 1 - feed.size(), ' ');
    }() << kTooLong;
  }
  void refusesWhatIsNotTheFeed() {
    QFETCH(QByteArray, feed);
    QFETCH(QString, failure);
    QCOMPARE(failureOf(feed), failure);
  }

  // Exactly 1 MiB is still read.
  void readsAFeedOfTheLargestSize() {
    QByteArray feed = feedOf(validItem());
    // Pads the same feed to exactly kAppcastSizeLimit bytes.
    feed.append(QByteArray(kAppcastSizeLimit - feed.size(), ' '));
    QCOMPARE(feed.size(), kAppcastSizeLimit);
    QCOMPARE(parseAppcast(feed).size(), std::size_t{1});
  }

  // An item with a missing or odd field is left out; the good item next to it still counts.
  void skipsItemsThatAreNotWhole_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // These fragments match validItem's text exactly, so replace() finds them.
    const QString version = QStringLiteral("<keldora:version>0.9.0+25</keldora:version>");
    const QString url =
        QStringLiteral("url=\"https://updates.example:8443/updates/keldora_0.9.0+25_amd64.deb\"");
    const QString length = QStringLiteral("length=\"12345\"");
    const QString signature = QStringLiteral("keldora:edSignature=\"%1\"").arg(kSignature);
    const auto versionAs = [&](const char* text) {
      return QStringLiteral("<keldora:version>%1</keldora:version>").arg(QString::fromUtf8(text));
    };
    const auto lengthAs = [](const char* text) {
      return QStringLiteral("length=\"%1\"").arg(QString::fromUtf8(text));
    };
    const auto signatureAs = [](const QString& text) {
      return QStringLiteral("keldora:edSignature=\"%1\"").arg(text);
    };

    // An empty replacement deletes the fragment.
    QTest::newRow("no title") << QStringLiteral("<title>Keldora 0.9.0+25</title>") << QString();
    QTest::newRow("no version") << version << QString();
    // Without the prefix the element is in no namespace and does not count as the version.
    QTest::newRow("version outside the namespace")
        << version << QStringLiteral("<version>0.9.0+25</version>");
    QTest::newRow("version twice") << version << version + version;
    QTest::newRow("version with an element")
        << version << QStringLiteral("<keldora:version>0.9.0<b/>+25</keldora:version>");
    // Versions need three numbers and a numeric build after '+', with no leading zero and no sign.
    QTest::newRow("version 1.2") << version << versionAs("1.2");
    QTest::newRow("version 1.2.3+x") << version << versionAs("1.2.3+x");
    QTest::newRow("version 01.2.3+4") << version << versionAs("01.2.3+4");
    QTest::newRow("version -1.0.0+1") << version << versionAs("-1.0.0+1");
    // Renaming the tag keeps an element there, but not an enclosure.
    QTest::newRow("no enclosure") << QStringLiteral("<enclosure") << QStringLiteral("<other");
    // A second full enclosure goes just before </item>, so the item has two.
    QTest::newRow("two enclosures")
        << QStringLiteral("</item>")
        << QStringLiteral("<enclosure %1 %2 %3/></item>").arg(url, length, signature);
    QTest::newRow("no url") << url << QString();
    // Only https is accepted; these rows swap just the scheme.
    QTest::newRow("http url") << QStringLiteral("url=\"https:") << QStringLiteral("url=\"http:");
    QTest::newRow("ftp url") << QStringLiteral("url=\"https:") << QStringLiteral("url=\"ftp:");
    QTest::newRow("relative url") << url << QStringLiteral("url=\"/updates/keldora.deb\"");
    QTest::newRow("url without host") << url << QStringLiteral("url=\"https:///keldora.deb\"");
    QTest::newRow("no length") << length << QString();
    // Length must be a positive plain decimal. Sign, leading zero, space, exponent form and 19
    // digits are all refused, even though 1234567890123456789 fits in qint64.
    QTest::newRow("length 0") << length << lengthAs("0");
    QTest::newRow("negative length") << length << lengthAs("-12345");
    QTest::newRow("length with a sign") << length << lengthAs("+12345");
    QTest::newRow("length with a leading zero") << length << lengthAs("012345");
    QTest::newRow("length with spaces") << length << lengthAs(" 12345");
    QTest::newRow("length in exponent form") << length << lengthAs("1e4");
    QTest::newRow("length of 19 digits") << length << lengthAs("1234567890123456789");
    QTest::newRow("length not a number") << length << lengthAs("doze");
    QTest::newRow("no signature") << signature << QString();
    QTest::newRow("signature outside the namespace")
        << signature << QStringLiteral("edSignature=\"%1\"").arg(kSignature);
    QTest::newRow("signature not Base64") << signature << signatureAs(QStringLiteral("não é base64"));
    // Signatures must decode to exactly 64 bytes; 63 and 65 are refused.
    QTest::newRow("signature of 63 bytes") << signature << signatureAs(base64Of(signatureBytes(63)));
    QTest::newRow("signature of 65 bytes") << signature << signatureAs(base64Of(signatureBytes(65)));
    // Turning '+' into '-' gives the URL-safe alphabet, which is refused. That is why the '+'
    // check below guards this row.
    QTest::newRow("signature in the URL alphabet")
        << signature << signatureAs(QString(kSignature).replace(QLatin1Char('+'), QLatin1Char('-')));
    QTest::newRow("signature without padding") << signature << signatureAs(kSignature.chopped(2));
    // A leading space is not tolerated in the Base64 text.
    QTest::newRow("signature with a space") << signature << signatureAs(QStringLiteral(" ") + kSignature);
  }
  void skipsItemsThatAreNotWhole() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QVERIFY2(kSignature.contains(QLatin1Char('+')), "the signature used must have a '+' to change");
    const QString odd = validItem().replace(from, to);
    // Guards each row against a fragment that no longer matches, which would leave a valid item
    // and prove nothing.
    QVERIFY2(odd != validItem(), "the row changes nothing");
    // A bad item alone gives an empty list, not a failure.
    QCOMPARE(parseAppcast(feedOf(odd)).size(), std::size_t{0});
    const std::vector<AppcastItem> items = parseAppcast(feedOf(odd + validItem(QStringLiteral("0.9.1+26"))));
    QCOMPARE(items.size(), std::size_t{1});
    QCOMPARE(items.front().version.text(), QStringLiteral("0.9.1+26"));
  }

  // Things the feed may hold without harm.
  void acceptsHarmlessVariations_data() {
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("notes");
    const QString item = validItem();
    QTest::newRow("no description")
        << feedOf(QString(item).replace(
               QStringLiteral("<description>Primeira linha.\nSegunda linha.</description>"), QString()))
        << QString();
    // Surrounding spaces are trimmed, and the CDATA markup and ampersand are kept as plain text.
    QTest::newRow("notes in CDATA with markup")
        << feedOf(QString(item).replace(QStringLiteral("Primeira linha.\nSegunda linha."),
                                        QStringLiteral("  <![CDATA[<b>Novo</b> & melhor]]>  ")))
        << QStringLiteral("<b>Novo</b> & melhor");
    // Fields are matched by namespace URI, so any prefix bound to it works.
    QTest::newRow("another prefix for the namespace")
        << QString::fromUtf8(feedOf(item))
               .replace(QStringLiteral("keldora:"), QStringLiteral("u:"))
               .replace(QStringLiteral("xmlns:keldora"), QStringLiteral("xmlns:u"))
               .toUtf8()
        << QStringLiteral("Primeira linha.\nSegunda linha.");
    QTest::newRow("unknown elements and a comment")
        << feedOf(QString(item).replace(QStringLiteral("<pubDate>"),
                                        QStringLiteral("<!-- nota --><extra><a><b/></a></extra><pubDate>")))
        << QStringLiteral("Primeira linha.\nSegunda linha.");
    // A second channel holding a newer 9.0.0+1 is ignored; only the first channel's items are
    // read.
    QTest::newRow("items in the first channel only")
        << QString::fromUtf8(feedOf(item))
               .replace(
                   QStringLiteral("</rss>"),
                   QStringLiteral("<channel>%1</channel></rss>").arg(validItem(QStringLiteral("9.0.0+1"))))
               .toUtf8()
        << QStringLiteral("Primeira linha.\nSegunda linha.");
  }
  void acceptsHarmlessVariations() {
    QFETCH(QByteArray, feed);
    QFETCH(QString, notes);
    const std::vector<AppcastItem> items = parseAppcast(feed);
    QCOMPARE(items.size(), std::size_t{1});
    QCOMPARE(items.front().version.text(), QStringLiteral("0.9.0+25"));
    QCOMPARE(items.front().notes, notes);
  }

  // The newest item newer than the running version, whatever the order of the feed.
  void choosesTheNewestNewer_data() {
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("chosen");
    // Listed out of order. 0.10.0 outranks 0.9.0 numerically, and builds 26 and 27 separate the
    // two 0.10.0 items.
    const QStringList versions = {QStringLiteral("0.9.0+25"), QStringLiteral("0.10.0+27"),
                                  QStringLiteral("0.8.2+24"), QStringLiteral("0.10.0+26")};
    QTest::newRow("newest of several")
        << versions << QStringLiteral("0.8.2+24") << QStringLiteral("0.10.0+27");
    QTest::newRow("a newer build only")
        << versions << QStringLiteral("0.10.0+26") << QStringLiteral("0.10.0+27");
    // An item equal to the running version is not newer, so nothing is chosen.
    QTest::newRow("same as running") << versions << QStringLiteral("0.10.0+27") << QString();
    QTest::newRow("running is newer") << versions << QStringLiteral("1.0.0+30") << QString();
    QTest::newRow("empty feed") << QStringList() << QStringLiteral("0.8.2+24") << QString();
  }
  void choosesTheNewestNewer() {
    QFETCH(QStringList, versions);
    QFETCH(QString, running);
    QFETCH(QString, chosen);
    QString items;
    for (const QString& version : versions) items += validItem(version);
    const std::optional<AppcastItem> newest =
        newestUpdate(parseAppcast(feedOf(items)), *UpdateVersion::parse(running));
    // No update is compared as an empty string.
    QCOMPARE(newest ? newest->version.text() : QString(), chosen);
  }
};

QTEST_APPLESS_MAIN(AppcastTest)
#include "tst_appcast.moc"
