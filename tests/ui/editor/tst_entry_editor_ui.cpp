
// QtTest first: the coroutine headers need its complete types.
#include <QTest>

#include <QCoroSignal>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <algorithm>
#include <memory>
#include <vector>

#include "await_task.h"
#include "controls/dialog_host.h"
#include "crypto/vault_crypto.h"
#include "quick_find.h"
#include "quick_scene.h"
#include "vault/password_strength.h"
#include "workspace/entry_editor.h"

using namespace kd;

namespace {

// Two folders with ids a and b; the folder checkboxes are named folderChoice_ plus the id.
Json folderList() {
  return Json::array({Json{{"id", "a"}, {"data", {{"kind", "folder"}, {"title", "Trabalho"}}}},
                      Json{{"id", "b"}, {"data", {{"kind", "folder"}, {"title", "Casa"}}}}});
}

}  // namespace

class EntryEditorUiTest : public QObject {
  Q_OBJECT

 signals:
  // Lets a held save finish: while m_hold is true, the save action waits for this signal.
  void released();

 private slots:
  void initTestCase() { test::prepareQuickTests(); }

  // The scene is new for each test while m_host and m_crypto last the whole run, so the host is
  // rebound to this scene's dialog stack and the save record and hold flag are reset.
  void init() {
    m_view = test::showScene(test::besideProgram(KD_EDITOR_SCENE), QSize(1000, 720));
    QVERIFY(m_view);
    item(QStringLiteral("dialogStack"))->setProperty("host", QVariant::fromValue(&m_host));
    m_received.clear();
    m_hold = false;
  }

  void cleanup() {
    // Dialogs left open by a failed test are closed before the view goes, so each test starts with
    // an empty host; the dialogs().size() checks rely on that.
    m_host.closeAll();
    m_view.reset();
  }

  // Through the tabs: a title and a site typed, saved with the button.
  void typedEntryReachesTheSaveAction() {
    // A record without an id and with one folder_id opens as a new entry showing 1 pasta.
    auto editor = newEditor(Json{{"data", {{"folder_id", "a"}}}});
    auto shown = m_host.show(editor.get());
    openedEditor();
    QCOMPARE(item(QStringLiteral("entryEditorHeading"))->property("text").toString(),
             QStringLiteral("Novo acesso"));
    QCOMPARE(item(QStringLiteral("entryEditorPlace"))->property("text").toString(),
             QStringLiteral("Meu cofre"));
    QCOMPARE(item(QStringLiteral("entryEditorFolders"))->property("text").toString(),
             QStringLiteral("1 pasta"));
    // The title field has the focus when the editor opens.
    QTRY_VERIFY(item(QStringLiteral("editorField_title"))->hasActiveFocus());
    // The outer spaces are trimmed when saving, so the saved title is Banco do bairro.
    type(QStringLiteral("  Banco do bairro "));

    // Tabs are numbered Dados 0, Sites 1, Campos 2.
    click(item(QStringLiteral("entryEditorTab_Sites")));
    QCOMPARE(editor->tab(), 1);
    click(item(QStringLiteral("entryEditorAddSite")));
    // Polled until the new row exists; required false keeps the failed tries from warning.
    QTRY_VERIFY(item(QStringLiteral("editorSiteUri"), false));
    click(item(QStringLiteral("editorSiteUri")));
    type(QStringLiteral("https://banco.example"));
    // The typed address is in the model at once, before any save.
    QCOMPARE(editor->sites().at(0).toMap().value(QStringLiteral("uri")).toString(),
             QStringLiteral("https://banco.example"));

    click(item(QStringLiteral("entryEditorTab_Campos")));
    QCOMPARE(editor->tab(), 2);
    click(item(QStringLiteral("entryEditorAddField")));
    QTRY_VERIFY(item(QStringLiteral("editorCustomName"), false));
    click(item(QStringLiteral("editorCustomName")));
    type(QStringLiteral("PIN"));

    click(item(QStringLiteral("entryEditorTab_Dados")));
    QCOMPARE(editor->tab(), 0);
    click(item(QStringLiteral("editorField_username")));
    type(QStringLiteral("ana"));
    // The password is masked with bullets until shown; "Gerar senha" leaves it masked.
    QQuickItem* password = item(QStringLiteral("editorField_password"));
    // Generating fills 24 characters and keeps the field masked, with echo mode 2 and a bullet as
    // the mask character.
    click(item(QStringLiteral("entryEditorGenerate")));
    QCOMPARE(password->property("text").toString().size(), 24);
    QCOMPARE(password->property("echoMode").toInt(), 2);  // TextInput.Password
    QCOMPARE(password->property("passwordCharacter").toString(), QString(QChar(0x2022)));
    // The field's toggle turns on the editor-wide showSecrets flag.
    click(item(QStringLiteral("editorToggle_password")));
    QCOMPARE(password->property("echoMode").toInt(), 0);
    QVERIFY(editor->showSecrets());

    click(item(QStringLiteral("entryEditorSave")));
    // A save answers true, hands exactly one record to the save action and closes the editor.
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant(true));
    QCOMPARE(m_received.size(), std::size_t(1));
    const Json& saved = m_received.front();
    QCOMPARE(toQString(saved["title"].get<std::string>()), QStringLiteral("Banco do bairro"));
    QCOMPARE(toQString(saved["username"].get<std::string>()), QStringLiteral("ana"));
    // The first site is saved under url.
    QCOMPARE(toQString(saved["url"].get<std::string>()), QStringLiteral("https://banco.example"));
    QCOMPARE(toQString(saved["fields"][0]["name"].get<std::string>()), QStringLiteral("PIN"));
    QCOMPARE(saved["password"].get<std::string>().size(), std::size_t(24));
    QTRY_VERIFY(!m_view->rootObject()->findChild<QObject*>(QStringLiteral("entryEditor")));
  }

  // A refused title shows the message under the title field, which takes the focus back, and the
  // dialog stays open; the message goes once the title changes. Escape then closes it.
  void refusedSaveStaysOpen() {
    auto editor = newEditor(Json{{"id", "i1"}, {"data", {{"title", "Banco"}}}});
    auto shown = m_host.show(editor.get());
    openedEditor();
    QQuickItem* title = item(QStringLiteral("editorField_title"));
    QTRY_VERIFY(title->hasActiveFocus());
    QCOMPARE(title->property("text").toString(), QStringLiteral("Banco"));
    // Selecting all and typing three spaces replaces the title; Tab then moves the focus away, so
    // the save below starts from elsewhere.
    QTest::keySequence(m_view.get(), QKeySequence::SelectAll);
    type(QStringLiteral("   "));
    QTest::keyClick(m_view.get(), Qt::Key_Tab);
    QTRY_VERIFY(!title->hasActiveFocus());
    // The save shortcut reaches the editor from another field; the refusal goes under the title,
    // not to the editor-wide entryEditorError.
    QTest::keySequence(m_view.get(), QKeySequence::Save);
    QQuickItem* error = item(QStringLiteral("editorError_title"));
    QTRY_COMPARE(error->property("text").toString(), QStringLiteral("Informe o nome do acesso."));
    QVERIFY(error->isVisible());
    QVERIFY(!item(QStringLiteral("entryEditorError"), false));
    QTRY_VERIFY(title->hasActiveFocus());
    QVERIFY(m_received.empty());
    // The refused text stays in the field untrimmed.
    QCOMPARE(title->property("text").toString(), QStringLiteral("   "));
    // Any change to the title hides the message; here an x is added at the end.
    QTest::keyClick(m_view.get(), Qt::Key_End);
    type(QStringLiteral("x"));
    QTRY_VERIFY(!error->isVisible());

    // A press outside does not close it. Escape asks first, since the title was changed: Escape
    // again keeps editing, Enter discards and closes it without a result.
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The short wait gives a close the chance to happen before checking that it did not.
    QTest::qWait(50);
    QVERIFY(!editor->isFinished());
    // The first Escape asks to discard, because the title changed.
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(editor->askingToDiscard());
    QTRY_VERIFY(item(QStringLiteral("confirmDialogText"), false));
    QCOMPARE(item(QStringLiteral("confirmDialogText"))->property("text").toString(),
             QStringLiteral("As alterações deste acesso serão perdidas."));
    // Escape on the question answers no and keeps editing.
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(!editor->askingToDiscard());
    QVERIFY(!editor->isFinished());
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(item(QStringLiteral("confirmDialogText"), false));
    // The third Escape asks again with the confirm button focused, so Return discards: the task
    // yields an empty QVariant and nothing is saved.
    QTRY_VERIFY(item(QStringLiteral("confirmDialogConfirm"))->hasActiveFocus());
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant());
    QVERIFY(m_received.empty());
  }

  // While saving, the texts (but not the authenticator key) and the closing buttons are disabled.
  void savingDisablesTheControls() {
    // With the hold set, the save action stays suspended, so the editor stays in its saving state
    // until released() is emitted.
    m_hold = true;
    auto editor = newEditor(Json{{"id", "i1"}, {"data", {{"title", "Banco"}}}});
    auto shown = m_host.show(editor.get());
    openedEditor();
    // The section lies below the fold of the tab; it is opened directly.
    item(QStringLiteral("entryEditorTotp"))->setProperty("expanded", true);
    QTRY_VERIFY(item(QStringLiteral("editorField_totp"), false));
    // The subtitle shown for an empty key.
    QCOMPARE(item(QStringLiteral("sectionSubtitle"))->property("text").toString(),
             QStringLiteral("Adicionar chave · opcional"));
    click(item(QStringLiteral("entryEditorSave")));
    QTRY_VERIFY(editor->saving());
    QQuickItem* save = item(QStringLiteral("entryEditorSave"));
    QCOMPARE(save->property("text").toString(), QStringLiteral("Salvando…"));
    QVERIFY(!save->isEnabled());
    // QVERIFY2 names the item that is still enabled.
    for (const char* name : {"entryEditorClose", "entryEditorCancel", "entryEditorFolders",
                             "editorField_title", "editorField_password", "entryEditorGenerate"})
      QVERIFY2(!item(QLatin1String(name))->isEnabled(), name);
    QVERIFY(item(QStringLiteral("editorField_totp"))->isEnabled());
    // Escape is ignored while saving, and the editor stays unfinished.
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QVERIFY(!editor->isFinished());
    // Releasing the save lets it complete, and the task answers true.
    emit released();
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant(true));
  }

  // Tab walks the form from top to bottom, starting at the title, and passes the copy and
  // show/hide buttons inside the fields by; Ctrl+Shift+E shows the focused secret.
  void tabMovesDownTheForm() {
    auto editor = newEditor(Json{{"data", Json::object()}});
    auto shown = m_host.show(editor.get());
    openedEditor();
    QTRY_VERIFY(item(QStringLiteral("editorField_title"))->hasActiveFocus());
    // The title has the focus already, so the first Tab lands on the favorite button; the in-field
    // copy and show buttons are not in the walk.
    const QStringList expected{
        QStringLiteral("entryEditorFavorite"),        QStringLiteral("entryEditorKind"),
        QStringLiteral("entryEditorFolders"),         QStringLiteral("editorField_username"),
        QStringLiteral("editorField_password"),       QStringLiteral("entryEditorGenerate"),
        QStringLiteral("entryEditorGeneratorOptions")};
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
      QTest::keyClick(m_view.get(), Qt::Key_Tab);
      QQuickItem* focused = m_view->activeFocusItem();
      // A missing focus item records an empty name, so the list comparison still shows where the
      // walk went wrong.
      visited.append(focused ? focused->objectName() : QString());
    }
    QCOMPARE(visited, expected);
    // Two steps back from the generator options pass over Generate to the password field.
    QTest::keyClick(m_view.get(), Qt::Key_Backtab);
    QTest::keyClick(m_view.get(), Qt::Key_Backtab);
    QVERIFY(item(QStringLiteral("editorField_password"))->hasActiveFocus());
    QVERIFY(!editor->showSecrets());
    QTest::keyClick(m_view.get(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(editor->showSecrets());
    // Closing without saving answers an empty QVariant.
    editor->close();
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant());
  }

  void dialogSize_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSizeF>("dialog");
    // Wide: 680 by 720 × 0.85 = 612. Narrow: 560 − 24 = 536 by 700 × 0.9 = 630.
    QTest::newRow("wide") << QSize(1000, 720) << QSizeF(680, 720 * 0.85);
    QTest::newRow("narrow") << QSize(560, 700) << QSizeF(560 - 24, 700 * 0.9);
  }

  // 680 wide where it fits; 85 % of the window's height, or 90 % on narrow windows.
  void dialogSize() {
    QFETCH(QSize, window);
    QFETCH(QSizeF, dialog);
    // Resized before showing, so the editor opens at the size under test.
    m_view->resize(window);
    auto editor = newEditor(Json{{"data", Json::object()}});
    auto shown = m_host.show(editor.get());
    openedEditor();
    QObject* editorDialog = m_view->rootObject()->findChild<QObject*>(QStringLiteral("entryEditor"));
    // The width is polled until the layout settles; the height is then compared at once.
    QTRY_COMPARE(editorDialog->property("width").toReal(), dialog.width());
    QCOMPARE(editorDialog->property("height").toReal(), dialog.height());
    editor->close();
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant());
  }

  // The folder choice opens above the editor; Escape closes only it, "Aplicar" applies.
  void folderChoiceClickedThrough() {
    auto editor = newEditor(Json{{"data", {{"title", "Correio"}, {"folder_id", "a"}}}});
    auto shown = m_host.show(editor.get());
    openedEditor();
    click(item(QStringLiteral("entryEditorFolders")));
    waitOpened(QStringLiteral("folderChoiceDialog"));
    // The record's folder_id a arrives checked.
    QTRY_VERIFY(item(QStringLiteral("folderChoice_a"))->property("checked").toBool());
    QVERIFY(!item(QStringLiteral("folderChoice_b"))->property("checked").toBool());
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    // Escape closes only the folder choice, leaving the editor as the host's one dialog with its
    // folders unchanged.
    QTRY_COMPARE(m_host.dialogs().size(), 1);
    QVERIFY(!editor->isFinished());
    QCOMPARE(editor->folderLabel(), QStringLiteral("1 pasta"));

    click(item(QStringLiteral("entryEditorFolders")));
    waitOpened(QStringLiteral("folderChoiceDialog"));
    QTRY_COMPARE(m_host.dialogs().size(), 2);
    // Checking b and unchecking a leaves only b, so the label still reads 1 pasta while the ids
    // change.
    click(item(QStringLiteral("folderChoice_b")));
    click(item(QStringLiteral("folderChoice_a")));
    click(item(QStringLiteral("folderChoiceApply")));
    QTRY_COMPARE(editor->folderLabel(), QStringLiteral("1 pasta"));
    QCOMPARE(editor->folderIds(), QStringList{QStringLiteral("b")});
    QTRY_COMPARE(item(QStringLiteral("entryEditorFolders"))->property("text").toString(),
                 QStringLiteral("1 pasta"));

    // The chooser is gone before saving, and the saved folder_id is b.
    QTRY_VERIFY(!m_view->rootObject()->findChild<QObject*>(QStringLiteral("folderChoiceDialog")));
    click(item(QStringLiteral("entryEditorSave")));
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant(true));
    QCOMPARE(toQString(m_received.at(0)["folder_id"].get<std::string>()), QStringLiteral("b"));
  }

  // "Opções do gerador" opens the generator above the editor, the focus inside. Escape closes only
  // the generator; Enter after typing a length uses a password of that length; "Usar esta senha"
  // in the passphrase mode fills the field, whose strength then shows under it.
  void generatorFillsThePassword() {
    auto editor = newEditor(Json{{"data", {{"title", "Correio"}}}});
    auto shown = m_host.show(editor.get());
    openedEditor();
    // No strength shows while the password is empty.
    QVERIFY(!item(QStringLiteral("entryEditorStrength"), false));
    QQuickItem* password = item(QStringLiteral("editorField_password"));
    click(item(QStringLiteral("entryEditorGeneratorOptions")));
    waitOpened(QStringLiteral("passwordGenerator"));
    // The generator takes the focus on its first mode button, and its default value has 24
    // characters.
    QTRY_VERIFY(item(QStringLiteral("generatorMode_0"))->hasActiveFocus());
    QCOMPARE(item(QStringLiteral("generatorValue"))->property("text").toString().size(), 24);
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_COMPARE(m_host.dialogs().size(), 1);
    QVERIFY(!editor->isFinished());
    // Escape on the generator leaves the password as it was, empty.
    QCOMPARE(password->property("text").toString(), QString());

    click(item(QStringLiteral("entryEditorGeneratorOptions")));
    waitOpened(QStringLiteral("passwordGenerator"));
    // After this click on symbols, the 40-character result holds letters and digits only, as
    // checked below.
    click(item(QStringLiteral("generatorSymbols")));
    click(item(QStringLiteral("generatorLength")));
    QTest::keySequence(m_view.get(), QKeySequence::SelectAll);
    type(QStringLiteral("40"));
    // Return in the length field accepts: the generator closes, and the password field and the
    // model's text both hold the new value.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_COMPARE(m_host.dialogs().size(), 1);
    const QString typed = password->property("text").toString();
    QCOMPARE(typed.size(), 40);
    QVERIFY2(std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isLetterOrNumber(); }),
             qPrintable(typed));
    QCOMPARE(editor->text(QStringLiteral("password")), typed);

    click(item(QStringLiteral("entryEditorGeneratorOptions")));
    waitOpened(QStringLiteral("passwordGenerator"));
    // Mode 1 is the passphrase mode: five words joined by hyphens, so the split gives 5 parts.
    click(item(QStringLiteral("generatorMode_1")));
    QTRY_VERIFY(item(QStringLiteral("generatorWords"), false));
    const QString phrase = item(QStringLiteral("generatorValue"))->property("text").toString();
    QCOMPARE(phrase.split(u'-').size(), 5);
    // The label in the generator matches passwordStrength() computed on the same phrase.
    QCOMPARE(item(QStringLiteral("generatorStrength"))
                 ->findChild<QObject*>(QStringLiteral("strengthLabel"))
                 ->property("text")
                 .toString(),
             passwordStrength(phrase).label);
    // Using the phrase closes the generator and fills the field, and the editor's strength item
    // under it shows the editor's own label.
    click(item(QStringLiteral("generatorUse")));
    QTRY_COMPARE(m_host.dialogs().size(), 1);
    QCOMPARE(password->property("text").toString(), phrase);
    QQuickItem* strength = item(QStringLiteral("entryEditorStrength"));
    QVERIFY(strength);
    QCOMPARE(strength->findChild<QObject*>(QStringLiteral("strengthLabel"))->property("text").toString(),
             editor->passwordStrengthLabel());

    QTRY_VERIFY(!m_view->rootObject()->findChild<QObject*>(QStringLiteral("passwordGenerator")));
    click(item(QStringLiteral("entryEditorSave")));
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant(true));
    QCOMPARE(toQString(m_received.at(0)["password"].get<std::string>()), phrase);
  }

  void emptyFolderList() {
    // An empty folder list makes the chooser show its hint; Cancel closes only the chooser.
    auto editor = newEditor(Json{{"data", Json::object()}}, Json::array());
    auto shown = m_host.show(editor.get());
    openedEditor();
    click(item(QStringLiteral("entryEditorFolders")));
    waitOpened(QStringLiteral("folderChoiceDialog"));
    QTRY_VERIFY(item(QStringLiteral("folderChoiceEmpty"))->isVisible());
    QCOMPARE(item(QStringLiteral("folderChoiceEmpty"))->property("text").toString(),
             QStringLiteral("Crie uma pasta no menu do cofre."));
    click(item(QStringLiteral("folderChoiceCancel")));
    QTRY_COMPARE(m_host.dialogs().size(), 1);
    editor->close();
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant());
  }

 private:
  // The save action appends each saved record to m_received and, when m_hold is set, stays
  // suspended until released() is emitted; the editor gets the test's shared crypto object and
  // host.
  DialogPtr<EntryEditorModel> newEditor(Json record, Json folders = folderList()) {
    return makeDialog<EntryEditorModel>(std::move(record), std::move(folders), std::nullopt, m_crypto, m_host,
                                        [this](Json data) -> QCoro::Task<void> {
                                          m_received.push_back(std::move(data));
                                          if (m_hold) co_await qCoro(this, &EntryEditorUiTest::released);
                                        });
  }

  // Waits until the dialog is open and its opening transition has ended.
  void waitOpened(const QString& name) {
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = m_view->rootObject()->findChild<QObject*>(name)));
    QTRY_VERIFY(dialog->property("opened").toBool());
  }

  void openedEditor() { waitOpened(QStringLiteral("entryEditor")); }

  // Names can repeat in the scene, so the first visible match is taken and hidden ones are passed
  // over; a required miss only warns and returns null.
  QQuickItem* item(const QString& name, bool required = true) const {
    QQuickItem* found = nullptr;
    for (QQuickItem* candidate : test::findItems(m_view->contentItem(), name)) {
      if (candidate->isVisible()) {
        found = candidate;
        break;
      }
    }
    if (required && !found) qWarning("no visible item %s", qPrintable(name));
    return found;
  }

  // Types ASCII text into the focused item, key by key.
  void type(const QString& text) {
    // toLatin1 turns characters it cannot hold into question marks, so only ASCII types as given.
    for (const char key : text.toLatin1()) QTest::keyClick(m_view.get(), key);
  }

  void click(QQuickItem* target) {
    QVERIFY(target);
    // Clicks the item's centre, mapped into scene coordinates; a null target fails the test here,
    // but QVERIFY then returns from click only, so the caller goes on.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }

  // One crypto object and one host serve every test; each new scene is bound to the same host in
  // init().
  VaultCrypto m_crypto;
  DialogHost m_host;
  std::unique_ptr<QQuickView> m_view;
  // Records passed to the save action, in order; cleared in init().
  std::vector<Json> m_received;
  // Whether the save action waits for released().
  bool m_hold = false;
};

QTEST_MAIN(EntryEditorUiTest)
#include "tst_entry_editor_ui.moc"
