// The update feed the service publishes: which files "/updates/<name>" serves and with which type,
// the names it never serves, and what `update-key` and `sign-update` write.
#include <sodium.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

// Namespace that parseFeed requires on the version element and the edSignature attribute. Feed
// elements without it are read as plain RSS.
const QString kUpdatesNamespace = QStringLiteral("https://keldora.com.br/xmlns/updates");
// Content written only to files the service must not serve. refusesNamesOutsideTheFeed checks that
// no reply body contains it, whatever the status.
const QByteArray kSecret = QByteArrayLiteral("conteudo-fora-do-feed");

// An item of the feed as a client reads it.
struct FeedItem {
  // Every field is read as text and stays empty when its element or attribute is missing. length
  // is compared as a string with QString::number.
  QString title;
  QString version;
  QString description;
  QString pubDate;
  QString url;
  QString length;
  QString type;
  QString signature;
};

// The items of a feed in the fixed format (RSS 2.0, our namespace for the version and signature);
// nothing when the document is not such a feed.
std::optional<std::vector<FeedItem>> parseFeed(const QByteArray& document) {
  QXmlStreamReader reader(document);
  // The document must open with an rss element whose version attribute is "2.0", and its first
  // child must be channel. Otherwise there is no feed.
  if (!reader.readNextStartElement() || reader.name() != QStringLiteral("rss") ||
      reader.attributes().value(QStringLiteral("version")) != QStringLiteral("2.0") ||
      !reader.readNextStartElement() || reader.name() != QStringLiteral("channel"))
    return std::nullopt;
  std::vector<FeedItem> items;
  // Children of channel other than item are skipped whole.
  while (reader.readNextStartElement()) {
    if (reader.name() != QStringLiteral("item")) {
      reader.skipCurrentElement();
      continue;
    }
    FeedItem item;
    // The namespace decides each child: version counts only in the feed's namespace, and the RSS
    // names count only outside it. A title in that namespace is skipped.
    while (reader.readNextStartElement()) {
      const bool ours = reader.namespaceUri() == kUpdatesNamespace;
      const auto name = reader.name();
      if (ours && name == QStringLiteral("version")) {
        item.version = reader.readElementText();
      } else if (!ours && name == QStringLiteral("title")) {
        item.title = reader.readElementText();
      } else if (!ours && name == QStringLiteral("description")) {
        item.description = reader.readElementText();
      } else if (!ours && name == QStringLiteral("pubDate")) {
        item.pubDate = reader.readElementText();
      } else if (!ours && name == QStringLiteral("enclosure")) {
        const QXmlStreamAttributes attributes = reader.attributes();
        item.url = attributes.value(QStringLiteral("url")).toString();
        item.length = attributes.value(QStringLiteral("length")).toString();
        item.type = attributes.value(QStringLiteral("type")).toString();
        item.signature = attributes.value(kUpdatesNamespace, QStringLiteral("edSignature")).toString();
        // The enclosure has been read through its attributes only, so its end must be consumed
        // before the loop looks for the next start element.
        reader.skipCurrentElement();
      } else {
        reader.skipCurrentElement();
      }
    }
    // An item is kept even when some of its fields are missing. The tests then find those fields
    // empty.
    items.push_back(item);
  }
  while (!reader.atEnd()) reader.readNext();
  if (reader.hasError()) return std::nullopt;
  return items;
}

bool verifies(const QString& signature, const QByteArray& bytes, const QString& publicKey) {
  const auto decodedSignature =
      QByteArray::fromBase64Encoding(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto decodedKey =
      QByteArray::fromBase64Encoding(publicKey.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Wrong Base64 or wrong decoded sizes return false before libsodium is called. The detached
  // check then reads buffers of exactly the sizes it expects.
  if (!decodedSignature || decodedSignature.decoded.size() != crypto_sign_BYTES || !decodedKey ||
      decodedKey.decoded.size() != crypto_sign_PUBLICKEYBYTES)
    return false;
  // True only when crypto_sign_verify_detached returns 0, that is, when the signature matches
  // these exact bytes under this key.
  return crypto_sign_verify_detached(
             reinterpret_cast<const unsigned char*>(decodedSignature.decoded.constData()),
             reinterpret_cast<const unsigned char*>(bytes.constData()),
             static_cast<unsigned long long>(bytes.size()),
             reinterpret_cast<const unsigned char*>(decodedKey.decoded.constData())) == 0;
}

// The bytes come from libsodium, which initTestCase initialises first. Size 0 gives an empty
// array.
QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
  return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // Truncate replaces any earlier content. Success needs the open and every byte written, so an
  // empty array counts as written.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, the same as an empty file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray header(const ServiceReply& reply, const QByteArray& name) {
  // Header names are compared without case, and the first match wins. An absent header gives an
  // empty array.
  for (const auto& [key, value] : reply.headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

// The reply's status (0 when none came) and body.
struct RawReply {
  // Status stays 0 when rawGet got no whole reply, whether the handshake failed or time ran out.
  int status = 0;
  QByteArray body;
};

// Whether the reply in `bytes` has arrived whole: headers and the body Content-Length announces.
std::optional<RawReply> completeReply(const QByteArray& bytes) {
  const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
  if (headerEnd < 0) return std::nullopt;
  // The leading \r\n keeps the match off the status line. The static expression is compiled only
  // once.
  static const QRegularExpression lengthHeader(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
  const auto length = lengthHeader.match(QString::fromLatin1(bytes.left(headerEnd)));
  // A reply without Content-Length is taken to have an empty body.
  const qsizetype bodySize = length.hasMatch() ? length.captured(1).toLongLong() : 0;
  // For example, with the blank line at 100 and Content-Length 5, the reply is whole only from 109
  // bytes on.
  if (bytes.size() < headerEnd + 4 + bodySize) return std::nullopt;
  // The status is the three characters after "HTTP/1.1 ", so "HTTP/1.1 404 Not Found" gives 404.
  return RawReply{bytes.mid(9, 3).toInt(), bytes.mid(headerEnd + 4, bodySize)};
}

// A GET with the request target sent byte for byte as written: a client library would resolve
// "..", decode escapes and the like before sending.
RawReply rawGet(const TestServer& server, const QByteArray& target) {
  QSslSocket socket;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // Only the test server's CA is trusted, so the handshake verifies the server's certificate.
  tls.setCaCertificates(QSslCertificate::fromPath(server.caCertificatePath()));
  socket.setSslConfiguration(tls);
  socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
  if (!socket.waitForEncrypted(10000)) return {};
  socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray received;
  // One deadline covers every read, so the whole reply must arrive within 10 s, not 10 s per read.
  const QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired() && socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
    received += socket.readAll();
    // The reply is parsed again after each read and returned as soon as it is whole. Later bytes
    // are ignored.
    if (const std::optional<RawReply> reply = completeReply(received)) return *reply;
  }
  return {};
}

}  // namespace

// The tests share one server whose updates folder is inside m_root. init empties that folder
// before each run.
class ServerUpdatesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(sodium_init() >= 0);
    QVERIFY(m_root.isValid());
    // The server is only built here. The folder must exist before start, since a missing updates
    // folder stops the service from starting.
    m_server = std::make_unique<TestServer>(TestServerOptions{.updatesDir = updatesDir()});
    QVERIFY(QDir().mkpath(updatesDir()));
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("packages"))));
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    // Writes the update key used for every signing. The printed public key is kept to check
    // signatures in the feed.
    m_publicKey = m_server->makeUpdateKey(keyFile());
    QVERIFY2(!m_publicKey.isEmpty(), qPrintable(m_server->errorString()));
  }

  // Every test starts from an empty feed.
  void init() {
    // Clearing the folder before each run also lets mkfifo and QFile::link in
    // refusesNamesOutsideTheFeed succeed again. Both fail when the name already exists.
    QVERIFY(QDir(updatesDir()).removeRecursively());
    QVERIFY(QDir().mkpath(updatesDir()));
  }

  // Each row gives a name, a size and the Content-Type expected: the feed file, a Debian package,
  // any other name, and an empty file.
  void servesFeedFilesWithTheirTypes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("appcast") << QStringLiteral("appcast.xml") << 2000
                             << QByteArrayLiteral("application/rss+xml; charset=utf-8");
    QTest::newRow("debian package, '+' in the name")
        << QStringLiteral("keldora_0.9.0+25_amd64.deb") << 3 * 1024 * 1024
        << QByteArrayLiteral("application/vnd.debian.binary-package");
    QTest::newRow("anything else") << QStringLiteral("keldora-0.9.0.tar.gz") << 1000
                                   << QByteArrayLiteral("application/octet-stream");
    QTest::newRow("empty file") << QStringLiteral("LEIAME") << 0
                                << QByteArrayLiteral("application/octet-stream");
  }

  void servesFeedFilesWithTheirTypes() {
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QByteArray, contentType);
    // Random content makes the body comparison prove that this exact file was served.
    const QByteArray bytes = randomBytes(size);
    QVERIFY(writeFile(QDir(updatesDir()).filePath(name), bytes));
    ServiceCaller caller(*m_server);
    // updatesUrl percent-encodes the name, so the '+' in the package name reaches the service as
    // "%2B".
    const ServiceReply reply = caller.callUrl("GET", updatesUrl(name), {});
    QCOMPARE(reply.status, 200);
    QCOMPARE(header(reply, "Content-Type"), contentType);
    QVERIFY(reply.text == bytes);
  }

  void refusesNamesOutsideTheFeed_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    // The same request for a plain file is served: the refusals below are about the names.
    QTest::newRow("a plain file") << QByteArrayLiteral("/updates/ok.deb") << 200;
    QTest::newRow("..") << QByteArrayLiteral("/updates/..") << 404;
    QTest::newRow("%2e%2e") << QByteArrayLiteral("/updates/%2e%2e") << 404;
    QTest::newRow("../ and a file") << QByteArrayLiteral("/updates/../secret.txt") << 404;
    QTest::newRow("%2e%2e%2f and a file") << QByteArrayLiteral("/updates/%2e%2e%2fsecret.txt") << 404;
    QTest::newRow("leading dot") << QByteArrayLiteral("/updates/.hidden") << 404;
    QTest::newRow("leading dot, escaped") << QByteArrayLiteral("/updates/%2ehidden") << 404;
    QTest::newRow("file in a subdirectory") << QByteArrayLiteral("/updates/sub/inner.deb") << 404;
    QTest::newRow("file in a subdirectory, escaped /")
        << QByteArrayLiteral("/updates/sub%2finner.deb") << 404;
    QTest::newRow("a directory") << QByteArrayLiteral("/updates/sub") << 404;
    // The link, made in the test body, points to secret.txt in m_root, outside the updates folder.
    QTest::newRow("symlink to a file outside") << QByteArrayLiteral("/updates/outside.deb") << 404;
    QTest::newRow("named pipe") << QByteArrayLiteral("/updates/pipe") << 404;
    // "ok copy.deb" exists and holds kSecret. The 404 shows that a name with a space is refused
    // even when the file is there.
    QTest::newRow("space in the name") << QByteArrayLiteral("/updates/ok%20copy.deb") << 404;
    QTest::newRow("missing file") << QByteArrayLiteral("/updates/missing.deb") << 404;
  }

  void refusesNamesOutsideTheFeed() {
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    // The same files are made for every row, so each target differs from the plain-file case only
    // in its name.
    const QDir dir(updatesDir());
    const QString outside = m_root.filePath(QStringLiteral("secret.txt"));
    QVERIFY(writeFile(outside, kSecret));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("ok.deb")), QByteArrayLiteral("pacote")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("ok copy.deb")), kSecret));
    QVERIFY(writeFile(dir.filePath(QStringLiteral(".hidden")), kSecret));
    QVERIFY(dir.mkpath(QStringLiteral("sub")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("sub/inner.deb")), kSecret));
    QVERIFY(QFile::link(outside, dir.filePath(QStringLiteral("outside.deb"))));
    // A named pipe is a file system entry that is not a regular file. The service must refuse it
    // like the directory row.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);

    // rawGet keeps ".." and the escapes in the target as written, so the service itself must
    // refuse them.
    const RawReply reply = rawGet(*m_server, target);
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.body.contains(kSecret));
  }

  void withoutAnUpdatesFolderNothingIsServed() {
    TestServer plain;
    QVERIFY2(plain.start(), qPrintable(plain.errorString()));
    ServiceCaller caller(plain);
    // A server built without an updates folder answers 404 even for the feed.
    QCOMPARE(caller.callUrl("GET", plain.appcastUrl(), {}).status, 404);

    // A folder that does not exist stops the service before it listens.
    TestServer missing(TestServerOptions{.updatesDir = m_root.filePath(QStringLiteral("missing"))});
    QVERIFY(!missing.start());
  }

  void signUpdateKeepsOneItemPerVersion_data() {
    QTest::addColumn<QStringList>("signings");
    QTest::addColumn<QStringList>("listed");
    const QString first = QStringLiteral("0.9.0+25");
    const QString second = QStringLiteral("0.10.0+30");
    QTest::newRow("one version") << QStringList{first} << QStringList{first};
    // The feed lists the larger version first by number, not as text: "0.10.0+30" comes before
    // "0.9.0+25", even though "0.10" sorts before "0.9" as text.
    QTest::newRow("a second version adds an item")
        << QStringList{first, second} << QStringList{second, first};
    // Signing "0.9.0+25" again after "0.10.0+30" leaves it second, so the order follows versions
    // and not signing time.
    QTest::newRow("signing a version again replaces its item")
        << QStringList{first, second, first} << QStringList{second, first};
    // Nine digits in each part are accepted. signUpdateRefusesBadInput refuses a build of ten
    // digits.
    QTest::newRow("largest parts") << QStringList{QStringLiteral("999999999.999999999.999999999+999999999")}
                                   << QStringList{QStringLiteral("999999999.999999999.999999999+999999999")};
  }

  void signUpdateKeepsOneItemPerVersion() {
    QFETCH(QStringList, signings);
    QFETCH(QStringList, listed);
    // The package and notes each version was signed with last.
    QHash<QString, QByteArray> packages;
    QHash<QString, QString> notes;
    for (int round = 0; round < signings.size(); ++round) {
      const QString& version = signings[round];
      const QString package = packagePath(QStringLiteral("keldora_%1_amd64.deb").arg(version));
      // Each round's package has its own size, so an item left over from an earlier signing fails
      // the length check.
      packages[version] = randomBytes(100000 + round);
      // The notes carry a newline, markup, '&', quotes and "]]>". The description must come back
      // from the feed exactly, so the feed has to escape all of them.
      notes[version] = QStringLiteral("Versão %1, rodada %2.\nCorrige <b>isto</b> & \"aquilo\" ]]> 'ok'")
                           .arg(version)
                           .arg(round);
      QVERIFY(writeFile(package, packages[version]));
      QVERIFY2(m_server->signUpdate(keyFile(), package, version, notes[version]),
               qPrintable(m_server->errorString()));
    }

    ServiceCaller caller(*m_server);
    const ServiceReply feed = caller.callUrl("GET", m_server->appcastUrl(), {});
    QCOMPARE(feed.status, 200);
    const std::optional<std::vector<FeedItem>> items = parseFeed(feed.text);
    QVERIFY2(items, feed.text.constData());
    QStringList versions;
    for (const FeedItem& item : *items) versions << item.version;
    QCOMPARE(versions, listed);
    for (const FeedItem& item : *items) {
      QCOMPARE(item.title, QStringLiteral("Keldora ") + item.version);
      QCOMPARE(item.description, notes[item.version]);
      QVERIFY2(QDateTime::fromString(item.pubDate, Qt::RFC2822Date).isValid(), qPrintable(item.pubDate));
      // The '+' in the version appears as "%2B" in the URL, so "0.9.0+25" gives "0.9.0%2B25" in
      // the package name.
      QCOMPARE(item.url, QStringLiteral("https://127.0.0.1:%1/updates/keldora_%2_amd64.deb")
                             .arg(m_server->port())
                             .arg(QString(item.version).replace(QLatin1Char('+'), QStringLiteral("%2B"))));
      QCOMPARE(item.length, QString::number(packages[item.version].size()));
      QCOMPARE(item.type, QStringLiteral("application/vnd.debian.binary-package"));
      // StrictMode makes a malformed URL in the feed invalid instead of being repaired.
      const ServiceReply package = caller.callUrl("GET", QUrl(item.url, QUrl::StrictMode), {});
      QCOMPARE(package.status, 200);
      QVERIFY(package.text == packages[item.version]);
      // The signature is checked against the bytes the service served, with the public key from
      // initTestCase.
      QVERIFY(verifies(item.signature, package.text, m_publicKey));
    }
  }

  // Positions cover the first, a middle and the last byte of the 100000-byte package written
  // below.
  void aChangedPackageFailsItsSignature_data() {
    QTest::addColumn<int>("position");
    QTest::newRow("first byte") << 0;
    QTest::newRow("middle byte") << 50000;
    QTest::newRow("last byte") << 99999;
  }

  void aChangedPackageFailsItsSignature() {
    QFETCH(int, position);
    const QString package = packagePath(QStringLiteral("keldora_0.9.0+25_amd64.deb"));
    QVERIFY(writeFile(package, randomBytes(100000)));
    QVERIFY2(m_server->signUpdate(keyFile(), package, QStringLiteral("0.9.0+25")),
             qPrintable(m_server->errorString()));
    ServiceCaller caller(*m_server);
    const std::optional<std::vector<FeedItem>> items =
        parseFeed(caller.callUrl("GET", m_server->appcastUrl(), {}).text);
    QVERIFY(items && items->size() == 1);
    // The package is fetched as served, so the signature is first shown to verify on the unchanged
    // bytes.
    QByteArray served = caller.callUrl("GET", QUrl(items->front().url, QUrl::StrictMode), {}).text;
    QVERIFY(verifies(items->front().signature, served, m_publicKey));
    // Flipping only the lowest bit of one byte must already make verification fail.
    served[position] = static_cast<char>(served[position] ^ 0x01);
    QVERIFY(!verifies(items->front().signature, served, m_publicKey));
  }

  void signUpdateRefusesBadInput_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("packageName");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QByteArray>("keyText");  // empty: the test's key
    QTest::addColumn<QByteArray>("feed");     // empty: the feed of an earlier signing
    const QString version = QStringLiteral("0.9.1+26");
    const QString name = QStringLiteral("keldora_0.9.1+26_amd64.deb");
    // The version rows each break one rule the service enforces: a build after '+', digits only,
    // at most nine digits, no leading zero, and no sign.
    QTest::newRow("version without build")
        << QStringLiteral("0.9.1") << name << QString() << QByteArray() << QByteArray();
    QTest::newRow("letter in the version")
        << QStringLiteral("0.9.1+2a") << name << QString() << QByteArray() << QByteArray();
    QTest::newRow("ten digits") << QStringLiteral("0.9.1+1234567890") << name << QString() << QByteArray()
                                << QByteArray();
    QTest::newRow("leading zero") << QStringLiteral("0.09.1+26") << name << QString() << QByteArray()
                                  << QByteArray();
    QTest::newRow("sign in the version")
        << QStringLiteral("-0.9.1+26") << name << QString() << QByteArray() << QByteArray();
    // These rows use a valid version with bad package names: a space, a leading dot, or the feed's
    // own name.
    QTest::newRow("space in the package name")
        << version << QStringLiteral("keldora 0.9.1.deb") << QString() << QByteArray() << QByteArray();
    QTest::newRow("package name with a leading dot")
        << version << QStringLiteral(".keldora.deb") << QString() << QByteArray() << QByteArray();
    QTest::newRow("package named like the feed")
        << version << QStringLiteral("appcast.xml") << QString() << QByteArray() << QByteArray();
    QTest::newRow("control character in the notes")
        << version << name << QStringLiteral("antes\x01 depois") << QByteArray() << QByteArray();
    QTest::newRow("key file that is not a key")
        << version << name << QString() << QByteArrayLiteral("nada aqui\n") << QByteArray();
    // The bytes written over appcast.xml begin a feed but never close it.
    QTest::newRow("appcast.xml that is not a feed")
        << version << name << QString() << QByteArray() << QByteArrayLiteral("<rss><channel><item>");
  }

  void signUpdateRefusesBadInput() {
    QFETCH(QString, version);
    QFETCH(QString, packageName);
    QFETCH(QString, notes);
    QFETCH(QByteArray, keyText);
    QFETCH(QByteArray, feed);
    // Signing an earlier version first leaves a feed and a package in the folder, which a refused
    // signing must leave untouched.
    const QString earlier = packagePath(QStringLiteral("keldora_0.9.0+25_amd64.deb"));
    QVERIFY(writeFile(earlier, randomBytes(1000)));
    QVERIFY2(m_server->signUpdate(keyFile(), earlier, QStringLiteral("0.9.0+25")),
             qPrintable(m_server->errorString()));
    const QString feedFile = QDir(updatesDir()).filePath(QStringLiteral("appcast.xml"));
    if (!feed.isEmpty()) QVERIFY(writeFile(feedFile, feed));
    // Taken after any overwrite, so it holds the exact bytes the refused signing must leave in
    // place.
    const QByteArray feedBefore = readFile(feedFile);
    QString key = keyFile();
    if (!keyText.isEmpty()) {
      key = m_root.filePath(QStringLiteral("not-a-key"));
      QVERIFY(writeFile(key, keyText));
    }
    const QString package = packagePath(packageName);
    QVERIFY(writeFile(package, randomBytes(1000)));

    QVERIFY(!m_server->signUpdate(key, package, version, notes));
    // The error text must name the tool that refused.
    QVERIFY(m_server->errorString().contains(QStringLiteral("sign-update")));
    QCOMPARE(readFile(feedFile), feedBefore);
    // Hidden files are listed too, so a copied ".keldora.deb" would show. Only the earlier feed
    // and package may remain.
    QCOMPARE(QDir(updatesDir()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("appcast.xml"), QStringLiteral("keldora_0.9.0+25_amd64.deb")}));
  }

  void updateKeyWritesOrKeepsOnlyKeys_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("publicKey");  // empty: a new key
    // libsodium's 64-byte secret key carries the 32-byte public key as its second half. That half
    // is the key the tool should print for an accepted file.
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    const QByteArray secretText =
        QByteArray(reinterpret_cast<const char*>(secretKey), crypto_sign_SECRETKEYBYTES).toBase64();
    const QByteArray publicText =
        QByteArray(reinterpret_cast<const char*>(publicKey), crypto_sign_PUBLICKEYBYTES).toBase64();
    QTest::newRow("no file") << false << QByteArray() << true << QString();
    QTest::newRow("a key") << true << secretText + '\n' << true << QString::fromLatin1(publicText);
    QTest::newRow("a key without line end") << true << secretText << true << QString::fromLatin1(publicText);
    QTest::newRow("empty file") << true << QByteArray() << false << QString();
    QTest::newRow("text") << true << QByteArrayLiteral("não é uma chave\n") << false << QString();
    QTest::newRow("public key") << true << publicText + '\n' << false << QString();
    // Random 64 bytes look like a key, but their second half is not the public key of their first
    // half, so the file is refused.
    QTest::newRow("64 bytes whose halves do not match")
        << true << randomBytes(crypto_sign_SECRETKEYBYTES).toBase64() + '\n'
        << false << QString();
    // A valid key followed by another line is refused, so the file must hold exactly one line.
    QTest::newRow("a key and one more line") << true << secretText + "\noutra linha\n" << false << QString();
  }

  void updateKeyWritesOrKeepsOnlyKeys() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);
    QFETCH(QString, publicKey);
    QTemporaryDir keys;
    const QString file = keys.filePath(QStringLiteral("update-key"));
    // When the file does not exist, makeUpdateKey must create a new key.
    if (exists) QVERIFY(writeFile(file, content));

    const QString printed = m_server->makeUpdateKey(file);
    if (!accepted) {
      QVERIFY(printed.isEmpty());
      QVERIFY(m_server->errorString().contains(QStringLiteral("update-key")));
      // A refused file is left byte for byte as it was.
      QCOMPARE(readFile(file), content);
      return;
    }
    QVERIFY2(!printed.isEmpty(), qPrintable(m_server->errorString()));
    // 44 is the Base64 length of 32 bytes: 11 groups of 3 bytes, each written as 4 characters.
    QCOMPARE(printed.size(), 44);
    if (!publicKey.isEmpty()) QCOMPARE(printed, publicKey);
    if (!exists) {
      // Mode 0600 is checked only for a file the tool created. Existing files keep the mode
      // writeFile gave them.
      struct stat info {};
      QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
      QCOMPARE(info.st_mode & 0777, 0600u);
      // One line of Base64: the 64-byte secret key, whose second half is the printed public key.
      const QByteArray line = readFile(file);
      QVERIFY(line.endsWith('\n') && line.count('\n') == 1);
      const auto secret =
          QByteArray::fromBase64Encoding(line.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
      QVERIFY(secret && secret.decoded.size() == crypto_sign_SECRETKEYBYTES);
      // The offset is 64 - 32 = 32, so this takes the second half of the secret key.
      QCOMPARE(secret.decoded.mid(crypto_sign_SECRETKEYBYTES - crypto_sign_PUBLICKEYBYTES).toBase64(),
               printed.toLatin1());
    }
    // Asked again, the tool keeps the key.
    const QByteArray written = readFile(file);
    // A second call must print the same public key and leave the file's bytes unchanged.
    QCOMPARE(m_server->makeUpdateKey(file), printed);
    QCOMPARE(readFile(file), written);
  }

 private:
  // All paths lie under m_root: the served updates folder, the key file, and a packages folder
  // outside what the service serves.
  QString updatesDir() const { return m_root.filePath(QStringLiteral("updates")); }
  QString keyFile() const { return m_root.filePath(QStringLiteral("update-key")); }
  QString packagePath(const QString& name) const {
    return m_root.filePath(QStringLiteral("packages/") + name);
  }
  QUrl updatesUrl(const QString& name) const {
    // The name is percent-encoded before the URL is built, so '+' becomes "%2B" and a space
    // becomes "%20".
    return QUrl(QStringLiteral("https://127.0.0.1:%1/updates/%2")
                    .arg(m_server->port())
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(name))),
                QUrl::StrictMode);
  }

  // Declared before m_server, so it is destroyed after it. The folders go away only once the
  // server is gone.
  QTemporaryDir m_root;
  // Built in initTestCase, because its options need updatesDir(), which needs m_root.
  std::unique_ptr<TestServer> m_server;
  QString m_publicKey;
};

QTEST_GUILESS_MAIN(ServerUpdatesTest)
#include "tst_server_updates.moc"
