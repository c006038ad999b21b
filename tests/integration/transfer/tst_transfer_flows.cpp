/*
 * Integration tests that drive the import and export dialogs of a signed-in session against a test
 * server that is started once in initTestCase. Each test signs up its own account on a
 * SessionDevice and writes its source files into the shared temporary directory. For an import,
 * readTask fills a preview and nothing is stored until runTask writes the entries. For an export,
 * the menu's flow runs detached and its dialog is awaited on the dialog stack; submit must be
 * followed by a proof or a confirmation before any file appears. Vaults are compared through
 * entriesByTitle, which keys items by title instead of by id.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "await_task.h"
#include "controls/choice_dialog.h"
#include "controls/pin_dialog.h"
#include "core/detached_task.h"
#include "core/json_fields.h"
#include "crypto/password_key.h"
#include "session/flows/transfer_flows.h"
#include "session_device.h"
#include "transfer/csv_text.h"
#include "transfer/dialogs/export_dialog.h"
#include "transfer/dialogs/import_dialog.h"
#include "transfer/import_source.h"
#include "vault/entry.h"

using namespace kd;
using namespace kd::test;

namespace {

// Every account in this file signs in with this password.
const QString kPassword = QStringLiteral("senha de entrada longa");
// Protects the encrypted exports; it is passed twice to submit so that the confirmation matches.
const QString kExportPassword = QStringLiteral("senha da exportação forte");

// The import dialog of the session, wired as the account menu wires it.
std::unique_ptr<ImportDialogModel> importDialogOf(VaultScreenState& state) {
  // Each call builds a new model, so a second import in a test starts from its own read rather
  // than the first dialog's preview.
  return std::make_unique<ImportDialogModel>(state.importActions());
}

// Returns an empty path if the file can't be opened. The QFile closes when it leaves scope, so the
// bytes are on disk before a dialog reads them.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(content);
  return path;
}

// The live entries of a vault by title (folders as "folder:" + title), with their folder's title
// in place of its id, normalized, so that two vaults can be compared.
std::map<std::string, Json> entriesByTitle(const Json& items) {
  // The first pass maps each live folder's id to its title. Ids differ between accounts but titles
  // don't, so entries can then be compared across accounts.
  std::map<std::string, std::string> folderTitles;
  for (const Json& item : items)
    if (!record::isTrue(item, "deleted") && record::hasText(item["data"], "kind", "folder"))
      folderTitles[textField(item, "id")] = textOrEmpty(item["data"], "title");
  std::map<std::string, Json> entries;
  for (const Json& item : items) {
    // Deleted items are skipped here, as in the first pass, so they never count as entries or as
    // folder titles.
    if (record::isTrue(item, "deleted")) continue;
    Json data = normalizeEntry(item["data"]);
    if (record::hasText(data, "kind", "folder")) {
      // A folder keeps only its kind. The "folder:" prefix stops a folder and an entry that share
      // a title from overwriting each other.
      entries["folder:" + textOrEmpty(data, "title")] = Json{{"kind", "folder"}};
      continue;
    }
    const std::string folder = textOrEmpty(data, "folder_id");
    // An id that is missing from folderTitles (for example a deleted folder) is inserted by
    // operator[] and yields an empty title.
    data["folder_id"] = folder.empty() ? std::string() : folderTitles[folder];
    data.erase("folder_ids");
    const std::string title = textOrEmpty(data, "title");
    // A later entry with the same title replaces an earlier one, so callers keep titles unique.
    entries[title] = std::move(data);
  }
  return entries;
}

// Counts live items of every kind with that exact title; it is used to prove that a resumed import
// created nothing twice.
int titleCount(const Json& items, const std::string& title) {
  int count = 0;
  for (const Json& item : items)
    if (!record::isTrue(item, "deleted") && textOrEmpty(item["data"], "title") == title) ++count;
  return count;
}

}  // namespace

class TransferFlowsTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  // Shared by all tests, so each test writes under its own file names.
  QTemporaryDir m_files;

  // Starts the export from the menu's flow and submits an encrypted export to `path`.
  ExportDialogModel* startExport(SessionDevice& device, const QString& path, const QString& vaultPassword) {
    // The flow runs detached and its dialog is fetched from the stack. A null result means the
    // dialog never appeared or submit refused the form. With a vault-password or PIN proof, a true
    // from submit doesn't yet mean the proof passed, so callers then wait on step().
    detach(exportVault(&device.state().context()));
    auto* exporting = device.waitForDialog<ExportDialogModel>();
    if (!exporting) return nullptr;
    exporting->setFilePath(path);
    if (!exporting->submit(kExportPassword, kExportPassword, vaultPassword)) return nullptr;
    return exporting;
  }

 private slots:
  // The server is started once for all tests; each test then uses a fresh account.
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // A grouped CSV lands in the vault through the service: folders made from its groups, entries
  // filed in them with their one-time-code keys; the same file again is all duplicates.
  void importsGroupedCsv() {
    SessionDevice device(m_server);
    QVERIFY(signUpAndIn(m_server, device, QStringLiteral("grupos@example.com"), kPassword));
    VaultScreenState& state = device.state();
    const QString path = writeFile(
        m_files, QStringLiteral("grupos.csv"),
        "\xEF\xBB\xBFGroup,Title,Username,Password,URL,Notes,TOTP\r\n"
        "Bancos,Banco,ana,\"s3n,ha\",https://banco.example,\"linha 1\r\nlinha 2\",JBFHX9CSUMMI2IFV\r\n"
        "Bancos,Corretora,ana,pw,corretora.example,,\r\n"
        "Casa,Wi-Fi,,,,\"senha: \"\"abc\"\"\",\r\n"
        "Casa,Ruim,eu,pw,,,chave?\r\n");

    auto dialog = importDialogOf(state);
    dialog->setFilePath(path);
    // A CSV needs no export password, so an empty one is passed.
    awaitTask(dialog->readTask(QString()));
    QCOMPARE(dialog->errorText(), QString());
    QCOMPARE(dialog->step(), QStringLiteral("preview"));
    QCOMPARE(dialog->layoutText(), QStringLiteral("CSV com grupos"));
    // Banco and Corretora are logins. Wi-Fi, which has only notes, counts as a note, and Ruim is
    // skipped. The groups Bancos and Casa give the two folders.
    QCOMPARE(dialog->loginCount(), 2);
    QCOMPARE(dialog->noteCount(), 1);
    QCOMPARE(dialog->folderCount(), 2);
    QCOMPARE(dialog->skippedRows(),
             QVariantList{QStringLiteral("Linha 6: Chave TOTP inválida. Use Base32 ou otpauth://.")});
    // Nothing is written before the person confirms.
    QCOMPARE(static_cast<int>(state.items().size()), 0);

    awaitTask(dialog->runTask(), 120000);
    QCOMPARE(dialog->step(), QStringLiteral("done"));
    // 5 = 2 logins + 1 note + 2 folders.
    QCOMPARE(dialog->resultText(), QStringLiteral("5 itens importados."));
    const std::map<std::string, Json> entries = entriesByTitle(state.items());
    QCOMPARE(static_cast<int>(entries.size()), 5);
    QVERIFY(entries.count("folder:Bancos") && entries.count("folder:Casa"));
    const Json& bank = entries.at("Banco");
    QVERIFY(bank["folder_id"] == Json("Bancos"));
    QVERIFY(bank["password"] == Json("s3n,ha"));
    QVERIFY(bank["notes"] == Json("linha 1\r\nlinha 2"));
    QVERIFY(bank["totp"] == Json("JBFHX9CSUMMI2IFV"));
    QVERIFY(entries.at("Wi-Fi")["kind"] == Json("note"));
    QVERIFY(entries.at("Wi-Fi")["folder_id"] == Json("Casa"));

    // The same file again: everything is already there.
    auto again = importDialogOf(state);
    again->setFilePath(path);
    awaitTask(again->readTask(QString()));
    // The three stored entries come back as duplicates and createCount is 0, so the folders are
    // not made again either.
    QCOMPARE(again->duplicateRows().size(), 3);
    QCOMPARE(again->createCount(), 0);
  }

  // The service goes away half-way: what landed stays, whole; once it is back, importing the
  // same file again creates the rest and nothing twice.
  void interruptedImportResumes() {
    SessionDevice device(m_server);
    QVERIFY(signUpAndIn(m_server, device, QStringLiteral("parada@example.com"), kPassword));
    VaultScreenState& state = device.state();
    QByteArray csv = "name,url,username,password\n";
    // Twelve distinct titles whose passwords all start with "p", so each stored item can be traced
    // to this file.
    for (int i = 0; i < 12; ++i)
      csv += QStringLiteral("Item %1,https://s%1.example,u%1,p%1\n").arg(i).toUtf8();
    const QString path = writeFile(m_files, QStringLiteral("parada.csv"), csv);

    auto dialog = importDialogOf(state);
    dialog->setFilePath(path);
    awaitTask(dialog->readTask(QString()));
    QCOMPARE(dialog->createCount(), 12);
    bool stopped = false;
    // Stops the server once five items have landed. `stopped` keeps later changed signals from
    // stopping it again, which gives the expected "5 de 12" result.
    QObject::connect(dialog.get(), &ImportDialogModel::changed, dialog.get(), [&] {
      if (!stopped && dialog->progressDone() == 5) {
        stopped = true;
        m_server.stop();
      }
    });
    awaitTask(dialog->runTask(), 120000);
    QVERIFY(stopped);
    QCOMPARE(dialog->step(), QStringLiteral("done"));
    QVERIFY2(dialog->resultText().startsWith(QStringLiteral("A importação parou.")),
             qPrintable(dialog->resultText()));
    QVERIFY(dialog->resultText().contains(QStringLiteral("5 de 12 itens importados.")));

    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    // After the restart, a sync reloads the vault from the server. Five whole items show that what
    // landed before the stop was kept.
    QCOMPARE(device.run([&state] { return state.vaultSync().sync(); }), QString());
    QCOMPARE(static_cast<int>(state.items().size()), 5);
    for (const Json& item : state.items()) QVERIFY(textOrEmpty(item["data"], "password").starts_with("p"));

    auto again = importDialogOf(state);
    again->setFilePath(path);
    awaitTask(again->readTask(QString()));
    // 5 duplicates + 7 to create = the 12 rows.
    QCOMPARE(again->duplicateRows().size(), 5);
    QCOMPARE(again->createCount(), 7);
    awaitTask(again->runTask(), 120000);
    QCOMPARE(again->resultText(), QStringLiteral("7 itens importados."));
    QCOMPARE(static_cast<int>(state.items().size()), 12);
    // Each title exactly once: the resumed run created nothing that already existed.
    for (int i = 0; i < 12; ++i) QCOMPARE(titleCount(state.items(), "Item " + std::to_string(i)), 1);
  }

  // Export from the account menu's flow, then import into a fresh account: the same entries,
  // folders, secrets, one-time-code keys and fields. A wrong export password is refused; the plain
  // CSV asks once more and reads back.
  void exportRoundTrip() {
    SessionDevice source(m_server);
    QVERIFY(signUpAndIn(m_server, source, QStringLiteral("origem@example.com"), kPassword));
    VaultScreenState& from = source.state();
    const Json folder = Json{{"kind", "folder"}, {"title", "Trabalho"}};
    QCOMPARE(source.run([&] { return from.vaultSync().saveItem(folder, std::nullopt); }), QString());
    std::string folderId;
    // Only the folder has been saved so far, so the single item's id is the folder's id.
    for (const Json& item : from.items()) folderId = textField(item, "id");
    const Json login{{"kind", "login"},
                     {"title", "VPN"},
                     {"username", "eu"},
                     {"password", "p,\"w\"\n2"},
                     {"folder_id", folderId},
                     {"totp", "otpauth://totp/VPN:eu?secret=JBFHX9CSUMMI2IFV&digits=8"},
                     {"uris", Json::array({Json{{"uri", "https://vpn.example"}, {"match", "exact"}}})},
                     {"fields", Json::array({Json{{"name", "PIN"}, {"value", "0000"}, {"hidden", true}}})}};
    const Json card{{"kind", "card"}, {"title", "Cartão"}, {"card_number", "4111111111111111"}};
    const Json note{{"kind", "note"}, {"title", "Nota"}, {"notes", "texto"}};
    for (const Json& data : {login, card, note})
      QCOMPARE(source.run([&] { return from.vaultSync().saveItem(data, std::nullopt); }), QString());

    // The encrypted export, through the menu's flow (no vault password, no PIN: a confirmation).
    const QString exportPath = m_files.filePath(QStringLiteral("cofre.json"));
    detach(exportVault(&from.context()));
    auto* exporting = source.waitForDialog<ExportDialogModel>();
    QVERIFY(exporting);
    QCOMPARE(exporting->proofKind(), QStringLiteral("confirm"));
    // 4 = the folder + login + card + note.
    QCOMPARE(exporting->itemCount(), 4);
    exporting->setFilePath(exportPath);
    // Mismatched export passwords are refused with a message; the dialog does not move to its
    // confirm step.
    QVERIFY(!exporting->submit(kExportPassword, QStringLiteral("outra"), QString()));
    QCOMPARE(exporting->confirmationMessage(), QStringLiteral("As senhas não coincidem."));
    QVERIFY(exporting->submit(kExportPassword, kExportPassword, QString()));
    QCOMPARE(exporting->step(), QStringLiteral("confirm"));
    // The file is written only after confirm(), not at submit.
    QVERIFY(!QFile::exists(exportPath));
    exporting->confirm();
    QTRY_COMPARE_WITH_TIMEOUT(exporting->step(), QStringLiteral("done"), 20000);
    QVERIFY(QFile::exists(exportPath));
    exporting->conclude();
    // The flow ends once its dialog has left the stack (its frame would leak otherwise).
    QTRY_VERIFY(source.state().dialogs()->dialogs().isEmpty());

    // The plain CSV: written only after the second confirmation.
    const QString csvPath = m_files.filePath(QStringLiteral("cofre.csv"));
    detach(exportVault(&from.context()));
    exporting = source.waitForDialog<ExportDialogModel>();
    QVERIFY(exporting);
    exporting->setFormat(QStringLiteral("csv"));
    exporting->setFilePath(csvPath);
    QVERIFY(exporting->submit(QString(), QString(), QString()));
    QCOMPARE(exporting->confirmTitle(), QStringLiteral("Exportar senhas em texto aberto?"));
    QVERIFY(exporting->confirmText().contains(QStringLiteral("texto aberto")));
    QVERIFY(!QFile::exists(csvPath));
    exporting->confirm();
    QTRY_COMPARE_WITH_TIMEOUT(exporting->step(), QStringLiteral("done"), 20000);
    exporting->conclude();
    QTRY_VERIFY(source.state().dialogs()->dialogs().isEmpty());
    // The plain CSV is read back through the import parser, not through a dialog.
    const ImportSource plain = readCsvSource(decodeImportText(readImportFile(csvPath)), QLatin1Char(','));
    QCOMPARE(static_cast<int>(plain.rows.size()), 2);

    // Into a fresh account.
    SessionDevice target(m_server);
    QVERIFY(signUpAndIn(m_server, target, QStringLiteral("destino@example.com"), kPassword));
    VaultScreenState& to = target.state();
    auto importing = importDialogOf(to);
    importing->setFilePath(exportPath);
    awaitTask(importing->readTask(QString()));
    // Without a password, an encrypted export stays at "choose" and asks for one.
    QVERIFY(importing->needsPassword());
    QCOMPARE(importing->step(), QStringLiteral("choose"));
    awaitTask(importing->readTask(QStringLiteral("senha errada da exportação")));
    QCOMPARE(importing->errorText(), QStringLiteral("Senha da exportação incorreta."));
    awaitTask(importing->readTask(kExportPassword));
    QCOMPARE(importing->step(), QStringLiteral("preview"));
    QCOMPARE(importing->layoutText(), QStringLiteral("Exportação do Keldora"));
    QCOMPARE(importing->createCount(), 4);
    awaitTask(importing->runTask(), 120000);
    QCOMPARE(importing->resultText(), QStringLiteral("4 itens importados."));

    const std::map<std::string, Json> before = entriesByTitle(from.items());
    const std::map<std::string, Json> after = entriesByTitle(to.items());
    QCOMPARE(static_cast<int>(after.size()), 4);
    // Every normalized source entry must be found unchanged in the target. Folder ids differ
    // between accounts, so entriesByTitle compares folders through their titles.
    for (const auto& [title, data] : before) {
      QVERIFY2(after.count(title), title.c_str());
      QVERIFY2(after.at(title) == data, (dumpJson(after.at(title)) + " != " + dumpJson(data)).c_str());
    }
  }
  // With a vault password, the export asks for it: a wrong one writes nothing.
  void exportProvedByTheVaultPassword() {
    SessionDevice device(m_server);
    QVERIFY(signUpAndIn(m_server, device, QStringLiteral("senha-cofre@example.com"), kPassword));
    const QString vaultPassword = QStringLiteral("Senha do cofre de teste 2026");
    // Setting a vault password changes the export's proof from a confirmation to that password.
    QCOMPARE(awaitTask(device.state().vaultPasswordChange().saveNewPassword(secretUtf8(vaultPassword))),
             QStringLiteral("A nova senha e a cópia offline deste aparelho estão atualizadas."));
    const QString path = m_files.filePath(QStringLiteral("com-senha.json"));
    // A wrong vault password still passes submit; the check runs later and sends the dialog back
    // to "form" with an error.
    ExportDialogModel* exporting = startExport(device, path, QStringLiteral("outra senha qualquer"));
    QVERIFY(exporting);
    QCOMPARE(exporting->proofKind(), QStringLiteral("vault-password"));
    QTRY_COMPARE_WITH_TIMEOUT(exporting->step(), QStringLiteral("form"), 20000);
    QCOMPARE(exporting->errorText(), QStringLiteral("Senha do cofre incorreta."));
    QVERIFY(!QFile::exists(path));
    QVERIFY(exporting->submit(kExportPassword, kExportPassword, vaultPassword));
    QTRY_COMPARE_WITH_TIMEOUT(exporting->step(), QStringLiteral("done"), 20000);
    QVERIFY(QFile::exists(path));
    exporting->conclude();
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());
  }

  // Without a vault password but with a PIN, the export asks for the PIN in its own dialog.
  void exportProvedByThePin() {
    SessionDevice device(m_server);
    QVERIFY(signUpAndIn(m_server, device, QStringLiteral("pin@example.com"), kPassword));
    VaultScreenState& state = device.state();
    // Turns on a PIN through the protection choice; in create mode the PIN is given twice.
    detach(state.deviceProtection().chooseProtection());
    auto* choice = device.waitForDialog<ChoiceDialogModel>();
    QVERIFY(choice);
    choice->finish(QStringLiteral("pin"));
    auto* creating = device.waitForDialog<PinDialogModel>();
    QVERIFY(creating && creating->createMode());
    creating->submit(QStringLiteral("246810"), QStringLiteral("246810"));
    QTRY_COMPARE_WITH_TIMEOUT(
        state.message(), QStringLiteral("Bloqueio ativado. Seu PIN sempre será uma alternativa."), 20000);

    const QString path = m_files.filePath(QStringLiteral("com-pin.json"));
    ExportDialogModel* exporting = startExport(device, path, QString());
    QVERIFY(exporting);
    QCOMPARE(exporting->proofKind(), QStringLiteral("pin"));
    auto* asking = device.waitForDialog<PinDialogModel>();
    QVERIFY(asking && !asking->createMode());
    // A wrong PIN brings the export back to its form with an error and no file.
    asking->submit(QStringLiteral("135791"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(exporting->step(), QStringLiteral("form"), 20000);
    QVERIFY(!exporting->errorText().isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(exporting->submit(kExportPassword, kExportPassword, QString()));
    // Each submit asks for the PIN in a new PIN dialog.
    asking = device.waitForDialog<PinDialogModel>();
    QVERIFY(asking);
    asking->submit(QStringLiteral("246810"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(exporting->step(), QStringLiteral("done"), 20000);
    QVERIFY(QFile::exists(path));
    exporting->conclude();
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());
  }
};

QTEST_MAIN(TransferFlowsTest)
#include "tst_transfer_flows.moc"
