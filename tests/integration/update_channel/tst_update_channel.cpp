// The update channel between the shell program and the module: the bridge that configures the
// update library and relays its can-shutdown question, and the module's answers and update dialog,
// with a signed-in session against the reference service.
#include <QSettings>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <future>
#include <memory>

#include "await_task.h"
#include "controls/update_dialog.h"
#include "fake_update_library.h"
#include "session/state/flow_ticket.h"
#include "session_device.h"
#include "test_server.h"
#include "update_bridge.h"

using namespace kd;
using namespace kd::test;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("Senha-de-entrada-1");
const QString kChannel = QStringLiteral("keldora/updates");

UpdateBridgeSettings bridgeSettings(std::chrono::milliseconds questionTimeout = 400ms) {
  return UpdateBridgeSettings{QStringLiteral("0.8.2+24"),
                              QUrl(QStringLiteral("https://example.com/appcast.xml")), QStringLiteral("a2V5"),
                              QStringLiteral("UpdatesTest"), questionTimeout};
}

// The per-user update settings the bridge marks (`key` in its group); an empty key removes the group.
QVariant updateSetting(const QString& key) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Norvane"),
                     QStringLiteral("Keldora"));
  settings.beginGroup(QStringLiteral("UpdatesTest"));
  if (key.isEmpty()) settings.remove(QString());
  return key.isEmpty() ? QVariant() : settings.value(key);
}

// The library's thread asking whether the program may close.
std::future<bool> askFromLibraryThread(const FakeUpdateLibrary& library) {
  return std::async(std::launch::async, library.canShutdown);
}

bool answered(const std::future<bool>& answer) {
  return answer.wait_for(0s) == std::future_status::ready;
}

// One end of the update channel, as the test plays it.
MethodChannel endOf(SessionDevice& device, MethodMessenger::Side side) {
  return MethodChannel(device.messenger(), kChannel, side);
}

}  // namespace

class UpdateChannelTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  int m_accounts = 0;
  std::unique_ptr<SessionDevice> m_device;
  std::unique_ptr<QWindow> m_window;
  std::unique_ptr<FakeUpdateLibrary> m_library;
  std::unique_ptr<UpdateBridge> m_bridge;

  VaultScreenState& state() { return m_device->state(); }

  // One bridge at a time, as in the shell program: the one before goes first.
  void makeBridge(std::chrono::milliseconds questionTimeout = 400ms) {
    m_bridge.reset();
    m_bridge = std::make_unique<UpdateBridge>(*m_window, m_device->messenger(), *m_library,
                                              bridgeSettings(questionTimeout));
  }

  // The module's end, replaced by the test: the replies it is handed wait in `held`.
  void holdModuleReplies(std::vector<MethodResult>& held) {
    endOf(*m_device, MethodMessenger::Side::Application)
        .setMethodCallHandler(
            [&held](const QString&, const QVariant&, const MethodResult& reply) { held.push_back(reply); });
  }

  MethodReply callShell(const QString& method, const QVariant& argument = {}) {
    return awaitTask(endOf(*m_device, MethodMessenger::Side::Application).call(method, argument), 5000);
  }

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  void init() {
    updateSetting(QString());
    m_device = std::make_unique<SessionDevice>(m_server);
    QVERIFY(!accountWithVault(m_server, *m_device, QStringLiteral("atualiza%1@example.com").arg(++m_accounts),
                              kPassword)
                 .isEmpty());
    QVERIFY(state().vaultOpen());
    m_window = std::make_unique<QWindow>();
    m_library = std::make_unique<FakeUpdateLibrary>();
    makeBridge();
  }

  void cleanup() {
    m_bridge.reset();
    m_library.reset();
    m_window.reset();
    m_device.reset();
  }

  // The library is configured in order and started once, after the window shows; automatic checks
  // are switched on at the first start only, so a later choice survives a restart.
  void configuresTheLibraryAndAppliesTheFirstRunDefaultOnce() {
    const QStringList configured = {
        QStringLiteral("details Norvane Keldora 0.8.2+24"),
        QStringLiteral("build 24"),
        QStringLiteral("settings UpdatesTest"),
        QStringLiteral("language pt_BR"),
        QStringLiteral("appcast https://example.com/appcast.xml"),
        QStringLiteral("key a2V5"),
        QStringLiteral("interval 21600"),
        QStringLiteral("can-shutdown callback"),
        QStringLiteral("shutdown callback"),
    };
    QCOMPARE(m_library->calls, configured + QStringList{QStringLiteral("automatic 1")});
    QCOMPARE(updateSetting(QStringLiteral("KeldoraConfigured")).toInt(), 1);
    m_bridge->start();
    m_bridge->start();
    QCOMPARE(m_library->calls.count(QStringLiteral("init")), 1);

    m_bridge.reset();
    QCOMPARE(m_library->calls.last(), QStringLiteral("cleanup"));
    m_library = std::make_unique<FakeUpdateLibrary>();
    makeBridge();
    QCOMPARE(m_library->calls, configured);
    m_bridge.reset();
    QVERIFY(!m_library->calls.contains(QStringLiteral("cleanup")));
  }

  // What the module may ask of the shell program.
  void methodsOfTheShellProgram() {
    m_library->automatic = true;
    const MethodReply status = callShell(QStringLiteral("status"));
    QVERIFY(status.kind == MethodReply::Kind::Success);
    const QVariantMap map = status.value.toMap();
    QCOMPARE(map.value(QStringLiteral("automatic")), QVariant(true));
    QCOMPARE(map.value(QStringLiteral("automaticTitle")).toString(),
             QStringLiteral("Buscar atualizações automaticamente"));
    QCOMPARE(map.value(QStringLiteral("version")).toString(), QStringLiteral("0.8.2+24"));
    QCOMPARE(map.value(QStringLiteral("build")).toString(), QStringLiteral("24"));

    QVERIFY(callShell(QStringLiteral("setAutomatic"), false).kind == MethodReply::Kind::Success);
    QVERIFY(!m_library->automatic);
    for (const QVariant& wrong : {QVariant(), QVariant(QStringLiteral("true")), QVariant(1)}) {
      const MethodReply refused = callShell(QStringLiteral("setAutomatic"), wrong);
      QVERIFY(refused.kind == MethodReply::Kind::Error);
      QCOMPARE(refused.code, QStringLiteral("INVALID_ARGUMENT"));
      QCOMPARE(refused.message, QStringLiteral("Opção inválida"));
    }
    QVERIFY(!m_library->automatic);
    QVERIFY(callShell(QStringLiteral("check")).kind == MethodReply::Kind::Success);
    QCOMPARE(m_library->calls.last(), QStringLiteral("check"));
    QVERIFY(callShell(QStringLiteral("install")).kind == MethodReply::Kind::NotImplemented);
  }

  // The module agrees to close only when nothing is under way, and then locks before answering.
  void theModuleAgreesOnlyWhenIdle_data() {
    QTest::addColumn<QString>("underWay");
    QTest::addColumn<bool>("agrees");
    QTest::newRow("nothing") << QString() << true;
    QTest::newRow("an item save in flight") << QStringLiteral("write") << false;
    QTest::newRow("a device-store step") << QStringLiteral("device") << false;
    QTest::newRow("a dialog open") << QStringLiteral("dialog") << false;
  }
  void theModuleAgreesOnlyWhenIdle() {
    QFETCH(QString, underWay);
    QFETCH(bool, agrees);
    std::optional<PendingWriteScope> write;
    std::optional<DeferLockScope> deviceStep;
    if (underWay == QLatin1String("write")) write.emplace(state().session());
    if (underWay == QLatin1String("device")) deviceStep.emplace(state().session(), DeferredLock::Never);
    if (underWay == QLatin1String("dialog")) {
      state().chooseAccountEntry(QStringLiteral("about"));
      QTRY_VERIFY(state().modalOpen());
    }

    std::future<bool> answer = askFromLibraryThread(*m_library);
    QTRY_VERIFY_WITH_TIMEOUT(answered(answer), 5000);
    QCOMPARE(answer.get(), agrees);
    QCOMPARE(state().vaultOpen(), !agrees);
    state().dialogs()->closeAll();
    QTRY_VERIFY(!state().modalOpen());
  }

  // An answer that comes after the wait ended changes nothing; the next question is asked afresh.
  void aLateAnswerChangesNothing() {
    std::vector<MethodResult> held;
    holdModuleReplies(held);
    std::future<bool> first = askFromLibraryThread(*m_library);
    QTRY_VERIFY(held.size() == 1);
    QTRY_VERIFY_WITH_TIMEOUT(answered(first), 5000);
    QCOMPARE(first.get(), false);
    held.front()(MethodReply::success(true));

    std::future<bool> second = askFromLibraryThread(*m_library);
    QTRY_VERIFY(held.size() == 2);
    held.back()(MethodReply::success(true));
    QTRY_VERIFY_WITH_TIMEOUT(answered(second), 5000);
    QCOMPARE(second.get(), true);
  }

  // Only one question is pending at a time; the module's other answers than `true` are a no.
  void aSecondQuestionIsRefusedAndOnlyTrueAgrees_data() {
    QTest::addColumn<int>("reply");
    QTest::addColumn<bool>("agrees");
    QTest::newRow("true") << 0 << true;
    QTest::newRow("false") << 1 << false;
    QTest::newRow("a text") << 2 << false;
    QTest::newRow("an error") << 3 << false;
    QTest::newRow("not implemented") << 4 << false;
  }
  void aSecondQuestionIsRefusedAndOnlyTrueAgrees() {
    QFETCH(int, reply);
    QFETCH(bool, agrees);
    makeBridge(30s);
    std::vector<MethodResult> held;
    holdModuleReplies(held);
    std::future<bool> first = askFromLibraryThread(*m_library);
    QTRY_VERIFY(held.size() == 1);
    std::future<bool> second = askFromLibraryThread(*m_library);
    QVERIFY(second.wait_for(5s) == std::future_status::ready);
    QCOMPARE(second.get(), false);
    QVERIFY(!answered(first));

    const MethodReply replies[] = {
        MethodReply::success(true), MethodReply::success(false), MethodReply::success(QStringLiteral("true")),
        MethodReply::error(QStringLiteral("X"), QStringLiteral("falhou")), MethodReply::notImplemented()};
    held.front()(replies[reply]);
    QTRY_VERIFY_WITH_TIMEOUT(answered(first), 5000);
    QCOMPARE(first.get(), agrees);
  }

  // The window going away answers the pending question "no" at once, then shuts the library down;
  // without a window the answer is "no" without waiting.
  void closingTheWindowAnswersNo() {
    makeBridge(30s);
    m_bridge->start();
    std::vector<MethodResult> held;
    holdModuleReplies(held);
    std::future<bool> pending = askFromLibraryThread(*m_library);
    QTRY_VERIFY(held.size() == 1);
    m_bridge.reset();
    QVERIFY(pending.wait_for(5s) == std::future_status::ready);
    QCOMPARE(pending.get(), false);
    QCOMPARE(m_library->calls.last(), QStringLiteral("cleanup"));

    std::future<bool> windowless = askFromLibraryThread(*m_library);
    QVERIFY(windowless.wait_for(5s) == std::future_status::ready);
    QCOMPARE(windowless.get(), false);
    QCOMPARE(held.size(), size_t(1));
  }

  // The module's end is gone once its session controller ended: the question is a "no".
  void anEndedSessionControllerAnswersNo() {
    state().dispose();
    std::future<bool> answer = askFromLibraryThread(*m_library);
    QTRY_VERIFY_WITH_TIMEOUT(answered(answer), 5000);
    QCOMPARE(answer.get(), false);
  }

  // The library's shutdown request closes the window by the ordinary path.
  void theShutdownRequestClosesTheWindow() {
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    std::async(std::launch::async, m_library->shutdownRequest).wait();
    QTRY_VERIFY(!m_window->isVisible());
  }

  // The update dialog from the account menu, drawn from the shell program's status.
  void theDialogShowsTheStatusAndChecksOnce() {
    state().chooseAccountEntry(QStringLiteral("updates"));
    auto* dialog = m_device->waitForDialog<UpdateDialogModel>();
    QVERIFY(dialog);
    QCOMPARE(dialog->versionText(), QStringLiteral("Versão 0.8.2+24 · build 24"));
    QCOMPARE(dialog->automaticTitle(), QStringLiteral("Buscar atualizações automaticamente"));
    QVERIFY(dialog->automatic());

    dialog->setAutomatic(false);
    QVERIFY(dialog->busy());
    QTRY_VERIFY(!dialog->busy());
    QVERIFY(!dialog->automatic());
    QVERIFY(!m_library->automatic);

    const QPointer<UpdateDialogModel> checking(dialog);
    dialog->checkNow();
    dialog->checkNow();
    QTRY_VERIFY(!checking || checking->isFinished());
    QCOMPARE(m_library->calls.count(QStringLiteral("check")), 1);
    QTRY_VERIFY(!state().modalOpen());
  }

  // The dialog's own failures stay in the dialog; a failed status becomes the notice.
  void theDialogShowsItsFailures() {
    const MethodChannel shell = endOf(*m_device, MethodMessenger::Side::Shell);
    shell.setMethodCallHandler([](const QString& method, const QVariant&, const MethodResult& reply) {
      if (method == QLatin1String("status"))
        reply(MethodReply::success(QVariantMap{{QStringLiteral("automatic"), true},
                                               {QStringLiteral("version"), QStringLiteral("0.8.2+24")},
                                               {QStringLiteral("build"), QStringLiteral("24")}}));
      else
        reply(MethodReply::error(QStringLiteral("FAILED"), QStringLiteral("falhou")));
    });
    state().chooseAccountEntry(QStringLiteral("updates"));
    auto* dialog = m_device->waitForDialog<UpdateDialogModel>();
    QVERIFY(dialog);
    QCOMPARE(dialog->automaticTitle(), QStringLiteral("Atualizar automaticamente"));
    QCOMPARE(dialog->automaticDescription(),
             QStringLiteral("Baixar versões verificadas e instalar quando o aplicativo puder fechar."));

    dialog->setAutomatic(false);
    QTRY_VERIFY(!dialog->busy());
    QVERIFY(dialog->automatic());
    QCOMPARE(dialog->errorText(), QStringLiteral("Não foi possível salvar a preferência."));
    dialog->checkNow();
    QVERIFY(dialog->errorText().isEmpty());
    QTRY_VERIFY(!dialog->busy());
    QVERIFY(!dialog->isFinished());
    QCOMPARE(dialog->errorText(),
             QStringLiteral("Não foi possível verificar agora. Tente novamente quando estiver conectado."));
    dialog->dismiss();
    QTRY_VERIFY(!state().modalOpen());

    shell.setMethodCallHandler([](const QString&, const QVariant&, const MethodResult& reply) {
      reply(MethodReply::error(QStringLiteral("FAILED"),
                               QStringLiteral("O serviço de atualização não respondeu.")));
    });
    state().chooseAccountEntry(QStringLiteral("updates"));
    QTRY_COMPARE(state().message(), QStringLiteral("O serviço de atualização não respondeu."));
    QVERIFY(!state().modalOpen());
  }
};

QTEST_MAIN(UpdateChannelTest)
#include "tst_update_channel.moc"
