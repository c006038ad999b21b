/*
 * Connects the vault screen to its workspace and to imports. workspaceInputs packs the session's
 * items, crypto, keyring and offline flag together with callbacks bound to this object. The
 * workspace saves and syncs through these callbacks, and the sharing ledger file is read and
 * written through them too. Saves and imports are counted as pending writes while they run.
 * followWorkspace compares the identity of fresh inputs with the current workspace's. On a match
 * it only passes on item changes; otherwise it replaces the workspace.
 */
#include "storage/sharing_ledger_file.h"
#include "transfer/dialogs/import_dialog.h"
#include "vault_screen_state.h"
#include "workspace/vault_workspace.h"

namespace kd {

WorkspaceInputs VaultScreenState::workspaceInputs() {
  WorkspaceInputs inputs;
  inputs.items = &m_context.vault.items;
  // Every callback captures this, so it is usable only while this object lives; closeWorkspace
  // disposes the workspace that holds them.
  inputs.api = [this](QString path, ApiCall call) { return m_context.api(std::move(path), std::move(call)); };
  inputs.saveItem = [this](Json data, std::optional<Json> existing, bool deleted) {
    return saveFromWorkspace(std::move(data), std::move(existing), deleted);
  };
  inputs.sync = [this] { return syncFromWorkspace(); };
  inputs.dialogOpen = [this](bool open) { setModalOpen(open); };
  inputs.openUrl = [this](const QUrl& url) { return m_context.openUrl(url); };
  inputs.dialogs = &m_context.dialogs;
  inputs.crypto = &m_context.crypto;
  // Null while no root key is installed.
  inputs.rootKey = m_session.rootKey() ? &*m_session.rootKey() : nullptr;
  inputs.userId = m_session.userId.value_or(QString());
  inputs.keyring = &m_session.keyring;
  inputs.offline = m_session.offline;
  // Offline sessions are read-only for the workspace.
  inputs.writesAllowed = !m_session.offline;
  inputs.readSharingLedger = [this] {
    // Without a root key or a user id, an empty ledger is returned and a store is skipped.
    if (!m_session.rootKey() || !m_session.userId) return Json::object();
    return SharingLedgerFile(m_context.environment.dataDirectory, m_context.crypto)
        .read(*m_session.rootKey(), toUtf8(*m_session.userId));
  };
  inputs.storeSharingLedger = [this](const Json& ledger) {
    if (!m_session.rootKey() || !m_session.userId) return;
    SharingLedgerFile(m_context.environment.dataDirectory, m_context.crypto)
        .write(*m_session.rootKey(), toUtf8(*m_session.userId), ledger);
  };
  return inputs;
}

QCoro::Task<void> VaultScreenState::saveFromWorkspace(Json data, std::optional<Json> existing, bool deleted) {
  const FlowTicket flow = m_context.ticket();
  {
    // The pending write is counted only around the upload and is released on every path, throws
    // included.
    const PendingWriteScope writing(m_session);
    auto saving = m_vaultSync.saveItem(std::move(data), std::move(existing), deleted);
    co_await saving;
  }
  // alive rather than current: after a lock the save still ends with a redraw.
  if (flow.alive()) redraw();
}

ImportActions VaultScreenState::importActions() {
  return ImportActions{&m_context.vault.items, [this](Json data) { return storeImported(std::move(data)); },
                       [this] { return refreshAfterImport(); }, &m_context.crypto, [this] { touch(); }};
}

QCoro::Task<std::string> VaultScreenState::storeImported(Json data) {
  // The scope lasts until the coroutine finishes, so the whole store counts as a pending write.
  const PendingWriteScope writing(m_session);
  auto storing = m_vaultSync.storeNewItem(std::move(data));
  co_return co_await storing;
}

QCoro::Task<void> VaultScreenState::refreshAfterImport() {
  const FlowTicket flow = m_context.ticket();
  auto syncing = m_vaultSync.sync();
  co_await syncing;
  if (flow.alive()) redraw();
}

QCoro::Task<void> VaultScreenState::syncFromWorkspace() {
  // Sync goes through run, the same path as the screen's other actions.
  auto running = run([this] { return syncAndReport(); });
  co_await running;
}

QCoro::Task<void> VaultScreenState::syncAndReport() {
  const FlowTicket flow = m_context.ticket();
  auto syncing = m_vaultSync.sync();
  co_await syncing;
  if (!flow.alive()) co_return;
  // A lock meanwhile ended the open vault: nothing to report over the locked screen.
  if (flow.current()) m_context.notice = {QStringLiteral("Cofre sincronizado."), false};
  redraw();
}

void VaultScreenState::followWorkspace() {
  // No shown session or no root key means no workspace.
  if (!m_session.shown() || !m_session.rootKey()) {
    closeWorkspace();
    return;
  }
  WorkspaceInputs inputs = workspaceInputs();
  // Same identity: the workspace stays, and is told about items only when the vault revision moved
  // since it last heard.
  if (m_workspace && workspaceIdentity(m_workspace->inputs()) == workspaceIdentity(inputs)) {
    if (m_workspaceItemsRevision != m_context.vault.revision) {
      m_workspaceItemsRevision = m_context.vault.revision;
      m_workspace->itemsChanged();
    }
    return;
  }
  // Another account, or going offline or online: a fresh workspace replaces the old one.
  closeWorkspace();
  m_workspace.reset(new VaultWorkspace(std::move(inputs)));
  // Records the revision the new workspace starts from, so the next follow does not report items
  // it already has.
  m_workspaceItemsRevision = m_context.vault.revision;
  m_workspace->start();
  emit workspaceChanged();
}

void VaultScreenState::closeWorkspace() {
  // Closing when nothing is open raises no signal.
  if (!m_workspace) return;
  m_workspace->dispose();
  m_workspace.reset();
  emit workspaceChanged();
}

}  // namespace kd
