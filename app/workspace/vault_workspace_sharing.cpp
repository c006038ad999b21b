// The workspace's sharing operations: loading collections, creating and renaming them.
#include <QVariantMap>

#include "controls/confirm_dialog.h"
#include "core/detached_task.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "folder_name_dialog.h"
#include "vault/sharing_client.h"
#include "vault_workspace.h"

namespace kd {

using record::hasText;

// Does nothing offline. After the sharing client refreshes, itemsChanged lets the list rebuild
// from the new data.
QCoro::Task<void> VaultWorkspace::refreshSharing() {
  if (m_disposed || !m_sharing || m_inputs.offline) co_return;
  QPointer<VaultWorkspace> self(this);
  auto refreshing = m_sharing->refresh(m_inputs.writesAllowed);
  co_await refreshing;
  if (!gone(self)) itemsChanged();
}

// The creating factory is called only when the performed step runs, after it checks again that the
// workspace and its sharing client still exist.
QCoro::Task<void> VaultWorkspace::createCollection(std::function<QCoro::Task<QString>()> creating) {
  QPointer<VaultWorkspace> self(this);
  auto action = [self, creating = std::move(creating)]() -> QCoro::Task<void> {
    if (gone(self) || !self->m_sharing) return nothingToDo();
    return self->finishCollection(creating());
  };
  auto running = perform(std::move(action));
  co_await running;
}

// Awaits the new collection's id, reloads everything and then selects that id as the scope.
QCoro::Task<void> VaultWorkspace::finishCollection(QCoro::Task<QString> creating) {
  QPointer<VaultWorkspace> self(this);
  const QString id = co_await creating;
  if (gone(self)) co_return;
  auto refreshing = refresh();
  co_await refreshing;
  // Selected once loaded: a scope that names no loaded collection falls back to "all".
  if (gone(self)) co_return;
  m_selection.scope = id;
  redraw();
}

QCoro::Task<void> VaultWorkspace::share(Json item) {
  if (m_disposed || !m_sharing) co_return;
  QPointer<VaultWorkspace> self(this);
  const bool folder = hasText(item["data"], "kind", "folder");
  auto question = makeDialog<ConfirmDialogModel>(
      QStringLiteral("Compartilhar ") + (folder ? QStringLiteral("pasta") : QStringLiteral("acesso")),
      QStringLiteral(
          "O conteúdo será movido para um compartilhamento e cifrado novamente. A versão pessoal será "
          "arquivada como movida, evitando duas cópias independentes. Depois, convide as pessoas e "
          "escolha quem pode ler ou editar."),
      QStringLiteral("Cancelar"), QStringLiteral("Criar compartilhamento"));
  auto asking = dialog(question.get());
  const QVariant answer = co_await asking;
  if (gone(self) || !ConfirmDialogModel::confirmed(answer)) co_return;
  // The collection takes the item's title and receives the item itself as its content.
  auto creating = createCollection(
      [self, item]() -> QCoro::Task<QString> { return self->m_sharing->create(titleOf(item), item); });
  co_await creating;
}

QCoro::Task<void> VaultWorkspace::renameCollection(Json collection) {
  if (m_disposed || !m_sharing) co_return;
  QPointer<VaultWorkspace> self(this);
  auto form =
      makeDialog<FolderNameDialogModel>(QStringLiteral("Renomear compartilhamento"), QStringLiteral("Nome"),
                                        titleOf(collection), false, QStringLiteral("Salvar nome"));
  auto asking = dialog(form.get());
  const QVariant result = co_await asking;
  if (gone(self) || !result.isValid()) co_return;
  // The title is trimmed, so a name of only spaces counts as empty.
  const QString title = result.toMap().value(QStringLiteral("title")).toString().trimmed();
  auto action = [self, collection, title]() -> QCoro::Task<void> {
    // The empty-name failure is thrown from the step when perform runs it, not from this
    // coroutine.
    if (title.isEmpty()) throw FormatFailure(QStringLiteral("Informe o nome."));
    if (gone(self) || !self->m_sharing) return nothingToDo();
    return self->renameAndRefresh(collection, title);
  };
  auto running = perform(std::move(action));
  co_await running;
}

// A rename is followed by a full refresh, so the new title shows everywhere.
QCoro::Task<void> VaultWorkspace::renameAndRefresh(Json collection, QString title) {
  QPointer<VaultWorkspace> self(this);
  auto renaming = m_sharing->rename(std::move(collection), std::move(title));
  co_await renaming;
  if (gone(self)) co_return;
  auto refreshing = refresh();
  co_await refreshing;
}

}  // namespace kd
