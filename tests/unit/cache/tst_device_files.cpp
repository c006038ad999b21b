/*
 * Tests the installation identifier and device marker files kept in one support directory. The
 * identifier is a lower-case version-4 UUID that is created once and reused; a bad stored one is
 * replaced, and a failure sticks to the object. The marker is JSON holding an e-mail and a vault
 * flag, and it is read leniently. Each test gets a fresh temporary root, and the directory inside
 * it is left for the code under test to create. Both files and the directory must end up private
 * whatever the umask, and files left with wider modes are narrowed when they are read.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/failures.h"
#include "storage/device_marker.h"
#include "storage/installation_id.h"
#include "test_files.h"

using namespace kd;
using namespace kd::test;

namespace {

// Matches a lower-case version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a
// or b. Upper-case or short text fails.
bool isFreshIdentifier(const QString& text) {
  static const QRegularExpression version4(
      QStringLiteral("^[a-f0-9]{8}-[a-f0-9]{4}-4[a-f0-9]{3}-[89ab][a-f0-9]{3}-[a-f0-9]{12}$"));
  return version4.match(text).hasMatch();
}

}  // namespace

class DeviceFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    // This directory is not created here: each test either creates it itself or checks that the
    // code under test does.
    m_directory = m_root->filePath(QStringLiteral("support/Keldora"));
  }

  void identifierIsCreatedOnceAndKept() {
    InstallationId first(m_directory);
    const QString value = first.value();
    QVERIFY2(isFreshIdentifier(value), qPrintable(value));
    QCOMPARE(contentOf(first.path()), value.toUtf8());  // 36 characters, no line end
    QCOMPARE(first.value(), value);
    // A second object over the same directory reads the stored value instead of making a new one.
    InstallationId restarted(m_directory);
    QCOMPARE(restarted.value(), value);
  }

  void storedIdentifierIsTrimmedOrReplaced_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("kept");
    const QByteArray sound = "0f1e2d3c-4b5a-4968-8776-655443322110";
    QTest::newRow("as written") << sound << true;
    QTest::newRow("with a line end") << sound + "\n" << true;
    // The kept rows differ from the sound value only in surrounding white space, which is trimmed
    // on read.
    QTest::newRow("with surrounding white space") << " \t" + sound + "\r\n" << true;
    QTest::newRow("upper-case") << sound.toUpper() << false;
    QTest::newRow("one character short") << sound.left(35) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not text") << QByteArray("\xff\xfe\x00\x01", 4) << false;
    QTest::newRow("far too long") << QByteArray(100000, 'a') << false;
  }

  void storedIdentifierIsTrimmedOrReplaced() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, kept);
    // The file is written after the object exists, so value() reads the file when it is called,
    // not at construction.
    InstallationId id(m_directory);
    QVERIFY(QDir().mkpath(m_directory));
    QVERIFY(putFile(id.path(), stored));
    const QString value = id.value();
    if (kept) {
      QCOMPARE(value.toUtf8(), stored.trimmed());
      // A kept value leaves the file exactly as stored, line end and spaces included.
      QCOMPARE(contentOf(id.path()), stored);
    } else {
      QVERIFY2(isFreshIdentifier(value), qPrintable(value));
      // A replaced value is written back without a line end.
      QCOMPARE(contentOf(id.path()), value.toUtf8());
    }
  }

  void failureIsKeptForTheLifeOfTheObject_data() {
    QTest::addColumn<QString>("obstacle");
    // A file where the directory must be (cannot create it); a directory where the file must be
    // (cannot read it).
    QTest::newRow("directory cannot be created") << QString();
    // Appended to the directory path, this puts a directory where the identifier file belongs.
    QTest::newRow("file cannot be read") << QStringLiteral("/installation-id");
  }

  void failureIsKeptForTheLifeOfTheObject() {
    QFETCH(QString, obstacle);
    InstallationId id(m_directory);
    if (obstacle.isEmpty()) {
      // Creates the parent and then puts a plain file at the directory's path.
      QVERIFY(QDir().mkpath(QFileInfo(m_directory).path()));
      QVERIFY(putFile(m_directory, "in the way"));
    } else {
      QVERIFY(QDir().mkpath(m_directory + obstacle));
    }
    QVERIFY_THROWS_EXCEPTION(GeneralFailure, id.value());

    // Removing the obstacle does not help this object: the first failure is repeated.
    if (obstacle.isEmpty()) {
      QVERIFY(QFile::remove(m_directory));
    } else {
      QVERIFY(QDir(m_directory + obstacle).removeRecursively());
    }
    // The same object throws again after the obstacle is gone and creates no file, while a new
    // object succeeds.
    QVERIFY_THROWS_EXCEPTION(GeneralFailure, id.value());
    QVERIFY(!QFile::exists(id.path()));
    InstallationId restarted(m_directory);
    QVERIFY(isFreshIdentifier(restarted.value()));
  }

  void markerIsWrittenAndReadBack() {
    const DeviceMarker marker(m_directory);
    QVERIFY(!marker.exists());
    marker.write({QStringLiteral("Ana.Souza@exemplo.com.br"), true});
    QVERIFY(marker.exists());
    // The marker is compact JSON with the e-mail first and the flag second, and the e-mail keeps
    // its case.
    QCOMPARE(contentOf(marker.path()), R"({"email":"Ana.Souza@exemplo.com.br","vault_ready":true})");
    const DeviceMarkerContent read = marker.read();
    QCOMPARE(read.email, QStringLiteral("Ana.Souza@exemplo.com.br"));
    QCOMPARE(read.vaultReady, true);

    marker.write({QStringLiteral("josé@exemplo.com"), false});
    QCOMPARE(marker.read().email, QStringLiteral("josé@exemplo.com"));
    QCOMPARE(marker.read().vaultReady, false);

    marker.remove();
    QVERIFY(!marker.exists());
    // A second remove on an absent marker must not throw.
    marker.remove();  // absent: nothing to do
  }

  void markerIsReadLeniently_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("vaultReady");
    QTest::newRow("no e-mail") << QByteArray(R"({"vault_ready":true})") << QString() << true;
    QTest::newRow("e-mail not text") << QByteArray(R"({"email":5,"vault_ready":false})") << QString()
                                     << false;
    // Only a JSON boolean counts: the text "true" reads as false, and a missing or non-text e-mail
    // reads as an empty string.
    QTest::newRow("vault_ready as text")
        << QByteArray(R"({"email":"a@b.c","vault_ready":"true"})") << QStringLiteral("a@b.c") << false;
    QTest::newRow("extra keys ignored")
        << QByteArray(R"({"x":1,"email":"a@b.c","vault_ready":true})") << QStringLiteral("a@b.c") << true;
  }

  void markerIsReadLeniently() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, email);
    QFETCH(bool, vaultReady);
    const DeviceMarker marker(m_directory);
    QVERIFY(QDir().mkpath(m_directory));
    QVERIFY(putFile(marker.path(), stored));
    const DeviceMarkerContent read = marker.read();
    QCOMPARE(read.email, email);
    QCOMPARE(read.vaultReady, vaultReady);
  }

  void writtenFilesArePrivate_data() {
    QTest::addColumn<int>("umask");
    QTest::newRow("umask 022") << 022;
    // Both rows must give the same modes, so the result cannot depend on the umask.
    QTest::newRow("umask 000") << 0;
  }

  void writtenFilesArePrivate() {
    QFETCH(int, umask);
    // Restores the earlier umask when the test returns.
    const UmaskScope scope(umask);
    InstallationId id(m_directory);
    QVERIFY(isFreshIdentifier(id.value()));
    const DeviceMarker marker(m_directory);
    marker.write({QStringLiteral("a@b.c"), true});
    QCOMPARE(modeOf(m_directory), QStringLiteral("0700"));
    QCOMPARE(modeOf(id.path()), QStringLiteral("0600"));
    QCOMPARE(modeOf(marker.path()), QStringLiteral("0600"));
  }

  void filesLeftOpenAreNarrowedWhenRead_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("installation id") << QStringLiteral("installation-id");
    QTest::newRow("device marker") << QStringLiteral("device-access.json");
  }

  void filesLeftOpenAreNarrowedWhenRead() {
    QFETCH(QString, file);
    // The files as earlier versions left them with the usual umask.
    InstallationId id(m_directory);
    const DeviceMarker marker(m_directory);
    const QByteArray sound = "0f1e2d3c-4b5a-4968-8776-655443322110";
    QVERIFY(QDir().mkpath(m_directory));
    QVERIFY(putFile(id.path(), sound));
    QVERIFY(putFile(marker.path(), R"({"email":"a@b.c","vault_ready":true})"));
    // Widens both files and the directory before the first read.
    QVERIFY(setMode(id.path(), 0644) && setMode(marker.path(), 0644) && setMode(m_directory, 0755));

    // Reads only the file the row names, so each row shows that reading that one file narrows both
    // it and the directory.
    if (file == QFileInfo(id.path()).fileName()) {
      QCOMPARE(id.value().toUtf8(), sound);
    } else {
      QCOMPARE(marker.read().email, QStringLiteral("a@b.c"));
    }
    QCOMPARE(modeOf(m_directory), QStringLiteral("0700"));
    QCOMPARE(modeOf(m_directory + QLatin1Char('/') + file), QStringLiteral("0600"));
  }

  void damagedMarkerRaises() {
    const DeviceMarker marker(m_directory);
    QVERIFY(QDir().mkpath(m_directory));
    QVERIFY(putFile(marker.path(), "{\"email\":"));
    // Truncated JSON raises a FormatFailure; well-formed JSON that is not an object raises a
    // TypeFailure.
    QVERIFY_THROWS_EXCEPTION(FormatFailure, marker.read());
    QVERIFY(putFile(marker.path(), "[\"a@b.c\", true]"));
    QVERIFY_THROWS_EXCEPTION(TypeFailure, marker.read());
  }

 private:
  // Replaced in init, which deletes the previous test's temporary directory.
  std::unique_ptr<QTemporaryDir> m_root;
  QString m_directory;
};

QTEST_GUILESS_MAIN(DeviceFilesTest)
#include "tst_device_files.moc"
