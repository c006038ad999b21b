#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "controls/confirm_dialog.h"
#include "core/failures.h"
#include "session_device.h"
#include "workspace/entry_details_dialog.h"
#include "workspace/entry_editor.h"
#include "workspace/folder_name_dialog.h"
#include "workspace/vault_workspace.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("senha de entrada longa");

// The workspace the session would show, built from the session's own state and operations.
std::unique_ptr<VaultWorkspace> workspaceOf(VaultScreenState& state) {
  WorkspaceInputs inputs;
  inputs.items = &state.items();
  inputs.api = [&state](QString path, ApiCall call) { return state.context().api(path, std::move(call)); };
  inputs.saveItem = [&state](Json data, std::optional<Json> existing, bool deleted) {
    return state.vaultSync().saveItem(std::move(data), std::move(existing), deleted);
  };
  inputs.sync = [&state] { return state.vaultSync().sync(); };
  inputs.dialogOpen = [&state](bool open) { state.setModalOpen(open); };
  inputs.openUrl = [&state](const QUrl& url) { return state.context().openUrl(url); };
  inputs.dialogs = state.dialogs();
  inputs.crypto = &state.crypto();
  inputs.rootKey = &*state.rootKey();
  inputs.userId = *state.userId();
  inputs.keyring = &state.keyring();
  inputs.offline = state.offline();
  inputs.writesAllowed = !state.offline();
  auto workspace = std::make_unique<VaultWorkspace>(std::move(inputs));
  QObject::connect(&state, &VaultScreenState::itemsReplaced, workspace.get(), &VaultWorkspace::itemsChanged);
  workspace->start();
  return workspace;
}

// The session item with this title.
std::optional<Json> itemTitled(const VaultScreenState& state, const std::string& title) {
  for (const Json& item : state.items())
    if (item["data"].value("title", std::string()) == title) return item;
  return std::nullopt;
}

QStringList rowTitles(VaultWorkspace& workspace) {
  QStringList titles;
  WorkspaceRowsModel* rows = workspace.rows();
  for (int row = 0; row < rows->rowCount(); ++row)
    titles << rows->data(rows->index(row), WorkspaceRowsModel::TitleRole).toString();
  return titles;
}

QString rowSubtitle(VaultWorkspace& workspace, int row) {
  return workspace.rows()->data(workspace.rows()->index(row), WorkspaceRowsModel::SubtitleRole).toString();
}

// Saves the editor and waits until it finished; the model is deleted soon after, so only the
// signal is watched.
void saveAndWait(EntryEditorModel& editor) {
  QSignalSpy finished(&editor, &DialogModel::finished);
  editor.save();
  QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
}

}  // namespace

class WorkspaceFlowsTest : public QObject {
  Q_OBJECT

  TestServer m_server;

  // Opens the details of the listed row and answers them with `choice`.
  template <typename Next>
  Next* chooseInDetails(SessionDevice& device, VaultWorkspace& workspace, int row, const QString& choice) {
    workspace.openDetails(row);
    auto* details = device.waitForDialog<EntryDetailsDialogModel>();
    if (!details) return nullptr;
    details->finish(choice);
    return device.waitForDialog<Next>();
  }

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // A login made in the editor with a one-time-code key and a protected field is found, edited,
  // trashed and restored, filed in a new folder, and listed under "Sem pasta" once the folder is
  // removed.
  void entryLifecycleAgainstTheService() {
    SessionDevice device(m_server);
    QVERIFY(signUpAndIn(m_server, device, QStringLiteral("cofre@example.com"), kPassword));
    VaultScreenState& state = device.state();
    QVERIFY(state.vaultOpen());
    auto workspace = workspaceOf(state);
    QCOMPARE(workspace->count(), 0);
    // The sharing refresh at start holds the screen busy for a moment.
    QTRY_VERIFY(!workspace->busy());
    QVERIFY(workspace->errorText().isEmpty());
    QVERIFY(workspace->canCreate());

    // New login through the editor.
    workspace->newEntry();
    auto* editor = device.waitForDialog<EntryEditorModel>();
    QVERIFY(editor);
    QVERIFY(state.modalOpen());
    editor->setText(QStringLiteral("title"), QStringLiteral("  Banco  "));
    editor->setText(QStringLiteral("username"), QStringLiteral("ana"));
    editor->setText(QStringLiteral("password"), QStringLiteral("s3nh@-do-banco"));
    editor->setText(QStringLiteral("totp"), QStringLiteral("JBSWY3DPEHPK3PXP"));
    editor->addField();
    editor->setFieldName(0, QStringLiteral("PIN"));
    editor->setFieldValue(0, QStringLiteral("4321"));
    editor->setFieldHidden(0, true);
    saveAndWait(*editor);
    QTRY_VERIFY(!state.modalOpen());
    const std::optional<Json> stored = itemTitled(state, "Banco");
    QVERIFY(stored);
    QCOMPARE((*stored)["data"]["totp"].get<std::string>(), std::string("JBSWY3DPEHPK3PXP"));
    QCOMPARE((*stored)["data"]["fields"][0]["hidden"].get<bool>(), true);
    QCOMPARE(rowTitles(*workspace), QStringList{QStringLiteral("Banco")});
    QCOMPARE(rowSubtitle(*workspace, 0), QStringLiteral("ana · Sem pasta"));

    // Search by title and by user name, in any letter case.
    workspace->setSearchText(QStringLiteral("BAN"));
    QCOMPARE(workspace->count(), 1);
    workspace->setSearchText(QStringLiteral("Ana"));
    QCOMPARE(workspace->count(), 1);
    workspace->setSearchText(QStringLiteral("correio"));
    QCOMPARE(workspace->count(), 0);
    QCOMPARE(workspace->emptyTitle(), QStringLiteral("Nenhum resultado"));
    workspace->clearFilters();

    // Edit from the details, and mark as favourite.
    editor = chooseInDetails<EntryEditorModel>(device, *workspace, 0, QStringLiteral("edit"));
    QVERIFY(editor);
    QCOMPARE(editor->heading(), QStringLiteral("Editar acesso"));
    editor->setText(QStringLiteral("title"), QStringLiteral("Banco do bairro"));
    saveAndWait(*editor);
    QTRY_COMPARE(rowTitles(*workspace), QStringList{QStringLiteral("Banco do bairro")});
    QCOMPARE((*itemTitled(state, "Banco do bairro"))["revision"].get<int>(), 2);
    workspace->openDetails(0);
    auto* details = device.waitForDialog<EntryDetailsDialogModel>();
    QVERIFY(details);
    details->finish(QStringLiteral("favorite"));
    QTRY_COMPARE_WITH_TIMEOUT(rowTitles(*workspace), QStringList{QStringLiteral("Banco do bairro ★")}, 20000);
    QTRY_VERIFY(!workspace->busy());
    QCOMPARE(workspace->errorText(), QString());

    // Trash, then restore from the trash.
    auto* question = chooseInDetails<ConfirmDialogModel>(device, *workspace, 0, QStringLiteral("delete"));
    QVERIFY(question);
    QCOMPARE(question->title(), QStringLiteral("Mover para a lixeira"));
    QCOMPARE(question->text(), QStringLiteral("O acesso ficará na lixeira e poderá ser restaurado."));
    QCOMPARE(question->confirmLabel(), QStringLiteral("Confirmar"));
    question->confirm();
    QTRY_COMPARE_WITH_TIMEOUT(workspace->count(), 0, 20000);
    QVERIFY((*itemTitled(state, "Banco do bairro"))["deleted"].get<bool>());
    workspace->selectScope(QStringLiteral("trash"));
    QCOMPARE(workspace->count(), 1);
    question = chooseInDetails<ConfirmDialogModel>(device, *workspace, 0, QStringLiteral("delete"));
    QVERIFY(question);
    QCOMPARE(question->title(), QStringLiteral("Restaurar acesso"));
    QCOMPARE(question->text(), QStringLiteral("O acesso voltará ao cofre."));
    question->confirm();
    QTRY_COMPARE_WITH_TIMEOUT(workspace->count(), 0, 20000);
    const Json restored = *itemTitled(state, "Banco do bairro");
    QVERIFY(!restored["deleted"].get<bool>());
    QCOMPARE(restored["data"]["favorite"].get<bool>(), true);
    QCOMPARE(restored["data"]["fields"][0]["value"].get<std::string>(), std::string("4321"));

    // A folder without a name is refused; one with spaces around its name is saved trimmed.
    workspace->newFolder();
    auto* folderForm = device.waitForDialog<FolderNameDialogModel>();
    QVERIFY(folderForm);
    folderForm->confirm(QStringLiteral("   "), false);
    QTRY_COMPARE(workspace->errorText(), QStringLiteral("Informe o nome da pasta."));
    workspace->newFolder();
    folderForm = device.waitForDialog<FolderNameDialogModel>();
    QVERIFY(folderForm);
    folderForm->confirm(QStringLiteral(" Trabalho "), false);
    QTRY_VERIFY_WITH_TIMEOUT(itemTitled(state, "Trabalho").has_value(), 20000);
    QTRY_VERIFY(!workspace->busy());
    QCOMPARE(workspace->errorText(), QString());
    const QString folderId = toQString((*itemTitled(state, "Trabalho"))["id"].get<std::string>());

    // "Novo acesso" inside the folder files the new entry there.
    workspace->selectScope(folderId);
    QCOMPARE(workspace->selectedScope(), folderId);
    QCOMPARE(workspace->headerCaption(), QStringLiteral("Meu cofre / Pasta"));
    QCOMPARE(workspace->folderBarText(), QStringLiteral("Pasta pessoal"));
    workspace->newEntry();
    editor = device.waitForDialog<EntryEditorModel>();
    QVERIFY(editor);
    QCOMPARE(editor->folderIds(), QStringList{folderId});
    editor->setKind(QStringLiteral("note"));
    editor->setText(QStringLiteral("title"), QStringLiteral("Receita"));
    saveAndWait(*editor);
    QTRY_COMPARE(rowTitles(*workspace), QStringList{QStringLiteral("Receita")});
    QCOMPARE(rowSubtitle(*workspace, 0), QStringLiteral("Nota segura · Trabalho"));

    // Renaming the folder keeps its id and its other data.
    workspace->chooseFolderOption(QStringLiteral("edit"));
    folderForm = device.waitForDialog<FolderNameDialogModel>();
    QVERIFY(folderForm);
    folderForm->confirm(QStringLiteral("Escritório"), false);
    QTRY_VERIFY_WITH_TIMEOUT(itemTitled(state, "Escritório").has_value(), 20000);
    QCOMPARE(toQString((*itemTitled(state, "Escritório"))["id"].get<std::string>()), folderId);
    QTRY_COMPARE(workspace->scopeTitle(), QStringLiteral("Escritório"));

    // Removing the folder shows "Sem pasta", where its entry now is.
    workspace->chooseFolderOption(QStringLiteral("remove"));
    question = device.waitForDialog<ConfirmDialogModel>();
    QVERIFY(question);
    QCOMPARE(question->text(), QStringLiteral("Os acessos serão mantidos e aparecerão em Sem pasta."));
    question->confirm();
    QTRY_COMPARE_WITH_TIMEOUT(workspace->selectedScope(), QStringLiteral("unfiled"), 20000);
    QTRY_VERIFY(!workspace->busy());
    QVERIFY((*itemTitled(state, "Escritório"))["deleted"].get<bool>());
    QCOMPARE(rowTitles(*workspace),
             (QStringList{QStringLiteral("Banco do bairro ★"), QStringLiteral("Receita")}));
    QCOMPARE(rowSubtitle(*workspace, 1), QStringLiteral("Nota segura · Sem pasta"));
    // A removed folder is listed nowhere, not even in the trash.
    workspace->selectScope(QStringLiteral("trash"));
    QCOMPARE(workspace->count(), 0);
    QVERIFY(!state.modalOpen());
  }

  // "Abrir site" opens the entry's first web address in the browser, and is not offered for an
  // entry whose sites are no web addresses.
  void aSiteOpensFromTheDetails() {
    SessionDevice device(m_server);
    QVERIFY(signUpAndIn(m_server, device, QStringLiteral("sites@example.com"), kPassword));
    VaultScreenState& state = device.state();
    for (const auto& [title, uri] :
         {std::pair{"Banco", "javascript:alert(1)"}, std::pair{"Correio", "correio.example.com/entrar"}})
      QCOMPARE(device.run([&] {
        return state.vaultSync().saveItem(
            Json{{"kind", "login"}, {"title", title}, {"uris", Json::array({{{"uri", uri}}})}}, std::nullopt,
            false);
      }),
               QString());
    auto workspace = workspaceOf(state);
    QTRY_VERIFY(!workspace->busy());
    QCOMPARE(rowTitles(*workspace), (QStringList{QStringLiteral("Banco"), QStringLiteral("Correio")}));
    workspace->openDetails(0);
    auto* details = device.waitForDialog<EntryDetailsDialogModel>();
    QVERIFY(details && !details->siteShown());
    details->finish(QVariant());
    QTRY_VERIFY(state.dialogs()->dialogs().isEmpty());
    workspace->openDetails(1);
    details = device.waitForDialog<EntryDetailsDialogModel>();
    QVERIFY(details && details->siteShown());
    details->openSite();
    QTRY_COMPARE(device.openedPages().size(), 1);
    QCOMPARE(device.openedPages().front().toString(), QStringLiteral("https://correio.example.com/entrar"));
    QVERIFY(workspace->errorText().isEmpty());
  }

  // Saving into a collection that is not loaded is refused with a sentence; a cancelled
  // confirmation changes nothing; "Sincronizar" syncs; nothing runs after disposal.
  void refusalsAndDisposal() {
    SessionDevice device(m_server);
    QVERIFY(signUpAndIn(m_server, device, QStringLiteral("limites@example.com"), kPassword));
    VaultScreenState& state = device.state();
    QCOMPARE(device.run([&] {
      return state.vaultSync().saveItem(Json{{"kind", "login"}, {"title", "Correio"}}, std::nullopt, false);
    }),
             QString());
    auto workspace = workspaceOf(state);
    QCOMPARE(workspace->count(), 1);
    QTRY_VERIFY(!workspace->busy());

    const Json data = Json{{"kind", "login"}, {"title", "Compartilhado"}};
    awaitTask(workspace->perform(
        [&] { return workspace->persist(data, std::nullopt, QStringLiteral("colecao-1"), false); }));
    QCOMPARE(workspace->errorText(), QStringLiteral("A pasta mudou. Sincronize novamente."));
    QVERIFY(!workspace->busy());
    QCOMPARE(state.items().size(), std::size_t(1));

    auto* question = chooseInDetails<ConfirmDialogModel>(device, *workspace, 0, QStringLiteral("delete"));
    QVERIFY(question);
    question->cancel();
    QTRY_VERIFY(!state.modalOpen());
    QVERIFY(!state.items()[0]["deleted"].get<bool>());
    QCOMPARE(workspace->count(), 1);

    // "Sincronizar" runs the session's sync inside the action wrapper, which clears the old error.
    workspace->chooseVaultOption(QStringLiteral("sync"));
    QVERIFY(workspace->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!workspace->busy(), 20000);
    QCOMPARE(workspace->errorText(), QString());
    QCOMPARE(workspace->count(), 1);

    // In the session's own workspace the session is busy meanwhile (the progress bar) and says
    // when it is done.
    VaultWorkspace* shown = state.workspace();
    QVERIFY(shown);
    shown->chooseVaultOption(QStringLiteral("sync"));
    QVERIFY(state.busy());
    QTRY_VERIFY_WITH_TIMEOUT(!shown->busy(), 20000);
    QVERIFY(!state.busy());
    QCOMPARE(state.message(), QStringLiteral("Cofre sincronizado."));
    QVERIFY(!state.messageIsError());

    workspace->dispose();
    workspace->newFolder();
    workspace->openDetails(0);
    QTest::qWait(50);
    QVERIFY(state.dialogs()->dialogs().isEmpty());
    bool ran = false;
    awaitTask(workspace->perform([&ran]() -> QCoro::Task<void> {
      ran = true;
      throw FormatFailure(QStringLiteral("Não deve aparecer."));
    }));
    QVERIFY(!ran);
    QCOMPARE(workspace->errorText(), QString());
    QVERIFY(!workspace->busy());
  }
};

QTEST_MAIN(WorkspaceFlowsTest)
#include "tst_workspace_flows.moc"
