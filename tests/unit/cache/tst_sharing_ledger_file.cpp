/*
 * Tests the per-account sharing ledger file. Each account's ledger is sealed with a root key and a
 * user id, and all accounts share one file. Reads that do not match give an empty object, and
 * damaged content is replaced on the next write.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "crypto/guarded_key.h"
#include "crypto/vault_crypto.h"
#include "storage/sharing_ledger_file.h"

using namespace kd;

// This device's sharing ledgers: each account's opens only with its own root key and user id,
// and anything that does not open starts an empty ledger instead of failing the session.
class SharingLedgerFileTest : public QObject {
  Q_OBJECT

  VaultCrypto m_crypto;
  GuardedKey m_root = GuardedKey::random(32);
  // A second 32-byte key, used to show that one account's key cannot open another account's
  // ledger.
  GuardedKey m_otherRoot = GuardedKey::random(32);
  const Json m_ledger = {{"collections", {{"c1", {{"key_version", 3}, {"revision", 9}}}}}};
  const Json m_emptyLedger = {{"collections", Json::object()}};

 private slots:
  void aLedgerOpensOnlyForItsAccount() {
    QTemporaryDir directory;
    const SharingLedgerFile file(directory.path(), m_crypto);
    // Before anything is written, the read gives an empty object rather than a failure.
    QVERIFY(file.read(m_root, "ana") == Json::object());
    file.write(m_root, "ana", m_ledger);
    file.write(m_otherRoot, "bia", m_emptyLedger);
    QVERIFY(file.read(m_root, "ana") == m_ledger);
    // Changing either the key or the user id alone gives an empty object.
    QVERIFY(file.read(m_otherRoot, "ana") == Json::object());
    QVERIFY(file.read(m_root, "bia") == Json::object());
    QVERIFY(file.read(m_otherRoot, "bia") == m_emptyLedger);
    // Neither group nor other may read the file.
    QCOMPARE(QFile::permissions(file.path()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  }

  void aDamagedFileStartsAgain_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"version\":");
    // A well-formed file of another version is treated as damaged too.
    QTest::newRow("another version") << QByteArray("{\"version\":2,\"accounts\":{}}");
    QTest::newRow("accounts not an object") << QByteArray("{\"version\":1,\"accounts\":[]}");
    QTest::newRow("envelope not an object") << QByteArray("{\"version\":1,\"accounts\":{\"ana\":7}}");
  }

  void aDamagedFileStartsAgain() {
    QFETCH(QByteArray, content);
    QTemporaryDir directory;
    const SharingLedgerFile file(directory.path(), m_crypto);
    QFile damaged(file.path());
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(content);
    damaged.close();
    QVERIFY(file.read(m_root, "ana") == Json::object());
    // The write replaces the damaged content, and the ledger then reads back.
    file.write(m_root, "ana", m_ledger);
    QVERIFY(file.read(m_root, "ana") == m_ledger);
  }
};

QTEST_GUILESS_MAIN(SharingLedgerFileTest)
#include "tst_sharing_ledger_file.moc"
