/*
 * Drives EntryEditorModel through EditorFixture. The fixture's save action records each data
 * object it receives and notes saving() and errorText() at the moment of the call. It can also
 * wait 50 ms, then returns or throws the failure that outcome selects. The tests cover the
 * heading, title and TOTP checks, kinds, sites and custom fields with their limits, and the folder
 * choice and generator dialogs pushed onto the shared DialogHost. They also cover refused saves,
 * unknown keys, strength and the save and close flows. initTestCase initializes libsodium before
 * any test runs.
 */
#include <sodium.h>

// QtTest first: the coroutine headers need its complete types.
#include <QTest>

#include <QCoroTimer>
#include <QSignalSpy>
#include <chrono>
#include <memory>

#include "await_task.h"
#include "controls/confirm_dialog.h"
#include "controls/dialog_host.h"
#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "vault/password_strength.h"
#include "workspace/entry_editor.h"
#include "workspace/folder_choice_dialog.h"
#include "workspace/password_generator_dialog.h"

using namespace kd;

namespace {

// Json values compare through their text: QtTest cannot print them.
#define QCOMPARE_JSON(actual, expected) QCOMPARE(toQString(dumpJson(actual)), toQString(dumpJson(expected)))

// Selects how the fixture's save action answers: it either returns normally or throws one of four
// failure types.
enum class Outcome { Stored, Format, State, General, Timeout };

// An editor over one record with a save action that records what it receives and answers as
// `outcome` says.
struct EditorFixture {
  // By default this is a new record with empty data, no folders and no target collection.
  explicit EditorFixture(Json record = Json{{"data", Json::object()}}, Json folders = Json::array(),
                         std::optional<Json> target = std::nullopt) {
    // The save action captures this, so it reads the fixture's current outcome and delayed values
    // on each call, not the values at construction.
    editor = makeDialog<EntryEditorModel>(
        std::move(record), std::move(folders), std::move(target), crypto, dialogs,
        [this](Json data) -> QCoro::Task<void> {
          // Read before anything else, so a test can check that saving() is already true and that
          // an earlier error was cleared when the action starts.
          savingWhileCalled = editor->saving();
          errorWhileCalled = editor->errorText();
          received.push_back(data);
          // Keeps the task pending for 50 ms, so a test can call close and save while the editor
          // is still saving.
          if (delayed) co_await QCoro::sleepFor(std::chrono::milliseconds(50));
          switch (outcome) {
            case Outcome::Stored:
              co_return;
            case Outcome::Format:
              throw FormatFailure(QStringLiteral("Já existe um acesso com esse nome."));
            case Outcome::State:
              throw StateFailure(QStringLiteral("Desbloqueie o cofre."));
            case Outcome::General:
              throw GeneralFailure(QStringLiteral("Item não encontrado."));
            // The message thrown here is not the one shown: refusedSave expects the editor's own
            // connection text for this failure type.
            case Outcome::Timeout:
              throw TimeoutFailure(QStringLiteral("timeout"));
          }
        });
    // Made right after the editor, so it counts every finished signal the editor emits from then
    // on.
    finished = std::make_unique<QSignalSpy>(editor.get(), &DialogModel::finished);
  }

  // Runs the save task to completion, so checks after this call see the editor's final state.
  void save() { test::awaitTask(editor->saveTask()); }

  VaultCrypto crypto;
  DialogHost dialogs;
  DialogPtr<EntryEditorModel> editor;
  std::unique_ptr<QSignalSpy> finished;
  Outcome outcome = Outcome::Stored;
  bool delayed = false;
  std::vector<Json> received;
  bool savingWhileCalled = false;
  // Starts as a non-empty text, so comparing it with QString() passes only after the action has
  // run and seen no error.
  QString errorWhileCalled = QStringLiteral("unset");
};

// Three folders in the order a, b, c; folderChoiceOrder relies on b being the second row.
Json folderList() {
  return parseJson(
      "[{\"id\": \"a\", \"data\": {\"kind\": \"folder\", \"title\": \"Trabalho\"}}, {\"id\": \"b\", "
      "\"data\": {\"kind\": \"folder\", \"title\": \"Casa\"}}, {\"id\": \"c\", \"data\": {\"kind\": "
      "\"folder\", \"title\": \"Banco\"}}]");
}

}  // namespace

class EntryEditorTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(sodium_init() >= 0); }

  // An empty target means no collection is passed in. A personal record and a vault collection
  // show the folder button, while a shared folder target hides it.
  void header_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("folderButton");
    QTest::newRow("new, personal") << QByteArray("{\"data\": {}}") << QByteArray() << "Novo acesso"
                                   << "Meu cofre" << true;
    QTest::newRow("existing, vault collection")
        << QByteArray("{\"id\": \"i1\", \"data\": {\"title\": \"X\"}}")
        << QByteArray("{\"id\": \"c1\", \"kind\": \"vault\", \"data\": {\"title\": \"Família\"}}")
        << "Editar acesso"
        << "Pasta: Família" << true;
    QTest::newRow("existing, shared folder")
        << QByteArray("{\"id\": \"i1\", \"data\": {\"title\": \"X\"}}")
        << QByteArray("{\"id\": \"c2\", \"kind\": \"folder\", \"data\": {\"title\": \"Equipe\"}}")
        << "Editar acesso"
        << "Pasta: Equipe" << false;
  }

  void header() {
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, target);
    std::optional<Json> collection;
    if (!target.isEmpty()) collection = parseJson(target.toStdString());
    EditorFixture fixture(parseJson(record.toStdString()), Json::array(), collection);
    QTEST(fixture.editor->heading(), "heading");
    QTEST(fixture.editor->placeLabel(), "place");
    QTEST(fixture.editor->folderButtonShown(), "folderButton");
  }

  // savedTitle is checked only when error is empty. A grouped lower-case key with padding is
  // accepted and saved as typed. A 15-character key and an otpauth hotp URI are refused, and the
  // error names the totp field.
  void titleAndKey_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("savedTitle");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("errorField");
    QTest::newRow("trimmed") << "  Banco  "
                             << ""
                             << "Banco"
                             << ""
                             << "";
    QTest::newRow("spaces only") << "   "
                                 << ""
                                 << ""
                                 << "Informe o nome do acesso."
                                 << "title";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "Informe o nome do acesso."
                           << "title";
    QTest::newRow("grouped lower-case key") << "Correio"
                                            << "jbsw y3dp ehpk 3pxp===="
                                            << "Correio"
                                            << ""
                                            << "";
    QTest::newRow("short key") << "Correio"
                               << "JBSWY3DPEHPK3PX"
                               << ""
                               << "Chave TOTP inválida. Use Base32 ou otpauth://."
                               << "totp";
    QTest::newRow("counter key") << "Correio"
                                 << "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV"
                                 << ""
                                 << "Use uma chave TOTP."
                                 << "totp";
  }

  // A refused title or key stops the save before the action and keeps every text as typed. The
  // error names its field, brings the "Dados" tab forward, and goes once that field changes.
  void titleAndKey() {
    QFETCH(QString, title);
    QFETCH(QString, key);
    QFETCH(QString, error);
    QFETCH(QString, errorField);
    EditorFixture fixture;
    fixture.editor->setText(QStringLiteral("title"), title);
    fixture.editor->setText(QStringLiteral("totp"), key);
    fixture.editor->setText(QStringLiteral("password"), QStringLiteral("p4ss"));
    // Moves off the first tab, so the refusal can be seen bringing tab 0 forward.
    fixture.editor->setTab(2);
    fixture.save();
    QCOMPARE(fixture.editor->errorText(), error);
    QCOMPARE(fixture.editor->errorField(), errorField);
    QVERIFY(!fixture.editor->saving());
    if (!error.isEmpty()) {
      QVERIFY(fixture.received.empty());
      QCOMPARE(fixture.finished->count(), 0);
      QCOMPARE(fixture.editor->tab(), 0);
      QCOMPARE(fixture.editor->text(QStringLiteral("title")), title);
      QCOMPARE(fixture.editor->text(QStringLiteral("totp")), key);
      QCOMPARE(fixture.editor->text(QStringLiteral("password")), QStringLiteral("p4ss"));
      // Editing a field other than the one named must leave the error in place.
      fixture.editor->setText(QStringLiteral("password"), QStringLiteral("outra"));
      QCOMPARE(fixture.editor->errorText(), error);
      // Appending one character to the named field counts as a change to it, which clears both the
      // error and its field.
      fixture.editor->setText(errorField, fixture.editor->text(errorField) + QStringLiteral("x"));
      QCOMPARE(fixture.editor->errorText(), QString());
      QCOMPARE(fixture.editor->errorField(), QString());
      return;
    }
    // An accepted save calls the action exactly once and finishes the editor with true.
    QCOMPARE(fixture.received.size(), std::size_t(1));
    const Json& saved = fixture.received.front();
    QTEST(toQString(saved["title"].get<std::string>()), "savedTitle");
    QCOMPARE(toQString(saved["totp"].get<std::string>()), key);
    QCOMPARE(fixture.finished->count(), 1);
    QCOMPARE(fixture.finished->first().first(), QVariant(true));
    // The action ran while the editor already reported saving.
    QVERIFY(fixture.savingWhileCalled);
  }

  void kindSwitchKeepsTexts() {
    EditorFixture fixture;
    EntryEditorModel& editor = *fixture.editor;
    QCOMPARE(editor.kind(), QStringLiteral("login"));
    editor.setText(QStringLiteral("title"), QStringLiteral("Banco"));
    editor.setText(QStringLiteral("username"), QStringLiteral("ana"));
    editor.setText(QStringLiteral("password"), QStringLiteral("s3nh@"));
    // Switching kind keeps texts typed for the other kind, and all of them go out with the save.
    editor.setKind(QStringLiteral("card"));
    QCOMPARE(editor.kindLabel(), QStringLiteral("Cartão"));
    editor.setText(QStringLiteral("cardholder"), QStringLiteral("ANA SOUZA"));
    // Index 0 is the login kind.
    editor.setKindIndex(0);
    QCOMPARE(editor.kind(), QStringLiteral("login"));
    QCOMPARE(editor.text(QStringLiteral("username")), QStringLiteral("ana"));
    QCOMPARE(editor.text(QStringLiteral("password")), QStringLiteral("s3nh@"));
    editor.setKind(QStringLiteral("folder"));  // not a kind the editor offers
    QCOMPARE(editor.kind(), QStringLiteral("login"));
    editor.setKind(QStringLiteral("card"));
    fixture.save();
    const Json& saved = fixture.received.at(0);
    // The saved data holds the login and the card fields together, not only those of the current
    // kind.
    QCOMPARE_JSON(saved["kind"], Json("card"));
    QCOMPARE_JSON(saved["username"], Json("ana"));
    QCOMPARE_JSON(saved["password"], Json("s3nh@"));
    QCOMPARE_JSON(saved["cardholder"], Json("ANA SOUZA"));
  }

  void urlFromFirstSite() {
    EditorFixture fixture(
        parseJson("{\"data\": {\"title\": \"Loja\", \"url\": \"https://antiga.example\"}}"));
    EntryEditorModel& editor = *fixture.editor;
    QCOMPARE(editor.sites().size(), 1);
    editor.addSite();
    editor.setSiteUri(0, QStringLiteral("https://loja.example"));
    editor.setSiteUri(1, QStringLiteral("https://outra.example"));
    editor.setSiteMatch(1, QStringLiteral("never"));
    editor.setSiteMatch(0, QStringLiteral("regex"));  // not a rule: ignored
    // A Format failure still hands the data to the action, so the first attempt's payload can be
    // checked while the editor stays open.
    fixture.outcome = Outcome::Format;
    fixture.save();
    const Json& first = fixture.received.at(0);
    // url follows the first site's uri. That site's match stays domain, because the unknown rule
    // was ignored.
    QCOMPARE_JSON(first["url"], Json("https://loja.example"));
    const Json sites = parseJson(
        "[{\"uri\": \"https://loja.example\", \"match\": \"domain\"}, {\"uri\": \"https://outra.example\", "
        "\"match\": \"never\"}]");
    QCOMPARE_JSON(first["uris"], sites);
    // Removing index 0 twice empties the list; with no sites the retry sends an empty url and an
    // empty uris array.
    editor.removeSite(0);
    editor.removeSite(0);
    fixture.outcome = Outcome::Stored;
    fixture.save();
    QCOMPARE_JSON(fixture.received.at(1)["url"], Json(""));
    QCOMPARE_JSON(fixture.received.at(1)["uris"], Json::array());
  }

  void limits() {
    EditorFixture fixture;
    EntryEditorModel& editor = *fixture.editor;
    // Twelve adds stop at maxSites, and removing any one site lets adding resume.
    for (int i = 0; i < 12; ++i) editor.addSite();
    QCOMPARE(editor.sites().size(), EntryEditorModel::maxSites);
    QVERIFY(!editor.canAddSite());
    editor.removeSite(3);
    QVERIFY(editor.canAddSite());
    // Twenty-five adds stop at maxFields, and removing one field lets adding resume.
    for (int i = 0; i < 25; ++i) editor.addField();
    QCOMPARE(editor.fields().size(), EntryEditorModel::maxFields);
    QVERIFY(!editor.canAddField());
    editor.removeField(19);
    QVERIFY(editor.canAddField());

    // Data that already holds more is shown in full; only adding is refused.
    Json many = Json{{"data", {{"uris", Json::array()}}}};
    // Twelve stored sites exceed maxSites: after one removal the list still holds at least
    // maxSites, so adding stays refused.
    for (int i = 0; i < 12; ++i) many["data"]["uris"].push_back(Json{{"uri", "https://s.example"}});
    EditorFixture full(many);
    QCOMPARE(full.editor->sites().size(), 12);
    QVERIFY(!full.editor->canAddSite());
    full.editor->removeSite(0);
    QVERIFY(!full.editor->canAddSite());
  }

  void customFields() {
    EditorFixture fixture;
    EntryEditorModel& editor = *fixture.editor;
    editor.setText(QStringLiteral("title"), QStringLiteral("Servidor"));
    editor.addField();
    editor.addField();
    editor.setFieldName(0, QStringLiteral("PIN"));
    editor.setFieldValue(0, QStringLiteral("4321"));
    // Only the first field is hidden; the second is saved with hidden set to false.
    editor.setFieldHidden(0, true);
    editor.setFieldName(1, QStringLiteral("Porta"));
    editor.setFieldValue(1, QStringLiteral("22"));
    editor.removeField(5);  // out of range: nothing happens
    fixture.save();
    // Fields are saved in list order, each with its name, value and hidden flag.
    QCOMPARE_JSON(fixture.received.at(0)["fields"],
                  parseJson("[{\"name\": \"PIN\", \"value\": \"4321\", \"hidden\": true}, {\"name\": "
                            "\"Porta\", \"value\": \"22\", \"hidden\": false}]"));
  }

  // folder_id and folder_ids are counted together without repeats: a in both lists plus b gives
  // two folders, not three.
  void folderLabel_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("label");
    QTest::newRow("none") << QByteArray("{}") << "Sem pasta";
    QTest::newRow("one") << QByteArray("{\"folder_id\": \"a\"}") << "1 pasta";
    QTest::newRow("two") << QByteArray("{\"folder_id\": \"a\", \"folder_ids\": [\"b\", \"a\"]}")
                         << "2 pastas";
  }

  void folderLabel() {
    QFETCH(QByteArray, data);
    EditorFixture fixture(Json{{"data", parseJson(data.toStdString())}});
    QTEST(fixture.editor->folderLabel(), "label");
  }

  // Current ids first (also ones not in the list), then new ones in the order they were checked.
  void folderChoiceOrder() {
    // The current ids are gone and b. gone is missing from the folder list, so there are only
    // three rows, yet the selection keeps it.
    FolderChoiceDialogModel choice(folderList(), {QStringLiteral("gone"), QStringLiteral("b")});
    QCOMPARE(choice.rows().size(), 3);
    QCOMPARE(choice.rows().at(1).toMap().value(QStringLiteral("title")), QVariant(QStringLiteral("Casa")));
    QCOMPARE(choice.rows().at(1).toMap().value(QStringLiteral("checked")), QVariant(true));
    choice.setChecked(QStringLiteral("c"), true);
    choice.setChecked(QStringLiteral("a"), true);
    // Unchecking b drops it from the selection, and checking c again adds no second entry.
    choice.setChecked(QStringLiteral("b"), false);
    choice.setChecked(QStringLiteral("c"), true);  // already checked: no repeat
    const QStringList expected{QStringLiteral("gone"), QStringLiteral("c"), QStringLiteral("a")};
    QCOMPARE(choice.selection(), expected);
    QSignalSpy finished(&choice, &DialogModel::finished);
    // apply finishes the dialog with the selection as a string list.
    choice.apply();
    QCOMPARE(finished.first().first().toStringList(), expected);
    // An empty folder list gives no rows.
    QCOMPARE(FolderChoiceDialogModel(Json::array(), {}).rows().size(), 0);
  }

  // The editor shows the choice above itself and applies "Aplicar"; "Cancelar" changes nothing.
  void folderChoiceThroughEditor() {
    EditorFixture fixture(parseJson("{\"id\": \"i1\", \"data\": {\"title\": \"X\", \"folder_id\": \"a\", "
                                    "\"folder_ids\": [\"a\", \"b\"]}}"),
                          folderList());
    EntryEditorModel& editor = *fixture.editor;
    // Starts the choice task, answers the single dialog it pushed onto the host, then awaits the
    // task so the editor has taken or dropped the answer.
    auto answer = [&](bool apply, const QStringList& uncheck) {
      auto choosing = editor.chooseFoldersTask();
      QCOMPARE(fixture.dialogs.dialogs().size(), 1);
      auto* choice = qobject_cast<FolderChoiceDialogModel*>(fixture.dialogs.dialogs().last());
      QVERIFY(choice);
      for (const QString& id : uncheck) choice->setChecked(id, false);
      apply ? choice->apply() : choice->cancel();
      test::awaitTask(std::move(choosing));
    };
    // Cancelling after unchecking both folders leaves the record's two folders in place.
    answer(false, {QStringLiteral("a"), QStringLiteral("b")});
    QCOMPARE(editor.folderLabel(), QStringLiteral("2 pastas"));
    answer(true, {QStringLiteral("a"), QStringLiteral("b")});
    QCOMPARE(editor.folderLabel(), QStringLiteral("Sem pasta"));
    // After an empty choice is applied, the save sends an empty folder_ids array and an empty
    // folder_id.
    fixture.save();
    QCOMPARE_JSON(fixture.received.at(0)["folder_ids"], Json::array());
    QCOMPARE_JSON(fixture.received.at(0)["folder_id"], Json(""));
  }

  // Each failure type shows its own message, except TimeoutFailure, which the editor replaces with
  // a fixed connection message.
  void refusedSave_data() {
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::newRow("format") << int(Outcome::Format) << "Já existe um acesso com esse nome.";
    QTest::newRow("state") << int(Outcome::State) << "Desbloqueie o cofre.";
    QTest::newRow("service") << int(Outcome::General) << "Item não encontrado.";
    QTest::newRow("timeout") << int(Outcome::Timeout)
                             << "A conexão demorou mais que o esperado. Tente novamente em instantes.";
  }

  // A refused save shows the message alone and keeps everything typed; the next one can succeed.
  void refusedSave() {
    EditorFixture fixture;
    EntryEditorModel& editor = *fixture.editor;
    QFETCH(int, outcome);
    fixture.outcome = static_cast<Outcome>(outcome);
    // The title is padded with spaces; after the refusal it must still read as typed, not trimmed.
    editor.setText(QStringLiteral("title"), QStringLiteral(" Banco "));
    editor.setText(QStringLiteral("password"), QStringLiteral("s3nh@"));
    editor.addSite();
    editor.setSiteUri(0, QStringLiteral("https://banco.example"));
    editor.toggleFavorite();
    fixture.save();
    QTEST(editor.errorText(), "message");
    QVERIFY(!editor.saving());
    QCOMPARE(fixture.finished->count(), 0);
    QCOMPARE(editor.text(QStringLiteral("title")), QStringLiteral(" Banco "));
    QCOMPARE(editor.text(QStringLiteral("password")), QStringLiteral("s3nh@"));
    QCOMPARE(editor.sites().at(0).toMap().value(QStringLiteral("uri")),
             QVariant(QStringLiteral("https://banco.example")));
    QVERIFY(editor.favorite());

    fixture.outcome = Outcome::Stored;
    fixture.save();
    // The retry's action sees no error left over from the refused save.
    QCOMPARE(fixture.errorWhileCalled, QString());
    QCOMPARE(editor.errorText(), QString());
    QCOMPARE(fixture.finished->count(), 1);
    // The favorite toggled before the refusal is in the retried data.
    QCOMPARE_JSON(fixture.received.at(1)["favorite"], Json(true));
  }

  void unknownKeysKept() {
    // uris holds a string rather than an array, and owner_id and extra are not editor fields; the
    // save must still carry them.
    EditorFixture fixture(parseJson(
        "{\"id\": \"i9\", \"data\": {\"owner_id\": \"u1\", \"title\": \"Velho\", \"extra\": {\"nested\": [1, "
        "2]}, \"schema\": 1, \"url\": \"https://x.example\", \"uris\": \"text\"}}"));
    fixture.editor->setText(QStringLiteral("title"), QStringLiteral("Novo"));
    fixture.save();
    const Json& saved = fixture.received.at(0);
    // owner_id comes first, as in the record, so the saved object follows the record's key order.
    QCOMPARE(saved.begin().key(), std::string("owner_id"));
    QCOMPARE_JSON(saved["owner_id"], Json("u1"));
    QCOMPARE_JSON(saved["extra"], parseJson("{\"nested\": [1, 2]}"));
    // schema goes from 1 to 2 on save.
    QCOMPARE_JSON(saved["schema"], Json(2));
    QCOMPARE_JSON(saved["title"], Json("Novo"));
    // url stays as stored even though uris was not a list.
    QCOMPARE_JSON(saved["url"], Json("https://x.example"));
  }

  void generatePassword_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("masked") << false;
    QTest::newRow("shown") << true;
  }

  void generatePassword() {
    QFETCH(bool, shown);
    EditorFixture fixture;
    EntryEditorModel& editor = *fixture.editor;
    editor.setText(QStringLiteral("password"), QStringLiteral("velha"));
    // Runs with secrets both shown and masked, to see that generating keeps that setting and
    // leaves showKey false.
    editor.setShowSecrets(shown);
    editor.generatePassword();
    const QString first = editor.text(QStringLiteral("password"));
    // Generated passwords are 24 characters long, and a second one differs from the first.
    QCOMPARE(first.size(), 24);
    editor.generatePassword();
    QVERIFY(editor.text(QStringLiteral("password")) != first);
    QCOMPARE(editor.showSecrets(), shown);
    QVERIFY(!editor.showKey());
  }

  // The generator opens above the editor: "Cancelar" leaves the password, "Usar esta senha"
  // replaces it as typing would (a change, with its strength).
  void generatorThroughEditor() {
    EditorFixture fixture(
        parseJson("{\"id\": \"i1\", \"data\": {\"title\": \"X\", \"password\": \"senha\"}}"));
    EntryEditorModel& editor = *fixture.editor;
    // The stored password scores 0.
    QCOMPARE(editor.passwordStrength(), 0);
    QString offered;
    auto answer = [&](bool use) {
      auto opening = editor.openGeneratorTask();
      QCOMPARE(fixture.dialogs.dialogs().size(), 1);
      auto* generator = qobject_cast<PasswordGeneratorDialogModel*>(fixture.dialogs.dialogs().last());
      QVERIFY(generator);
      // Opening again while the generator is shown adds no second dialog.
      editor.openGenerator();  // already shown: no second one
      QCOMPARE(fixture.dialogs.dialogs().size(), 1);
      // Six words with the default separator; the hyphen split below relies on that default.
      generator->setPassphrase(true);
      generator->setWords(6);
      offered = generator->value();
      use ? generator->use() : generator->cancel();
      test::awaitTask(std::move(opening));
    };
    answer(false);
    QCOMPARE(editor.text(QStringLiteral("password")), QStringLiteral("senha"));
    // Cancelling leaves the editor unchanged.
    QVERIFY(!editor.changed());
    answer(true);
    QCOMPARE(editor.text(QStringLiteral("password")), offered);
    QCOMPARE(offered.split(u'-').size(), 6);
    QVERIFY(editor.changed());
    // Using the offered value updates the strength as typing it would.
    QCOMPARE(editor.passwordStrength(), passwordStrength(offered).score);
    fixture.save();
    QCOMPARE(toQString(fixture.received.at(0)["password"].get<std::string>()), offered);
  }

  void passwordStrengthFollowsTheText() {
    EditorFixture fixture;
    EntryEditorModel& editor = *fixture.editor;
    QSignalSpy changes(&editor, &EntryEditorModel::passwordStrengthChanged);
    // -1 with an empty label means there is no password.
    QCOMPARE(editor.passwordStrength(), -1);
    QCOMPARE(editor.passwordStrengthLabel(), QString());
    editor.setText(QStringLiteral("password"), QStringLiteral("senha123"));
    QCOMPARE(editor.passwordStrength(), 0);
    QCOMPARE(editor.passwordStrengthLabel(), QStringLiteral("Muito fraca"));
    editor.setText(QStringLiteral("title"), QStringLiteral("senha"));
    // Changing the title emits nothing; only the password change so far has been counted.
    QCOMPARE(changes.count(), 1);
    editor.generatePassword();
    QCOMPARE(editor.passwordStrength(), 4);
    QCOMPARE(editor.passwordStrengthLabel(), QStringLiteral("Muito forte"));
    editor.setText(QStringLiteral("password"), QString());
    QCOMPARE(editor.passwordStrength(), -1);
    // Three emissions in all: typed, generated and cleared.
    QCOMPARE(changes.count(), 3);
  }

  // While the action runs, closing and a second save are refused; the editor then closes with true.
  void savingBlocksClosing() {
    EditorFixture fixture;
    fixture.delayed = true;
    EntryEditorModel& editor = *fixture.editor;
    editor.setText(QStringLiteral("title"), QStringLiteral("Banco"));
    // The delayed action keeps saveTask pending, so the close and save below run while the editor
    // is saving.
    auto saving = editor.saveTask();
    QVERIFY(editor.saving());
    editor.close();
    // Both calls are ignored: nothing finishes yet, and the action is called only once in total.
    editor.save();
    QCOMPARE(fixture.finished->count(), 0);
    test::awaitTask(std::move(saving));
    QCOMPARE(fixture.received.size(), std::size_t(1));
    QCOMPARE(fixture.finished->count(), 1);
    QCOMPARE(fixture.finished->first().first(), QVariant(true));

    EditorFixture idle;
    // With nothing typed, close finishes at once with an invalid QVariant, meaning no result.
    idle.editor->close();
    QCOMPARE(idle.finished->count(), 1);
    QVERIFY(!idle.finished->first().first().isValid());
    QVERIFY(idle.received.empty());
  }

  // Closing after a change asks first: "Continuar editando" keeps the editor and its text,
  // "Descartar" closes it without a result. Closing without a change asks nothing.
  void closingWithChangesAsksFirst() {
    EditorFixture fixture;
    EntryEditorModel& editor = *fixture.editor;
    editor.setText(QStringLiteral("title"), QStringLiteral("Banco"));
    QVERIFY(editor.changed());
    // Returns the host's first dialog cast to a confirm dialog, or null when there is none or it
    // is another type.
    auto question = [&] { return qobject_cast<ConfirmDialogModel*>(fixture.dialogs.dialogs().value(0)); };

    auto closing = editor.closeTask();
    QVERIFY(editor.askingToDiscard());
    QVERIFY(question());
    QCOMPARE(question()->title(), QStringLiteral("Descartar alterações?"));
    editor.close();  // a second Escape while asking changes nothing
    QCOMPARE(fixture.dialogs.dialogs().size(), 1);
    // Cancelling keeps the editor open: the task ends, the editor stops asking, and nothing
    // finishes.
    question()->cancel();
    test::awaitTask(std::move(closing));
    QVERIFY(!editor.askingToDiscard());
    QCOMPARE(fixture.finished->count(), 0);
    QCOMPARE(editor.text(QStringLiteral("title")), QStringLiteral("Banco"));

    // A second close asks again. Confirming discards the changes and finishes without a result and
    // without calling the action.
    closing = editor.closeTask();
    question()->confirm();
    test::awaitTask(std::move(closing));
    QCOMPARE(fixture.finished->count(), 1);
    QVERIFY(!fixture.finished->first().first().isValid());
    QVERIFY(fixture.received.empty());

    EditorFixture untouched;
    QVERIFY(!untouched.editor->changed());
    untouched.editor->close();
    QCOMPARE(untouched.finished->count(), 1);
    // Closing an unchanged editor puts no dialog on the host.
    QVERIFY(untouched.dialogs.dialogs().isEmpty());
  }

  void totpSubtitle() {
    EditorFixture fixture;
    // The subtitle changes as soon as any key text is set.
    QCOMPARE(fixture.editor->totpSubtitle(), QStringLiteral("Adicionar chave · opcional"));
    fixture.editor->setText(QStringLiteral("totp"), QStringLiteral("JBFHX9CSUMMI2IFV"));
    QCOMPARE(fixture.editor->totpSubtitle(), QStringLiteral("Chave configurada"));
  }
};

QTEST_GUILESS_MAIN(EntryEditorTest)
#include "tst_entry_editor.moc"
