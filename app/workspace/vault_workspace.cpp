/*
 * Keeps the browsing state of the vault screen and turns it into the strings, option lists and
 * rows that QML reads. A WorkspaceCatalog is rebuilt from the personal items plus the sharing
 * client's items and collections on each itemsChanged; the selection, type filter and search text
 * then pass through catalog->list into the rows model. redraw resolves the selection again against
 * the current catalog, relists and emits changed, while relist alone emits only listChanged, which
 * is all a search keystroke needs. Once dispose has run, the setters and rebuilds return without
 * touching state.
 */
#include "vault_workspace.h"

#include <utility>

#include "controls/dialog_host.h"
#include "core/detached_task.h"
#include "vault/sharing_client.h"

namespace kd {
namespace {

// Menu entries are {"id", "title"} maps; header() leaves "id" out, which marks a section header.
QVariantMap option(const QString& id, const QString& title) {
  return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

QVariantMap header(const QString& title) {
  return {{QStringLiteral("title"), title}};
}

// Only "note", "card" and "identity" get their own icons; any other kind, "login" and an empty
// kind included, gets "key".
QString kindIcon(const std::string& kind) {
  if (kind == "note") return QStringLiteral("note");
  if (kind == "card") return QStringLiteral("card");
  if (kind == "identity") return QStringLiteral("badge");
  return QStringLiteral("key");
}

// The fixed scopes, in the order the menus offer them.
const std::vector<std::pair<QString, QString>>& vaultScopes() {
  // Built once on the first call and returned by reference, so the menus iterate the same list
  // each time.
  static const std::vector<std::pair<QString, QString>> scopes{
      {QStringLiteral("all"), QStringLiteral("Todos os acessos")},
      {QStringLiteral("favorites"), QStringLiteral("Favoritos")},
      {QStringLiteral("personal"), QStringLiteral("Meu cofre")},
      {QStringLiteral("shared"), QStringLiteral("Compartilhados")},
      {QStringLiteral("unfiled"), QStringLiteral("Sem pasta")}};
  return scopes;
}

// The notice for items left out of the list, by id: their content is never shown.
QString unreadableNotice(const QStringList& ids) {
  // One id gets the singular sentence; more are joined with ", ", e.g. {"a", "b"} gives "...da
  // lista: a, b.".
  if (ids.size() == 1)
    return QStringLiteral("Um item do cofre não pôde ser lido e foi deixado de fora da lista: %1.")
        .arg(ids.first());
  return QStringLiteral("Alguns itens do cofre não puderam ser lidos e foram deixados de fora da lista: %1.")
      .arg(ids.join(QStringLiteral(", ")));
}

}  // namespace

QString VaultWorkspace::titleOf(const Json& item) {
  // A record without "data" is read as an empty object, so its title comes out empty.
  return qTextOrEmpty(item.value("data", Json::object()), "title");
}

VaultWorkspace::VaultWorkspace(WorkspaceInputs inputs, QObject* parent)
    : QObject(parent),
      m_inputs(std::move(inputs)),
      m_catalog(std::make_unique<WorkspaceCatalog>(Json::array(), Json::array(), Json::array())) {
  m_selection = m_catalog->select(QStringLiteral("all"));
  // Without a dialog host nothing is connected and modalOpen() stays false; with one, its
  // dialogsChanged is forwarded as changed so modalOpen is read again.
  if (m_inputs.dialogs)
    connect(m_inputs.dialogs, &DialogHost::dialogsChanged, this, &VaultWorkspace::changed);
}

VaultWorkspace::~VaultWorkspace() = default;

void VaultWorkspace::start() {
  // The sharing client exists only when all four of these inputs are present; without it the
  // sharing menus, the inbox and shared saving stay unavailable.
  if (m_inputs.rootKey && m_inputs.crypto && m_inputs.keyring && m_inputs.items)
    m_sharing = std::make_unique<SharingClient>(
        SharingClientInputs{m_inputs.api, m_inputs.userId, m_inputs.rootKey, m_inputs.keyring, m_inputs.items,
                            m_inputs.crypto, m_inputs.readSharingLedger, m_inputs.storeSharingLedger});
  // Builds the catalog from the personal items now; sharing items are empty until refreshSharing
  // loads them.
  itemsChanged();
  // The screen is drawn from the personal items at once; shared collections fill in when loaded.
  if (m_sharing && !m_inputs.offline) {
    // The detached task may run after the workspace is deleted or disposed; gone() checks both
    // before self is used.
    QPointer<VaultWorkspace> self(this);
    // Wrapped in perform so busy shows while loading and a failure becomes the error text.
    detach(perform([self]() -> QCoro::Task<void> {
      if (gone(self)) return nothingToDo();
      return self->refreshSharing();
    }));
  }
}

void VaultWorkspace::dispose() {
  // The object is not destroyed here; the flag makes later setters, rebuilds and pending tasks
  // stop at their gone() or m_disposed checks.
  m_disposed = true;
  if (m_sharing) m_sharing->dispose();
  m_searchOpen = false;
  m_searchText.clear();
}

void VaultWorkspace::itemsChanged() {
  if (m_disposed) return;
  const Json none = Json::array();
  // Replacing the catalog frees the old one that m_selection and m_listed point into; redraw below
  // selects and lists again from the new one.
  m_catalog = std::make_unique<WorkspaceCatalog>(m_inputs.items ? *m_inputs.items : none,
                                                 m_sharing ? m_sharing->items() : none,
                                                 m_sharing ? m_sharing->collections() : none);
  ++m_catalogGeneration;
  noticeUnreadableItems();
  redraw();
}

void VaultWorkspace::noticeUnreadableItems() {
  // Unreadable ids come from both the catalog and the sharing client.
  QStringList ids = m_catalog->unreadableIds();
  if (m_sharing) ids += m_sharing->unreadableIds();
  QStringList unnamed;
  // E.g. a first rebuild with {a} names a; a second with {a, b} names only b; if a reads fine
  // later and breaks again, it is named again.
  for (const QString& id : ids) {
    if (!m_namedUnreadableIds.contains(id)) unnamed.append(id);
  }
  // Only the current ones are kept: an item that is read again and later damaged is named again.
  m_namedUnreadableIds = QSet<QString>(ids.begin(), ids.end());
  // When every id was named before, the error text is left as it is, not cleared.
  if (!unnamed.isEmpty()) m_errorText = unreadableNotice(unnamed);
}

void VaultWorkspace::redraw() {
  if (m_disposed) return;
  // A scope whose folder or collection went away falls back to "all".
  m_selection = m_catalog->select(m_selection.scope);
  relist();
  emit changed();
}

void VaultWorkspace::relist() {
  // Filters by the selection, the type filter and the search text at once.
  m_listed = m_catalog->list(m_selection, m_typeFilter, m_searchText);
  // The generation goes with the pointers so the rows model can tell they belong to a newly built
  // catalog.
  m_rows.setItems(m_listed, m_catalogGeneration, [this](const Json& item) { return describeRow(item); });
  // Only listChanged: a change of search text re-reads the list properties without redrawing the
  // whole screen.
  emit listChanged();
}

WorkspaceRow VaultWorkspace::describeRow(const Json& item) const {
  const Json& data = item["data"];
  const std::string kind = data.value("kind", std::string());
  QString title = qTextOrEmpty(data, "title");
  // A favorite shows a star after its title, e.g. "Banco ★".
  if (data.value("favorite", false)) title += QStringLiteral(" ★");
  QString second = qTextOrEmpty(data, "username");
  // The second line is the user name, or the kind's label when there is none, followed by " · "
  // and the catalog's source for the item.
  if (second.isEmpty()) second = kindLabel(kind);
  return {qTextOrEmpty(item, "id"), title, second + QStringLiteral(" · ") + m_catalog->source(item),
          kindIcon(kind), rowActions(item)};
}

std::optional<Json> VaultWorkspace::selectedCollection() const {
  if (!m_selection.collection) return std::nullopt;
  // Returns a copy, so callers that await dialogs keep a valid collection even after the catalog
  // is rebuilt.
  return *m_selection.collection;
}

QString VaultWorkspace::selectedFolderId() const {
  // Empty when no folder is selected; a new entry then gets an empty folder_id.
  return m_selection.folder ? qTextOrEmpty(*m_selection.folder, "id") : QString();
}

QString VaultWorkspace::scopeTitle() const {
  return m_catalog->scopeLabel(m_selection.scope);
}

QString VaultWorkspace::headerCaption() const {
  // The collection is checked first, so a folder inside a collection still reads "Compartilhado".
  if (m_selection.collection) return QStringLiteral("Compartilhado");
  if (m_selection.folder) return QStringLiteral("Meu cofre / Pasta");
  return QStringLiteral("Seu espaço seguro");
}

QString VaultWorkspace::scopeMenuLabel() const {
  return m_selection.folder || m_selection.collection ? QStringLiteral("Pasta") : QStringLiteral("Cofres");
}

QVariantList VaultWorkspace::scopeOptions() const {
  // Order: the COFRES header with the five fixed scopes, MINHAS PASTAS with personal folders if
  // any, COMPARTILHADOS with each collection followed by its own folders, and "Lixeira" last.
  QVariantList options{header(QStringLiteral("COFRES"))};
  for (const auto& [id, title] : vaultScopes()) options.append(option(id, title));
  const QVariantList folders = sidebarFolders();
  if (!folders.isEmpty()) {
    options.append(header(QStringLiteral("MINHAS PASTAS")));
    options.append(folders);
  }
  const QVariantList collections = sidebarCollections();
  if (!collections.isEmpty()) {
    options.append(header(QStringLiteral("COMPARTILHADOS")));
    for (const QVariant& entry : collections) {
      const QVariantMap collection = entry.toMap();
      options.append(option(collection.value(QStringLiteral("id")).toString(),
                            collection.value(QStringLiteral("title")).toString()));
      // The collection's folder list is appended element by element, so each folder becomes its
      // own entry after its collection; the collection's icon is not carried over.
      options.append(collection.value(QStringLiteral("folders")).toList());
    }
  }
  options.append(option(QStringLiteral("trash"), QStringLiteral("Lixeira")));
  return options;
}

QVariantList VaultWorkspace::sidebarFolders() const {
  QVariantList folders;
  for (const Json* folder : m_catalog->folders())
    folders.append(option(qTextOrEmpty(*folder, "id"), titleOf(*folder)));
  return folders;
}

QVariantList VaultWorkspace::sidebarCollections() const {
  QVariantList collections;
  for (const Json& collection : m_catalog->collections()) {
    QVariantList folders;
    for (const Json* folder : m_catalog->foldersFor(&collection))
      folders.append(option(qTextOrEmpty(*folder, "id"), QStringLiteral("↳ ") + titleOf(*folder)));
    QVariantMap entry = option(qTextOrEmpty(collection, "id"), titleOf(collection));
    // A collection of kind "vault" gets the lock icon; any other kind, empty included, gets the
    // shared folder icon.
    entry.insert(QStringLiteral("icon"), qTextOrEmpty(collection, "kind") == QLatin1String("vault")
                                             ? QStringLiteral("lock")
                                             : QStringLiteral("shared_folder"));
    entry.insert(QStringLiteral("folders"), folders);
    collections.append(entry);
  }
  return collections;
}

QString VaultWorkspace::typeMenuLabel() const {
  // "all" shows the generic "Tipo"; any other filter shows its kind's label.
  return m_typeFilter == QLatin1String("all") ? QStringLiteral("Tipo") : kindLabel(toUtf8(m_typeFilter));
}

// Static and independent of state, which is why the property is CONSTANT.
QVariantList VaultWorkspace::typeOptions() {
  QVariantList options{option(QStringLiteral("all"), QStringLiteral("Todos os tipos"))};
  for (const char* kind : {"login", "note", "card", "identity"})
    options.append(option(QString::fromLatin1(kind), kindLabel(kind)));
  return options;
}

bool VaultWorkspace::filtersActive() const {
  return m_typeFilter != QLatin1String("all") || !m_searchText.isEmpty();
}

bool VaultWorkspace::canCreate() const {
  // Blocked while an action runs; whether the current scope takes new items is the catalog's
  // decision.
  return !m_busy && canWrite() && m_catalog->acceptsNewItems(m_selection);
}

QString VaultWorkspace::countText() const {
  return QString::number(count()) + QStringLiteral(" acessos");
}

QString VaultWorkspace::narrowCountText() const {
  // Chooses the singular only for exactly one: 1 gives "1 acesso", 0 or 2 give "acessos".
  return QString::number(count()) + (count() == 1 ? QStringLiteral(" acesso") : QStringLiteral(" acessos"));
}

QString VaultWorkspace::emptyTitle() const {
  // Depends only on the search text; a type filter alone still shows "Tudo no seu lugar".
  return m_searchText.isEmpty() ? QStringLiteral("Tudo no seu lugar") : QStringLiteral("Nenhum resultado");
}

QString VaultWorkspace::emptyText() const {
  return m_selection.scope == QLatin1String("trash")
             ? QStringLiteral("Os acessos excluídos aparecem aqui.")
             : QStringLiteral("Adicione um acesso ou escolha outra pasta.");
}

int VaultWorkspace::invitationCount() const {
  // Zero without a sharing client.
  return m_sharing ? static_cast<int>(m_sharing->invitations().size()) : 0;
}

bool VaultWorkspace::modalOpen() const {
  return m_inputs.dialogs && m_inputs.dialogs->modalOpen();
}

bool VaultWorkspace::folderBarShown() const {
  return m_selection.folder || m_selection.collection;
}

QString VaultWorkspace::folderBarText() const {
  if (const Json* collection = m_selection.collection) {
    // A view-only collection says so; otherwise the owner's e-mail follows, empty when the record
    // has none.
    if (qTextOrEmpty(*collection, "permission") == QLatin1String("view"))
      return QStringLiteral("Compartilhado · somente leitura");
    return QStringLiteral("Compartilhado · ") + qTextOrEmpty(*collection, "owner_email");
  }
  return m_selection.folder ? QStringLiteral("Pasta pessoal") : QString();
}

QVariantList VaultWorkspace::folderOptions() const {
  // E.g. a folder inside a collection with "edit" permission, online and writable, offers members,
  // edit and remove, plus share only when the selection is not a shared folder and a sharing
  // client exists.
  QVariantList options;
  const Json* collection = m_selection.collection;
  if (collection) {
    options.append(option(QStringLiteral("members"), QStringLiteral("Pessoas e permissões")));
    // Renaming needs the "owner" permission and writes allowed; members is offered for any
    // permission.
    if (qTextOrEmpty(*collection, "permission") == QLatin1String("owner") && canWrite())
      options.append(option(QStringLiteral("rename"), QStringLiteral("Renomear")));
  }
  const bool viewOnly = collection && qTextOrEmpty(*collection, "permission") == QLatin1String("view");
  if (m_selection.folder && !viewOnly && canWrite()) {
    options.append(option(QStringLiteral("edit"), QStringLiteral("Editar pasta")));
    if (!m_selection.sharedFolder && m_sharing)
      options.append(option(QStringLiteral("share"), QStringLiteral("Compartilhar")));
    options.append(option(QStringLiteral("remove"), QStringLiteral("Remover pasta")));
  }
  return options;
}

QVariantList VaultWorkspace::vaultOptions() const {
  // Creating and syncing need canWrite; the inbox and identity need only a sharing client, so they
  // stay offline.
  QVariantList options;
  if (canWrite()) {
    if (m_sharing)
      options.append(option(QStringLiteral("vault"), QStringLiteral("Novo cofre compartilhado")));
    options.append(option(QStringLiteral("sync"), QStringLiteral("Sincronizar")));
    options.append(option(QStringLiteral("folder"), QStringLiteral("Nova pasta")));
  }
  if (m_sharing) {
    // E.g. two loaded invitations give "Convites recebidos (2)".
    options.append(option(
        QStringLiteral("inbox"),
        QStringLiteral("Convites recebidos (") + QString::number(invitationCount()) + QLatin1Char(')')));
    options.append(option(QStringLiteral("identity"), QStringLiteral("Minha identidade")));
  }
  return options;
}

void VaultWorkspace::selectScope(const QString& scope) {
  if (m_disposed) return;
  // Stored as given; redraw resolves it against the catalog and emits changed for the new menus
  // and captions.
  m_selection.scope = scope;
  redraw();
}

void VaultWorkspace::setTypeFilter(const QString& filter) {
  if (m_disposed) return;
  // "all" stands for no type filter, as filtersActive and typeMenuLabel read it.
  m_typeFilter = filter;
  redraw();
}

void VaultWorkspace::setSearchText(const QString& text) {
  // An unchanged text returns early, so repeated calls cause no relist.
  if (m_disposed || text == m_searchText) return;
  m_searchText = text;
  relist();
}

void VaultWorkspace::toggleSearch() {
  if (m_disposed) return;
  m_searchOpen = !m_searchOpen;
  // Closing empties the text; redraw rather than relist because searchOpen is notified by changed.
  if (!m_searchOpen) m_searchText.clear();
  redraw();
}

void VaultWorkspace::clearSearch() {
  // Goes through setSearchText, so it does nothing when the text is already empty.
  setSearchText(QString());
}

void VaultWorkspace::clearFilters() {
  if (m_disposed) return;
  // The search stays open; only the filter and text are reset before one redraw.
  m_typeFilter = QStringLiteral("all");
  m_searchText.clear();
  redraw();
}

}  // namespace kd
