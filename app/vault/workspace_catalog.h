#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/json_fields.h"

namespace kd {

// The label of an entry kind ("login" → "Login", …); "" for kinds that are not listed.
QString kindLabel(const std::string& kind);

// A selected scope resolved against a catalog. The pointers point into that catalog.
struct WorkspaceSelection {
  QString scope;                     // the scope id, "all" when the asked one has no label
  const Json* folder = nullptr;      // the personal or shared folder selected
  bool sharedFolder = false;         // `folder` is an item of a collection
  const Json* collection = nullptr;  // the collection selected, directly or through its folder

  bool operator==(const WorkspaceSelection&) const = default;
};

// The derived data of the vault workspace: the personal items (data normalised), the folders, the
// listed entries of both sources, the scope labels, and the filtered and sorted list. Everything a
// keystroke needs (lower-cased titles and search texts, the sort order) is prepared once here, so
// the catalog is rebuilt only when the items change.
class WorkspaceCatalog {
 public:
  // `personalItems`: the session's item records, each with its decrypted "data" (deleted items,
  // folders and trust records included). `sharedItems` and `collections`: the sharing client's
  // lists. A value that is not an array, or a record that is not an object, raises a TypeFailure;
  // a record whose data cannot be read as an entry is left out (see unreadableIds()).
  WorkspaceCatalog(const Json& personalItems, const Json& sharedItems, Json collections);
  // The pointers handed out point into this object's own documents.
  WorkspaceCatalog(const WorkspaceCatalog&) = delete;
  WorkspaceCatalog& operator=(const WorkspaceCatalog&) = delete;

  // Copies of the personal item records with their "data" normalised.
  const Json& personal() const { return m_personal; }
  // The ids of the records left out because their data is not an entry (not an object, or its
  // normalisation failed): personal ones, then shared ones, in list order.
  const QStringList& unreadableIds() const { return m_unreadableIds; }
  // Personal folders that are not deleted, in list order.
  const std::vector<const Json*>& folders() const { return m_folders; }
  // Personal entries, then shared ones, without folder and trust records.
  const std::vector<const Json*>& entries() const { return m_entries; }
  const Json& sharedItems() const { return m_shared; }
  const Json& collections() const { return m_collections; }

  // Scope id → title in the order they were added; a later title replaces an earlier one for the
  // same id (keeping the earlier position).
  const std::vector<std::pair<QString, QString>>& scopeLabels() const { return m_scopeLabels; }
  // The title of a scope, "" when it has none.
  QString scopeLabel(const QString& id) const;

  WorkspaceSelection select(const QString& scope) const;
  // The folders an item can be filed in: the personal folders without a collection, else that
  // collection's folder items that are not deleted.
  std::vector<const Json*> foldersFor(const Json* collection) const;

  // The entries listed for a selection, a type filter ("all" or a kind) and a search text,
  // ordered by their lower-cased titles. A search text that extends the last one asked for the
  // same selection and filter looks only among that listing's entries, as typing does; a long
  // listing is filtered on two threads. One thread at a time: the last listing is remembered.
  std::vector<const Json*> list(const WorkspaceSelection& selection, const QString& typeFilter,
                                const QString& searchText) const;

  // Where an item lives: its personal folders' titles joined with " · " or "Sem pasta"; for a
  // shared item its collection's title, or "Compartilhado" when that collection is not loaded.
  QString source(const Json& item) const;

  // Whether "Novo acesso" may add an item to the selected scope.
  bool acceptsNewItems(const WorkspaceSelection& selection) const;

 private:
  // What the filter reads of one entry, prepared once.
  struct Listed {
    const Json* item;
    QString lowerTitle;
    QString searchText;  // title, username, notes and every site, lower-cased
    std::string kind;
    std::string collection;  // "" for a personal item
    bool deleted;
    bool favorite;
    bool movedTo;
    std::vector<std::string> folderIds;
    bool unfiled;  // personal and in no live personal folder
    QString source;
  };

  // The last listing: what it was asked for, and the positions in m_sorted of what it listed.
  struct Listing {
    WorkspaceSelection selection;
    QString typeFilter;
    QString needle;
    std::vector<std::size_t> positions;
  };

  void addLabel(const QString& id, const QString& title);
  Listed prepare(const Json* item) const;
  // The titles of the live personal folders among these ids, in folder order.
  QStringList folderTitles(const std::vector<std::string>& folderIds) const;
  QString collectionSource(const std::string& collectionId) const;

  // Declared before the record lists: building them fills it.
  QStringList m_unreadableIds;
  Json m_personal;
  Json m_shared;
  Json m_collections;
  std::vector<const Json*> m_folders;
  std::vector<const Json*> m_entries;
  std::vector<Listed> m_sorted;  // every entry, by lower-cased title
  QHash<const Json*, std::size_t> m_sortedIndex;
  std::vector<std::pair<QString, QString>> m_scopeLabels;
  QHash<QString, std::size_t> m_labelIndex;
  mutable std::optional<Listing> m_lastListing;
};

// Whether an item record is in the trash ("deleted" is true).
bool itemIsDeleted(const Json& item);
// Whether an item record belongs to a shared collection (it names one in "collection").
bool itemIsShared(const Json& item);

// Whether an item may be changed: writes are allowed and it is personal or its collection's
// permission is not "view".
bool isEditable(const Json& item, bool writesAllowed);

}  // namespace kd
