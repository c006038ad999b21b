/*
 * Tests the offline vault cache file and its companion files in one directory. A write validates
 * the document and refuses one over the size limit before touching the disk; it then goes through
 * a .pending file and keeps the last cache as .previous. Reads look only at the main file, check
 * its length before parsing and reject anything that is not a valid document. Archiving copies a
 * matching cache to a .retired- file named by the key id, and clear removes every cache file and
 * nothing else. The files and the directory end up private whatever the umask.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "cache_documents.h"
#include "core/failures.h"
#include "storage/vault_cache.h"
#include "test_files.h"

using namespace kd;
using namespace kd::test;

namespace {

// The exact failure texts the cache raises for an invalid document and for one over the size
// limit. The tests compare them word for word.
const QString kInvalid = QStringLiteral("Arquivo de cofre local inválido.");
const QString kTooLarge = QStringLiteral("Cofre local acima do limite de 16 MB.");

// Files are compared with this text, so the cache must write exactly what dumpJson gives, key
// order included.
QByteArray textOf(const Json& document) {
  return QByteArray::fromStdString(dumpJson(document));
}

// The text of the FormatFailure raised by `operation`, or a note that none was raised.
template <typename Operation>
QString formatFailureOf(Operation operation) {
  try {
    // Only a FormatFailure is caught; any other exception leaves the lambda and fails the test.
    operation();
  } catch (const FormatFailure& failure) {
    return failure.text();
  }
  return QStringLiteral("(no format failure)");
}

QStringList filesIn(const QString& directory) {
  // Directories are listed too, so an obstacle directory shows up in the comparisons.
  QStringList names = QDir(directory).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

// The names of the entries in the directory that others may use (mode other than 0600).
QStringList notPrivate(const QString& directory) {
  QStringList names;
  for (const QString& name : filesIn(directory))
    if (modeOf(directory + QLatin1Char('/') + name) != QStringLiteral("0600")) names.append(name);
  return names;
}

}  // namespace

class VaultCacheFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    // Left uncreated so that tests can check that writes make it and that refused operations do
    // not.
    m_directory = m_root->filePath(QStringLiteral("support/Norvane/Keldora"));
  }

  void readWithoutCacheIsNone() {
    const VaultCache cache(m_directory);
    QCOMPARE(cache.path(), m_directory + QStringLiteral("/keldora-cache-v1.json"));
    // With no file, read gives an empty optional rather than a failure.
    QVERIFY(!cache.read().has_value());
  }

  void writeCreatesTheDirectoryAndReadsBack() {
    const VaultCache cache(m_directory);
    Json document = cacheDocument(3);
    cache.write(document);
    // A first write leaves no .previous, since there was no earlier cache, and no .pending.
    QCOMPARE(filesIn(m_directory), QStringList{QStringLiteral("keldora-cache-v1.json")});
    const auto read = cache.read();
    QVERIFY(read.has_value());
    QVERIFY(*read == document);
    // The file keeps the document's key order.
    const QByteArray text = contentOf(cache.path());
    QVERIFY(text.startsWith(R"({"format":"keldora.cache.v1","user_id":)"));
    QVERIFY(text.indexOf("\"keyring\"") < text.indexOf("\"items\""));
    QVERIFY(text.indexOf("\"items\"") < text.indexOf("\"synced_at\""));
  }

  void secondWriteKeepsTheFirstAsPrevious() {
    const VaultCache cache(m_directory);
    const Json first = cacheDocument(1);
    const Json second = cacheDocument(2);
    cache.write(first);
    cache.write(second);
    QCOMPARE(contentOf(cache.path()), textOf(second));
    QCOMPARE(contentOf(cache.path() + QStringLiteral(".previous")), textOf(first));
    // A successful write leaves no .pending behind.
    QVERIFY(!QFile::exists(cache.path() + QStringLiteral(".pending")));
    const Json third = cacheDocument(3);
    cache.write(third);
    QCOMPARE(contentOf(cache.path()), textOf(third));
    // Only one earlier generation is kept: the third write moves the second document into
    // .previous and drops the first.
    QCOMPARE(contentOf(cache.path() + QStringLiteral(".previous")), textOf(second));
  }

  void writtenFilesArePrivate_data() {
    QTest::addColumn<int>("umask");
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 002") << 002;
    QTest::newRow("umask 000") << 0;
  }

  void writtenFilesArePrivate() {
    QFETCH(int, umask);
    const UmaskScope scope(umask);
    const VaultCache cache(m_directory);
    cache.write(cacheDocument(1));
    cache.write(cacheDocument(2));
    cache.archiveBeforeReconnection(QString::fromStdString(kUserId), QString::fromStdString(kKeyId));
    // Three files: the cache, its .previous and the retired copy made by archiving.
    QCOMPARE(filesIn(m_directory).size(), 3);
    QCOMPARE(modeOf(m_directory), QStringLiteral("0700"));
    QCOMPARE(notPrivate(m_directory), QStringList());
  }

  void filesLeftOpenAreNarrowedOnFirstUse_data() {
    QTest::addColumn<bool>("writing");
    QTest::newRow("read") << false;
    QTest::newRow("write") << true;
  }

  void filesLeftOpenAreNarrowedOnFirstUse() {
    QFETCH(bool, writing);
    const VaultCache cache(m_directory);
    // The files as earlier versions left them with the usual umask.
    QVERIFY(QDir().mkpath(m_directory));
    // The empty suffix is the cache file itself; the last entry is the retired copy for the test
    // key id.
    const QStringList companions{QString(), QStringLiteral(".pending"), QStringLiteral(".previous"),
                                 QStringLiteral(".retired-") + QString::fromStdString(kKeyId)};
    for (const QString& companion : companions) {
      QVERIFY(putFile(cache.path() + companion, textOf(cacheDocument(1))));
      QVERIFY(setMode(cache.path() + companion, 0644));
    }
    QVERIFY(setMode(m_directory, 0755));

    if (writing) {
      cache.write(cacheDocument(2));
    } else {
      // Either operation alone narrows the directory to 0700 and every companion file to 0600.
      QVERIFY(cache.read().has_value());
    }
    QCOMPARE(modeOf(m_directory), QStringLiteral("0700"));
    QCOMPARE(notPrivate(m_directory), QStringList());
  }

  void invalidDocumentIsNeverWritten() {
    const VaultCache cache(m_directory);
    const Json first = cacheDocument(1);
    cache.write(first);
    Json invalid = cacheDocument(2);
    invalid["extra"] = true;
    // An extra top-level key makes the document invalid, and the write raises the invalid-document
    // text.
    QCOMPARE(formatFailureOf([&] { cache.write(invalid); }), kInvalid);
    QCOMPARE(contentOf(cache.path()), textOf(first));
    // Validation runs before rotation, so a refused write does not move the old cache to
    // .previous.
    QVERIFY(!QFile::exists(cache.path() + QStringLiteral(".previous")));
  }

  void failedWriteLeavesNothingBehind_data() {
    QTest::addColumn<QString>("obstacle");
    // A directory where the write needs a file stops it at that step.
    QTest::newRow("pending cannot be written") << QStringLiteral(".pending");
    QTest::newRow("previous cannot be replaced") << QStringLiteral(".previous");
  }

  void failedWriteLeavesNothingBehind() {
    QFETCH(QString, obstacle);
    const VaultCache cache(m_directory);
    const Json first = cacheDocument(1);
    cache.write(first);
    const QString blocked = cache.path() + obstacle;
    // A non-empty directory at that name makes the step that needs a file there fail.
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/occupied")));
    // The write fails with a GeneralFailure, not a format failure.
    QVERIFY_THROWS_EXCEPTION(GeneralFailure, cache.write(cacheDocument(2)));
    const auto read = cache.read();
    QVERIFY(read.has_value());
    QVERIFY(*read == first);
    // Only the cache file and the obstacle: no ".pending", no partial ".previous".
    const QString name = QFileInfo(cache.path()).fileName();
    // The listing is sorted, and the cache name sorts before the same name with a suffix.
    QCOMPARE(filesIn(m_directory), (QStringList{name, name + obstacle}));

    // Once the obstacle is gone, the next write goes through.
    QVERIFY(QDir(blocked).removeRecursively());
    const Json third = cacheDocument(3);
    cache.write(third);
    QCOMPARE(contentOf(cache.path()), textOf(third));
    // .previous holds the first document because the failed write never replaced the cache.
    QCOMPARE(contentOf(cache.path() + QStringLiteral(".previous")), textOf(first));
  }

  void stalePendingIsRemovedBeforeWriting() {
    const VaultCache cache(m_directory);
    const Json first = cacheDocument(1);
    cache.write(first);
    // What a crash mid-write leaves. It is read-only: a write that reused it instead of removing
    // it first would fail (unless run by an administrator).
    const QString pending = cache.path() + QStringLiteral(".pending");
    QVERIFY(putFile(pending, textOf(cacheDocument(2)).left(100)));
    QVERIFY(setMode(pending, 0400));

    const Json third = cacheDocument(3);
    cache.write(third);
    QCOMPARE(contentOf(cache.path()), textOf(third));
    QCOMPARE(contentOf(cache.path() + QStringLiteral(".previous")), textOf(first));
    QVERIFY(!QFile::exists(pending));
  }

  void documentAboveTheLimitIsRefused() {
    const VaultCache cache(m_directory);
    // 13 items of 1 MiB encode to about 18 MB of text.
    const Json large = cacheDocument(13, 1048576);
    QCOMPARE(formatFailureOf([&] { cache.write(large); }), kTooLarge);
    // The size check comes before the directory is created.
    QVERIFY(!QDir(m_directory).exists());
  }

  void readChecksTheFileLengthFirst_data() {
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("failure");
    QTest::newRow("at the limit: parsed, not JSON")
        << VaultCache::kMaxBytes << QStringLiteral("O conteúdo recebido não é um JSON válido.");
    // One more byte fails on length, so the content is never parsed.
    QTest::newRow("one byte over the limit") << VaultCache::kMaxBytes + 1 << kTooLarge;
  }

  void readChecksTheFileLengthFirst() {
    QFETCH(qint64, length);
    QFETCH(QString, failure);
    const VaultCache cache(m_directory);
    QVERIFY(QDir().mkpath(m_directory));
    // Spaces are used so that the length is exact and the content is never valid JSON.
    QVERIFY(putFile(cache.path(), QByteArray(length, ' ')));
    QCOMPARE(formatFailureOf([&] { cache.read(); }), failure);
  }

  void readRejectsWhatIsNotAValidDocument_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("failure");
    QTest::newRow("not JSON") << QByteArray("{\"format\":")
                              << QStringLiteral("O conteúdo recebido não é um JSON válido.");
    QTest::newRow("empty file") << QByteArray()
                                << QStringLiteral("O conteúdo recebido não é um JSON válido.");
    // Well-formed JSON that is not an object counts as an invalid document, not as a JSON error.
    QTest::newRow("JSON array") << QByteArray("[]") << kInvalid;
    QTest::newRow("JSON text") << QByteArray("\"keldora.cache.v1\"") << kInvalid;
    Json extra = cacheDocument(1);
    extra["note"] = "x";
    QTest::newRow("extra top-level key") << textOf(extra) << kInvalid;
    Json upper = cacheDocument(1);
    // Ids must be lower case, so the same user id in upper case is rejected.
    upper["user_id"] = "3F2B8C1E-5A4D-4E6F-9A7B-1C2D3E4F5A6B";
    QTest::newRow("upper-case user_id") << textOf(upper) << kInvalid;
  }

  void readRejectsWhatIsNotAValidDocument() {
    QFETCH(QByteArray, content);
    QFETCH(QString, failure);
    const VaultCache cache(m_directory);
    QVERIFY(QDir().mkpath(m_directory));
    QVERIFY(putFile(cache.path(), content));
    QCOMPARE(formatFailureOf([&] { cache.read(); }), failure);
  }

  void readNeverLooksAtCompanions() {
    const VaultCache cache(m_directory);
    QVERIFY(QDir().mkpath(m_directory));
    QVERIFY(putFile(cache.path() + QStringLiteral(".pending"), textOf(cacheDocument(1))));
    QVERIFY(putFile(cache.path() + QStringLiteral(".previous"), textOf(cacheDocument(1))));
    // With the main file absent, read gives no value and does not fall back to .pending or
    // .previous.
    QVERIFY(!cache.read().has_value());
  }

  void archiveCopiesOnlyTheMatchingCache_data() {
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("keyId");
    QTest::addColumn<bool>("archived");
    QTest::newRow("same user and key_id")
        << QString::fromStdString(kUserId) << QString::fromStdString(kKeyId) << true;
    // itemId supplies other well-formed ids that mismatch either the user id or the key id.
    QTest::newRow("another user") << QString::fromStdString(itemId(7)) << QString::fromStdString(kKeyId)
                                  << false;
    QTest::newRow("another key_id") << QString::fromStdString(kUserId) << QString::fromStdString(itemId(8))
                                    << false;
  }

  void archiveCopiesOnlyTheMatchingCache() {
    QFETCH(QString, userId);
    QFETCH(QString, keyId);
    QFETCH(bool, archived);
    const VaultCache cache(m_directory);
    const Json document = cacheDocument(2);
    cache.write(document);
    cache.archiveBeforeReconnection(userId, keyId);
    // The retired file is named by the key id passed in, and it exists only when both ids match
    // the stored document.
    const QString retired = cache.path() + QStringLiteral(".retired-") + keyId;
    QCOMPARE(QFile::exists(retired), archived);
    if (archived) QCOMPARE(contentOf(retired), textOf(document));
    // Archiving copies: the cache itself stays as it was.
    QCOMPARE(contentOf(cache.path()), textOf(document));
    // Later writes leave the retired copy as it was.
    cache.write(cacheDocument(3));
    if (archived) QCOMPARE(contentOf(retired), textOf(document));
  }

  void archiveWithoutCacheDoesNothingAndInvalidCacheFails() {
    const VaultCache cache(m_directory);
    cache.archiveBeforeReconnection(QString::fromStdString(kUserId), QString::fromStdString(kKeyId));
    // Archiving with no cache neither fails nor creates the directory.
    QVERIFY(!QDir(m_directory).exists());
    QVERIFY(QDir().mkpath(m_directory));
    QVERIFY(putFile(cache.path(), "[]"));
    QCOMPARE(formatFailureOf([&] {
               cache.archiveBeforeReconnection(QString::fromStdString(kUserId),
                                               QString::fromStdString(kKeyId));
             }),
             kInvalid);
    // A failed archive adds no file.
    QCOMPARE(filesIn(m_directory), QStringList{QStringLiteral("keldora-cache-v1.json")});
  }

  void clearRemovesEveryCacheFileAndNothingElse() {
    const VaultCache cache(m_directory);
    cache.write(cacheDocument(1));
    cache.write(cacheDocument(2));
    cache.archiveBeforeReconnection(QString::fromStdString(kUserId), QString::fromStdString(kKeyId));
    // A retired copy for another key id also counts as a cache file.
    QVERIFY(putFile(cache.path() + QStringLiteral(".retired-") + QString::fromStdString(itemId(3)), "old"));
    QVERIFY(putFile(cache.path() + QStringLiteral(".pending"), "stale"));
    const QStringList others{QStringLiteral("device-access.json"), QStringLiteral("installation-id"),
                             QStringLiteral("keldora-cache-v1.json.bak"), QStringLiteral("notes.retired-x")};
    for (const QString& name : others) QVERIFY(putFile(m_directory + QLatin1Char('/') + name, "keep"));
    // Five cache files (the cache, .previous, two retired copies and a .pending) plus the four
    // others make 9 in all.
    QCOMPARE(filesIn(m_directory).size(), 5 + others.size());

    cache.clear();
    // Files whose names only resemble cache names, such as a .bak copy or another prefix followed
    // by .retired-, survive clear.
    QCOMPARE(filesIn(m_directory), others);
    for (const QString& name : others) QCOMPARE(contentOf(m_directory + QLatin1Char('/') + name), "keep");
  }

  void clearWithoutDirectoryIsHarmless() {
    const VaultCache cache(m_directory);
    cache.clear();
    // With no directory, clear neither fails nor creates it.
    QVERIFY(!QDir(m_directory).exists());
  }

  void clearFailureIsRaised() {
    const VaultCache cache(m_directory);
    // A non-empty directory under the cache's name cannot be deleted as a file.
    QVERIFY(QDir().mkpath(cache.path() + QStringLiteral("/occupied")));
    // A file that cannot be deleted makes clear throw instead of skipping it.
    QVERIFY_THROWS_EXCEPTION(GeneralFailure, cache.clear());
  }

 private:
  std::unique_ptr<QTemporaryDir> m_root;
  QString m_directory;
};

QTEST_GUILESS_MAIN(VaultCacheFilesTest)
#include "tst_vault_cache_files.moc"
