#include <QDir>
#include <QTest>

#include "await_task.h"
#include "controls/devices_dialog.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/key_handover.h"
#include "crypto/vault_crypto.h"
#include "manual_clock.h"
#include "session_device.h"
#include "test_server.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("Senha-de-entrada-1");
const QString kApproved = QStringLiteral("Aparelho autorizado. Conclua a entrada na outra tela.");

QStringList titlesOf(const Json& items) {
  QStringList titles;
  for (const Json& item : items) titles.append(record::qTextOrEmpty(item["data"], "title"));
  titles.sort();
  return titles;
}

// The devices dialog of `approver`, opened from the account menu, once it lists its requests.
DevicesDialogModel* openDevicesDialog(SessionDevice& approver) {
  approver.state().chooseAccountEntry(QStringLiteral("devices"));
  return approver.waitForDialog<DevicesDialogModel>();
}

QString subtitleOf(const DevicesDialogModel& dialog, int row) {
  return dialog.requests().at(row).toMap().value(QStringLiteral("subtitle")).toString();
}

// Approves the first request listed on `approver` and waits for the dialog to close.
void approveFirstRequest(SessionDevice& approver) {
  DevicesDialogModel* dialog = openDevicesDialog(approver);
  QVERIFY(dialog);
  QCOMPARE(dialog->requests().size(), 1);
  dialog->authorize(0);
  QTRY_COMPARE(approver.state().message(), kApproved);
  QTRY_VERIFY(approver.state().dialogs()->dialogs().isEmpty());
  QTRY_VERIFY(!approver.state().busy());
}

// Two devices of one account, the second with its timers on a clock the test moves.
struct PairingDevices {
  explicit PairingDevices(const TestServer& server) : first(server), second(server, clock) {}
  ManualClock clock;
  SessionDevice first;
  SessionDevice second;
};

}  // namespace

class DevicePairingTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  int m_accounts = 0;

  // A new account whose vault was created on `owner`, holding one item.
  QString accountWithVault(SessionDevice& owner) {
    return test::accountWithVault(m_server, owner, QStringLiteral("par%1@example.com").arg(++m_accounts),
                                  kPassword);
  }

  // A new account's vault opened on `devices.first`; `devices.second` signs in to it and, lacking
  // the vault key, asks for a pairing.
  void askForPairing(PairingDevices& devices) {
    const QString email = accountWithVault(devices.first);
    QVERIFY(!email.isEmpty());
    signIn(devices.second, email, kPassword);
    QVERIFY(devices.second.state().needsRelease());
    devices.second.run([&] { return devices.second.state().devicePairing().startPairing(); });
    QVERIFY(!devices.second.state().devicePairing().pairingCode().isEmpty());
  }

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // B asks, A's dialog lists B with the code B shows, A approves, and B's poll opens the vault
  // with A's items; B's saved access now holds the key.
  void aPairingApprovedOnTheOtherDeviceOpensTheVault() {
    PairingDevices devices(m_server);
    askForPairing(devices);
    auto& [clock, first, second] = devices;

    DevicesDialogModel* dialog = openDevicesDialog(first);
    QVERIFY(dialog);
    QCOMPARE(dialog->requests().size(), 1);
    QCOMPARE(subtitleOf(*dialog, 0),
             QStringLiteral("Conta e cofre · ") + second.state().devicePairing().pairingCode());
    dialog->authorize(0);
    QTRY_COMPARE(first.state().message(), kApproved);
    QTRY_VERIFY(!first.state().busy());

    clock.advance(3000);
    QTRY_VERIFY(second.state().vaultOpen());
    QTRY_VERIFY(!second.state().busy());
    QCOMPARE(titlesOf(second.state().items()), titlesOf(first.state().items()));
    QVERIFY(second.state().devicePairing().pairingCode().isEmpty());
    QVERIFY(second.state().vaultReady());
    QVERIFY(savedRecordOf(second)["root"].is_string());
  }

  // A signed-out device asks with the e-mail typed; the first check waits, and once approved the
  // next check signs in and opens the vault.
  void aLoginApprovalSignsInAndOpensTheVault() {
    SessionDevice first(m_server);
    const QString email = accountWithVault(first);
    QVERIFY(!email.isEmpty());
    SessionDevice third(m_server);
    VaultScreenState& asking = third.state();
    QCOMPARE(third.run([&] { return asking.loginApproval().loginByDevice(); }),
             QStringLiteral("Informe o e-mail da conta para solicitar autorização."));
    asking.setEmailField(email);
    const QString notice = third.run([&] { return asking.loginApproval().loginByDevice(); });
    QVERIFY2(
        notice.startsWith(QStringLiteral("No aparelho conectado, abra Dispositivos e confira o código ")),
        qPrintable(notice));
    QCOMPARE(third.run([&] { return asking.loginApproval().loginByDevice(); }),
             QStringLiteral("Aguardando autorização no outro aparelho."));

    DevicesDialogModel* dialog = openDevicesDialog(first);
    QVERIFY(dialog);
    QCOMPARE(dialog->requests().size(), 1);
    const QString code = subtitleOf(*dialog, 0).section(QStringLiteral(" · "), 1);
    QVERIFY2(notice.contains(code + QStringLiteral(". A solicitação vale 5 minutos.")), qPrintable(code));
    dialog->authorize(0);
    QTRY_COMPARE(first.state().message(), kApproved);
    QTRY_VERIFY(!first.state().busy());

    QCOMPARE(third.run([&] { return asking.loginApproval().loginByDevice(); }), QString());
    QVERIFY(asking.signedIn());
    QVERIFY(asking.vaultOpen());
    QCOMPARE(titlesOf(asking.items()), titlesOf(first.state().items()));
    QVERIFY(savedRecordOf(third)["root"].is_string());
  }

  // The poll runs only in the foreground: an approval given while the window is hidden is picked
  // up after it returns.
  void thePollWaitsForTheForeground() {
    PairingDevices devices(m_server);
    askForPairing(devices);
    auto& [clock, first, second] = devices;
    second.state().lifecycle().setState(Lifecycle::Hidden);
    approveFirstRequest(first);

    clock.advance(9000);
    QTest::qWait(200);
    QVERIFY(!second.state().vaultOpen());
    QVERIFY(!second.state().busy());
    second.state().lifecycle().setState(Lifecycle::Resumed);
    clock.advance(3000);
    QTRY_VERIFY(second.state().vaultOpen());
    QTRY_VERIFY(!second.state().busy());
  }

  // A pairing older than 300 seconds ends with the notice; a cancel or a lock stops the polling,
  // and an approval given afterwards is ignored.
  void aPairingEnds_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("expired") << QStringLiteral("expired");
    QTest::newRow("cancelled") << QStringLiteral("cancelled");
    QTest::newRow("locked") << QStringLiteral("locked");
  }
  void aPairingEnds() {
    QFETCH(QString, ending);
    PairingDevices devices(m_server);
    askForPairing(devices);
    auto& [clock, first, second] = devices;
    VaultScreenState& state = second.state();

    if (ending == QLatin1String("expired")) {
      state.lifecycle().setState(Lifecycle::Inactive);
      clock.advance(300'000);
      state.lifecycle().setState(Lifecycle::Resumed);
      clock.advance(3000);
      QCOMPARE(state.message(),
               QStringLiteral("A solicitação expirou. Toque em “Autorizar por outro aparelho” "
                              "para tentar novamente."));
    } else if (ending == QLatin1String("cancelled")) {
      state.cancelPairing();
      QCOMPARE(state.message(), QString());
    } else {
      state.lock();
    }
    QVERIFY(state.devicePairing().pairingCode().isEmpty());
    QCOMPARE(clock.pending(), 0);

    approveFirstRequest(first);
    clock.advance(9000);
    QTest::qWait(200);
    QVERIFY(!state.vaultOpen());
    QVERIFY(!savedRecordOf(second)["root"].is_string());
  }

  // A handover sealed to this device's key but naming an earlier request is refused: nothing is
  // installed and nothing saved.
  void aHandoverForAnEarlierRequestIsRefused() {
    PairingDevices devices(m_server);
    askForPairing(devices);
    auto& [clock, first, second] = devices;
    const Json earlierRequests = awaitTask(first.state().context().api("/pairings"));
    const std::string earlierId = textField(arrayField(earlierRequests, "requests")[0], "id");
    second.run([&] { return second.state().devicePairing().startPairing(); });

    const Json listed = awaitTask(first.state().context().api("/pairings"));
    const Json* current = nullptr;
    for (const Json& request : arrayField(listed, "requests"))
      if (textField(request, "id") != earlierId) current = &request;
    QVERIFY(current);
    VaultScreenState& approver = first.state();
    const std::string keyId = textField(*approver.keyring(), "key_id");
    const std::string sealed = sealKeyHandover(toUtf8(*approver.userId()), earlierId, keyId,
                                               *approver.rootKey(), textField(*current, "public_key"));
    ApiCall approve = postCall(Json{{"key_id", keyId}, {"sealed_key", sealed}});
    awaitTask(approver.context().api(
        QStringLiteral("/pairings/") + toQString(textField(*current, "id")) + QStringLiteral("/approve"),
        std::move(approve)));

    QCOMPARE(second.run([&] { return second.state().devicePairing().receivePairing(); }),
             QStringLiteral("Autorização de aparelho inválida."));
    QVERIFY(!second.state().vaultOpen());
    QVERIFY(!savedRecordOf(second)["root"].is_string());
  }

  // The consume call cannot reach the service: the vault stays open with the key saved.
  void aConsumeWithoutNetworkLeavesTheVaultOpen() {
    PairingDevices devices(m_server);
    askForPairing(devices);
    auto& [clock, first, second] = devices;
    approveFirstRequest(first);

    // The device store holds the save until the service is gone.
    second.localStore().holdOn(MemoryStore::Operation::Write);
    auto receiving = second.state().devicePairing().receivePairing();
    QTRY_COMPARE(second.localStore().waiting(), 1);
    m_server.stop();
    second.localStore().release();
    try {
      awaitTask(std::move(receiving));
    } catch (const ConnectionFailure&) {
      // the refresh after opening needs the service too
    }
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QVERIFY(second.state().vaultOpen());
    QVERIFY(second.state().devicePairing().pairingCode().isEmpty());
    QVERIFY(savedRecordOf(second)["root"].is_string());
  }

  // The service's key ring is replaced (a new vault generation): the device whose saved key is of
  // the old one asks to re-pair, another device approves, and the saved access then holds the new
  // ring and key and, under "previous_vaults", the old generation; the old offline copy is set
  // aside, not lost.
  void aReplacedVaultIsReconnectedByPairing() {
    ManualClock clock;
    SessionDevice first(m_server, clock);
    const QString email = accountWithVault(first);
    QVERIFY(!email.isEmpty());
    const Json oldSaved = savedRecordOf(first);
    const std::string oldKeyId = textField(objectField(oldSaved, "ring"), "key_id");

    CreatedVault created = first.state().crypto().createDevice(toUtf8(*first.state().userId()));
    QVERIFY2(m_server.replaceKeyring(email, created.keyring), qPrintable(m_server.errorString()));
    SessionDevice second(m_server);
    signIn(second, email, kPassword);
    second.state().setVaultSecret(created.recoveryText.copy(), true);
    QCOMPARE(second.run([&] { return second.state().signIn().unlock(); }), QString());
    QVERIFY(second.state().vaultOpen());

    first.restart();
    QTRY_VERIFY(!first.state().devicePairing().pairingCode().isEmpty());
    QVERIFY(first.state().reconnecting());
    QVERIFY(!first.state().vaultOpen());
    approveFirstRequest(second);
    clock.advance(3000);
    QTRY_VERIFY(first.state().vaultOpen());
    QTRY_VERIFY(!first.state().busy());
    QVERIFY(!first.state().reconnecting());

    const Json saved = savedRecordOf(first);
    QCOMPARE(textField(objectField(saved, "ring"), "key_id"), textField(created.keyring, "key_id"));
    QCOMPARE(textField(saved, "root"), textField(savedRecordOf(second), "root"));
    const Json& previous = objectField(objectField(saved, "previous_vaults"), oldKeyId);
    QVERIFY(previous["ring"] == oldSaved["ring"]);
    QVERIFY(previous["root"] == oldSaved["root"]);
    QVERIFY(previous["recovery"] == oldSaved["recovery"]);
    QVERIFY(previous["recovery"].is_string());
    const QStringList files = QDir(first.dataDirectory()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(!files.filter(toQString(oldKeyId)).isEmpty(), qPrintable(files.join(u',')));
  }

  // Offline there is no service to trust this device: nothing is called, nothing written.
  void savingTheDeviceOfflineDoesNothing() {
    SessionDevice first(m_server);
    const QString email = accountWithVault(first);
    QVERIFY(!email.isEmpty());
    VaultScreenState& state = first.state();
    const std::size_t stored = first.localStore().size();
    const QString before = QString::fromStdString(savedRecordOf(first).dump());
    const QString requestsBefore = m_server.log();
    state.session().offline = true;
    awaitTask(state.deviceTrust().saveDevice());
    QCOMPARE(m_server.log(), requestsBefore);
    QCOMPARE(first.localStore().size(), stored);
    QCOMPARE(QString::fromStdString(savedRecordOf(first).dump()), before);
  }
};

QTEST_MAIN(DevicePairingTest)
#include "tst_device_pairing.moc"
