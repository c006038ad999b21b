/*
 * Drives the vault screen's QML scene through a VaultScreenState built on an offline session in a
 * temporary directory, with a manual clock. init() builds a new crypto object, state and view for
 * each test, binding the state as screenState before start(), and cleanup() releases them in
 * reverse order. Tests feed work in through the state, either as an action for run() or as a
 * dialog model for dialogs()->show(). They then read scene items by object name and await each
 * task for at most 5000 ms.
 */
#include <QCoroSignal>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "controls/choice_dialog.h"
#include "controls/confirm_dialog.h"
#include "controls/recovery_backup_dialog.h"
#include "controls/vault_recovery_dialog.h"
#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "manual_clock.h"
#include "offline_session.h"
#include "quick_find.h"
#include "quick_scene.h"
#include "session/vault_screen_state.h"

using namespace kd;

// Lets a test decide when a running action ends.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// The root screen drawn from the session controller: its notice, its busy bar and its dialogs.
class VaultScreenUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { test::prepareQuickTests(); }

  void init() {
    m_crypto = std::make_unique<VaultCrypto>();
    m_state = std::make_unique<VaultScreenState>(
        *m_crypto, test::offlineSessionEnvironment(m_directory.path()), m_clock);
    m_view = test::showScene(QUrl(QStringLiteral("qrc:/Keldora/VaultScreen.qml")), QSize(1000, 700),
                             {{QStringLiteral("screenState"), QVariant::fromValue(m_state.get())}});
    QVERIFY(m_view);
    m_state->start();
  }

  // The view goes first because its QML holds a pointer to the state, and the state goes before
  // the crypto object it was built from.
  void cleanup() {
    m_view.reset();
    m_state.reset();
    m_crypto.reset();
  }

  void failedActionShowsBusyBarThenErrorNotice() {
    QQuickItem* busyBar = item(QStringLiteral("busyBar"));
    QVERIFY(!busyBar->isVisible());
    Gate gate;
    // The action suspends on the gate, so run() returns a pending task and the busy bar can be
    // checked while the action is still running.
    QCoro::Task<void> running = m_state->run([gate = &gate]() -> QCoro::Task<void> {
      co_await qCoro(gate, &Gate::opened);
      // The failure's message is expected word for word as the notice text, with the card's error
      // flag set.
      throw FormatFailure(QStringLiteral("Confira o e-mail informado."));
    });
    QVERIFY(busyBar->isVisible());
    QVERIFY(!item(QStringLiteral("noticeCard"), false));

    // Queued with zero delay, the signal fires from the event loop while awaitTask waits, which
    // lets the action go on and throw.
    QTimer::singleShot(0, &gate, &Gate::opened);
    test::awaitTask(std::move(running), 5000);
    QVERIFY(!busyBar->isVisible());
    QQuickItem* card = item(QStringLiteral("noticeCard"));
    QCOMPARE(card->property("text").toString(), QStringLiteral("Confira o e-mail informado."));
    QCOMPARE(card->property("error").toBool(), true);
  }

  void dialogsOfTheControllerAppearAboveTheScreen() {
    ConfirmDialogModel question(QStringLiteral("Sair desta conta?"), QStringLiteral("Texto."),
                                QStringLiteral("Cancelar"), QStringLiteral("Sair e trocar de conta"));
    QCoro::Task<QVariant> shown = m_state->dialogs()->show(&question);
    QObject* dialog = nullptr;
    // The assignment inside QTRY_VERIFY is retried until the dialog exists and leaves it in
    // dialog; the extra parentheses mark it as an intended assignment.
    QTRY_VERIFY((dialog = m_view->rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog"))));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(m_state->modalOpen());
    // Locking while the question is open ends it with no answer: the task yields an empty QVariant
    // and the dialog leaves the scene.
    m_state->lock();
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant());
    QTRY_VERIFY(!m_view->rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog")));
  }

  // The session's own dialogs load, show their texts and answer through their controls.
  void sessionDialogsAnswerThroughTheirControls() {
    ChoiceDialogModel chooser(QStringLiteral("Receber código em"),
                              {{QStringLiteral("a"), QStringLiteral("a***@example.com")},
                               {QStringLiteral("b"), QStringLiteral("b***@example.com")}});
    QCoro::Task<QVariant> choosing = m_state->dialogs()->show(&chooser);
    QQuickItem* second = nullptr;
    // choiceOption1 is the second option, counting from zero, so clicking it answers with the id
    // b, not its shown text.
    QTRY_VERIFY((second = test::findItem(m_view->contentItem(), QStringLiteral("choiceOption1"))));
    QCOMPARE(second->property("text").toString(), QStringLiteral("b***@example.com"));
    QVERIFY(QMetaObject::invokeMethod(second, "clicked"));
    QCOMPARE(test::awaitTask(std::move(choosing), 5000), QVariant(QStringLiteral("b")));

    // Constructed with true, the dialog first asks for the recovery key, as the placeholder shows;
    // the switch turns it to the vault password.
    VaultRecoveryDialogModel recovery(true);
    QCoro::Task<QVariant> recovering = m_state->dialogs()->show(&recovery);
    QQuickItem* field = nullptr;
    QTRY_VERIFY((field = test::findItem(m_view->contentItem(), QStringLiteral("vaultRecoverySecret"))));
    QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Chave de recuperação"));
    QVERIFY(QMetaObject::invokeMethod(item(QStringLiteral("vaultRecoverySwitch")), "clicked"));
    QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Senha do cofre"));
    // A secret of spaces only is refused: submitting leaves the model unfinished and the task
    // pending.
    field->setProperty("text", QStringLiteral("   "));
    QVERIFY(QMetaObject::invokeMethod(item(QStringLiteral("vaultRecoverySubmit")), "clicked"));
    QVERIFY(!recovery.isFinished());
    field->setProperty("text", QStringLiteral("  senha do cofre  "));
    QVERIFY(QMetaObject::invokeMethod(item(QStringLiteral("vaultRecoverySubmit")), "clicked"));
    // The accepted secret has its outer spaces trimmed, and the answer's recovery flag is false
    // after the switch.
    const QVariant answer = test::awaitTask(std::move(recovering), 5000);
    QCOMPARE(answer.toMap().value(QStringLiteral("recovery")).toBool(), false);
    QCOMPARE(recovery.takeSecret().view(), std::string_view("senha do cofre"));

    RecoveryBackupDialogModel backup(QStringLiteral("texto-de-recuperacao"));
    QCoro::Task<QVariant> showing = m_state->dialogs()->show(&backup);
    QQuickItem* text = nullptr;
    QTRY_VERIFY((text = test::findItem(m_view->contentItem(), QStringLiteral("recoveryBackupText"))));
    QCOMPARE(text->property("text").toString(), QStringLiteral("texto-de-recuperacao"));
    QVERIFY(QMetaObject::invokeMethod(item(QStringLiteral("recoveryBackupDone")), "clicked"));
    QCOMPARE(test::awaitTask(std::move(showing), 5000), QVariant(true));
  }

 private:
  // A missing required item only logs a warning and returns null; pass false where absence is the
  // expected result.
  QQuickItem* item(const QString& name, bool required = true) const {
    QQuickItem* found = test::findItem(m_view->contentItem(), name);
    if (required && !found) qWarning("no item named %s", qPrintable(name));
    return found;
  }

  QTemporaryDir m_directory;
  test::ManualClock m_clock;
  std::unique_ptr<VaultCrypto> m_crypto;
  std::unique_ptr<VaultScreenState> m_state;
  std::unique_ptr<QQuickView> m_view;
};

QTEST_MAIN(VaultScreenUiTest)
#include "tst_vault_screen_ui.moc"
