#pragma once

#include <QString>
#include <vector>

#include "core/json.h"
#include "transfer/import_source.h"

namespace kd {

// What an import will create, compared with the vault it goes into. Nothing is written to make it.
struct ImportPlan {
  ImportLayout layout = ImportLayout::BrowserCsv;
  // The rows that are new to the vault.
  std::vector<ImportRow> fresh;
  // Rows whose title, user name and first site equal those of an entry already in the vault (or
  // of an earlier row of the file); created only when the person asks for them.
  std::vector<ImportRow> duplicates;
  std::vector<SkippedRow> skipped;
  // Folder titles the vault lacks: created before the entries.
  std::vector<QString> newFolders;
  bool latin1 = false;

  // The entries an import creates, with or without the duplicates.
  std::vector<const ImportRow*> rowsToCreate(bool includeDuplicates) const;
  // Counts of the entries to create by kind: "login", "note", anything else.
  int countOf(const char* kind, bool includeDuplicates) const;
  int otherCount(bool includeDuplicates) const;
};

// Compares `source` with the vault's items ({"id", "deleted", "data"}; items in the trash do not
// count).
ImportPlan planImport(ImportSource source, const Json& vaultItems);

// The key by which an entry is recognised as already present: title, user name and first site.
QString duplicateKey(const Json& data);

// The id of the vault's folder with this title (not in the trash), or "".
std::string folderIdTitled(const Json& vaultItems, const QString& title);

}  // namespace kd
