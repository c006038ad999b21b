#include <qt6keychain/keychain.h>
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "await_task.h"
#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "storage/device_access.h"
#include "storage/keychain_store.h"

using namespace kd;
using namespace kd::test;

namespace {

Json sampleRecord(const std::string& token) {
  return Json{{"version", 1},
              {"uid", "0c9d7e6f-1a2b-4c3d-8e9f-a0b1c2d3e4f5"},
              {"email", "bruno@example.com"},
              {"token", token},
              {"ring", Json{{"version", 2}, {"key_id", "k7"}}},
              {"root", "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8="},
              {"recovery", "frase de recuperação"},
              {"previous_vaults", Json{{"k6", Json{{"ring", Json{{"key_id", "k6"}}},
                                                   {"root", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="},
                                                   {"recovery", nullptr}}}}}};
}

QCoro::Task<std::optional<SecretBytes>> typedPin(bool) {
  co_return SecretBytes::fromText("864209");
}

QString shown(const std::optional<Json>& record) {
  return record ? QString::fromStdString(dumpJson(*record)) : QStringLiteral("none");
}

// Runs a QtKeychain job itself, past the store; true when it succeeded.
bool runBehindTheStore(QKeychain::Job& job, const QString& key) {
  job.setAutoDelete(false);
  job.setKey(key);
  QSignalSpy finished(&job, &QKeychain::Job::finished);
  job.start();
  return (!finished.isEmpty() || finished.wait(10000)) && job.error() == QKeychain::NoError;
}

bool deleteBehindTheStore(const QString& service, const QString& key) {
  QKeychain::DeletePasswordJob job(service);
  return runBehindTheStore(job, key);
}

bool writeBehindTheStore(const QString& service, const QString& key, const QByteArray& value) {
  QKeychain::WritePasswordJob job(service);
  job.setBinaryData(value);
  return runBehindTheStore(job, key);
}

}  // namespace

class KeychainStoreTest : public QObject {
  Q_OBJECT

 private slots:
  // The store itself: absent keys, a value with every byte of a UTF-8 text, replace and delete.
  void storeRoundTrip() {
    KeychainStore store(QStringLiteral("keldora.test"));
    const QString key = QStringLiteral("sample");
    QVERIFY(!awaitTask(store.read(key)));
    QVERIFY(!awaitTask(store.contains(key)));
    awaitTask(store.remove(key));

    awaitTask(store.write(key, SecretBytes::fromText("primeiro valor ✓")));
    QVERIFY(awaitTask(store.contains(key)));
    awaitTask(store.write(key, SecretBytes::fromText("segundo valor ✓")));
    const std::optional<SecretBytes> value = awaitTask(store.read(key));
    QVERIFY(value);
    QCOMPARE(value->view(), std::string_view("segundo valor ✓"));

    awaitTask(store.remove(key));
    QVERIFY(!awaitTask(store.read(key)));
    // Other services never see the entry.
    awaitTask(store.write(key, SecretBytes::fromText("x")));
    QVERIFY(!awaitTask(KeychainStore(QStringLiteral("keldora.other")).contains(key)));
    awaitTask(store.remove(key));
  }

  // Whether a key is stored is answered without reading its value, which may be a secret: from a
  // marker kept beside the value and written and removed with it. A value deleted behind the
  // store's back therefore still counts, because the value is never looked at.
  void containsReadsNoValue() {
    const QString service = QStringLiteral("keldora.test");
    const QString key = QStringLiteral("marked");
    KeychainStore store(service);
    awaitTask(store.write(key, SecretBytes::fromText("segredo")));
    QVERIFY(deleteBehindTheStore(service, key));
    QVERIFY(!awaitTask(store.read(key)));
    QVERIFY(awaitTask(store.contains(key)));
    awaitTask(store.remove(key));
    QVERIFY(!awaitTask(store.contains(key)));
  }

  // A value saved by an earlier version, with no marker beside it, still counts; it is read that
  // once and marked, so later checks read no value.
  void containsFindsAnUnmarkedValueOnce() {
    const QString service = QStringLiteral("keldora.test");
    const QString key = QStringLiteral("earlier");
    KeychainStore store(service);
    QVERIFY(writeBehindTheStore(service, key, QByteArrayLiteral("segredo")));
    QVERIFY(awaitTask(store.contains(key)));
    QVERIFY(deleteBehindTheStore(service, key));
    QVERIFY(awaitTask(store.contains(key)));
    awaitTask(store.remove(key));
    QVERIFY(!awaitTask(store.contains(key)));
  }

  // A saved access through the device access on the platform's stores: saved, read back in
  // direct entry and under the PIN, then forgotten.
  void savedAccessRoundTrip() {
    VaultCrypto crypto;
    DeviceAccess device(crypto, typedPin, DeviceAccess::platformStores());
    QVERIFY(!awaitTask(device.hasSavedAccess()));
    QCOMPARE(awaitTask(device.protection()), protection_mode::kLegacy);

    awaitTask(device.save(sampleRecord("t1")));
    QVERIFY(awaitTask(device.opensDirectly()));
    QCOMPARE(shown(awaitTask(device.read())), shown(sampleRecord("t1")));

    awaitTask(device.configure(sampleRecord("t2"), protection_mode::kPin));
    device.lock();
    QCOMPARE(awaitTask(device.protection()), protection_mode::kPin);
    QVERIFY(
        !awaitTask(KeychainStore(QStringLiteral("keldora.pin")).contains(QStringLiteral("direct_account"))));
    QCOMPARE(shown(awaitTask(device.read())), shown(sampleRecord("t2")));

    // This platform has no protected store: the device mode is refused and nothing changes.
    try {
      awaitTask(device.configure(sampleRecord("t3"), protection_mode::kDevice));
      QFAIL("the device mode was accepted");
    } catch (const FormatFailure& failure) {
      QVERIFY(failure.text().startsWith(QStringLiteral("Configure a senha")));
    }
    QCOMPARE(awaitTask(device.protection()), protection_mode::kPin);

    awaitTask(device.forget());
    QVERIFY(!awaitTask(device.hasSavedAccess()));
    QCOMPARE(awaitTask(device.protection()), protection_mode::kLegacy);
    QVERIFY(
        !awaitTask(KeychainStore(QStringLiteral("keldora.pin")).contains(QStringLiteral("pin_attempts"))));
  }
};

QTEST_GUILESS_MAIN(KeychainStoreTest)
#include "tst_keychain_store.moc"
