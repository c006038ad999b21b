/*
 * Tests the vault password dialog through its model and through its QML scene. SaveGate supplies
 * the save step: each call records the password, then suspends until the test emits opened, so a
 * test decides when a save ends and whether it returns a sentence or raises a failure. The model
 * tests cover the field rules, the outcome of a save and dialogs closed or destroyed while saving.
 * The scene tests show a DialogHost in a QQuickView, type with synthesized keys and click item
 * centres with the mouse. cleanup destroys the view before the host passed to its scene.
 */
#include <QCoroSignal>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <exception>
#include <memory>
#include <stdexcept>

#include "await_task.h"
#include "controls/dialog_host.h"
#include "controls/vault_password_dialog.h"
#include "core/failures.h"
#include "quick_find.h"
#include "quick_scene.h"

using namespace kd;

namespace {

// Password message for anything shorter than 14 characters, the empty password included.
const QString kShort = QStringLiteral("Use pelo menos 14 caracteres.");
// Confirmation message for a confirmation that differs from the password.
const QString kMismatch = QStringLiteral("As senhas não coincidem.");
// Default result sentence of the gate, expected as the dialog's result text.
const QString kSaved = QStringLiteral("A nova senha e a cópia offline deste aparelho estão atualizadas.");

// The save step of the tests: records each password it is given and ends, with `result` or by
// raising `failure`, when `opened` is emitted.
class SaveGate : public QObject {
  Q_OBJECT

 public:
  // Passwords in the order the saves started, one entry per call of the step.
  QStringList received;
  QString result = kSaved;
  // Null means the save ends with result; otherwise this exception is raised.
  std::exception_ptr failure;

  VaultPasswordDialogModel::SaveStep step() {
    // Each call starts a new coroutine for the given password.
    return [gate = QPointer<SaveGate>(this)](SecretBytes newPassword) {
      return gatedSave(gate, std::move(newPassword));
    };
  }

 signals:
  void opened();

 private:
  [[nodiscard]] static QCoro::Task<QString> gatedSave(QPointer<SaveGate> gate, SecretBytes newPassword) {
    // Recorded before suspending, so received counts every save started, including saves that
    // never finish.
    gate->received.append(
        QString::fromUtf8(newPassword.view().data(), static_cast<qsizetype>(newPassword.size())));
    // Suspends until the next emission of opened; one emission resumes every save waiting at that
    // moment, which closedWhileSaving relies on for three saves.
    co_await qCoro(gate.data(), &SaveGate::opened);
    // failure and result are read when the save resumes, so a test can change them between the
    // start and the end of a save.
    if (gate->failure) std::rethrow_exception(gate->failure);
    co_return gate->result;
  }
};

}  // namespace

// Needed for the std::exception_ptr data column of saveOutcome.
Q_DECLARE_METATYPE(std::exception_ptr)

class VaultPasswordDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DialogHost> m_host;
  // Declared after m_host; cleanup resets the view first because its scene holds a pointer to the
  // host.
  std::unique_ptr<QQuickView> m_view;

  QQuickItem* item(const QString& name) {
    QQuickItem* found = test::findItem(m_view->contentItem(), name);
    // qFatal stops the whole run, so a missing name never reaches a null dereference.
    if (!found) qFatal("no %s in the vault password dialog", qPrintable(name));
    return found;
  }
  // The dialog itself, a popup drawn by the dialog stack (not an item of the visual tree).
  QObject* dialog() {
    // Found by object name among the root object's QObject children.
    return m_view->rootObject()->findChild<QObject*>(QStringLiteral("vaultPasswordDialog"));
  }
  QString textOf(const QString& name) { return item(name)->property("text").toString(); }
  // Types `typed` (plain ASCII) into the field.
  void type(const QString& field, const QString& typed) {
    // Inputs are named after the field plus "Input"; focus is forced first so the key clicks reach
    // that input.
    item(field + QStringLiteral("Input"))->forceActiveFocus();
    // toLatin1 keeps only Latin-1, which is why callers pass plain ASCII; keys are added to
    // whatever the field already holds.
    for (const QChar key : typed) QTest::keyClick(m_view.get(), key.toLatin1());
  }
  // A mouse click in the middle of the item, so that a disabled button does not react.
  void click(const QString& name) {
    QQuickItem* button = item(name);
    // The centre is mapped to scene coordinates, which QTest::mouseClick on the view takes as its
    // position.
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
  }
  // Saves what the window shows when a screenshot folder is given (for review under Xvfb).
  void screenshot(const QString& name) { QVERIFY(test::saveScreenshot(*m_view, name)); }

 private slots:
  void initTestCase() { test::prepareQuickTests(); }

  void cleanup() {
    m_view.reset();
    m_host.reset();
  }

  void fieldRules_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("passwordMessage");
    QTest::addColumn<QString>("confirmationMessage");
    // The 13 and 14 character strings sit on each side of the minimum length.
    const QString thirteen = QStringLiteral("abcdefghijklm");
    const QString fourteen = QStringLiteral("abcdefghijklmn");
    QTest::newRow("13 characters") << thirteen << thirteen << kShort << QString();
    QTest::newRow("14 characters") << fourteen << fourteen << QString() << QString();
    // Empty counts as short; both fields are empty, so they match and there is no mismatch
    // message.
    QTest::newRow("empty") << QString() << QString() << kShort << QString();
    QTest::newRow("long enough, different")
        << fourteen << QStringLiteral("abcdefghijklmN") << QString() << kMismatch;
    // Both messages at once: a short password does not stop the confirmation check.
    QTest::newRow("short and different") << thirteen << fourteen << kShort << kMismatch;
    // Characters outside the basic plane take two UTF-16 units and count as one each.
    const QString key = QStringLiteral("\U0001F511");
    // 13 keys take 26 UTF-16 units yet are still too short, so length is counted in characters,
    // not in units.
    QTest::newRow("13 wide characters") << key.repeated(13) << key.repeated(13) << kShort << QString();
    QTest::newRow("14 wide characters") << key.repeated(14) << key.repeated(14) << QString() << QString();
  }
  // The checks run when saving; only passwords that pass both reach the save step, as typed.
  void fieldRules() {
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, passwordMessage);
    QFETCH(QString, confirmationMessage);
    SaveGate gate;
    VaultPasswordDialogModel model(gate.step());
    // Neither a press outside nor a dismissal closes this dialog.
    QVERIFY(!model.closesOnPressOutside());
    QVERIFY(!model.dismissible());
    // No message before the first save, since the checks run only on save.
    QCOMPARE(model.passwordMessage(), QString());

    const bool passes = passwordMessage.isEmpty() && confirmationMessage.isEmpty();
    // save returns true only when both messages are empty.
    QCOMPARE(model.save(password, confirmation), passes);
    QCOMPARE(model.passwordMessage(), passwordMessage);
    QCOMPARE(model.confirmationMessage(), confirmationMessage);
    QCOMPARE(model.saving(), passes);
    // The step gets the password exactly as typed, e.g. "abcdefghijklmn", and nothing when the
    // checks fail.
    QCOMPARE(gate.received, passes ? QStringList{password} : QStringList{});
    // The started save runs to its end, so none is left waiting when the test ends.
    emit gate.opened();
    QTRY_VERIFY(!model.saving());
  }

  void saveOutcome_data() {
    QTest::addColumn<QString>("result");
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("errorText");
    // A different sentence from the step is shown as the result unchanged.
    const QString other =
        QStringLiteral("Senha salva no servidor. Abra o cofre conectado para atualizar a cópia local.");
    QTest::newRow("saved") << kSaved << std::exception_ptr() << QString();
    QTest::newRow("saved, local copy not updated") << other << std::exception_ptr() << QString();
    // A FormatFailure's own text is shown verbatim.
    QTest::newRow("format failure") << QString()
                                    << std::make_exception_ptr(FormatFailure(QStringLiteral(
                                           "A chave do cofre mudou. Sincronize antes de continuar.")))
                                    << QStringLiteral(
                                           "A chave do cofre mudou. Sincronize antes de continuar.");
    // A StateFailure carrying "SESSION_EXPIRED" is shown as a sentence of its own instead of the
    // code.
    QTest::newRow("session no longer valid")
        << QString() << std::make_exception_ptr(StateFailure(QStringLiteral("SESSION_EXPIRED")))
        << QStringLiteral("A sessão expirou. Entre novamente e confirme este dispositivo.");
    // A GeneralFailure loses its "Exception: " prefix.
    QTest::newRow("plain failure with a prefix")
        << QString()
        << std::make_exception_ptr(
               GeneralFailure(QStringLiteral("Exception: Revisão de credenciais desatualizada.")))
        << QStringLiteral("Revisão de credenciais desatualizada.");
    // Any exception not of these failure types gets the general connection sentence.
    QTest::newRow("not a failure of the system")
        << QString() << std::make_exception_ptr(std::runtime_error("boom"))
        << QStringLiteral("Não foi possível concluir. Verifique a conexão e tente novamente.");
  }
  // editing → saving → done with the step's sentence, or back to editing with the failure's text.
  // While saving neither "Cancelar" nor another save does anything.
  void saveOutcome() {
    QFETCH(QString, result);
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, errorText);
    SaveGate gate;
    gate.result = result;
    gate.failure = failure;
    VaultPasswordDialogModel model(gate.step());
    QSignalSpy finished(&model, &DialogModel::finished);
    const QString password = QStringLiteral("correct horse battery");

    // The first save passes the checks and starts the step.
    QVERIFY(model.save(password, password));
    QVERIFY(model.saving());
    // A second save while saving is refused, so the step is not called twice.
    QVERIFY(!model.save(password, password));
    // Cancel while saving must not finish the dialog, as the next line checks.
    model.cancel();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(gate.received.size(), 1);

    emit gate.opened();
    // The end of the save is handled asynchronously, hence the wait.
    QTRY_VERIFY(!model.saving());
    QCOMPARE(model.errorText(), errorText);
    // The dialog is done only on success, and the result text is set only then.
    QCOMPARE(model.done(), errorText.isEmpty());
    QCOMPARE(model.resultText(), errorText.isEmpty() ? result : QString());
    // A success still does not finish the dialog; that waits for conclude.
    QCOMPARE(finished.size(), 0);

    if (model.done()) {
      // Once done, save is refused.
      QVERIFY(!model.save(password, password));
      model.conclude();
      QCOMPARE(finished.size(), 1);
      return;
    }
    // Another attempt clears the error while it runs; "Concluir" does nothing before success.
    model.conclude();
    QCOMPARE(finished.size(), 0);
    // Cleared so the second attempt succeeds.
    gate.failure = nullptr;
    QVERIFY(model.save(password, password));
    QCOMPARE(model.errorText(), QString());
    emit gate.opened();
    QTRY_VERIFY(model.done());
    // Two attempts, each with the same password.
    QCOMPARE(gate.received, QStringList(2, password));
  }

  // Closed from outside (a lock) or gone while the step runs: the step's end changes nothing. A
  // dialog left open, waiting on the same step, shows when that end has been handled.
  void closedWhileSaving() {
    SaveGate gate;
    DialogHost host;
    const QString password = QStringLiteral("fourteen chars");
    // open is never shown by a host; closed is shown and then closed by closeAll; gone is
    // destroyed while its save waits.
    VaultPasswordDialogModel open(gate.step());
    auto closed = makeDialog<VaultPasswordDialogModel>(gate.step());
    auto gone = makeDialog<VaultPasswordDialogModel>(gate.step());
    auto shown = host.show(closed.get());
    QVERIFY(open.save(password, password));
    QVERIFY(closed->save(password, password));
    QVERIFY(gone->save(password, password));
    // Closes every dialog the host shows, which here is only closed.
    host.closeAll();
    // The show task ends with an invalid value when the dialog closes without a result.
    QVERIFY(!test::awaitTask(std::move(shown)).isValid());
    QPointer<VaultPasswordDialogModel> watched(gone.get());
    gone.reset();
    // The model may be deleted later than reset, so the test waits until the QPointer reports it
    // gone.
    QTRY_VERIFY(!watched);

    // A single emission ends all three waiting saves.
    emit gate.opened();
    QTRY_VERIFY(open.done());
    // The closed dialog keeps its saving state and gets no result from the step's end.
    QVERIFY(!closed->done());
    QVERIFY(closed->saving());
    QCOMPARE(closed->resultText(), QString());
    // All three saves reached the step before the emission.
    QCOMPARE(gate.received.size(), 3);
  }

  // The dialog drawn by the dialog stack: field checks in place, a failed save that empties the
  // fields, a save that neither the buttons nor Escape interrupt, then the result.
  void dialogScreen() {
    m_host = std::make_unique<DialogHost>();
    // The scene file is found beside the program; the host is passed as its "host" property.
    m_view = test::showScene(test::besideProgram(KD_VAULT_PASSWORD_SCENE), QSize(640, 600),
                             {{QStringLiteral("host"), QVariant::fromValue(m_host.get())}});
    QVERIFY(m_view);
    SaveGate gate;
    // The first save that passes the checks will fail with this text.
    gate.failure = std::make_exception_ptr(
        FormatFailure(QStringLiteral("A chave do cofre mudou. Sincronize antes de continuar.")));
    auto model = makeDialog<VaultPasswordDialogModel>(gate.step());
    QSignalSpy finished(model.get(), &DialogModel::finished);
    auto shown = m_host->show(model.get());
    QTRY_VERIFY(dialog() && dialog()->property("opened").toBool());
    QCOMPARE(dialog()->property("title").toString(), QStringLiteral("Senha do cofre"));
    QTRY_VERIFY(item(QStringLiteral("vaultPasswordNewInput"))->hasActiveFocus());
    QCOMPARE(item(QStringLiteral("vaultPasswordNewInput"))->property("echoMode").toInt(), 2);  // Password
    // Input is capped at 256 characters.
    QCOMPARE(item(QStringLiteral("vaultPasswordNewInput"))->property("maximumLength").toInt(), 256);
    QCOMPARE(textOf(QStringLiteral("vaultPasswordNewNote")), QStringLiteral("Pelo menos 14 caracteres"));
    QVERIFY(!item(QStringLiteral("vaultPasswordProgress"))->isVisible());
    // 13 characters, with a confirmation that differs in its last letter, so both messages appear.
    type(QStringLiteral("vaultPasswordNew"), QStringLiteral("thirteen char"));
    type(QStringLiteral("vaultPasswordConfirmation"), QStringLiteral("thirteen chaR"));

    click(QStringLiteral("vaultPasswordSave"));
    QCOMPARE(textOf(QStringLiteral("vaultPasswordNewNote")), kShort);
    QCOMPARE(textOf(QStringLiteral("vaultPasswordConfirmationNote")), kMismatch);
    QVERIFY(item(QStringLiteral("vaultPasswordConfirmationNote"))->isVisible());
    QVERIFY(gate.received.isEmpty());
    // A save refused by the checks keeps what was typed.
    QCOMPARE(textOf(QStringLiteral("vaultPasswordNewInput")), QStringLiteral("thirteen char"));
    screenshot(QStringLiteral("vault_password_editing.png"));

    // Cleared through the text property because type adds to the current text.
    item(QStringLiteral("vaultPasswordNewInput"))->setProperty("text", QString());
    item(QStringLiteral("vaultPasswordConfirmationInput"))->setProperty("text", QString());
    type(QStringLiteral("vaultPasswordNew"), QStringLiteral("correct horse battery"));
    type(QStringLiteral("vaultPasswordConfirmation"), QStringLiteral("correct horse battery"));
    click(QStringLiteral("vaultPasswordSave"));
    QCOMPARE(gate.received, QStringList{QStringLiteral("correct horse battery")});
    // Starting the save empties both fields and puts the note back to its hint.
    QCOMPARE(textOf(QStringLiteral("vaultPasswordNewInput")), QString());
    QCOMPARE(textOf(QStringLiteral("vaultPasswordConfirmationInput")), QString());
    QCOMPARE(textOf(QStringLiteral("vaultPasswordNewNote")), QStringLiteral("Pelo menos 14 caracteres"));
    QVERIFY(item(QStringLiteral("vaultPasswordProgress"))->isVisible());
    // Cancel, Save and Escape while saving are all ignored: nothing finishes, no second save
    // starts and the dialog stays visible.
    click(QStringLiteral("vaultPasswordCancel"));
    click(QStringLiteral("vaultPasswordSave"));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(gate.received.size(), 1);
    QVERIFY(dialog()->property("visible").toBool());

    emit gate.opened();
    // The failure's text appears once the save has ended.
    QTRY_COMPARE(textOf(QStringLiteral("vaultPasswordError")),
                 QStringLiteral("A chave do cofre mudou. Sincronize antes de continuar."));
    QVERIFY(!item(QStringLiteral("vaultPasswordProgress"))->isVisible());
    screenshot(QStringLiteral("vault_password_error.png"));

    gate.failure = nullptr;
    // The fields were emptied when the previous save started, so typing again needs no clearing.
    type(QStringLiteral("vaultPasswordNew"), QStringLiteral("correct horse battery"));
    type(QStringLiteral("vaultPasswordConfirmation"), QStringLiteral("correct horse battery"));
    click(QStringLiteral("vaultPasswordSave"));
    emit gate.opened();
    // On success the title changes and the done view replaces the editing view.
    QTRY_COMPARE(dialog()->property("title").toString(), QStringLiteral("Senha do cofre atualizada"));
    QVERIFY(item(QStringLiteral("vaultPasswordDone"))->isVisible());
    QVERIFY(!item(QStringLiteral("vaultPasswordEditing"))->isVisible());
    QCOMPARE(textOf(QStringLiteral("vaultPasswordResult")), kSaved);
    QVERIFY(!item(QStringLiteral("vaultPasswordSave"))->isVisible());
    screenshot(QStringLiteral("vault_password_done.png"));

    // Only Concluir finishes the dialog, and only after success.
    click(QStringLiteral("vaultPasswordConclude"));
    QCOMPARE(finished.size(), 1);
    // The show task completes once the dialog has finished.
    test::awaitTask(std::move(shown));
    QTRY_VERIFY(m_host->dialogs().isEmpty());
  }

  // Escape and "Cancelar" close it while editing, without a result.
  void escapeWhileEditing() {
    m_host = std::make_unique<DialogHost>();
    m_view = test::showScene(test::besideProgram(KD_VAULT_PASSWORD_SCENE), QSize(640, 600),
                             {{QStringLiteral("host"), QVariant::fromValue(m_host.get())}});
    QVERIFY(m_view);
    SaveGate gate;
    auto model = makeDialog<VaultPasswordDialogModel>(gate.step());
    auto shown = m_host->show(model.get());
    QTRY_VERIFY(dialog() && dialog()->property("opened").toBool());
    type(QStringLiteral("vaultPasswordNew"), QStringLiteral("abc"));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    // Escape ends the show task with an invalid value, and nothing reaches the save step.
    QVERIFY(!test::awaitTask(std::move(shown)).isValid());
    QVERIFY(gate.received.isEmpty());

    auto again = makeDialog<VaultPasswordDialogModel>(gate.step());
    auto reshown = m_host->show(again.get());
    // The second dialog uses the same scene; the test waits until it is visible and its Cancel
    // button shows, so the click lands on it.
    QTRY_VERIFY(dialog() && dialog()->property("visible").toBool());
    QTRY_VERIFY(item(QStringLiteral("vaultPasswordCancel"))->isVisible());
    click(QStringLiteral("vaultPasswordCancel"));
    QVERIFY(!test::awaitTask(std::move(reshown)).isValid());
  }
};

// QTEST_MAIN builds the test application; the moc include is needed for the Q_OBJECT classes
// declared in this .cpp.
QTEST_MAIN(VaultPasswordDialogTest)
#include "tst_vault_password_dialog.moc"
