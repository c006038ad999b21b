/*
 * Drives the shared controls scene in a real window with mouse and key events and checks its
 * notice card, secret values and fields, copy buttons and their clipboard marking, compact menus,
 * touch sizes and confirm dialog. Each test gets a fresh 960×640 view with animations on and a
 * clipboard preset to a known text, so a copy that does nothing can be told from one that copied.
 * Scene state is set through root properties such as noticeText and noticeError, and items are
 * found by objectName through the helpers at the end.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "controls/confirm_dialog.h"
#include "controls/dialog_host.h"
#include "controls/platform_accessibility.h"
#include "controls/secret_clipboard.h"
#include "quick_find.h"
#include "quick_scene.h"

using namespace kd;

namespace {

// Twelve U+2022 bullets: the mask, whatever the value's length.
const QString kMask = QString(12, QChar(0x2022));
// The value the scene gives passwordValue; the copy test expects it on the clipboard.
const QString kPassword = QStringLiteral("correct horse battery staple");

}  // namespace

class ControlsUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { test::prepareQuickTests(); }

  void init() {
    // newTextCrossFadesWithTheOldCard turns animations off; setting them back here keeps each test
    // independent of order.
    PlatformAccessibility::instance().setAnimationsEnabled(true);
    m_view = test::showScene(test::besideProgram(KD_CONTROLS_SCENE), QSize(960, 640));
    QVERIFY(m_view);
    // A known text, so that a copy that does nothing leaves it in place.
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
  }

  void cleanup() { m_view.reset(); }

  void noticeCard_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::newRow("information") << false << QStringLiteral("Só para você saber")
                                 << QStringLiteral("bell.png");
    QTest::newRow("error") << true << QStringLiteral("Vamos resolver") << QStringLiteral("info.png");
  }

  void noticeCard() {
    QFETCH(bool, error);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    // There is no card while no notice text is set.
    QVERIFY(!item(QStringLiteral("noticeCard"), false));
    const QString text = QStringLiteral("Aguardando autorização no outro aparelho.");
    showNotice(text, error);

    QQuickItem* card = item(QStringLiteral("noticeCard"));
    QCOMPARE(card->findChild<QQuickItem*>(QStringLiteral("noticeTitle"))->property("text").toString(), title);
    QCOMPARE(card->findChild<QQuickItem*>(QStringLiteral("noticeText"))->property("text").toString(), text);
    QVERIFY(card->findChild<QQuickItem*>(QStringLiteral("noticeIcon"))
                ->property("source")
                .toUrl()
                .toString()
                .endsWith(icon));
    QQuickItem* close = card->findChild<QQuickItem*>(QStringLiteral("noticeClose"));
    QCOMPARE(evaluate(close, "ToolTip.text"), QVariant(QStringLiteral("Fechar aviso")));
    // Compared through QML, so the test uses the enum value of the Accessible attached type.
    QCOMPARE(evaluate(card, "Accessible.role"), evaluate(card, "Accessible.AlertMessage"));
    // Top-right corner of the layer, 16 from the right edge and 12 from the top, at most 420 wide.
    const QRectF placed = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    // The window is 960 wide, so the card's right edge sits at 944.
    QCOMPARE(placed.right(), 960.0 - 16);
    QCOMPARE(placed.top(), 12.0);
    QVERIFY(placed.width() <= 420);
    // Waits for the fade-in to finish.
    QTRY_COMPARE(card->opacity(), 1.0);
  }

  // Once a notice is closed, the same notice does not come back, even after a wait. A change, here
  // of the error flag alone, shows a card again.
  void closedNoticeStaysClosedOnARebuild() {
    const QString text = QStringLiteral("Não foi possível copiar.");
    showNotice(text, true);
    click(item(QStringLiteral("noticeClose")));
    QTRY_VERIFY(!item(QStringLiteral("noticeCard"), false));
    QTRY_VERIFY(!item(QStringLiteral("noticeCardLeaving"), false));

    showNotice(text, true);
    // Leaves a card time to appear, if one were going to.
    QTest::qWait(50);
    QVERIFY(!item(QStringLiteral("noticeCard"), false));

    showNotice(text, false);
    QVERIFY(item(QStringLiteral("noticeCard")));
  }

  void newTextCrossFadesWithTheOldCard() {
    // The fade time in ms shared by the leaving and the arriving card; it is 0 once animations are
    // off.
    QCOMPARE(root()->property("noticeFadeMs").toInt(), 180);
    showNotice(QStringLiteral("Primeiro aviso."), false);
    QQuickItem* first = item(QStringLiteral("noticeCard"));
    QTRY_COMPARE(first->opacity(), 1.0);

    showNotice(QStringLiteral("Segundo aviso."), false);
    // The old card object moves to the leaving role instead of being destroyed at once.
    QCOMPARE(item(QStringLiteral("noticeCardLeaving")), first);
    QQuickItem* second = item(QStringLiteral("noticeCard"));
    QVERIFY(second != first);
    QTRY_VERIFY(!item(QStringLiteral("noticeCardLeaving"), false));
    QTRY_COMPARE(second->opacity(), 1.0);

    // The same text again keeps the card in place.
    showNotice(QStringLiteral("Segundo aviso."), true);
    QCOMPARE(item(QStringLiteral("noticeCard")), second);
    QVERIFY(!item(QStringLiteral("noticeCardLeaving"), false));

    PlatformAccessibility::instance().setAnimationsEnabled(false);
    QCOMPARE(root()->property("noticeFadeMs").toInt(), 0);
  }

  void secretValueMasksWithTwelveBullets_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("one character") << QStringLiteral("x");
    // From 1 to 50 characters the mask stays the same 12 bullets, so it shows nothing of the
    // length.
    QTest::newRow("fifty characters") << QString(50, QLatin1Char('k'));
  }

  void secretValueMasksWithTwelveBullets() {
    QFETCH(QString, value);
    QQuickItem* secret = item(QStringLiteral("passwordValue"));
    secret->setProperty("value", value);
    QQuickItem* text = secret->findChild<QQuickItem*>(QStringLiteral("secretValueText"));
    QCOMPARE(text->property("text").toString(), kMask);

    QQuickItem* toggle = secret->findChild<QQuickItem*>(QStringLiteral("secretValueToggle"));
    QCOMPARE(toggle->property("tip").toString(), QStringLiteral("Mostrar"));
    // Each click switches between the value and the mask, and the tip between Mostrar and Ocultar.
    click(toggle);
    QCOMPARE(text->property("text").toString(), value);
    QCOMPARE(toggle->property("tip").toString(), QStringLiteral("Ocultar"));
    click(toggle);
    QCOMPARE(text->property("text").toString(), kMask);
  }

  void nonSecretValueHasNoToggle() {
    QQuickItem* user = item(QStringLiteral("userValue"));
    QCOMPARE(user->findChild<QQuickItem*>(QStringLiteral("secretValueText"))->property("text").toString(),
             QStringLiteral("ana.souza@example.com"));
    // The toggle exists but is hidden for a value that is not secret.
    QVERIFY(!user->findChild<QQuickItem*>(QStringLiteral("secretValueToggle"))->isVisible());
  }

  void secretValueCopiesTheRealValueMarkedAsSecret() {
    QQuickItem* secret = item(QStringLiteral("passwordValue"));
    QQuickItem* copy = secret->findChild<QQuickItem*>(QStringLiteral("secretValueCopy"));
    QCOMPARE(copy->property("tip").toString(), QStringLiteral("Copiar"));
    click(copy);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), kPassword);
    // A secret copy adds the hint format with the bytes "secret"; nonSecretCopyCarriesNoHint
    // checks that a plain copy has no such format.
    QCOMPARE(data->data(QLatin1String(SecretClipboard::kPasswordManagerHint)), QByteArrayLiteral("secret"));
    QVERIFY(secret->property("copied").toBool());
    QCOMPARE(copy->property("tip").toString(), QStringLiteral("Copiado"));
    // Still masked: copying does not reveal.
    QCOMPARE(secret->findChild<QQuickItem*>(QStringLiteral("secretValueText"))->property("text").toString(),
             kMask);
  }

  void selectingMaskedTextCopiesBullets() {
    QQuickItem* text =
        item(QStringLiteral("passwordValue"))->findChild<QQuickItem*>(QStringLiteral("secretValueText"));
    text->forceActiveFocus();
    // Copies with the keyboard from the text item, not with the button, so what lands on the
    // clipboard is what is shown: the mask.
    QMetaObject::invokeMethod(text, "selectAll");
    QTest::keySequence(m_view.get(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), kMask);
  }

  void nonSecretCopyCarriesNoHint() {
    click(item(QStringLiteral("userValue"))->findChild<QQuickItem*>(QStringLiteral("secretValueCopy")));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), QStringLiteral("ana.souza@example.com"));
    QVERIFY(!data->hasFormat(QLatin1String(SecretClipboard::kPasswordManagerHint)));
  }

  void secretVisibilityTogglesAndCopies() {
    QQuickItem* field = item(QStringLiteral("vaultPasswordField"));
    QQuickItem* actions = item(QStringLiteral("vaultPasswordActions"));
    QQuickItem* toggle = actions->findChild<QQuickItem*>(QStringLiteral("secretToggle"));
    QCOMPARE(echoMode(field), 2 /* TextInput.Password */);
    QCOMPARE(toggle->property("tip").toString(), QStringLiteral("Mostrar senha (Ctrl+Shift+E)"));
    click(toggle);
    QCOMPARE(echoMode(field), 0 /* TextInput.Normal */);
    QCOMPARE(toggle->property("tip").toString(), QStringLiteral("Ocultar senha (Ctrl+Shift+E)"));

    // The other field keeps its own state.
    QCOMPARE(echoMode(item(QStringLiteral("recoveryKeyField"))), 2);

    QQuickItem* copy = actions->findChild<QQuickItem*>(QStringLiteral("secretCopy"));
    click(copy);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), QStringLiteral("s3nha-do-cofre"));
    QCOMPARE(data->data(QLatin1String(SecretClipboard::kPasswordManagerHint)), QByteArrayLiteral("secret"));
    QCOMPARE(copy->property("message").toString(), QStringLiteral("Copiado para a área de transferência."));
    // The confirmation is a popup child of the copy button.
    QVERIFY(popup(copy, "copyMessageBar")->property("visible").toBool());
  }

  void leavingTheForegroundMasksAgain() {
    QQuickItem* field = item(QStringLiteral("vaultPasswordField"));
    QQuickItem* actions = item(QStringLiteral("vaultPasswordActions"));
    actions->setProperty("applicationActive", true);
    click(actions->findChild<QQuickItem*>(QStringLiteral("secretToggle")));
    QCOMPARE(echoMode(field), 0);
    // Leaving the foreground masks the field, and coming back does not unmask it.
    actions->setProperty("applicationActive", false);
    QCOMPARE(echoMode(field), 2);
    actions->setProperty("applicationActive", true);
    QCOMPARE(echoMode(field), 2);
  }

  void copyButtonOnAnEmptyFieldDoesNothing() {
    QQuickItem* copy = item(QStringLiteral("emailCopy"));
    click(copy);
    // The clipboard still holds the text set in init().
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sentinel"));
    QCOMPARE(copy->property("message").toString(), QString());
    QVERIFY(!popup(copy, "copyMessageBar")->property("visible").toBool());
  }

  void compactMenuMarksTheCurrentOptionAndChoosesRows() {
    QQuickItem* menu = item(QStringLiteral("folderMenu"));
    // At least 44 high, the touch size checked for the rows below.
    QVERIFY(menu->height() >= 44);
    QVERIFY(menu->findChild<QQuickItem*>(QStringLiteral("compactMenuLabel"))->isVisible());
    click(menu);
    QTRY_VERIFY(menu->property("opened").toBool());

    QQuickItem* personal = item(QStringLiteral("compactMenuOption_personal"));
    QQuickItem* team = item(QStringLiteral("compactMenuOption_team"));
    QCOMPARE(personal->height(), 44.0);
    QVERIFY(personal->findChild<QQuickItem*>(QStringLiteral("compactMenuCheck"))->isVisible());
    QVERIFY(!team->findChild<QQuickItem*>(QStringLiteral("compactMenuCheck"))->isVisible());

    // A section header is not a choice: pressing it leaves the list open and chooses nothing.
    const QList<QQuickItem*> headers =
        test::findItems(m_view->contentItem(), QStringLiteral("compactMenuHeader"));
    // This scene's menu has two section headers.
    QCOMPARE(headers.size(), 2);
    click(headers.first());
    QVERIFY(menu->property("opened").toBool());
    // choices counts the options the scene has received, so it stays 0 after a header press.
    QCOMPARE(root()->property("choices").toInt(), 0);

    click(team);
    QTRY_VERIFY(!menu->property("opened").toBool());
    QCOMPARE(root()->property("chosenOption").toString(), QStringLiteral("team"));
    QCOMPARE(root()->property("choices").toInt(), 1);
  }

  void compactMenuClosedWithoutAChoiceCallsNothing() {
    QQuickItem* menu = item(QStringLiteral("compactFolderMenu"));
    // The compact variant shows no label; its tooltip names it instead.
    QVERIFY(!menu->findChild<QQuickItem*>(QStringLiteral("compactMenuLabel"))->isVisible());
    QCOMPARE(evaluate(menu, "ToolTip.text"), QVariant(QStringLiteral("Filtrar por pasta")));
    click(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(!item(QStringLiteral("compactMenuOption_all"))
                 ->findChild<QQuickItem*>(QStringLiteral("compactMenuCheck"))
                 ->isVisible());
    // Escape closes the list without choosing.
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("opened").toBool());
    QCOMPARE(root()->property("choices").toInt(), 0);
  }

  void workspaceTouchSizeFollowsTheWindowWidth() {
    QObject* theme = root()->property("workspaceTheme").value<QObject*>();
    // At 960 wide the 36 sizes apply. At 599 the 44 touch sizes apply, while the minimum width
    // stays 36, and at 600 the 36 sizes return, so the switch happens below 600.
    QCOMPARE(theme->property("buttonMinHeight").toInt(), 36);
    QCOMPARE(theme->property("iconButtonMinSize").toInt(), 36);
    m_view->resize(599, 640);
    QTRY_COMPARE(theme->property("buttonMinHeight").toInt(), 44);
    QCOMPARE(theme->property("buttonMinWidth").toInt(), 36);
    QCOMPARE(theme->property("iconButtonMinSize").toInt(), 44);
    m_view->resize(600, 640);
    QTRY_COMPARE(theme->property("buttonMinHeight").toInt(), 36);
  }

  void confirmDialogAnswers_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariant>("answer");
    QTest::newRow("confirm") << QStringLiteral("confirmDialogConfirm") << QVariant(true);
    QTest::newRow("cancel") << QStringLiteral("confirmDialogCancel") << QVariant(false);
    // Escape gives an invalid QVariant, which confirmed() treats as not confirmed.
    QTest::newRow("escape dismisses") << QStringLiteral("escape") << QVariant();
  }

  void confirmDialogAnswers() {
    QFETCH(QString, action);
    QFETCH(QVariant, answer);
    DialogHost host;
    // The scene's dialogStack draws what this host shows; the host lives on the stack for the
    // whole test.
    item(QStringLiteral("dialogStack"))->setProperty("host", QVariant::fromValue(&host));
    ConfirmDialogModel question(
        QStringLiteral("Sair desta conta?"),
        QStringLiteral("O acesso salvo e a cópia offline serão removidos deste aparelho."),
        QStringLiteral("Cancelar"), QStringLiteral("Sair e trocar de conta"));
    // The task completes with the answer once the dialog closes; it is awaited after the action.
    QCoro::Task<QVariant> shown = host.show(&question);

    QObject* dialog = nullptr;
    // The dialog appears asynchronously, so the test polls for it by name.
    QTRY_VERIFY((dialog = m_view->rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog"))));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Sair desta conta?"));
    QCOMPARE(dialog->property("modal").toBool(), true);
    if (action == QLatin1String("escape")) {
      QTest::keyClick(m_view.get(), Qt::Key_Escape);
    } else {
      QQuickItem* button = dialog->findChild<QQuickItem*>(action);
      QVERIFY(button);
      click(button);
    }
    // awaitTask throws on the 5 s time-out, which fails the test.
    const QVariant result = test::awaitTask(std::move(shown), 5000);
    QCOMPARE(result, answer);
    // confirmed() is true only for a valid, true answer.
    QCOMPARE(ConfirmDialogModel::confirmed(result), answer.isValid() && answer.toBool());
    QTRY_VERIFY(!m_view->rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog")));
    QVERIFY(!host.modalOpen());
  }

  void closeAllClosesTheDialog() {
    DialogHost host;
    item(QStringLiteral("dialogStack"))->setProperty("host", QVariant::fromValue(&host));
    ConfirmDialogModel question(QStringLiteral("Sair desta conta?"), QStringLiteral("Texto."),
                                QStringLiteral("Cancelar"), QStringLiteral("Sair e trocar de conta"));
    QCoro::Task<QVariant> shown = host.show(&question);
    QTRY_VERIFY(m_view->rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog")));
    // closeAll ends the dialog as dismissed: the task yields an invalid QVariant, as Escape does.
    host.closeAll();
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant());
    QTRY_VERIFY(!m_view->rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog")));
  }

 private:
  QQuickItem* root() const { return m_view->rootObject(); }

  // Finds a visible-tree item by objectName anywhere in the window, popups included.
  QQuickItem* item(const QString& name, bool required = true) const {
    // required only adds a warning. The caller still gets null and must check it, as click() does
    // with QVERIFY.
    QQuickItem* found = test::findItem(m_view->contentItem(), name);
    if (required && !found) qWarning("no item named %s", qPrintable(name));
    return found;
  }

  // Evaluates a QML expression with `scope` as its object, e.g. an attached property.
  static QVariant evaluate(QObject* scope, const char* expression) {
    // qmlContext(scope) is the context the object was created in, so attached properties and enums
    // resolve as in the scene's own QML.
    QQmlExpression evaluation(qmlContext(scope), scope, QLatin1String(expression));
    return evaluation.evaluate();
  }

  static QObject* popup(QQuickItem* owner, const char* name) {
    // Uses a QObject search, because a popup need not be a QQuickItem child.
    return owner->findChild<QObject*>(QLatin1String(name));
  }

  void showNotice(const QString& text, bool error) {
    // The flag is set before the text, so a change of text meets the matching error flag.
    root()->setProperty("noticeError", error);
    root()->setProperty("noticeText", text);
  }

  void click(QQuickItem* target) {
    QVERIFY(target);
    // Clicks the centre in scene coordinates, so the click goes through the window like a real
    // one.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    // A failed QVERIFY above returns only from click(); the test is still marked failed.
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }

  // The ints match the TextInput enum: 0 is Normal, 2 is Password.
  static int echoMode(QQuickItem* field) { return field->property("echoMode").toInt(); }

  std::unique_ptr<QQuickView> m_view;
};

QTEST_MAIN(ControlsUiTest)
#include "tst_controls_ui.moc"
