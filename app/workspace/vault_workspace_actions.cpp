// The workspace's operations that change data or open dialogs.
#include <QVariantMap>
#include <exception>
#include <utility>

#include "controls/confirm_dialog.h"
#include "controls/dialog_host.h"
#include "core/detached_task.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "entry_details_dialog.h"
#include "entry_editor.h"
#include "folder_name_dialog.h"
#include "vault/entry.h"
#include "vault/sharing_client.h"
#include "vault_workspace.h"
#include "workspace_failure_text.h"

namespace kd {

Json VaultWorkspace::dataOf(const Json& item) {
  // Returns a copy, so callers may change it (favorite, folder title) without touching the item.
  return objectOrEmpty(item, "data");
}

QCoro::Task<void> VaultWorkspace::perform(std::function<QCoro::Task<void>()> action) {
  // A disposed workspace runs nothing, so busy is never set on it.
  if (m_disposed) co_return;
  QPointer<VaultWorkspace> self(this);
  // Busy is set and the old error cleared and drawn before the action starts, so the spinner shows
  // during it.
  m_busy = true;
  m_errorText.clear();
  redraw();

  std::exception_ptr failure;
  try {
    // Calling action() inside the try also catches what a lambda throws before returning its task,
    // e.g. the FormatFailure of an empty folder name.
    auto running = action();
    co_await running;
  } catch (...) {
    failure = std::current_exception();
  }

  // After the await the workspace may be gone; no member is touched then, the error is dropped and
  // busy is not reset.
  if (gone(self)) co_return;
  if (failure) m_errorText = workspaceFailureText(failure);
  m_busy = false;
  redraw();
}

QCoro::Task<QVariant> VaultWorkspace::dialog(DialogModel* model) {
  // Copies: the session must hear that the dialog closed even when this screen went away.
  const std::function<void(bool)> dialogOpen = m_inputs.dialogOpen;
  // Guarded pointer: a host deleted while the dialog waits does not leave a dangling pointer.
  const QPointer<DialogHost> host(m_inputs.dialogs);
  // Without a host the session is not told of any dialog and the answer is an invalid QVariant.
  if (!host) co_return QVariant();
  // A stray press outside must not throw away what the dialog holds; Escape still closes it.
  model->setClosesOnPressOutside(false);
  if (dialogOpen) dialogOpen(true);
  QVariant result;
  try {
    auto showing = host->show(model);
    result = co_await showing;
  } catch (...) {
    // A dialog that could not be shown answers nothing.
    result = QVariant();
  }
  // Reached on success and on failure alike, so each dialogOpen(true) is followed by
  // dialogOpen(false).
  if (dialogOpen) dialogOpen(false);
  co_return result;
}

QCoro::Task<void> VaultWorkspace::refresh() {
  QPointer<VaultWorkspace> self(this);
  // The sync's failure is not caught here; it goes to the caller, which in the menu is perform.
  auto syncing = m_inputs.sync();
  co_await syncing;
  if (gone(self)) co_return;
  // Offline, or without a sharing client, only the session sync runs.
  if (m_sharing && !m_inputs.offline) {
    auto sharing = refreshSharing();
    co_await sharing;
  }
  if (!gone(self)) redraw();
}

QCoro::Task<void> VaultWorkspace::edit(std::optional<Json> item) {
  // Without crypto or a dialog host no editor can be built, so nothing happens.
  if (m_disposed || !m_inputs.crypto || !m_inputs.dialogs) co_return;
  QPointer<VaultWorkspace> self(this);
  // The collection the entry goes to: its own, else the selected one (none in the personal vault).
  std::optional<Json> target = selectedCollection();
  const QString itemCollection = item ? qTextOrEmpty(*item, "collection") : QString();
  // A match found by id replaces the selection; with no match target stays empty, yet persist
  // still routes by the item's own "collection".
  if (!itemCollection.isEmpty()) {
    target.reset();
    for (const Json& collection : m_catalog->collections())
      if (qTextOrEmpty(collection, "id") == itemCollection) target = collection;
  }
  Json record = item ? *item : Json::object();
  // A new entry starts with only folder_id set, from the selected folder, before normalizeEntry.
  if (!item) {
    Json filed = Json::object();
    filed["folder_id"] = toUtf8(selectedFolderId());
    record["data"] = normalizeEntry(filed);
  }
  Json folders = Json::array();
  // Offers the folders of the target collection, or those of no collection for the personal vault.
  for (const Json* folder : m_catalog->foldersFor(target ? &*target : nullptr)) folders.push_back(*folder);

  std::optional<QString> collectionId;
  if (target) collectionId = qTextOrEmpty(*target, "id");
  // The editor awaits the save and shows its failure itself, so it runs outside `perform`.
  auto save = [self, existing = item, collectionId](Json data) -> QCoro::Task<void> {
    // Thrown, not returned quietly, so the editor shows the message.
    if (gone(self)) throw StateFailure(QStringLiteral("O cofre foi fechado. Abra-o novamente para salvar."));
    return self->persist(std::move(data), existing, collectionId, false);
  };
  auto editor = makeDialog<EntryEditorModel>(std::move(record), std::move(folders), std::move(target),
                                             *m_inputs.crypto, *m_inputs.dialogs, std::move(save));
  auto showing = dialog(editor.get());
  co_await showing;
}

QCoro::Task<void> VaultWorkspace::persist(Json data, std::optional<Json> existing,
                                          std::optional<QString> collectionId, bool deleted) {
  QPointer<VaultWorkspace> self(this);
  // Routing order: the existing item's collection, then collectionId, else the personal vault;
  // e.g. an item in "c1" saved with collectionId "c2" goes to "c1".
  QString collection = existing ? qTextOrEmpty(*existing, "collection") : QString();
  if (collection.isEmpty() && collectionId) collection = *collectionId;
  if (collection.isEmpty()) {
    // Failures here and below are not caught; they reach the caller, the editor or perform.
    auto saving = m_inputs.saveItem(std::move(data), std::move(existing), deleted);
    co_await saving;
  } else {
    // A collection save cannot be done without a sharing client.
    if (!m_sharing) throw StateFailure(QStringLiteral("O cofre foi fechado. Abra-o novamente para salvar."));
    auto saving = m_sharing->save(std::move(data), std::move(existing), collection, deleted);
    co_await saving;
    if (gone(self)) co_return;
    // A shared save reloads the sharing data so the list shows the stored version.
    auto reloading = refreshSharing();
    co_await reloading;
  }
  if (!gone(self)) redraw();
}

QCoro::Task<void> VaultWorkspace::remove(Json item) {
  if (m_disposed) co_return;
  QPointer<VaultWorkspace> self(this);
  // The current state decides the direction: an item in the trash is restored, any other is moved
  // to the trash.
  const bool deleted = itemIsDeleted(item);
  const bool folder = qTextOrEmpty(dataOf(item), "kind") == QLatin1String("folder");
  QString message;
  // A folder gets its own message because its entries stay and move to Sem pasta.
  if (folder)
    message = QStringLiteral("Os acessos serão mantidos e aparecerão em Sem pasta.");
  else if (!deleted)
    message = QStringLiteral("O acesso ficará na lixeira e poderá ser restaurado.");
  else
    message = QStringLiteral("O acesso voltará ao cofre.");
  auto question = makeDialog<ConfirmDialogModel>(
      deleted ? QStringLiteral("Restaurar acesso") : QStringLiteral("Mover para a lixeira"), message,
      QStringLiteral("Cancelar"), QStringLiteral("Confirmar"));
  auto asking = dialog(question.get());
  const QVariant answer = co_await asking;
  // A cancelled or closed dialog, or a workspace gone meanwhile, stops here.
  if (gone(self) || !ConfirmDialogModel::confirmed(answer)) co_return;

  auto action = [self, item, deleted]() -> QCoro::Task<void> {
    if (gone(self)) return nothingToDo();
    // The data is stored unchanged with the deleted flag flipped; no collectionId, so the item's
    // own collection decides where.
    return self->persist(dataOf(item), item, std::nullopt, !deleted);
  };
  auto running = perform(std::move(action));
  co_await running;
  // After a folder is removed the view moves to Sem pasta, where its entries now are.
  if (folder && !gone(self)) {
    m_selection.scope = QStringLiteral("unfiled");
    redraw();
  }
}

QCoro::Task<void> VaultWorkspace::toggleFavorite(Json item) {
  QPointer<VaultWorkspace> self(this);
  auto action = [self, item]() -> QCoro::Task<void> {
    if (gone(self)) return nothingToDo();
    Json data = dataOf(item);
    // A missing flag counts as false, so it becomes true.
    data["favorite"] = !data.value("favorite", false);
    // Keeps the item's current trash state; only the flag changes.
    return self->persist(std::move(data), item, std::nullopt, itemIsDeleted(item));
  };
  auto running = perform(std::move(action));
  co_await running;
}

QCoro::Task<void> VaultWorkspace::editFolder(std::optional<Json> folder, bool vault) {
  if (m_disposed) co_return;
  QPointer<VaultWorkspace> self(this);
  // A folder lives where it was made: its own collection, else a selected shared vault.
  std::optional<QString> target;
  // E.g. a folder in collection "c1" stays in "c1"; a new folder goes to the selected collection
  // only when its kind is "vault".
  if (folder && !qTextOrEmpty(*folder, "collection").isEmpty()) target = qTextOrEmpty(*folder, "collection");
  const Json* collection = m_selection.collection;
  if (!target && collection && qTextOrEmpty(*collection, "kind") == QLatin1String("vault"))
    target = qTextOrEmpty(*collection, "id");

  const QString initialName = folder ? titleOf(*folder) : QString();
  // The shared checkbox is offered only for a new plain folder that lands in the personal vault
  // and when sharing is available.
  const bool offerShared = !folder && !vault && !target && m_sharing;
  QString heading = folder ? QStringLiteral("Editar pasta") : QStringLiteral("Nova pasta");
  if (vault) heading = QStringLiteral("Novo cofre compartilhado");
  auto form = makeDialog<FolderNameDialogModel>(
      heading, vault ? QStringLiteral("Nome do cofre") : QStringLiteral("Nome da pasta"), initialName,
      offerShared, vault ? QStringLiteral("Criar cofre") : QStringLiteral("Salvar pasta"));
  auto asking = dialog(form.get());
  const QVariant result = co_await asking;
  // An invalid result means the form was cancelled or never shown.
  if (gone(self) || !result.isValid()) co_return;

  const QVariantMap answer = result.toMap();
  // Trimmed, so a name of only spaces counts as empty.
  const QString title = answer.value(QStringLiteral("title")).toString().trimmed();
  const bool shared = answer.value(QStringLiteral("shared")).toBool();
  if (vault || shared) {
    if (title.isEmpty()) {
      // This path runs outside perform, so the error is set and drawn directly, without busy.
      m_errorText = QStringLiteral("Informe o nome da pasta.");
      redraw();
      co_return;
    }
    auto creating = createCollection([self, title, vault]() -> QCoro::Task<QString> {
      // Creates a collection with this title; vault tells the client whether it is a shared vault
      // or a shared folder.
      return self->m_sharing->create(title, std::nullopt, vault);
    });
    co_await creating;
    co_return;
  }
  auto action = [self, folder, target, title]() -> QCoro::Task<void> {
    // Thrown synchronously inside perform's try, so it becomes the error text.
    if (title.isEmpty()) throw FormatFailure(QStringLiteral("Informe o nome da pasta."));
    if (gone(self)) return nothingToDo();
    // Editing keeps the folder's other data and its id; only the kind and the title are set.
    Json data = folder ? dataOf(*folder) : Json::object();
    data["kind"] = "folder";
    data["title"] = toUtf8(title);
    // The folder itself is the existing record, and target picks the collection for a new one.
    return self->persist(normalizeEntry(data), folder, target, false);
  };
  auto running = perform(std::move(action));
  co_await running;
}

QCoro::Task<void> VaultWorkspace::details(Json item) {
  if (m_disposed) co_return;
  QPointer<VaultWorkspace> self(this);
  // Changes are offered only online, with writes allowed, and when the item itself is editable.
  const bool canChange = canWrite() && isEditable(item, m_inputs.writesAllowed);
  auto view =
      makeDialog<EntryDetailsDialogModel>(item, m_catalog->source(item), canChange, m_sharing != nullptr);
  auto showing = dialog(view.get());
  const QVariant result = co_await showing;
  if (gone(self)) co_return;
  // The dialog answers with a choice id; an unknown or empty answer does nothing.
  const QString choice = result.toString();
  if (choice == QLatin1String("favorite")) {
    auto toggling = toggleFavorite(std::move(item));
    co_await toggling;
  } else if (choice == QLatin1String("delete")) {
    auto removing = remove(std::move(item));
    co_await removing;
  } else if (choice == QLatin1String("edit")) {
    auto editing = edit(std::move(item));
    co_await editing;
  } else if (choice == QLatin1String("share")) {
    auto sharing = share(std::move(item));
    co_await sharing;
  } else if (choice == EntryDetailsDialogModel::openSiteResult) {
    // Not awaited; openSite reports its own failure in the error text.
    openSite(item);
  } else if (choice == QLatin1String("members")) {
    // Opens the members of the item's collection; when no collection matches, nothing opens.
    for (const Json& collection : m_catalog->collections()) {
      if (qTextOrEmpty(collection, "id") != qTextOrEmpty(item, "collection")) continue;
      auto managing = members(collection);
      co_await managing;
      break;
    }
  }
}

void VaultWorkspace::openDetails(int row) {
  // Row indexes are checked against the current list before it is read.
  if (m_disposed || row < 0 || row >= count()) return;
  // details takes the item by value, so the row's entry is copied before the list can change.
  detach(details(*m_listed[static_cast<std::size_t>(row)]));
}

void VaultWorkspace::newEntry() {
  // canCreate also blocks while busy and in scopes that take no new items.
  if (canCreate()) detach(edit(std::nullopt));
}

void VaultWorkspace::newFolder() {
  if (canWrite()) detach(editFolder(std::nullopt));
}

void VaultWorkspace::chooseVaultOption(const QString& id) {
  if (m_disposed) return;
  // Each option checks its own condition again, so an id that no longer applies does nothing.
  if (id == QLatin1String("sync") && canWrite()) {
    QPointer<VaultWorkspace> self(this);
    // Inside perform so busy shows and a failed sync becomes the error text.
    detach(perform([self]() -> QCoro::Task<void> {
      if (gone(self)) return nothingToDo();
      return self->refresh();
    }));
  } else if (id == QLatin1String("folder")) {
    newFolder();
  } else if (id == QLatin1String("vault") && canWrite() && m_sharing) {
    detach(editFolder(std::nullopt, true));
  } else if (id == QLatin1String("inbox")) {
    // The inbox and identity need no write rights.
    detach(showInbox());
  } else if (id == QLatin1String("identity")) {
    detach(showIdentity());
  }
}

void VaultWorkspace::chooseFolderOption(const QString& id) {
  if (m_disposed) return;
  // Collection actions come first; members needs no write rights, rename needs canWrite.
  if (m_selection.collection && id == QLatin1String("members")) {
    detach(members(*m_selection.collection));
    return;
  }
  if (m_selection.collection && id == QLatin1String("rename") && canWrite()) {
    detach(renameCollection(*m_selection.collection));
    return;
  }
  if (!m_selection.folder || !canWrite()) return;
  // Copied before the task is detached, since the selected folder pointer can change while dialogs
  // wait.
  const Json folder = *m_selection.folder;
  if (id == QLatin1String("edit"))
    detach(editFolder(folder));
  else if (id == QLatin1String("remove"))
    detach(remove(folder));
  else if (id == QLatin1String("share") && !m_selection.sharedFolder)
    detach(share(folder));
}

}  // namespace kd
