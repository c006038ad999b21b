#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/json.h"
#include "vault/workspace_catalog.h"
#include "workspace_inputs.h"
#include "workspace_rows.h"

namespace kd {

class DialogModel;
class SharingClient;

// The screen on which an unlocked vault is browsed: scopes, a filtered and searched list, the
// details of an entry and the actions that change entries and folders. It keeps no copy of the
// session: everything comes in through its inputs, and it is replaced when their identity changes.
// QML draws it from its properties; `changed` asks for a redraw.
class VaultWorkspace : public QObject {
  Q_OBJECT
  // The screen's QML file is VaultWorkspace.qml; the state object takes another QML name.
  QML_NAMED_ELEMENT(VaultWorkspaceState)
  QML_UNCREATABLE("created by the session for the open vault")
  Q_PROPERTY(QString selectedScope READ selectedScope NOTIFY changed)
  Q_PROPERTY(QString scopeTitle READ scopeTitle NOTIFY changed)
  Q_PROPERTY(QString headerCaption READ headerCaption NOTIFY changed)
  Q_PROPERTY(QString scopeMenuLabel READ scopeMenuLabel NOTIFY changed)
  Q_PROPERTY(QVariantList scopeOptions READ scopeOptions NOTIFY changed)
  Q_PROPERTY(QVariantList sidebarFolders READ sidebarFolders NOTIFY changed)
  Q_PROPERTY(QVariantList sidebarCollections READ sidebarCollections NOTIFY changed)
  Q_PROPERTY(QString typeFilter READ typeFilter NOTIFY changed)
  Q_PROPERTY(QString typeMenuLabel READ typeMenuLabel NOTIFY changed)
  Q_PROPERTY(QVariantList typeOptions READ typeOptions CONSTANT)
  Q_PROPERTY(QString searchText READ searchText NOTIFY listChanged)
  Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY changed)
  Q_PROPERTY(bool filtersActive READ filtersActive NOTIFY listChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool offline READ offline CONSTANT)
  Q_PROPERTY(bool writesAllowed READ writesAllowed CONSTANT)
  Q_PROPERTY(bool canWrite READ canWrite CONSTANT)
  Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY listChanged)
  Q_PROPERTY(QString countText READ countText NOTIFY listChanged)
  Q_PROPERTY(QString narrowCountText READ narrowCountText NOTIFY listChanged)
  Q_PROPERTY(kd::WorkspaceRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY listChanged)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
  Q_PROPERTY(bool folderBarShown READ folderBarShown NOTIFY changed)
  Q_PROPERTY(QString folderBarText READ folderBarText NOTIFY changed)
  Q_PROPERTY(QVariantList folderOptions READ folderOptions NOTIFY changed)
  Q_PROPERTY(QVariantList vaultOptions READ vaultOptions NOTIFY changed)
  Q_PROPERTY(int invitationCount READ invitationCount NOTIFY changed)
  Q_PROPERTY(bool modalOpen READ modalOpen NOTIFY changed)

 public:
  explicit VaultWorkspace(WorkspaceInputs inputs, QObject* parent = nullptr);
  ~VaultWorkspace() override;

  // The screen is shown: the lists are built from the inputs.
  void start();
  // The screen goes away: no action changes anything any more and the search is closed.
  void dispose();
  // The session's item list changed: the lists are rebuilt and redrawn. Items whose data cannot
  // be read are left out, and the error text names each of them once.
  void itemsChanged();

  // What the session handed over; its identity tells whether a new workspace is needed.
  const WorkspaceInputs& inputs() const { return m_inputs; }
  // The screen's connection to sharing, created at start when a vault key is at hand.
  SharingClient* sharing() const { return m_sharing.get(); }

  // State read by QML. Options are lists of {"id", "title"} maps in menu order; an entry without
  // "id" is a section header.
  const QString& selectedScope() const { return m_selection.scope; }
  QString scopeTitle() const;
  QString headerCaption() const;
  QString scopeMenuLabel() const;
  QVariantList scopeOptions() const;
  // {"id", "title"} per personal folder.
  QVariantList sidebarFolders() const;
  // {"id", "title", "icon", "folders": [{"id", "title"}]} per collection.
  QVariantList sidebarCollections() const;
  const QString& typeFilter() const { return m_typeFilter; }
  QString typeMenuLabel() const;
  static QVariantList typeOptions();
  const QString& searchText() const { return m_searchText; }
  bool searchOpen() const { return m_searchOpen; }
  bool filtersActive() const;
  const QString& errorText() const { return m_errorText; }
  bool busy() const { return m_busy; }
  bool offline() const { return m_inputs.offline; }
  bool writesAllowed() const { return m_inputs.writesAllowed; }
  // Online with writes allowed: the controls that change data are offered.
  bool canWrite() const { return !m_inputs.offline && m_inputs.writesAllowed; }
  bool canCreate() const;
  int count() const { return static_cast<int>(m_listed.size()); }
  QString countText() const;
  QString narrowCountText() const;
  WorkspaceRowsModel* rows() { return &m_rows; }
  QString emptyTitle() const;
  QString emptyText() const;
  bool folderBarShown() const;
  QString folderBarText() const;
  QVariantList folderOptions() const;
  QVariantList vaultOptions() const;
  // The invitations received, as the last sharing refresh loaded them.
  int invitationCount() const;
  // A dialog is open above the screen: its keyboard shortcuts wait.
  bool modalOpen() const;

  Q_INVOKABLE void selectScope(const QString& scope);
  Q_INVOKABLE void setTypeFilter(const QString& filter);
  Q_INVOKABLE void setSearchText(const QString& text);
  // Opens or closes the search; closing it empties the search text.
  Q_INVOKABLE void toggleSearch();
  Q_INVOKABLE void clearSearch();
  // Back to every type and no search text; the search stays open.
  Q_INVOKABLE void clearFilters();
  Q_INVOKABLE void openDetails(int row);
  // Copies the user name ("copyUsername"), the password ("copyPassword") or the current one-time
  // code ("copyCode") of a listed entry; the password and the code are kept out of clipboard
  // history. Returns whether the clipboard took it, or nothing when the entry has no such value.
  Q_INVOKABLE QVariant copyFromRow(int row, const QString& what) const;
  // One of a row's other actions: "openSite", "edit", "delete" or "restore" (both ask first).
  Q_INVOKABLE void actOnRow(int row, const QString& action);
  Q_INVOKABLE void newEntry();
  Q_INVOKABLE void newFolder();
  Q_INVOKABLE void chooseVaultOption(const QString& id);
  Q_INVOKABLE void chooseFolderOption(const QString& id);

  // The operations behind the controls, awaitable for tests. None of them throws, except
  // `persist`, whose failure goes back to the entry editor that called it, and `dialog`.
  //
  // Runs an action with busy set; its failure becomes the error text. Does nothing once disposed.
  [[nodiscard]] QCoro::Task<void> perform(std::function<QCoro::Task<void>()> action);
  // Shows a dialog with the session told that one is open; its result, or none.
  [[nodiscard]] QCoro::Task<QVariant> dialog(DialogModel* model);
  // The session's sync, then, online, the sharing refresh; then a redraw.
  [[nodiscard]] QCoro::Task<void> refresh();
  // The sharing client's refresh (invitations included when writes are allowed), then a redraw.
  [[nodiscard]] QCoro::Task<void> refreshSharing();
  // The entry editor for `item`, or for a new entry filed in the selected folder.
  [[nodiscard]] QCoro::Task<void> edit(std::optional<Json> item);
  // Saves entry data: personally, or into the collection of the existing item or `collectionId`.
  [[nodiscard]] QCoro::Task<void> persist(Json data, std::optional<Json> existing,
                                          std::optional<QString> collectionId, bool deleted);
  // Moves an item or folder to the trash or back, after confirmation.
  [[nodiscard]] QCoro::Task<void> remove(Json item);
  [[nodiscard]] QCoro::Task<void> toggleFavorite(Json item);
  // Creates a personal folder, a shared folder or (with `vault`) a shared vault, or edits `folder`
  // (its other data and id are kept).
  [[nodiscard]] QCoro::Task<void> editFolder(std::optional<Json> folder, bool vault = false);
  // Turns a personal item or folder into a collection, after confirmation; it becomes the scope.
  [[nodiscard]] QCoro::Task<void> share(Json item);
  // The general confirmation; with a fingerprint, confirming needs the comparison ticked.
  [[nodiscard]] QCoro::Task<bool> confirm(QString title, QString message, QString fingerprint = {},
                                          QString button = QStringLiteral("Confirmar"));
  // "Minha identidade": the own fingerprint.
  [[nodiscard]] QCoro::Task<void> showIdentity();
  // "Pessoas e permissões" of a collection, and the action chosen there.
  [[nodiscard]] QCoro::Task<void> members(Json collection);
  [[nodiscard]] QCoro::Task<void> invitePerson(Json collection);
  // The invitations received; one chosen is accepted after the owner's fingerprint was compared.
  [[nodiscard]] QCoro::Task<void> showInbox();
  // Renames a collection the user owns.
  [[nodiscard]] QCoro::Task<void> renameCollection(Json collection);
  // The details of an item and what the person chose there.
  [[nodiscard]] QCoro::Task<void> details(Json item);

 signals:
  void changed();
  // The listed entries and what is said about them (count, empty state, search text) changed;
  // a keystroke in the search field signals only this.
  void listChanged();

 private:
  static bool gone(const QPointer<VaultWorkspace>& self) { return !self || self->m_disposed; }
  // The data title of an item.
  static QString titleOf(const Json& item);
  // The "data" object of an item, or an empty object.
  static Json dataOf(const Json& item);
  // What a row offers for an entry (WorkspaceRow::actions).
  QStringList rowActions(const Json& item) const;
  // Opens the entry's first site in the browser; a failure becomes the error text.
  void openSite(const Json& item);
  void redraw();
  // Names the catalog's unreadable items that no notice named yet in the error text.
  void noticeUnreadableItems();
  // Filters and sorts again and hands the result to the rows.
  void relist();
  // What a row of the list shows for an entry.
  WorkspaceRow describeRow(const Json& item) const;
  std::optional<Json> selectedCollection() const;
  // A new collection made by `creating` becomes the selected scope; then the workspace refreshes.
  [[nodiscard]] QCoro::Task<void> createCollection(std::function<QCoro::Task<QString>()> creating);
  [[nodiscard]] QCoro::Task<void> finishCollection(QCoro::Task<QString> creating);
  [[nodiscard]] QCoro::Task<void> renameAndRefresh(Json collection, QString title);
  // Pins a confirmed identity as a trust record; a different pinned one fails with `changedMessage`.
  [[nodiscard]] QCoro::Task<void> pin(Json identity, QString changedMessage);
  [[nodiscard]] QCoro::Task<void> applyMemberAction(QString action, Json collection,
                                                    std::optional<Json> record);
  // Invites through the sharing client (which keeps the chosen permission), then refreshes.
  [[nodiscard]] QCoro::Task<void> inviteAndRefresh(Json collection, QString email, QString permission);
  [[nodiscard]] QCoro::Task<void> acceptInvitation(Json invitation, Json owner);
  // The text `make` returns (a fingerprint, a permission to confirm), or none after naming its
  // failure in the error text.
  std::optional<QString> textOrNotice(const std::function<QString()>& make);
  QString selectedFolderId() const;

  WorkspaceInputs m_inputs;
  std::unique_ptr<WorkspaceCatalog> m_catalog;
  std::unique_ptr<SharingClient> m_sharing;
  // Raised whenever the catalog is rebuilt: the listed pointers then point into a new one.
  quint64 m_catalogGeneration = 0;
  WorkspaceSelection m_selection;
  std::vector<const Json*> m_listed;
  WorkspaceRowsModel m_rows;
  QString m_typeFilter = QStringLiteral("all");
  QString m_searchText;
  QString m_errorText;
  // The unreadable items of the current list that a notice already named: a rebuild of the same
  // list does not name them again.
  QSet<QString> m_namedUnreadableIds;
  bool m_searchOpen = false;
  bool m_busy = false;
  bool m_disposed = false;
};

}  // namespace kd
