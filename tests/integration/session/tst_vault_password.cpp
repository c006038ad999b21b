#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include "await_task.h"
#include "core/failure_text.h"
#include "core/json_fields.h"
#include "crypto/password_key.h"
#include "crypto/vault_crypto.h"
#include "session_device.h"
#include "storage/vault_cache.h"
#include "test_server.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("Senha-de-entrada-1");
const QString kVaultPassword = QStringLiteral("Nova senha do cofre 2026");
const QString kUpdated = QStringLiteral("A nova senha e a cópia offline deste aparelho estão atualizadas.");
const QString kDirectAccount = QStringLiteral("direct_account");

// The result text of `saving` (the dialog's save step), or the failure's text as a notice.
QString outcomeOf(QCoro::Task<QString> saving) {
  try {
    return awaitTask(std::move(saving));
  } catch (...) {
    return actionFailureText(std::current_exception());
  }
}

QString changePassword(SessionDevice& device, const QString& newPassword) {
  return outcomeOf(device.state().vaultPasswordChange().saveNewPassword(secretUtf8(newPassword)));
}

}  // namespace

class VaultPasswordTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  int m_accounts = 0;

  // A new account whose vault was created on `owner`, holding one item.
  QString accountWithVault(SessionDevice& owner) {
    return test::accountWithVault(m_server, owner, QStringLiteral("senha%1@example.com").arg(++m_accounts),
                                  kPassword);
  }

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // A vault created without a vault password gets its first one; another device then opens the
  // vault with it, and this device's saved access and offline copy follow the new key ring.
  void aNewVaultGetsItsFirstPassword() {
    SessionDevice first(m_server);
    const QString email = accountWithVault(first);
    QVERIFY(!email.isEmpty());
    QCOMPARE(record::integerField(*first.state().keyring(), "version"), std::optional<std::int64_t>(2));

    QCOMPARE(changePassword(first, kVaultPassword), kUpdated);
    const Json& ring = *first.state().keyring();
    QCOMPARE(record::integerField(ring, "version"), std::optional<std::int64_t>(1));
    QVERIFY(savedRecordOf(first)["ring"] == ring);
    QVERIFY(first.state().vaultOpen());

    SessionDevice second(m_server);
    signIn(second, email, kPassword);
    second.state().setVaultSecret(secretUtf8(kVaultPassword), false);
    QCOMPARE(second.run([&] { return second.state().signIn().unlock(); }), QString());
    QVERIFY(second.state().vaultOpen());
    QCOMPARE(second.state().items().size(), first.state().items().size());
  }

  // Refusals before anything reaches the service: a password out of bounds, a saved key of
  // another vault generation. The service's key ring stays as it was.
  void refusalsChangeNothing_data() {
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<bool>("olderSavedRing");
    QTest::addColumn<QString>("failure");
    QTest::newRow("too short") << QStringLiteral("curta demais") << false
                               << QStringLiteral("Use entre 14 e 256 caracteres na senha do cofre.");
    QTest::newRow("too long") << QString(257, u'a') << false
                              << QStringLiteral("Use entre 14 e 256 caracteres na senha do cofre.");
    QTest::newRow("saved key of an older vault")
        << kVaultPassword << true
        << QStringLiteral("Este dispositivo não possui a chave deste cofre. Autorize-o por outro aparelho.");
  }
  void refusalsChangeNothing() {
    QFETCH(QString, newPassword);
    QFETCH(bool, olderSavedRing);
    QFETCH(QString, failure);
    SessionDevice device(m_server);
    QVERIFY(!accountWithVault(device).isEmpty());
    if (olderSavedRing) {
      Json saved = savedRecordOf(device);
      saved["ring"]["key_id"] = "00000000-0000-4000-8000-000000000000";
      device.localStore().put(kDirectAccount, saved.dump());
    }
    const Json before = awaitTask(device.state().context().api("/vault/keys"));
    QCOMPARE(changePassword(device, newPassword), failure);
    QVERIFY(awaitTask(device.state().context().api("/vault/keys")) == before);
    QVERIFY(device.state().vaultOpen());
    QCOMPARE(device.state().pendingWrites(), 0);
    QVERIFY(!device.state().deferLock());
  }

  // The service applies the change but its reply is lost: the follow-up read finds the new ring
  // under the next revision, the change is reported as done, and the offline copy opens with the
  // new password.
  void aLostReplyOfAnAppliedChangeIsReportedAsDone() {
    TestServer dropping{TestServerOptions{.faults = {QStringLiteral("PUT /vault/password=drop")}}};
    QVERIFY2(dropping.start(), qPrintable(dropping.errorString()));
    const QString email = QStringLiteral("perdida@example.com");
    QVERIFY(!dropping.addAccount(email, kPassword).isEmpty());
    SessionDevice device(dropping);
    signIn(device, email, kPassword);
    const Json before = awaitTask(device.state().context().api("/vault/keys"));

    QCOMPARE(changePassword(device, kVaultPassword), kUpdated);
    QVERIFY(dropping.log().contains(QStringLiteral("fault: drop")));
    const Json after = awaitTask(device.state().context().api("/vault/keys"));
    QCOMPARE(record::integerField(after, "credential_revision"),
             std::optional<std::int64_t>(*record::integerField(before, "credential_revision") + 1));
    const std::optional<Json> cached = VaultCache(device.dataDirectory()).read();
    QVERIFY(cached);
    QVERIFY((*cached)["keyring"] == after["keyring"]);
    GuardedKey reopened = device.state().crypto().unlock(kVaultPassword, toUtf8(*device.state().userId()),
                                                         (*cached)["keyring"]);
    QVERIFY(reopened.sameBytes(*device.state().rootKey()));
  }

  // Another device changes the password after this change read the key ring and before its PUT:
  // the compare-and-set refuses this one, its failure is shown, and nothing changes here.
  void aChangeThatLosesTheRaceChangesNothingHere() {
    SessionDevice device(m_server);
    QVERIFY(!accountWithVault(device).isEmpty());
    VaultScreenState& state = device.state();
    const Json ringBefore = *state.keyring();
    const Json savedBefore = savedRecordOf(device);
    const std::optional<Json> cacheBefore = VaultCache(device.dataDirectory()).read();
    const auto keyReads = [&] { return m_server.log().count(QStringLiteral("GET /api/v1/vault/keys ")); };
    const qsizetype readsBefore = keyReads();

    // Every worker of the pool waits, so the change stops where it derives the new key.
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore workersFree;
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i) pool->start([&workersFree] { workersFree.acquire(); });
    auto changing = state.vaultPasswordChange().saveNewPassword(secretUtf8(kVaultPassword));
    QTRY_COMPARE(keyReads(), readsBefore + 1);

    // The other device's change, with the same session's key.
    const Json keys = awaitTask(state.context().api("/vault/keys"));
    const Json otherRing =
        state.crypto().changePassword(QStringLiteral("Senha do outro aparelho 1"), toUtf8(*state.userId()),
                                      keys["keyring"], *state.rootKey());
    ApiCall put;
    put.method = "PUT";
    put.body = Json{{"keyring", otherRing},
                    {"expected_revision", keys["credential_revision"]},
                    {"operation_id", "8d1c5c1e-7a7e-4c59-9d55-0d3f0b7e2a61"}};
    awaitTask(state.context().api("/vault/password", std::move(put)));

    workersFree.release(workers);
    QCOMPARE(
        outcomeOf(std::move(changing)),
        QStringLiteral("A senha do cofre foi alterada em outro aparelho. Sincronize e tente novamente."));
    pool->waitForDone();
    QVERIFY(awaitTask(state.context().api("/vault/keys"))["keyring"] == otherRing);
    QVERIFY(*state.keyring() == ringBefore);
    QVERIFY(savedRecordOf(device) == savedBefore);
    QVERIFY(VaultCache(device.dataDirectory()).read() == cacheBefore);
    QVERIFY(state.vaultOpen());
    QCOMPARE(state.pendingWrites(), 0);
  }

  // A lock while the device store's prompt is open ends the change before anything is sent.
  void aLockDuringThePromptEndsTheChange() {
    SessionDevice device(m_server);
    QVERIFY(!accountWithVault(device).isEmpty());
    device.localStore().holdOn(MemoryStore::Operation::Read);
    // The step starts at once and waits on the device store.
    auto changing = device.state().vaultPasswordChange().saveNewPassword(secretUtf8(kVaultPassword));
    QTRY_COMPARE(device.localStore().waiting(), 1);
    const QString requestsBefore = m_server.log();
    device.state().lock();
    device.localStore().release();
    QCOMPARE(outcomeOf(std::move(changing)),
             QStringLiteral("A sessão foi bloqueada. Abra o cofre novamente."));
    QCOMPARE(m_server.log(), requestsBefore);
  }
};

QTEST_MAIN(VaultPasswordTest)
#include "tst_vault_password.moc"
