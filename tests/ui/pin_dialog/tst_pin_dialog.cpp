/*
 * Tests the PIN dialog at two levels: PinDialogModel's submit rules and its prompt through a
 * DialogHost with no view, and the PinDialog QML drawn in a scene view in both modes. init() opens
 * a fresh view per test; show() then creates a new model and a dialog item for it, and waits until
 * it is opened with the focus in the PIN field. Keys go through QTest to the view, so they reach
 * whichever field has the focus, while click() emits a button's clicked signal directly. cleanup()
 * deletes the dialog before the view and the model it refers to.
 */
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "controls/dialog_host.h"
#include "controls/pin_dialog.h"
#include "quick_scene.h"

using namespace kd;

namespace {

const QString kDigitsMessage = QStringLiteral("Digite os 6 números do seu PIN.");
const QString kMismatchMessage = QStringLiteral("Os PINs precisam ser iguais.");

// Reads the secret's bytes as UTF-8 so they can be compared with a QString; the length comes from
// size(), not from a terminator.
QString text(const SecretBytes& bytes) {
  return QString::fromUtf8(bytes.view().data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

class PinDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QQuickView> m_view;
  std::unique_ptr<PinDialogModel> m_model;
  QObject* m_dialog = nullptr;

  // Shows the PIN dialog's QML for a new model, as the dialog stack does.
  void show(bool createMode) {
    m_model = std::make_unique<PinDialogModel>(createMode);
    QQmlComponent component(m_view->engine(), QUrl(QStringLiteral("qrc:/Keldora/PinDialog.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // The model goes in as a QObject*, and the scene's root object is the dialog's parent, so it
    // is drawn inside the view.
    m_dialog = component.createWithInitialProperties(
        {{QStringLiteral("dialogModel"), QVariant::fromValue<QObject*>(m_model.get())},
         {QStringLiteral("parent"), QVariant::fromValue<QObject*>(m_view->rootObject())}});
    QVERIFY(m_dialog);
    // Waits first for the dialog to be open, then for the focus, so keys typed next reach
    // pinField.
    QTRY_VERIFY(m_dialog->property("opened").toBool());
    QTRY_VERIFY(field(QStringLiteral("pinField"))->hasActiveFocus());
  }
  QQuickItem* field(const QString& name) {
    auto* found = m_dialog->findChild<QQuickItem*>(name);
    // Aborts the whole run instead of returning null, since every caller dereferences the result.
    if (!found) qFatal("no %s in the PIN dialog", qPrintable(name));
    return found;
  }
  QString fieldText(const QString& name) { return field(name)->property("text").toString(); }
  // Types `keys` (plain ASCII) into the focused field.
  void keys(const char* typed) {
    // One key click per character up to the terminating NUL, each sent to the view's focused item.
    for (const char* key = typed; *key; ++key) QTest::keyClick(m_view.get(), *key);
  }
  void type(const QString& name, const char* typed) {
    field(name)->forceActiveFocus();
    keys(typed);
  }
  // Emits clicked through the meta-object rather than a mouse event; the check only covers that
  // the invocation succeeded.
  void click(const QString& name) { QVERIFY(QMetaObject::invokeMethod(field(name), "clicked")); }
  // Saves what the window shows when a screenshot folder is given (for review under Xvfb).
  void screenshot(const QString& name) { QVERIFY(test::saveScreenshot(*m_view, name)); }

 private slots:
  void initTestCase() { test::prepareQuickTests(); }

  void init() {
    m_view = test::showScene(test::besideProgram(KD_PIN_DIALOG_SCENE), QSize(520, 480));
    QVERIFY(m_view);
  }

  void cleanup() {
    // m_dialog is a raw pointer the test deletes itself; it goes first because it refers to
    // m_model and lives in m_view's scene.
    delete m_dialog;
    m_dialog = nullptr;
    m_view.reset();
    m_model.reset();
  }

  void submitRules_data() {
    QTest::addColumn<bool>("createMode");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("error");
    // Enter mode takes exactly six ASCII digits: five, seven, a letter, digits of another script
    // and an empty PIN all get the digits message.
    QTest::newRow("enter, six digits") << false << QStringLiteral("031337") << QString() << QString();
    QTest::newRow("enter, five digits") << false << QStringLiteral("03133") << QString() << kDigitsMessage;
    QTest::newRow("enter, seven digits") << false << QStringLiteral("0313370") << QString() << kDigitsMessage;
    QTest::newRow("enter, a letter") << false << QStringLiteral("03l337") << QString() << kDigitsMessage;
    QTest::newRow("enter, other digits")
        << false << QStringLiteral("\u0660\u0661\u0662\u0663\u0664\u0665") << QString() << kDigitsMessage;
    QTest::newRow("enter, empty") << false << QString() << QString() << kDigitsMessage;
    // Create mode needs an equal confirmation, and an empty one counts as a mismatch. The last row
    // shows the length rule comes first: "2468" twice gets the digits message, not success.
    QTest::newRow("create, equal") << true << QStringLiteral("246810") << QStringLiteral("246810")
                                   << QString();
    QTest::newRow("create, different")
        << true << QStringLiteral("246810") << QStringLiteral("246811") << kMismatchMessage;
    QTest::newRow("create, no confirmation")
        << true << QStringLiteral("246810") << QString() << kMismatchMessage;
    QTest::newRow("create, short PIN first")
        << true << QStringLiteral("2468") << QStringLiteral("2468") << kDigitsMessage;
  }
  // The model's checks: a valid PIN finishes with true and is taken once; anything else sets the
  // error text and keeps the dialog open.
  void submitRules() {
    QFETCH(bool, createMode);
    QFETCH(QString, pin);
    QFETCH(QString, confirmation);
    QFETCH(QString, error);
    PinDialogModel model(createMode);
    QSignalSpy finished(&model, &DialogModel::finished);
    model.submit(pin, confirmation);
    QCOMPARE(model.errorText(), error);
    // finished is emitted once on success and never on failure.
    QCOMPARE(finished.size(), error.isEmpty() ? 1 : 0);
    if (error.isEmpty()) {
      QCOMPARE(finished.at(0).at(0), QVariant(true));
      // takePin hands the PIN out once; a second call returns an empty secret.
      QCOMPARE(text(model.takePin()), pin);
      QVERIFY(model.takePin().empty());
    } else {
      QVERIFY(model.takePin().empty());
    }
  }

  // The prompt handed to the device access: shows the dialog on the host and returns the PIN, or
  // none when it is cancelled or closed by a lock.
  void promptThroughHost() {
    DialogHost host;
    // Each call of the prompt pushes a PinDialogModel onto the host at once and returns a task
    // that ends with the dialog.
    const PinPrompt prompt = pinPromptOn(host);

    auto creating = prompt(true);
    QCOMPARE(host.dialogs().size(), 1);
    auto* dialog = qobject_cast<PinDialogModel*>(host.dialogs().at(0));
    QVERIFY(dialog);
    QVERIFY(dialog->createMode());
    QCOMPARE(dialog->source(), QUrl(QStringLiteral("qrc:/Keldora/PinDialog.qml")));
    QVERIFY(!dialog->dismissible());
    dialog->submit(QStringLiteral("112358"), QStringLiteral("112358"));
    // Submitting completes the task with the PIN and removes the dialog from the host.
    const std::optional<SecretBytes> pin = test::awaitTask(std::move(creating));
    QVERIFY(pin);
    QCOMPARE(text(*pin), QStringLiteral("112358"));
    QVERIFY(host.dialogs().isEmpty());

    auto cancelled = prompt(false);
    qobject_cast<PinDialogModel*>(host.dialogs().at(0))->cancel();
    // Cancelling ends the task with an empty optional.
    QVERIFY(!test::awaitTask(std::move(cancelled)));

    auto locked = prompt(false);
    // closeAll on the host gives the same empty result.
    host.closeAll();
    QVERIFY(!test::awaitTask(std::move(locked)));
  }

  void enterModeScreen() {
    show(false);
    QCOMPARE(m_dialog->property("title").toString(), QStringLiteral("Desbloqueie seu cofre"));
    QVERIFY(!field(QStringLiteral("confirmField"))->isVisible());
    QCOMPARE(field(QStringLiteral("submitButton"))->property("text").toString(),
             QStringLiteral("Desbloquear"));

    // Digits only, at most six, masked.
    type(QStringLiteral("pinField"), "a-b ");
    // A letter, a dash and a space were typed, and all of them were refused.
    QCOMPARE(fieldText(QStringLiteral("pinField")), QString());
    keys("12x345");
    // The x is dropped and the digits are kept: "12x345" becomes "12345".
    QCOMPARE(fieldText(QStringLiteral("pinField")), QStringLiteral("12345"));
    // displayText masks each digit with a bullet (U+2022), five for five digits.
    QCOMPARE(field(QStringLiteral("pinField"))->property("displayText").toString(),
             QString(5, QChar(0x2022)));

    // Enter with five digits: the error under the fields, the dialog stays.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    // Return with five digits runs the model's check, whose message appears in the label.
    QCOMPARE(field(QStringLiteral("errorLabel"))->property("text").toString(), kDigitsMessage);
    QVERIFY(field(QStringLiteral("errorLabel"))->isVisible());
    QVERIFY(m_dialog->property("visible").toBool());
    screenshot(QStringLiteral("pin_dialog_enter.png"));

    // Only the 6 is taken because the field holds at most six digits, so typing "67" turns 12345
    // into 123456.
    keys("67");
    QCOMPARE(fieldText(QStringLiteral("pinField")), QStringLiteral("123456"));
    QSignalSpy finished(m_model.get(), &DialogModel::finished);
    // The keypad Enter submits as Return does.
    QTest::keyClick(m_view.get(), Qt::Key_Enter);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(text(m_model->takePin()), QStringLiteral("123456"));
    // After the model has taken the PIN, a successful submit empties the field.
    QCOMPARE(fieldText(QStringLiteral("pinField")), QString());
    QTRY_VERIFY(!m_dialog->property("visible").toBool());
  }

  void createModeScreen() {
    show(true);
    QCOMPARE(m_dialog->property("title").toString(), QStringLiteral("Crie seu PIN"));
    QVERIFY(field(QStringLiteral("confirmField"))->isVisible());
    QCOMPARE(field(QStringLiteral("submitButton"))->property("text").toString(),
             QStringLiteral("Salvar PIN"));
    QCOMPARE(field(QStringLiteral("confirmField"))->property("echoMode").toInt(), 2);  // TextInput.Password

    type(QStringLiteral("pinField"), "246810");
    // Seven digits are typed, and the six-digit limit drops the last one.
    type(QStringLiteral("confirmField"), "2468119");
    QCOMPARE(fieldText(QStringLiteral("confirmField")), QStringLiteral("246811"));
    click(QStringLiteral("submitButton"));
    QCOMPARE(field(QStringLiteral("errorLabel"))->property("text").toString(), kMismatchMessage);
    screenshot(QStringLiteral("pin_dialog_create.png"));

    // Enter in the confirmation field submits too; cancelling ends without a result.
    QSignalSpy finished(m_model.get(), &DialogModel::finished);
    // The focus is still in confirmField from type(); Return submits from there, but the mismatch
    // keeps finished at zero.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QCOMPARE(finished.size(), 0);
    click(QStringLiteral("cancelButton"));
    QCOMPARE(finished.size(), 1);
    // Cancel finishes with an invalid QVariant, unlike the true of a successful submit, and then
    // clears both fields.
    QVERIFY(!finished.at(0).at(0).isValid());
    QVERIFY(m_model->takePin().empty());
    QCOMPARE(fieldText(QStringLiteral("pinField")), QString());
    QCOMPARE(fieldText(QStringLiteral("confirmField")), QString());
    QTRY_VERIFY(!m_dialog->property("visible").toBool());
  }

  // Closed from outside (a lock closing every dialog): the model ends without a result and the
  // fields are emptied.
  void closedFromOutside() {
    show(true);
    type(QStringLiteral("pinField"), "1357");
    QSignalSpy finished(m_model.get(), &DialogModel::finished);
    // dismiss() on the model, with no button involved, finishes it once and empties the partly
    // typed PIN.
    m_model->dismiss();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(fieldText(QStringLiteral("pinField")), QString());
    QTRY_VERIFY(!m_dialog->property("visible").toBool());
  }
};

QTEST_MAIN(PinDialogTest)
#include "tst_pin_dialog.moc"
