#include <QTest>

#include "await_task.h"
#include "session_device.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("senha de entrada longa");
const QString kDirectAccount = QStringLiteral("direct_account");

}  // namespace

// The vault opens only when every step of a flow has succeeded, and never after a lock that
// happened while the flow waited.
class VaultOpeningRulesTest : public QObject {
  Q_OBJECT

  TestServer m_server;

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // The recovery key opens the vault on a second device, but the device store refuses the
  // saved access: the vault stays closed, and opens once the store works again.
  void aFailedDeviceStoreKeepsTheVaultClosed() {
    const QString email = QStringLiteral("loja@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice first(m_server);
    signIn(first, email, kPassword);
    const QString recovery = recoveryTextOf(first);
    QVERIFY(!recovery.isEmpty());

    SessionDevice second(m_server);
    signIn(second, email, kPassword);
    VaultScreenState& state = second.state();
    QVERIFY(state.needsRelease());
    second.localStore().failOn(MemoryStore::Operation::Write, kDirectAccount, QStringLiteral("store"),
                               QStringLiteral("indisponível"));
    state.setVaultSecret(SecretBytes::fromText(recovery.toStdString()), true);
    QVERIFY(!second.run([&] { return state.signIn().unlock(); }).isEmpty());
    QVERIFY(!state.vaultOpen());
    QVERIFY(!state.workspace());

    second.localStore().clearFailures();
    state.setVaultSecret(SecretBytes::fromText(recovery.toStdString()), true);
    QCOMPARE(second.run([&] { return state.signIn().unlock(); }), QString());
    QVERIFY(state.vaultOpen());
  }

  // A lock while signing in waits for the saved access in the device store.
  void aLockDuringTheSavedAccessReadWins() {
    const QString email = QStringLiteral("leitura@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice device(m_server);
    signIn(device, email, kPassword);
    VaultScreenState& state = device.state();
    QVERIFY(state.vaultOpen());
    state.lock();

    device.localStore().holdOn(MemoryStore::Operation::Read);
    device.localStore().holdOn(MemoryStore::Operation::Contains);
    state.setEmailField(email);
    state.setLoginPasswordField(kPassword);
    auto signingIn = state.run([&] { return state.signIn().login(); });
    QTRY_VERIFY(device.localStore().waiting() > 0);
    state.lock();
    device.localStore().release();
    awaitTask(std::move(signingIn));
    QVERIFY(!state.vaultOpen());
    QVERIFY(!state.rootKey());
  }

  // A lock while creating the vault waits for the service's keys: nothing is created or opened.
  void aLockDuringTheKeysRequestWins() {
    const QString email = QStringLiteral("chaves@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice device(m_server);
    VaultScreenState& state = device.state();
    // The first sign-in cannot save its access, so it ends signed in without a vault.
    device.localStore().failOn(MemoryStore::Operation::Write, kDirectAccount, QStringLiteral("store"),
                               QStringLiteral("indisponível"));
    state.setEmailField(email);
    state.setLoginPasswordField(kPassword);
    device.run([&] { return state.signIn().login(); });
    QVERIFY(state.signedIn());
    QVERIFY(!state.hasKeyring());
    device.localStore().clearFailures();

    auto creating = state.run([&] { return state.signIn().unlock(); });
    state.lock();
    awaitTask(std::move(creating));
    QVERIFY(!state.vaultOpen());
    QVERIFY(!state.hasKeyring());
  }
};

QTEST_MAIN(VaultOpeningRulesTest)
#include "tst_vault_opening_rules.moc"
