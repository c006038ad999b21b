// Deleting the account and recovering the sign-in password, against the reference service.
#include <QTest>

#include "await_task.h"
#include "controls/account_deletion_screen.h"
#include "controls/account_recovery_dialog.h"
#include "core/json_fields.h"
#include "crypto/password_key.h"
#include "session_device.h"
#include "storage/memory_store.h"
#include "storage/vault_cache.h"
#include "test_server.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("Senha-de-entrada-1");
const QString kDeleted = QStringLiteral("Sua conta foi excluída.");
const QString kNotCleaned = QStringLiteral(
    " Não foi possível limpar todos os dados locais. Remova os dados do aplicativo neste dispositivo.");

}  // namespace

class AccountLifecycleTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  int m_accounts = 0;

  QString accountWithVault(SessionDevice& owner) {
    return test::accountWithVault(m_server, owner, QStringLiteral("conta%1@example.com").arg(++m_accounts),
                                  kPassword);
  }

  // The deletion page from the account menu, once the service mailed its code; null on failure.
  AccountDeletionScreenModel* pageWithCode(SessionDevice& device) {
    device.state().chooseAccountEntry(QStringLiteral("delete-account"));
    auto* page = device.waitForDialog<AccountDeletionScreenModel>();
    if (!page) return nullptr;
    page->submit(QString(), QString());
    if (!QTest::qWaitFor([&] { return page->hasChallenge() && !page->busy(); })) return nullptr;
    return page;
  }

  // Deletes the account from the account menu's page with the code the service mailed; the page
  // is closed afterwards.
  void deleteAccount(SessionDevice& device, const QString& email) {
    auto* page = pageWithCode(device);
    QVERIFY(page);
    page->submit(m_server.latestCode(email, QStringLiteral("account-deletion")), QStringLiteral("EXCLUIR"));
    QTRY_VERIFY_WITH_TIMEOUT(device.state().dialogs()->dialogs().isEmpty(), 10000);
  }

  // Signs in through the controller; the notice left (empty on success).
  QString signInNotice(SessionDevice& device, const QString& email, const QString& password) {
    device.state().setEmailField(email);
    device.state().setLoginPasswordField(password);
    return device.run([&] { return device.state().signIn().login(); });
  }

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // After the service deleted the account, the device forgets it: the saved access, the device
  // marker and this account's offline copy, in that order. Another account's offline copy stays;
  // a step that fails leaves the rest in place and adds a request to remove the app's data.
  void deletionForgetsTheAccountOnThisDevice_data() {
    QTest::addColumn<bool>("otherAccountsCopy");
    QTest::addColumn<bool>("removalFails");
    QTest::addColumn<QString>("notice");
    QTest::newRow("own offline copy") << false << false << kDeleted;
    QTest::newRow("another account's offline copy") << true << false << kDeleted;
    QTest::newRow("saved access cannot be removed") << false << true << kDeleted + kNotCleaned;
  }
  void deletionForgetsTheAccountOnThisDevice() {
    QFETCH(bool, otherAccountsCopy);
    QFETCH(bool, removalFails);
    QFETCH(QString, notice);
    SessionDevice device(m_server);
    const QString email = accountWithVault(device);
    QVERIFY(!email.isEmpty());
    const VaultCache cache(device.dataDirectory());
    QVERIFY(cache.read());
    QVERIFY(device.state().context().deviceMarker.exists());
    std::optional<Json> otherCopy;
    if (otherAccountsCopy) {
      SessionDevice other(m_server);
      QVERIFY(!accountWithVault(other).isEmpty());
      otherCopy = VaultCache(other.dataDirectory()).read();
      QVERIFY(otherCopy);
      cache.write(*otherCopy);
    }
    if (removalFails)
      device.localStore().failOn(MemoryStore::Operation::Remove, QStringLiteral("direct_account"),
                                 QStringLiteral("STORE_ERROR"), QStringLiteral("o chaveiro recusou"));

    deleteAccount(device, email);
    QCOMPARE(device.state().message(), notice);
    QVERIFY(!device.state().messageIsError());
    QVERIFY(!device.state().signedIn());
    QVERIFY(!device.state().savedAccess());
    QVERIFY(!device.state().deferLock());
    // The service no longer knows the account, whatever happened on the device.
    QVERIFY(!signInNotice(device, email, kPassword).isEmpty());

    const std::optional<Json> left = cache.read();
    if (otherAccountsCopy) {
      QVERIFY(left && *left == *otherCopy);
    } else {
      QCOMPARE(left.has_value(), removalFails);
    }
    QCOMPARE(savedRecordOf(device).is_null(), !removalFails);
    QCOMPARE(device.state().context().deviceMarker.exists(), removalFails);
  }

  // A wrong code is refused by the service: the page stays with its challenge and nothing is
  // deleted; "Voltar" then closes it.
  void aWrongCodeKeepsThePage() {
    SessionDevice device(m_server);
    const QString email = accountWithVault(device);
    QVERIFY(!email.isEmpty());
    auto* page = pageWithCode(device);
    QVERIFY(page);
    const QString code = m_server.latestCode(email, QStringLiteral("account-deletion"));
    page->submit(code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"),
                 QStringLiteral("EXCLUIR"));
    QTRY_VERIFY(!page->busy());
    QCOMPARE(page->errorText(), QStringLiteral("Não foi possível concluir. Tente novamente."));
    QVERIFY(page->hasChallenge());
    QVERIFY(device.state().vaultOpen());
    QCOMPARE(device.state().dialogs()->dialogs().size(), 1);
    page->back();
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());
    QVERIFY(!device.state().modalOpen());
    QVERIFY(!awaitTask(device.state().context().api("/vault/keys")).is_null());
  }

  // The whole recovery: the dialog asks for the link with the trimmed e-mail, the link's token
  // sets a new sign-in password, the old one stops working, and on a new device the vault still
  // opens with its own vault password.
  void recoveryKeepsTheVaultPassword() {
    const QString vaultPassword = QStringLiteral("Senha do cofre de teste 1");
    const QString newPassword = QStringLiteral("Nova-senha-de-entrada-2");
    SessionDevice owner(m_server);
    const QString email = accountWithVault(owner);
    QVERIFY(!email.isEmpty());
    QCOMPARE(awaitTask(owner.state().vaultPasswordChange().saveNewPassword(secretUtf8(vaultPassword))),
             QStringLiteral("A nova senha e a cópia offline deste aparelho estão atualizadas."));

    SessionDevice device(m_server);
    device.state().setEmailField(QStringLiteral(" \t") + email + QStringLiteral("  "));
    device.state().requestAccountRecovery();
    auto* dialog = device.waitForDialog<AccountRecoveryDialogModel>();
    QVERIFY(dialog);
    dialog->send(dialog->initialEmail());
    QTRY_VERIFY(dialog->sent());
    QCOMPARE(dialog->errorText(), QString());
    const std::vector<Json> outbox = m_server.outbox();
    QVERIFY(outbox.back()["to"] == toUtf8(email));
    const QString link = QString::fromStdString(textOrEmpty(outbox.back(), "link"));
    const QString token = link.section(QStringLiteral("token="), 1);
    QVERIFY2(!token.isEmpty(), qPrintable(link));
    dialog->close();
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());

    ApiCall complete = postCall(Json{{"token", toUtf8(token)}, {"password", toUtf8(newPassword)}});
    awaitTask(device.state().context().api("/auth/recovery/complete", std::move(complete)));
    QVERIFY(!signInNotice(device, email, kPassword).isEmpty());
    QCOMPARE(signInNotice(device, email, newPassword), QString());
    QVERIFY(device.state().needsRelease());
    device.state().setVaultSecret(secretUtf8(vaultPassword), false);
    QCOMPARE(device.run([&] { return device.state().signIn().unlock(); }), QString());
    QVERIFY(device.state().vaultOpen());
    QCOMPARE(device.state().items().size(), owner.state().items().size());
  }

  // A request that cannot reach the service leaves the dialog editable with the failure's text;
  // sending again once the service is back succeeds.
  void aFailedRecoveryRequestCanBeRetried() {
    SessionDevice device(m_server);
    device.state().setEmailField(QStringLiteral("ninguem@example.com"));
    device.state().requestAccountRecovery();
    auto* dialog = device.waitForDialog<AccountRecoveryDialogModel>();
    QVERIFY(dialog);
    m_server.stop();
    dialog->send(dialog->initialEmail());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->sending(), 30000);
    QVERIFY(!dialog->sent());
    QVERIFY(!dialog->errorText().isEmpty());
    QVERIFY(!dialog->errorText().startsWith(QStringLiteral("Exception")));
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    dialog->send(dialog->initialEmail());
    QTRY_VERIFY(dialog->sent());
    QCOMPARE(dialog->errorText(), QString());
    dialog->close();
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());
  }
};

QTEST_MAIN(AccountLifecycleTest)
#include "tst_account_lifecycle.moc"
