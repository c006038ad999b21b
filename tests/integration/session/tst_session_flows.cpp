/*
 * Integration tests that drive a SessionDevice against a local TestServer through account
 * creation, item saves and edits, locking, restart, offline reading, vault-password and
 * recovery-key entry, e-mail codes, token revocation and sign-out. Each test registers its own
 * e-mail address, so all tests share one server without touching each other's data. Flows that
 * open a dialog are started first, the dialog model is then awaited and answered, and only then is
 * the task awaited; awaiting before answering would leave the flow waiting on the dialog. The
 * string from device.run is the notice the flow ends with, and an empty string means it succeeded.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include "await_task.h"
#include "controls/choice_dialog.h"
#include "controls/confirm_dialog.h"
#include "controls/vault_recovery_dialog.h"
#include "core/failures.h"
#include "session_device.h"

using namespace kd;
using namespace kd::test;

namespace {

// Account sign-in password, kept apart from the vault password that
// freshDeviceOpensWithPasswordOrRecoveryKey sets on the service.
const QString kPassword = QStringLiteral("senha de entrada longa");
// Notice expected when a wrong vault password cannot decrypt the key ring, as opposed to a network
// or session failure.
const QString kCryptoSentence = QStringLiteral("Não foi possível abrir o cofre. Confira a chave de acesso.");

// Plain login item data; only the title varies, so titlesOf can tell saved items apart.
Json loginItem(const std::string& title) {
  return Json{{"kind", "login"}, {"title", title}, {"username", "ana"}, {"password", "s3nh@-do-banco"}};
}

// Keeps the order of state.items() without sorting, so comparing with a one-element vector checks
// both the title and that no extra item appeared.
std::vector<std::string> titlesOf(const Json& items) {
  std::vector<std::string> titles;
  for (const Json& item : items) titles.push_back(item["data"]["title"].get<std::string>());
  return titles;
}

}  // namespace

class SessionFlowsTest : public QObject {
  Q_OBJECT

  TestServer m_server;

 private slots:
  // Starts the shared server once for the whole class; every test reuses its port.
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // Runs before each test: two tests stop the server, and the silent sign-out test never restarts
  // it, so the next test would otherwise find no service.
  void init() {
    if (!m_server.isRunning()) QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
  }

  // New account: the vault is created without a password, an item is saved and synced, and the
  // saved access reopens the vault after a lock and after a restart.
  void newAccountCreatesTheVaultAndReopensIt() {
    QVERIFY(!m_server.addAccount(QStringLiteral("nova@example.com"), kPassword).isEmpty());
    SessionDevice device(m_server);
    signIn(device, QStringLiteral("nova@example.com"), kPassword);
    VaultScreenState& state = device.state();
    QVERIFY(state.vaultOpen());
    QVERIFY(state.hasKeyring());
    // A ring created on this device without a vault password is version 2; after a password is
    // set, a fresh device sees version 1.
    QCOMPARE(state.keyring()->value("version", 0), 2);
    QVERIFY(state.hasRecoveryKey());
    QVERIFY(state.savedAccess());
    QVERIFY(state.vaultReady());
    // Recovery text is 44 characters long; freshDeviceOpensWithPasswordOrRecoveryKey types this
    // same text on a third device.
    QCOMPARE(recoveryTextOf(device).size(), 44);

    // std::nullopt marks a new item; passing an existing item instead makes the save an edit of
    // it.
    QCOMPARE(device.run([&] { return state.vaultSync().saveItem(loginItem("Banco"), std::nullopt); }),
             QString());
    QCOMPARE(titlesOf(state.items()), std::vector<std::string>{"Banco"});
    const Json first = state.items()[0];
    // The first save stores revision 1, and the edit below must raise it to 2.
    QCOMPARE(first["revision"].get<int>(), 1);

    Json edited = first["data"];
    edited["title"] = "Banco novo";
    QCOMPARE(device.run([&] { return state.vaultSync().saveItem(edited, first); }), QString());
    QCOMPARE(titlesOf(state.items()), std::vector<std::string>{"Banco novo"});
    QCOMPARE(state.items()[0]["revision"].get<int>(), 2);

    // A stale edit is refused by the service and changes nothing here.
    const QString stale = device.run([&] { return state.vaultSync().saveItem(loginItem("Antigo"), first); });
    QVERIFY(!stale.isEmpty());
    QCOMPARE(titlesOf(state.items()), std::vector<std::string>{"Banco novo"});

    state.lock();
    QVERIFY(!state.vaultOpen());
    QVERIFY(state.items().empty());
    // The saved access reopens the vault after a lock without any password, and online, since the
    // service is up.
    QCOMPARE(device.run([&] { return state.deviceEntry().deviceUnlock(); }), QString());
    QVERIFY(state.vaultOpen());
    QVERIFY(!state.offline());
    QCOMPARE(titlesOf(state.items()), std::vector<std::string>{"Banco novo"});

    // After a restart, direct entry opens the vault without a click.
    device.restart();
    QTRY_VERIFY_WITH_TIMEOUT(device.state().vaultOpen(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(titlesOf(device.state().items()), std::vector<std::string>{"Banco novo"},
                              10000);
  }

  // A vault password set by another device opens the vault on a fresh device, as does the
  // recovery key; a wrong password shows the cryptographic sentence.
  void freshDeviceOpensWithPasswordOrRecoveryKey() {
    const QString email = QStringLiteral("senha@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice first(m_server);
    signIn(first, email, kPassword);
    QVERIFY(first.state().vaultOpen());
    const QString recovery = recoveryTextOf(first);
    QCOMPARE(
        first.run([&] { return first.state().vaultSync().saveItem(loginItem("Correio"), std::nullopt); }),
        QString());

    // The first device sets a vault password on the service.
    const QString vaultPassword = QStringLiteral("uma senha do cofre bem longa");
    VaultCrypto crypto;
    // Reads the current ring and credential revision, re-wraps the root key under the new
    // password, and sends the revision it read as expected_revision.
    auto setPassword = [&]() -> QCoro::Task<void> {
      const Json keys = co_await first.state().context().api("/vault/keys");
      const Json ring = crypto.changePassword(vaultPassword, toUtf8(*first.state().userId()), keys["keyring"],
                                              *first.state().rootKey());
      ApiCall call;
      call.method = "PUT";
      call.body = Json{{"keyring", ring},
                       {"expected_revision", keys["credential_revision"]},
                       {"operation_id", "8a6e0804-2bd0-4672-b83b-3ab2ad3b7eab"}};
      co_await first.state().context().api("/vault/password", std::move(call));
    };
    awaitTask(setPassword());

    SessionDevice second(m_server);
    signIn(second, email, kPassword);
    VaultScreenState& state = second.state();
    QVERIFY(state.signedIn());
    QVERIFY(!state.vaultOpen());
    // The second device has the ring but not the key, so it is signed in with the vault still
    // closed.
    QCOMPARE(state.keyring()->value("version", 0), 1);

    // Starts the recovery flow, answers its dialog, then awaits the flow; the secret is padded
    // with spaces, and the correct password still opening the vault shows the padding is
    // tolerated.
    auto answerRecoveryDialog = [&](bool usePassword, const QString& secret) {
      auto recovering = state.signIn().recoverVaultAccess();
      auto* dialog = second.waitForDialog<VaultRecoveryDialogModel>();
      QVERIFY(dialog);
      QVERIFY(dialog->passwordModeAllowed());
      // Without switchMode the dialog takes the recovery key, as the third device shows below.
      if (usePassword) dialog->switchMode();
      QVERIFY(dialog->submit(QStringLiteral("  ") + secret + QStringLiteral("  ")));
      awaitTask(std::move(recovering));
    };

    // A wrong password must fail as a crypto error, leave the vault closed and mark the message as
    // an error.
    answerRecoveryDialog(true, QStringLiteral("senha errada, mas comprida"));
    QVERIFY(!state.vaultOpen());
    QCOMPARE(state.message(), kCryptoSentence);
    QVERIFY(state.messageIsError());

    answerRecoveryDialog(true, vaultPassword);
    QVERIFY2(state.vaultOpen(), qPrintable(state.message()));
    QCOMPARE(titlesOf(state.items()), std::vector<std::string>{"Correio"});

    // Uses the recovery text read before the password change, showing the recovery key still opens
    // the vault after it.
    SessionDevice third(m_server);
    signIn(third, email, kPassword);
    auto recovering = third.state().signIn().recoverVaultAccess();
    auto* dialog = third.waitForDialog<VaultRecoveryDialogModel>();
    QVERIFY(dialog);
    QVERIFY(dialog->submit(recovery));
    awaitTask(std::move(recovering));
    QVERIFY2(third.state().vaultOpen(), qPrintable(third.state().message()));
    QCOMPARE(titlesOf(third.state().items()), std::vector<std::string>{"Correio"});
  }

  // With the service stopped, the saved access opens the offline copy read-only; "Conectar"
  // returns online once the service is back.
  void offlineCopyWhileTheServiceIsDown() {
    const QString email = QStringLiteral("offline@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice device(m_server);
    signIn(device, email, kPassword);
    VaultScreenState& state = device.state();
    QCOMPARE(device.run([&] { return state.vaultSync().saveItem(loginItem("Wi-Fi"), std::nullopt); }),
             QString());
    // A valid sync time means an offline copy was written, which the offline entry below depends
    // on.
    QVERIFY(state.syncedAt().isValid());

    // Locking before stopping the service forces deviceUnlock to open the vault with no service
    // reachable.
    state.lock();
    m_server.stop();
    QCOMPARE(device.run([&] { return state.deviceEntry().deviceUnlock(); }), QString());
    QVERIFY(state.vaultOpen());
    QVERIFY(state.offline());
    QCOMPARE(titlesOf(state.items()), std::vector<std::string>{"Wi-Fi"});
    // The copy read at the entry was let go; a sync while offline reads the file again.
    QCOMPARE(device.run([&] { return state.vaultSync().sync(); }), QString());
    QCOMPARE(titlesOf(state.items()), std::vector<std::string>{"Wi-Fi"});

    // Awaited directly, so the refusal reaches the test as a StateFailure; QFAIL is reached only
    // if the save went through.
    try {
      awaitTask(state.vaultSync().saveItem(loginItem("Novo"), std::nullopt));
      QFAIL("a save while offline must be refused");
    } catch (const StateFailure& refused) {
      QCOMPARE(refused.text(),
               QStringLiteral(
                   "Conecte-se à conta para salvar alterações. O acesso offline permite leitura e cópia."));
    }

    QVERIFY(m_server.start());
    // leaveOffline must reconnect once the service is back and keep the same items.
    QCOMPARE(device.run([&] { return state.deviceEntry().leaveOffline(); }), QString());
    QVERIFY(state.vaultOpen());
    QVERIFY(!state.offline());
    QCOMPARE(titlesOf(state.items()), std::vector<std::string>{"Wi-Fi"});
  }

  // The first login only requests a code and stays signed out; the second, with the code from the
  // server's outbox, signs in and opens the vault.
  void emailCodeSignIn() {
    const QString email = QStringLiteral("codigo@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice device(m_server);
    VaultScreenState& state = device.state();
    state.setEmailField(email);
    state.setLoginPasswordField(kPassword);
    state.setEmailCodeMode(true);
    const QString notice = device.run([&] { return state.signIn().login(); });
    QVERIFY2(notice.startsWith(QStringLiteral("Código solicitado para ")), qPrintable(notice));
    QVERIFY(!state.messageIsError());
    QVERIFY(state.emailCodeRequested());
    QVERIFY(!state.signedIn());

    const std::vector<Json> outbox = m_server.outbox();
    QVERIFY(!outbox.empty());
    // outbox.back() is the most recent mail, the one this login requested.
    state.setCodeField(toQString(outbox.back()["code"].get<std::string>()));
    QCOMPARE(device.run([&] { return state.signIn().login(); }), QString());
    QVERIFY(state.signedIn());
    QVERIFY(state.vaultOpen());
  }

  // The device marker survives but the secure store was cleared: signing in again works and
  // saves the access anew.
  void signInAfterTheSecureStoreWasCleared() {
    const QString email = QStringLiteral("limpo@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice device(m_server);
    signIn(device, email, kPassword);
    // The marker file stays on disk while the two removed keys empty the store; the size check
    // shows they were its only entries.
    QVERIFY(QFile::exists(device.dataDirectory() + QStringLiteral("/device-access.json")));
    for (const char* key : {"direct_account", "protection_mode"})
      awaitTask(device.localStore().remove(QString::fromUtf8(key)));
    QCOMPARE(device.localStore().size(), std::size_t(0));

    device.restart();
    // Signing in again must succeed and write direct_account back.
    signIn(device, email, kPassword);
    QVERIFY(device.state().signedIn());
    QVERIFY(device.localStore().has(QStringLiteral("direct_account")));
  }

  // With two addresses the chooser lists both; the code goes to the chosen one. Dismissing the
  // chooser requests nothing and shows nothing.
  void emailCodeWithTwoDestinations() {
    const QString email = QStringLiteral("dois@example.com");
    const QString backup = QStringLiteral("reserva@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword, {}, backup).isEmpty());
    SessionDevice device(m_server);
    VaultScreenState& state = device.state();
    state.setEmailField(email);
    state.setLoginPasswordField(kPassword);
    state.setEmailCodeMode(true);

    // Outbox size before the chooser, so the dismissed attempt can be shown to send nothing.
    const std::size_t sentBefore = m_server.outbox().size();
    // The task is kept, not awaited, because it waits on the chooser answered below.
    auto dismissed = state.run([&] { return state.signIn().login(); });
    auto* chooser = device.waitForDialog<ChoiceDialogModel>();
    QVERIFY(chooser);
    chooser->dismiss();
    awaitTask(std::move(dismissed));
    QVERIFY(state.message().isEmpty());
    QVERIFY(!state.emailCodeRequested());
    QCOMPARE(m_server.outbox().size(), sentBefore);

    auto requesting = state.run([&] { return state.signIn().login(); });
    chooser = device.waitForDialog<ChoiceDialogModel>();
    QVERIFY(chooser);
    QCOMPARE(chooser->title(), QStringLiteral("Receber código em"));
    QCOMPARE(chooser->options().size(), 2);
    chooser->choose(1);
    awaitTask(std::move(requesting));
    QVERIFY2(state.emailCodeRequested(), qPrintable(state.message()));
    QVERIFY(state.message().startsWith(QStringLiteral("Código solicitado para ")));
    // Reading the code from the backup address proves that option 1 sent it there.
    const QString code = m_server.latestCode(backup, QStringLiteral("sign-in"));
    QVERIFY2(!code.isEmpty(), "the code must go to the chosen address");
    state.setCodeField(code);
    QCOMPARE(device.run([&] { return state.signIn().login(); }), QString());
    QVERIFY(state.vaultOpen());
  }

  // A lock while an unlock still waits for the service: the key that arrives is disposed.
  void lockWhileDeviceUnlockWaits() {
    const QString email = QStringLiteral("trava@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice device(m_server);
    signIn(device, email, kPassword);
    VaultScreenState& state = device.state();
    // The first lock closes the vault so deviceUnlock has work to do; the second lands while that
    // unlock still waits.
    state.lock();
    auto unlocking = state.run([&] { return state.deviceEntry().deviceUnlock(); });
    state.lock();
    // After the pending unlock completes, the vault must still be closed: the later lock wins.
    awaitTask(std::move(unlocking));
    QVERIFY(!state.vaultOpen());
  }

  // A revoked token ends in the expired-session sentence and clears the token.
  void revokedTokenAsksForSignIn() {
    const QString email = QStringLiteral("revogado@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice device(m_server);
    signIn(device, email, kPassword);
    VaultScreenState& state = device.state();
    // Revokes the token on the service while the device still holds it, so the next unlock meets a
    // rejected token.
    ApiCall logout = postCall();
    awaitTask(state.context().api("/auth/logout", std::move(logout)));
    state.lock();
    QCOMPARE(
        device.run([&] { return state.deviceEntry().deviceUnlock(); }),
        QStringLiteral(
            "A sessão foi revogada ou expirou. Confirme sua conta uma vez para renovar este dispositivo."));
    QVERIFY(!state.token());
    QVERIFY(!state.vaultOpen());
  }

  // Sign-out with a service that accepts connections but never answers: everything local is
  // wiped and the logout call gives up after about 5 seconds.
  void signOutWithTheServiceSilent() {
    const QString email = QStringLiteral("sair@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice device(m_server);
    signIn(device, email, kPassword);
    VaultScreenState& state = device.state();
    QVERIFY(device.localStore().size() > 0);

    m_server.stop();
    // Listens on the stopped server's port: connections are accepted but never answered, so only a
    // timeout ends the logout call.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, m_server.port()));

    auto signingOut = state.signOutFlow().signOut();
    auto* confirm = device.waitForDialog<ConfirmDialogModel>();
    QVERIFY(confirm);
    QCOMPARE(confirm->title(), QStringLiteral("Sair desta conta?"));
    QElapsedTimer elapsed;
    elapsed.start();
    confirm->confirm();
    // A 20-second ceiling on the await; the 7-second check below is what bounds the roughly
    // 5-second logout give-up.
    awaitTask(std::move(signingOut), 20000);
    QVERIFY2(elapsed.elapsed() < 7000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!state.busy());
    QVERIFY(!state.signedIn());
    QVERIFY(!state.savedAccess());
    QVERIFY(state.emailField().isEmpty());
    // The store, the access marker and the offline cache must all be gone even though the logout
    // call never got an answer.
    QCOMPARE(device.localStore().size(), std::size_t(0));
    QVERIFY(!QFile::exists(device.dataDirectory() + QStringLiteral("/device-access.json")));
    QVERIFY(!QFile::exists(device.dataDirectory() + QStringLiteral("/keldora-cache-v1.json")));
    // Frees the port so the next test's init can start the real server on it.
    silent.close();
  }
};

// No widget application is needed: dialogs are reached through their models.
QTEST_GUILESS_MAIN(SessionFlowsTest)
#include "tst_session_flows.moc"
