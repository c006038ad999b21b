/*
 * Checks the update window as drawn from its model. Each test gets a fresh UpdateWindowModel and
 * an UpdateWindow built on it, shown, exposed and active, and cleanup destroys both. The
 * data-driven stages test uses a setup function to put the model in one stage. It then compares
 * the visible texts of the heading, the summary and the two buttons, checks which button holds the
 * focus, saves a screenshot, and records the action that Enter and that Escape emit through the
 * model's requested signal. Other tests cover the notes and progress bar, button clicks and
 * closing by the window manager. Nothing answers a request, so the window is expected to stay
 * visible.
 */
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "quick_find.h"
#include "quick_scene.h"
#include "updater/update_window.h"
#include "updater/update_window_model.h"

using namespace kd;
using namespace kd::test;

namespace {

using Stage = UpdateWindowModel::Stage;
using Action = UpdateWindowModel::Action;
using Setup = std::function<void(UpdateWindowModel&)>;

// The current version shared by every stage that shows "Versão 0.8.2+24".
const QString kCurrent = QStringLiteral("0.8.2+24");
const QString kNotes = QStringLiteral(
    "Novidades desta versão:\n• Busca mais rápida no cofre.\n• Correções na sincronização offline.\n"
    "• O gerador de senhas lembra suas últimas opções.");

// Puts the model in the offer stage from 0.8.2+24 to 0.9.0+25; later stages call it first so that
// they show "Versão 0.9.0+25".
void offer(UpdateWindowModel& model) {
  model.showOffer(kCurrent, QStringLiteral("0.9.0+25"), kNotes);
}

}  // namespace

// Declared as metatypes so that Setup and optional<Action> can be used as QTest data columns and
// fetched with QFETCH.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(std::optional<kd::UpdateWindowModel::Action>)

// The update window drawn from its model, stage by stage: what it says, its buttons, where the
// keyboard focus rests and what Enter and Escape ask for. With KD_SCREENSHOT_DIR set (under Xvfb),
// every stage is also saved as a PNG.
class UpdateWindowUiTest : public QObject {
  Q_OBJECT

  std::unique_ptr<UpdateWindowModel> m_model;
  // Built from *m_model, so cleanup resets the window before the model it refers to.
  std::unique_ptr<UpdateWindow> m_window;

  QQuickItem* item(const char* name) {
    // Each lookup walks the tree again, so items that the window swaps when the stage changes are
    // still found.
    return findItem(m_window->view().contentItem(), QString::fromUtf8(name));
  }
  QString shownText(const char* name) {
    QQuickItem* found = item(name);
    // A hidden item reads as an empty string, so an empty expected text in the table means the
    // item is hidden or missing.
    return found && found->isVisible() ? found->property("text").toString() : QString();
  }
  // What one key asks for, or nothing.
  std::optional<Action> actionOfKey(Qt::Key key) {
    // A new spy for each key, created before the key is sent, so only that key's requests are
    // seen.
    QSignalSpy requests(m_model.get(), &UpdateWindowModel::requested);
    QTest::keyClick(&m_window->view(), key);
    if (requests.isEmpty()) return std::nullopt;
    // Only the first argument of the first emission counts; any later ones are ignored.
    return requests.first().first().value<Action>();
  }

 private slots:
  void initTestCase() {
    prepareQuickTests();
    // Registered so QSignalSpy can store the requested signal's Action argument in a QVariant.
    qRegisterMetaType<Action>();
  }

  void init() {
    m_model = std::make_unique<UpdateWindowModel>();
    m_window = std::make_unique<UpdateWindow>(*m_model);
    m_window->show();
    // The view must be exposed and active, or key clicks and focus checks would not reach it.
    QVERIFY(QTest::qWaitForWindowExposed(&m_window->view()));
    QVERIFY(QTest::qWaitForWindowActive(&m_window->view()));
  }

  void cleanup() {
    m_window.reset();
    m_model.reset();
  }

  void stages_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<std::optional<Action>>("enter");
    QTest::addColumn<std::optional<Action>>("escape");
    // The expected value for a key that asks for nothing.
    const std::optional<Action> none;

    // While checking there is no primary button, only "Cancelar"; Enter asks nothing and Escape
    // asks Dismiss.
    QTest::newRow("checking") << Setup([](UpdateWindowModel& model) { model.showChecking(kCurrent); })
                              << QStringLiteral("Procurando atualizações…")
                              << QStringLiteral("Versão 0.8.2+24") << QString() << QStringLiteral("Cancelar")
                              << none << std::optional(Action::Dismiss);
    QTest::newRow("up-to-date") << Setup([](UpdateWindowModel& model) { model.showUpToDate(kCurrent); })
                                << QStringLiteral("Você já tem a versão mais recente.")
                                << QStringLiteral("Versão 0.8.2+24") << QStringLiteral("Fechar") << QString()
                                << std::optional(Action::Dismiss) << std::optional(Action::Dismiss);
    QTest::newRow("offer") << Setup(offer) << QStringLiteral("Nova versão disponível")
                           << QStringLiteral(
                                  "A versão 0.9.0+25 está pronta para instalar. Você usa a versão 0.8.2+24.")
                           << QStringLiteral("Instalar") << QStringLiteral("Agora não")
                           << std::optional(Action::Install) << std::optional(Action::Dismiss);
    QTest::newRow("downloading") << Setup([](UpdateWindowModel& model) {
      offer(model);
      // Sizes in bytes: 48 << 20 is 48 MiB in total, with 18 << 20 received.
      model.showDownloading(qint64{48} << 20);
      model.setReceived(qint64{18} << 20);
    }) << QStringLiteral("Baixando a atualização")
                                 << QStringLiteral("Versão 0.9.0+25") << QString()
                                 << QStringLiteral("Cancelar") << none << std::optional(Action::Cancel);
    QTest::newRow("verifying") << Setup([](UpdateWindowModel& model) {
      offer(model);
      // Stages without a text of their own are entered through showStage after an offer.
      model.showStage(Stage::Verifying);
    }) << QStringLiteral("Verificando o pacote")
                               << QStringLiteral("Conferindo a assinatura do pacote antes de instalar.")
                               << QString() << QString() << none << std::optional(Action::Hide);
    QTest::newRow("waiting") << Setup([](UpdateWindowModel& model) {
      offer(model);
      model.showStage(Stage::WaitingToClose);
    }) << QStringLiteral("Preparando a instalação")
                             << QStringLiteral("Aguardando o Keldora poder fechar com segurança.")
                             << QString() << QString() << none << std::optional(Action::Hide);
    QTest::newRow("refused") << Setup([](UpdateWindowModel& model) {
      offer(model);
      model.showProblem(Stage::Refused,
                        QStringLiteral("A assinatura do pacote não confere com a chave de "
                                       "atualização do Keldora. Ele foi descartado e nada foi "
                                       "instalado."));
    }) << QStringLiteral("Pacote recusado")
                             << QStringLiteral(
                                    "A assinatura do pacote não confere com a chave de atualização do "
                                    "Keldora. Ele foi descartado e nada foi instalado.")
                             << QStringLiteral("Fechar") << QString() << std::optional(Action::Dismiss)
                             << std::optional(Action::Dismiss);
    // A failed check comes without an offer; the text given to showProblem becomes the summary.
    QTest::newRow("check-failed") << Setup([](UpdateWindowModel& model) {
      model.showProblem(Stage::CheckFailed,
                        QStringLiteral("Não foi possível conectar ao servidor de atualizações."));
    }) << QStringLiteral("Não foi possível procurar atualizações")
                                  << QStringLiteral("Não foi possível conectar ao servidor de atualizações.")
                                  << QStringLiteral("Tentar novamente") << QStringLiteral("Fechar")
                                  << std::optional(Action::Retry) << std::optional(Action::Dismiss);
    // An offer followed by the busy problem; Enter asks Retry as in check-failed.
    QTest::newRow("app-busy")
        << Setup([](UpdateWindowModel& model) {
             offer(model);
             model.showProblem(
                 Stage::AppBusy,
                 QStringLiteral(
                     "O Keldora está ocupado. Termine o que está em andamento e tente novamente."));
           })
        << QStringLiteral("O Keldora não pode fechar agora")
        << QStringLiteral("O Keldora está ocupado. Termine o que está em andamento e tente novamente.")
        << QStringLiteral("Tentar novamente") << QStringLiteral("Fechar") << std::optional(Action::Retry)
        << std::optional(Action::Dismiss);
  }
  void stages() {
    QFETCH(Setup, setup);
    QFETCH(QString, heading);
    QFETCH(QString, summary);
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    QFETCH(std::optional<Action>, enter);
    QFETCH(std::optional<Action>, escape);

    // Runs after init has shown the window, so the window must follow the model's changes while it
    // is on screen.
    setup(*m_model);
    QCOMPARE(shownText("heading"), heading);
    QCOMPARE(shownText("summary"), summary);
    QCOMPARE(shownText("primaryButton"), primary);
    QCOMPARE(shownText("secondaryButton"), secondary);
    // The focus rests on the main button, or on the only one.
    const char* focused =
        primary.isEmpty() ? (secondary.isEmpty() ? nullptr : "secondaryButton") : "primaryButton";
    if (focused) QTRY_VERIFY(item(focused)->hasActiveFocus());
    // The data tag names the file, e.g. "update-offer.png".
    QVERIFY(test::saveScreenshot(
        m_window->view(), QStringLiteral("update-%1.png").arg(QString::fromUtf8(QTest::currentDataTag()))));

    // Enter is checked first; its request does not move the stage because nothing answers it, so
    // Escape is measured in the same stage.
    QCOMPARE(actionOfKey(Qt::Key_Return), enter);
    QCOMPARE(actionOfKey(Qt::Key_Escape), escape);
    // The window stays until the library answers what the key asked for.
    QVERIFY(m_window->isVisible());
  }

  // The offer shows the release notes; the progress shows how much has arrived.
  void offerAndProgressDetails() {
    offer(*m_model);
    QCOMPARE(shownText("notes"), kNotes);
    // The progress bar is hidden while the offer is shown.
    QVERIFY(!item("progressBar")->isVisible());

    m_model->showDownloading(qint64{48} << 20);
    m_model->setReceived(qint64{12} << 20);
    QVERIFY(!item("notes")->isVisible());
    QVERIFY(item("progressBar")->isVisible());
    // 12 << 20 of 48 << 20 is a quarter, so the bar reads 0.25.
    QCOMPARE(item("progressBar")->property("value").toDouble(), 0.25);
    // Sizes are shown in units of 2^20 bytes with a decimal comma: 12 << 20 bytes reads "12,0 MB".
    QCOMPARE(shownText("progressText"), QStringLiteral("12,0 MB de 48,0 MB"));
  }

  // The buttons answer a click as the keys do; "Agora não" leaves the offer.
  void buttonsAskTheirAction() {
    offer(*m_model);
    QSignalSpy requests(m_model.get(), &UpdateWindowModel::requested);
    // The secondary button first, then the primary, so the spy's order tells the two requests
    // apart.
    QMetaObject::invokeMethod(item("secondaryButton"), "clicked");
    QMetaObject::invokeMethod(item("primaryButton"), "clicked");
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).first().value<Action>(), Action::Dismiss);
    QCOMPARE(requests.at(1).first().value<Action>(), Action::Install);
  }

  // Closing the window by the window manager means what Escape means, and the window stays until
  // the library hides it.
  void closingAsksLikeEscape() {
    offer(*m_model);
    // The total of 1000 bytes matters only in that the window is in the downloading stage, where
    // Escape asks Cancel.
    m_model->showDownloading(1000);
    QSignalSpy requests(m_model.get(), &UpdateWindowModel::requested);
    // Closing the view stands for a close by the window manager.
    m_window->view().close();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().first().value<Action>(), Action::Cancel);
    // The close only asks for Cancel; the window must not hide itself.
    QVERIFY(m_window->isVisible());
  }
};

QTEST_MAIN(UpdateWindowUiTest)
#include "tst_update_window_ui.moc"
