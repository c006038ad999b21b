/*
 * Checks the entry-details and folder-name dialogs as the dialog stack draws them from their
 * models. It covers which lines and footer buttons appear for each kind of record and set of
 * flags, what each action answers, that a press outside keeps a dialog open, and what the copy
 * shortcuts put on the clipboard. Each slot parses a JSON record, shows its model through the
 * shared scene, then reads QML properties of controls found by object name. init opens a new scene
 * and cleanup closes it, so each row starts with no dialog. An invalid QVariant from result()
 * means the dialog closed without an answer.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include "controls/secret_clipboard.h"
#include "core/json.h"
#include "dialog_scene.h"
#include "workspace/entry_details_dialog.h"
#include "workspace/folder_name_dialog.h"

using namespace kd;
using namespace Qt::StringLiterals;

namespace {

// Twelve bullets: both the five-letter password and the four-digit PIN below are compared with
// this same mask.
const QString kMask = u"\u2022"_s.repeated(12);

// A line as the dialog shows it: "label: shown text", with " [otp]" for the one-time code.
QString shownLine(QQuickItem* line) {
  // The one-time-code line carries keyText and is reported as "otp: " plus that text, without its
  // label.
  if (line->property("keyText").isValid()) return u"otp: "_s + line->property("keyText").toString();
  return line->property("label").toString() + u": "_s + line->property("shownText").toString();
}

}  // namespace

// The details and folder-name dialogs drawn by the dialog stack from their models.
class WorkspaceDialogsTest : public QObject, private test::DialogScene {
  Q_OBJECT

 private:
  // Walks detailsLine0, detailsLine1 and so on until a loader is missing. A loader whose item is
  // not loaded adds "not loaded" and stops, so the comparison fails visibly.
  QStringList shownLines() {
    QStringList lines;
    for (int index = 0;; ++index) {
      QQuickItem* loader = item(u"detailsLine"_s + QString::number(index));
      if (!loader) return lines;
      auto* line = qvariant_cast<QQuickItem*>(loader->property("item"));
      if (!line) return lines << u"not loaded"_s;
      lines << shownLine(line);
    }
  }

 private slots:
  void initTestCase() { test::prepareQuickTests(); }

  void init() { openScene(); }
  void cleanup() { closeScene(); }

  // Which lines each kind shows, in order, and which of them start masked. (The JSON escapes the
  // slashes of its addresses: moc takes a double slash in a raw string for a comment.)
  void detailsLines_data() {
    // data is the JSON placed under the record's "data" member.
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("expected");

    // For a login, cardholder is ignored and each uri becomes a "Site" line whatever its match.
    // The password and the hidden PIN field are masked, while Agência shows plainly.
    QTest::newRow("login") << uR"({"kind":"login","title":"Banco","username":"ana@example.com",
        "password":"s3nha","totp":"JBFHX9CSUMMI2IFV","cardholder":"ignorado",
        "uris":[{"uri":"https:\/\/banco.example"},{"uri":"https:\/\/app.banco.example","match":"exact"}],
        "fields":[{"name":"PIN","value":"4321","hidden":true},{"name":"Agência","value":"0001"}]})"_s
                           << QStringList{u"Usuário: ana@example.com"_s,
                                          u"Senha: "_s + kMask,
                                          u"otp: JBFHX9CSUMMI2IFV"_s,
                                          u"Site: https://banco.example"_s,
                                          u"Site: https://app.banco.example"_s,
                                          u"PIN: "_s + kMask,
                                          u"Agência: 0001"_s};
    // For a card, full_name is ignored, and the number and security code are masked.
    QTest::newRow("card, empty values left out")
        << uR"({"kind":"card","title":"Cartão","cardholder":"ANA LIMA","card_number":"4111111111111111",
            "card_cvv":"123","full_name":"ignorado"})"_s
        << QStringList{u"Nome no cartão: ANA LIMA"_s, u"Número: "_s + kMask,
                       u"Código de segurança: "_s + kMask};
    // The empty phone leaves no line, and the document is masked.
    QTest::newRow("identity")
        << uR"({"kind":"identity","title":"RG","full_name":"Ana Lima","document":"12.345.678-9",
            "email":"ana@example.com","phone":"","address":"Rua A, 1"})"_s
        << QStringList{u"Nome: Ana Lima"_s, u"Documento: "_s + kMask, u"E-mail: ana@example.com"_s,
                       u"Endereço: Rua A, 1"_s};
    // A note's text shows in the separate notes area, so it has no lines.
    QTest::newRow("note") << uR"({"kind":"note","title":"Nota","notes":"texto"})"_s << QStringList{};
  }
  void detailsLines() {
    QFETCH(QString, data);
    QFETCH(QStringList, expected);
    // The record is wrapped as {"id":"a","data":...}. The flags are canChange true and
    // sharingAvailable false, in the order the footer rows use.
    const Json record{{"id", "a"}, {"data", parseJson(data.toStdString())}};
    show<EntryDetailsDialogModel>("entryDetailsDialog", record, u"Sem pasta"_s, true, false);
    QCOMPARE(shownLines(), expected);
  }

  void detailsHeaderAndNotes() {
    const Json record =
        parseJson(R"({"id":"n","data":{"kind":"note","title":"Receitas","notes":"Pão\nBolo"}})");
    // The subtitle joins the kind's label with the folder text passed here: "Nota segura ·
    // Trabalho · Casa".
    show<EntryDetailsDialogModel>("entryDetailsDialog", record, u"Trabalho · Casa"_s, true, false);
    QCOMPARE(item(u"detailsTitle"_s)->property("text").toString(), u"Receitas"_s);
    QCOMPARE(item(u"detailsSubtitle"_s)->property("text").toString(), u"Nota segura · Trabalho · Casa"_s);
    QQuickItem* notes = item(u"detailsNotes"_s);
    QVERIFY(notes->isVisible());
    QCOMPARE(notes->property("text").toString(), u"Pão\nBolo"_s);
    QCOMPARE(notes->property("selectByMouse").toBool(), true);
    screenshot(u"entry_details_note.png"_s);
  }

  // The footer offers what the flags allow; the star and the trash button follow the item.
  void detailsFooter_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("canChange");
    QTest::addColumn<bool>("sharingAvailable");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("deleteText");
    QTest::addColumn<QString>("starTip");

    const QStringList all{u"detailsFavorite"_s, u"detailsDelete"_s, u"detailsShare"_s, u"detailsEdit"_s};
    // favorite true gives the star tip "Remover favorito"; without it the tip is "Favoritar".
    QTest::newRow("personal, sharing available")
        << R"({"id":"a","data":{"favorite":true}})" << true << true << all << "Excluir"
        << "Remover favorito";
    QTest::newRow("personal, sharing not built")
        << R"({"id":"a","data":{}})" << true << false
        << QStringList{u"detailsFavorite"_s, u"detailsDelete"_s, u"detailsEdit"_s} << "Excluir"
        << "Favoritar";
    // A deleted record's delete button reads "Restaurar", and share is hidden.
    QTest::newRow("deleted: restore, no share")
        << R"({"id":"a","deleted":true,"data":{}})" << true << true
        << QStringList{u"detailsFavorite"_s, u"detailsDelete"_s, u"detailsEdit"_s} << "Restaurar"
        << "Favoritar";
    // A personal record with canChange false shows none of these buttons.
    QTest::newRow("read only") << R"({"id":"a","data":{}})" << false << true << QStringList{} << "Excluir"
                               << "Favoritar";
    // A record with a collection shows "Pessoas" (detailsMembers) in place of share.
    QTest::newRow("shared, editable")
        << R"({"id":"s","collection":"c","permission":"edit","data":{}})" << true << true
        << QStringList{u"detailsFavorite"_s, u"detailsDelete"_s, u"detailsEdit"_s, u"detailsMembers"_s}
        << "Excluir"
        << "Favoritar";
    // View permission with canChange false leaves "Pessoas" alone.
    QTest::newRow("shared, view only") << R"({"id":"s","collection":"c","permission":"view","data":{}})"
                                       << false << true << QStringList{u"detailsMembers"_s} << "Excluir"
                                       << "Favoritar";
  }
  void detailsFooter() {
    QFETCH(QString, record);
    QFETCH(bool, canChange);
    QFETCH(bool, sharingAvailable);
    QFETCH(QStringList, shown);
    QFETCH(QString, deleteText);
    QFETCH(QString, starTip);
    show<EntryDetailsDialogModel>("entryDetailsDialog", parseJson(record.toStdString()), u"Sem pasta"_s,
                                  canChange, sharingAvailable);
    QStringList visible;
    // The fixed order lets the comparison check order as well as presence.
    for (const QString& name : {u"detailsFavorite"_s, u"detailsDelete"_s, u"detailsShare"_s, u"detailsEdit"_s,
                                u"detailsMembers"_s}) {
      if (item(name)->isVisible()) visible << name;
    }
    QCOMPARE(visible, shown);
    QCOMPARE(item(u"detailsDelete"_s)->property("text").toString(), deleteText);
    QCOMPARE(item(u"detailsFavorite"_s)->property("tip").toString(), starTip);
  }

  // Each footer button closes the dialog with its result; the close button and Escape with none.
  void detailsResults_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("star") << "detailsFavorite" << QVariant(u"favorite"_s);
    QTest::newRow("delete") << "detailsDelete" << QVariant(u"delete"_s);
    QTest::newRow("share") << "detailsShare" << QVariant(u"share"_s);
    QTest::newRow("edit") << "detailsEdit" << QVariant(u"edit"_s);
    QTest::newRow("members") << "detailsMembers" << QVariant(u"members"_s);
    QTest::newRow("close") << "detailsClose" << QVariant();
  }
  void detailsResults() {
    QFETCH(QString, control);
    QFETCH(QVariant, expected);
    // A personal item offers every action but "Pessoas"; a shared one every action but "Compartilhar".
    const bool shared = control == u"detailsMembers"_s;
    const Json record = shared ? parseJson(R"({"id":"s","collection":"c","permission":"owner","data":{}})")
                               : parseJson(R"({"id":"a","data":{"title":"Banco"}})");
    show<EntryDetailsDialogModel>("entryDetailsDialog", record, u"Sem pasta"_s, true, true);
    click(control);
    QCOMPARE(result(), expected);
    // Waits until the dialog has left the stack after answering.
    QTRY_VERIFY(!dialog("entryDetailsDialog"));
  }

  // A press outside leaves the dialog open; Escape closes it without a result.
  void detailsCloseOnlyOnPurpose() {
    auto& model = show<EntryDetailsDialogModel>("entryDetailsDialog",
                                                parseJson(R"({"id":"a","data":{"title":"Banco"}})"),
                                                u"Sem pasta"_s, true, false);
    // A press near the window's corner, outside the dialog.
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(100);
    QVERIFY(!model.isFinished());
    QVERIFY(dialog("entryDetailsDialog")->property("opened").toBool());
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QCOMPARE(result(), QVariant());
  }

  void detailsShortcutsCopy() {
    const Json record = parseJson(
        R"({"id":"a","data":{"title":"Banco","username":"ana@example.com","password":"s3nha","totp":"JBSWY3DPEHPK3PXP",
            "uris":[{"uri":"https:\/\/banco.example"}],"notes":"Conta conjunta.",
            "fields":[{"name":"PIN","value":"4321","hidden":true}],"favorite":true}})");
    show<EntryDetailsDialogModel>("entryDetailsDialog", record, u"Trabalho"_s, true, true);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Ctrl+Shift+U copies the username without the password-manager hint format.
    QTest::keyClick(m_view.get(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(clipboard->text(), u"ana@example.com"_s);
    QVERIFY(!clipboard->mimeData()->hasFormat(QLatin1String(SecretClipboard::kPasswordManagerHint)));

    // Ctrl+Shift+C copies the password and marks the clipboard data with the hint.
    QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(clipboard->text(), u"s3nha"_s);
    QVERIFY(clipboard->mimeData()->hasFormat(QLatin1String(SecretClipboard::kPasswordManagerHint)));
    QCOMPARE(item(u"detailsCopyMessage"_s)->property("text").toString(),
             u"Copiado para a área de transferência."_s);
    screenshot(u"entry_details_login.png"_s);
  }

  // Enter or the confirming button answers the trimmed name and the shared choice; "Cancelar"
  // answers nothing.
  void folderName_data() {
    QTest::addColumn<bool>("offerShared");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("confirmBy");
    QTest::addColumn<QVariant>("expected");
    const auto answer = [](const QString& title, bool shared) {
      return QVariant(QVariantMap{{u"title"_s, title}, {u"shared"_s, shared}});
    };
    QTest::newRow("button, trimmed") << false << "  Viagens  " << false << "folderNameConfirm"
                                     << answer(u"Viagens"_s, false);
    QTest::newRow("enter, shared ticked") << true << "Equipe" << true << "enter" << answer(u"Equipe"_s, true);
    // A spaces-only name is trimmed to an empty string and still answered.
    QTest::newRow("spaces only answer an empty name")
        << true << "   " << false << "folderNameConfirm" << answer(QString(), false);
    QTest::newRow("cancel") << true << "Equipe" << true << "folderNameCancel" << QVariant();
  }
  void folderName() {
    QFETCH(bool, offerShared);
    QFETCH(QString, typed);
    QFETCH(bool, tick);
    QFETCH(QString, confirmBy);
    QFETCH(QVariant, expected);
    // The arguments are title, placeholder, initial text (empty here), whether to offer the shared
    // choice, and the confirm button's text.
    show<FolderNameDialogModel>("folderNameDialog", u"Nova pasta"_s, u"Nome da pasta"_s, QString(),
                                offerShared, u"Salvar pasta"_s);
    QQuickItem* field = item(u"folderNameField"_s);
    QTRY_VERIFY(field->hasActiveFocus());
    QCOMPARE(item(u"folderSharedChoice"_s)->isVisible(), offerShared);
    if (tick) {
      QQuickItem* box = item(u"folderSharedChoice"_s);
      // Clicks 24 px from the box's left edge at mid height, then returns focus to the field so
      // the typing goes there.
      QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                        box->mapToScene(QPointF(24, box->height() / 2)).toPoint());
      QVERIFY(box->property("checked").toBool());
      field->forceActiveFocus();
    }
    for (const QChar typedChar : typed) QTest::keyClick(m_view.get(), typedChar.toLatin1());
    if (tick) screenshot(u"folder_name.png"_s);
    if (confirmBy == u"enter"_s) {
      QTest::keyClick(m_view.get(), Qt::Key_Return);
    } else {
      click(confirmBy);
    }
    QCOMPARE(result(), expected);
  }

  void folderNameEditsAGivenNameWithinTheLimit() {
    auto& model = show<FolderNameDialogModel>("folderNameDialog", u"Renomear compartilhamento"_s, u"Nome"_s,
                                              u"Equipe"_s, false, u"Salvar nome"_s);
    QQuickItem* field = item(u"folderNameField"_s);
    QCOMPARE(field->property("text").toString(), u"Equipe"_s);
    QCOMPARE(field->property("placeholderText").toString(), u"Nome"_s);
    QCOMPARE(item(u"folderNameConfirm"_s)->property("text").toString(), u"Salvar nome"_s);
    // Setting 150 characters leaves the field with 100, its limit.
    field->setProperty("text", QString(150, u'x'));
    QCOMPARE(field->property("text").toString().size(), 100);
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(100);
    QVERIFY(!model.isFinished());
    QVERIFY(dialog("folderNameDialog")->property("opened").toBool());
    click(u"folderNameConfirm"_s);
    // The answered title is the 100 kept characters.
    QCOMPARE(result().toMap().value(u"title"_s).toString(), QString(100, u'x'));
  }
};

QTEST_MAIN(WorkspaceDialogsTest)
#include "tst_workspace_dialogs.moc"
