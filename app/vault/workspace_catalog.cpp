/*
 * Builds, from personal items, shared items and collections, the in-memory catalog behind the
 * vault's list view. Records are copied with their data normalised, and unreadable ones are set
 * aside by id. Then the live personal folders, the listable entries (neither folders nor "trust")
 * and a title-sorted vector of precomputed Listed rows with their search text and source are
 * built, along with the ordered scope labels. select resolves a scope id to a WorkspaceSelection
 * of folder and collection, and list filters the sorted rows by it, a type and search text,
 * reusing the previous result when only the search text narrows. All cached pointers refer into
 * m_personal and m_shared, which no method changes after construction.
 */
#include "vault/workspace_catalog.h"

#include <QStringList>
#include <algorithm>
#include <exception>
#include <iterator>
#include <numeric>

#include "core/failures.h"
#include "core/two_halves.h"
#include "vault/entry.h"

namespace kd {
namespace {

// The empty text used where the selection has no collection, folder or type filter.
const std::string kNoText;

const Json& dataOf(const Json& item) {
  // Throws when "data" is absent; records built by normalizedRecord always carry it.
  return item.at("data");
}
const std::string& kindOf(const Json& item) {
  return textOrEmpty(dataOf(item), "kind");
}
bool isFolder(const Json& item) {
  return kindOf(item) == "folder";
}
bool isListedKind(const Json& item) {
  return !isFolder(item) && kindOf(item) != "trust";
}
QString titleOf(const Json& item) {
  return toQString(textOrEmpty(dataOf(item), "title"));
}

// The folder ids of an entry's data, as texts.
std::vector<std::string> folderIdsOf(const Json& data) {
  std::vector<std::string> ids;
  for (const Json& id : entryFolderIds(data)) ids.push_back(id.get<std::string>());
  return ids;
}

// The folder ids of normalised data, which holds them as a list of texts already.
std::vector<std::string> normalizedFolderIds(const Json& data) {
  return data.at("folder_ids").get<std::vector<std::string>>();
}

bool holdsFolder(const std::vector<std::string>& folderIds, const std::string& folderId) {
  return std::find(folderIds.begin(), folderIds.end(), folderId) != folderIds.end();
}

// The source of a personal item filed in folders with these titles.
QString personalSource(const QStringList& folderTitles) {
  // Titles "Banco" and "Casa" give "Banco · Casa"; no titles give "Sem pasta".
  return folderTitles.isEmpty() ? QStringLiteral("Sem pasta") : folderTitles.join(QStringLiteral(" · "));
}

// A copy of an item record with its data normalised.
Json normalizedRecord(const Json& record) {
  // Copied key by key so the data is copied once, as its normalised form, in its place.
  Json copy = Json::object();
  for (const auto& [key, value] : record.items()) copy[key] = key == "data" ? normalizeEntry(value) : value;
  // A record without data still gets normalised empty data, so dataOf works on every copy.
  if (!copy.contains("data")) copy["data"] = normalizeEntry(Json::object());
  return copy;
}

// The normalised copies of a run of records, and the ids of those that could not be normalised.
struct NormalizedRun {
  std::vector<Json> copies;
  QStringList unreadableIds;
};

NormalizedRun normalizeRun(const Json& records, std::size_t from, std::size_t to) {
  NormalizedRun run;
  run.copies.reserve(to - from);
  for (std::size_t index = from; index < to; ++index) {
    const Json& record = records[index];
    // A non-object record fails the whole list, unlike failed normalisation, which drops only that
    // record.
    if (!record.is_object()) throw TypeFailure(QStringLiteral("item record is not an object"));
    try {
      run.copies.push_back(normalizedRecord(record));
    } catch (const std::exception&) {
      run.unreadableIds.append(qTextOrEmpty(record, "id"));
    }
  }
  return run;
}

// A copy of the records of a list with their data normalised, on two threads for a long list. A
// record whose data cannot be normalised is left out, and its id added to `unreadableIds`, so one
// damaged item does not take the others with it.
Json normalizedRecords(const Json& records, QStringList& unreadableIds) {
  if (!records.is_array()) throw TypeFailure(QStringLiteral("item list is not an array"));
  const auto part = [&records](std::size_t from, std::size_t to) { return normalizeRun(records, from, to); };
  // The earlier half's results are appended first below, so copies keep the input order.
  auto [earlier, later] = inTwoHalves(records.size(), part, part);
  Json copies = Json::array();
  copies.get_ref<Json::array_t&>().reserve(earlier.copies.size() + later.copies.size());
  for (NormalizedRun* run : {&earlier, &later}) {
    for (Json& copy : run->copies) copies.push_back(std::move(copy));
    unreadableIds += run->unreadableIds;
  }
  return copies;
}

// The text the search looks in: title, username, notes and each site, joined with single spaces.
QString searchTextOf(const Json& data) {
  std::string joined = textOrEmpty(data, "title");
  for (const char* key : {"username", "notes"}) joined.append(" ").append(textOrEmpty(data, key));
  for (const Json& site : data.at("uris")) joined.append(" ").append(textOrEmpty(site, "uri"));
  return toQString(joined).toLower();
}

}  // namespace

// Any other kind gives an empty QString.
QString kindLabel(const std::string& kind) {
  if (kind == "login") return QStringLiteral("Login");
  if (kind == "note") return QStringLiteral("Nota segura");
  if (kind == "card") return QStringLiteral("Cartão");
  if (kind == "identity") return QStringLiteral("Identidade");
  return {};
}

WorkspaceCatalog::WorkspaceCatalog(const Json& personalItems, const Json& sharedItems, Json collections)
    : m_personal(normalizedRecords(personalItems, m_unreadableIds)),
      m_shared(normalizedRecords(sharedItems, m_unreadableIds)),
      m_collections(std::move(collections)) {
  // Checked only after both item lists are normalised.
  if (!m_collections.is_array()) throw TypeFailure(QStringLiteral("collection list is not an array"));
  for (const Json& item : m_personal) {
    // Only live personal folders; shared folders are found through m_shared where needed.
    if (isFolder(item) && !itemIsDeleted(item)) m_folders.push_back(&item);
  }
  for (const Json* list : {&m_personal, &m_shared}) {
    for (const Json& item : *list) {
      // Deleted entries are kept so the trash scope can list them.
      if (isListedKind(item)) m_entries.push_back(&item);
    }
  }

  // By lower-cased title; equal titles keep the order of m_entries (a stable order, sorted with the
  // position as the tie-break: libstdc++'s stable_sort uses a buffer API that clang flags as deprecated).
  const auto preparing = [this](std::size_t from, std::size_t to) {
    std::vector<Listed> run;
    run.reserve(to - from);
    for (std::size_t index = from; index < to; ++index) run.push_back(prepare(m_entries[index]));
    return run;
  };
  // The halves are joined in order, so prepared[i] matches m_entries[i], the position that the
  // tie-break below compares.
  auto [prepared, later] = inTwoHalves(m_entries.size(), preparing, preparing);
  prepared.insert(prepared.end(), std::make_move_iterator(later.begin()),
                  std::make_move_iterator(later.end()));
  std::vector<std::size_t> order(prepared.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&prepared](std::size_t a, std::size_t b) {
    // Titles "Banco" and "banco" both become "banco" and compare equal, so the entry earlier in
    // m_entries comes first.
    const int byTitle = prepared[a].lowerTitle.compare(prepared[b].lowerTitle);
    return byTitle != 0 ? byTitle < 0 : a < b;
  });
  m_sorted.reserve(prepared.size());
  for (std::size_t position : order) m_sorted.push_back(std::move(prepared[position]));
  // Maps each item pointer to its row in m_sorted, so source() can reuse the precomputed text.
  for (std::size_t index = 0; index < m_sorted.size(); ++index)
    m_sortedIndex.insert(m_sorted[index].item, index);

  // The fixed scopes come first and "trash" last. A folder or collection whose id repeats one of
  // them takes over that slot's title, and a later "trash" call resets that slot's title to
  // "Lixeira".
  addLabel(QStringLiteral("all"), QStringLiteral("Todos os acessos"));
  addLabel(QStringLiteral("favorites"), QStringLiteral("Favoritos"));
  addLabel(QStringLiteral("personal"), QStringLiteral("Meu cofre"));
  addLabel(QStringLiteral("shared"), QStringLiteral("Compartilhados"));
  addLabel(QStringLiteral("unfiled"), QStringLiteral("Sem pasta"));
  for (const Json* folder : m_folders) addLabel(toQString(textOrEmpty(*folder, "id")), titleOf(*folder));
  for (const Json& collection : m_collections) {
    addLabel(toQString(textOrEmpty(collection, "id")),
             toQString(textOrEmpty(objectOrEmpty(collection, "data"), "title")));
  }
  for (const Json& item : m_shared) {
    if (isFolder(item) && !itemIsDeleted(item)) addLabel(toQString(textOrEmpty(item, "id")), titleOf(item));
  }
  addLabel(QStringLiteral("trash"), QStringLiteral("Lixeira"));
}

// The first call for an id fixes its position; later calls with the same id only replace the
// title, so a shared folder with a collection's id keeps the collection's slot and shows the
// folder's title.
void WorkspaceCatalog::addLabel(const QString& id, const QString& title) {
  const auto found = m_labelIndex.constFind(id);
  if (found != m_labelIndex.constEnd()) {
    m_scopeLabels[*found].second = title;
    return;
  }
  m_labelIndex.insert(id, m_scopeLabels.size());
  m_scopeLabels.emplace_back(id, title);
}

// Reads m_folders and m_collections through folderTitles and collectionSource, so both must be
// filled before any entry is prepared.
WorkspaceCatalog::Listed WorkspaceCatalog::prepare(const Json* item) const {
  const Json& data = dataOf(*item);
  Listed entry{item,
               toQString(textOrEmpty(data, "title")).toLower(),
               searchTextOf(data),
               textOrEmpty(data, "kind"),
               textOrEmpty(*item, "collection"),
               itemIsDeleted(*item),
               record::isTrue(data, "favorite"),
               data.contains("moved_to"),
               normalizedFolderIds(data),
               false,
               {}};
  if (entry.collection.empty()) {
    const QStringList titles = folderTitles(entry.folderIds);
    // Only personal items can be unfiled, and an item whose folder ids match no live personal
    // folder, such as one filed only in a deleted folder, counts as unfiled.
    entry.unfiled = titles.isEmpty();
    entry.source = personalSource(titles);
  } else {
    entry.source = collectionSource(entry.collection);
  }
  return entry;
}

QString WorkspaceCatalog::scopeLabel(const QString& id) const {
  const auto found = m_labelIndex.constFind(id);
  // An unknown id gives an empty QString.
  return found == m_labelIndex.constEnd() ? QString() : m_scopeLabels[*found].second;
}

WorkspaceSelection WorkspaceCatalog::select(const QString& scope) const {
  WorkspaceSelection selection;
  // An unknown scope falls back to "all".
  selection.scope = m_labelIndex.contains(scope) ? scope : QStringLiteral("all");
  const std::string id = toUtf8(selection.scope);

  // Shared folders are searched first, so a shared and a personal folder with the same id resolve
  // to the shared one.
  for (const Json& item : m_shared) {
    if (textOrEmpty(item, "id") == id && isFolder(item) && !itemIsDeleted(item)) {
      selection.folder = &item;
      selection.sharedFolder = true;
      break;
    }
  }
  if (selection.folder == nullptr) {
    const auto found = std::find_if(m_folders.begin(), m_folders.end(),
                                    [&](const Json* folder) { return textOrEmpty(*folder, "id") == id; });
    if (found != m_folders.end()) selection.folder = *found;
  }

  // A shared folder also selects its collection, so the list is narrowed to that collection and
  // then to the folder. Otherwise the scope id itself is looked up and selects a collection only
  // when one has that id.
  const std::string& collectionId =
      selection.sharedFolder ? textOrEmpty(*selection.folder, "collection") : id;
  for (const Json& collection : m_collections) {
    if (textOrEmpty(collection, "id") == collectionId) {
      selection.collection = &collection;
      break;
    }
  }
  return selection;
}

std::vector<const Json*> WorkspaceCatalog::foldersFor(const Json* collection) const {
  // Without a collection the folders offered are the live personal ones.
  if (collection == nullptr) return m_folders;
  const std::string& id = textOrEmpty(*collection, "id");
  std::vector<const Json*> folders;
  for (const Json& item : m_shared) {
    if (textOrEmpty(item, "collection") == id && isFolder(item) && !itemIsDeleted(item))
      folders.push_back(&item);
  }
  return folders;
}

std::vector<const Json*> WorkspaceCatalog::list(const WorkspaceSelection& selection,
                                                const QString& typeFilter, const QString& searchText) const {
  const QString& scope = selection.scope;
  const bool trash = scope == QLatin1String("trash");
  const bool favorites = scope == QLatin1String("favorites");
  const bool personalOnly = scope == QLatin1String("personal");
  const bool sharedOnly = scope == QLatin1String("shared");
  const bool unfiledOnly = scope == QLatin1String("unfiled");
  const std::string collectionId = selection.collection ? textOrEmpty(*selection.collection, "id") : kNoText;
  const std::string folderId = selection.folder ? textOrEmpty(*selection.folder, "id") : kNoText;
  const std::string kind = typeFilter == QLatin1String("all") ? kNoText : toUtf8(typeFilter);
  const QString needle = searchText.toLower();

  // Moved entries are never listed, and deleted entries appear only in the trash, which lists only
  // deleted entries.
  const auto isListed = [&](const Listed& entry) {
    if (entry.movedTo) return false;
    if (entry.deleted != trash) return false;
    if (favorites && !entry.favorite) return false;
    if (personalOnly && !entry.collection.empty()) return false;
    if (sharedOnly && entry.collection.empty()) return false;
    if (unfiledOnly && !entry.unfiled) return false;
    if (selection.collection && entry.collection != collectionId) return false;
    // A personal folder lists the personal items filed in it; a shared folder narrows its
    // collection to the items filed in it in the same way.
    if (selection.folder) {
      if (!selection.sharedFolder && !entry.collection.empty()) return false;
      if (!holdsFolder(entry.folderIds, folderId)) return false;
    }
    if (!kind.empty() && entry.kind != kind) return false;
    // Both sides are lower-cased, and an empty needle is contained in every search text, so an
    // empty search keeps everything else that passes.
    return entry.searchText.contains(needle);
  };

  // An entry that does not hold the last search text cannot hold one that contains it.
  std::vector<std::size_t> candidates;
  if (m_lastListing && m_lastListing->selection == selection && m_lastListing->typeFilter == typeFilter &&
      needle.contains(m_lastListing->needle)) {
    // Typing "ban" and then "banc" with the same selection and type rescans only the positions
    // kept for "ban".
    candidates = std::move(m_lastListing->positions);
  } else {
    candidates.resize(m_sorted.size());
    std::iota(candidates.begin(), candidates.end(), std::size_t{0});
  }
  // The stored positions have just been moved out, so the old listing is dropped until the new one
  // is stored below.
  m_lastListing.reset();
  const auto keptBetween = [&](std::size_t from, std::size_t to) {
    std::vector<std::size_t> kept;
    for (std::size_t i = from; i < to; ++i) {
      if (isListed(m_sorted[candidates[i]])) kept.push_back(candidates[i]);
    }
    return kept;
  };
  auto [kept, keptLater] = inTwoHalves(candidates.size(), keptBetween, keptBetween);
  // Candidates are ascending and the halves are joined in order, so kept positions stay in title
  // order.
  kept.insert(kept.end(), keptLater.begin(), keptLater.end());

  std::vector<const Json*> listed;
  listed.reserve(kept.size());
  for (const std::size_t position : kept) listed.push_back(m_sorted[position].item);
  m_lastListing = Listing{selection, typeFilter, needle, std::move(kept)};
  return listed;
}

// Titles follow the order of m_folders, not of folderIds, and ids with no live personal folder are
// skipped.
QStringList WorkspaceCatalog::folderTitles(const std::vector<std::string>& folderIds) const {
  QStringList titles;
  for (const Json* folder : m_folders) {
    if (holdsFolder(folderIds, textOrEmpty(*folder, "id"))) titles.append(titleOf(*folder));
  }
  return titles;
}

QString WorkspaceCatalog::collectionSource(const std::string& collectionId) const {
  for (const Json& collection : m_collections) {
    if (textOrEmpty(collection, "id") == collectionId) {
      return toQString(textOrEmpty(objectOrEmpty(collection, "data"), "title"));
    }
  }
  // Used when no collection carries the item's collection id.
  return QStringLiteral("Compartilhado");
}

QString WorkspaceCatalog::source(const Json& item) const {
  const auto prepared = m_sortedIndex.constFind(&item);
  // Entries prepared at construction reuse their cached source; folders, "trust" items and records
  // outside this catalog are worked out below.
  if (prepared != m_sortedIndex.constEnd()) return m_sorted[*prepared].source;
  const std::string& collectionId = textOrEmpty(item, "collection");
  // folderIdsOf is used here because the record's data may not be normalised.
  return collectionId.empty() ? personalSource(folderTitles(folderIdsOf(objectOrEmpty(item, "data"))))
                              : collectionSource(collectionId);
}

// Without a collection, new items are always accepted; "view" collections never accept them. A
// collection of kind "item" accepts one only while no shared record, deleted or folder included,
// belongs to it yet.
bool WorkspaceCatalog::acceptsNewItems(const WorkspaceSelection& selection) const {
  if (selection.collection == nullptr) return true;
  const Json& collection = *selection.collection;
  if (textOrEmpty(collection, "permission") == "view") return false;
  if (textOrEmpty(collection, "kind") != "item") return true;
  const std::string& id = textOrEmpty(collection, "id");
  return std::none_of(m_shared.begin(), m_shared.end(),
                      [&](const Json& item) { return textOrEmpty(item, "collection") == id; });
}

bool itemIsDeleted(const Json& item) {
  return record::isTrue(item, "deleted");
}

bool itemIsShared(const Json& item) {
  return !textOrEmpty(item, "collection").empty();
}

bool isEditable(const Json& item, bool writesAllowed) {
  // Personal items are editable whenever writes are allowed; shared ones only when their
  // permission is not "view".
  return writesAllowed && (!itemIsShared(item) || textOrEmpty(item, "permission") != "view");
}

}  // namespace kd
