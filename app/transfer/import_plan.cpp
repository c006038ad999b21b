/*
 * Compares the rows read from an import file with the vault's items and decides which rows are
 * new, which repeat an entry already present and which folder titles must be created, without
 * writing anything. An entry's identity is its duplicateKey, built from title, user name and first
 * site. planImport gathers the keys of the live non-folder items, then sends each row to fresh or
 * duplicates, keeping file order. rowsToCreate hands out pointers into the plan's own vectors, and
 * the count methods build on it.
 */
#include "transfer/import_plan.h"

#include <QSet>
#include <algorithm>

#include "core/json_fields.h"

namespace kd {
namespace {

// An item counts only when it is an object, its "deleted" flag is not true and its "data" is an
// object, so items in the trash or with damaged data are ignored everywhere below.
bool isLive(const Json& item) {
  return item.is_object() && !record::isTrue(item, "deleted") && item.contains("data") &&
         item["data"].is_object();
}

// A non-empty "uris" array wins over "url" even when its first uri is empty; both are compared
// trimmed and lower-cased.
QString firstSite(const Json& data) {
  const auto sites = data.find("uris");
  if (sites != data.end() && sites->is_array() && !sites->empty())
    return qTextOrEmpty(sites->front(), "uri").trimmed().toLower();
  return qTextOrEmpty(data, "url").trimmed().toLower();
}

}  // namespace

QString duplicateKey(const Json& data) {
  // NUL separates the parts, so "ab"+"c" and "a"+"bc" give different keys; the user name is
  // compared as written, untrimmed.
  return qTextOrEmpty(data, "title").trimmed() + QChar(0) + qTextOrEmpty(data, "username") + QChar(0) +
         firstSite(data);
}

std::string folderIdTitled(const Json& vaultItems, const QString& title) {
  for (const Json& item : vaultItems) {
    if (!isLive(item) || !record::hasText(item["data"], "kind", "folder")) continue;
    if (qTextOrEmpty(item["data"], "title").trimmed() == title) return textOrEmpty(item, "id");
  }
  return {};
}

// The pointers stay valid only while this plan lives and its vectors are not changed.
std::vector<const ImportRow*> ImportPlan::rowsToCreate(bool includeDuplicates) const {
  std::vector<const ImportRow*> rows;
  rows.reserve(fresh.size() + (includeDuplicates ? duplicates.size() : 0));
  for (const ImportRow& row : fresh) rows.push_back(&row);
  // Adding duplicates breaks file order, so the list is sorted by line to put them back among the
  // fresh rows.
  if (includeDuplicates) {
    for (const ImportRow& row : duplicates) rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [](const ImportRow* a, const ImportRow* b) { return a->line < b->line; });
  }
  return rows;
}

int ImportPlan::countOf(const char* kind, bool includeDuplicates) const {
  const auto rows = rowsToCreate(includeDuplicates);
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [kind](const ImportRow* row) {
    return record::hasText(row->data, "kind", kind);
  }));
}

int ImportPlan::otherCount(bool includeDuplicates) const {
  return static_cast<int>(rowsToCreate(includeDuplicates).size()) - countOf("login", includeDuplicates) -
         countOf("note", includeDuplicates);
}

ImportPlan planImport(ImportSource source, const Json& vaultItems) {
  ImportPlan plan;
  plan.layout = source.layout;
  plan.skipped = std::move(source.skipped);
  plan.latin1 = source.latin1;
  QSet<QString> known;
  for (const Json& item : vaultItems) {
    if (!isLive(item) || record::hasText(item["data"], "kind", "folder")) continue;
    known.insert(duplicateKey(item["data"]));
  }
  for (ImportRow& row : source.rows) {
    const QString key = duplicateKey(row.data);
    if (known.contains(key)) {
      plan.duplicates.push_back(std::move(row));
    } else {
      // Adding the row's own key makes a later row of the same file with the same key a duplicate.
      known.insert(key);
      plan.fresh.push_back(std::move(row));
    }
  }
  for (const QString& folder : source.folders)
    if (folderIdTitled(vaultItems, folder).empty()) plan.newFolders.push_back(folder);
  return plan;
}

}  // namespace kd
