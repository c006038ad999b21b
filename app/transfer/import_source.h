#pragma once

#include <QString>
#include <vector>

#include "core/json.h"
#include "transfer/csv_text.h"

namespace kd {

// The kinds of file an import reads.
enum class ImportLayout {
  // "CSV de navegador": name,url,username,password[,note].
  BrowserCsv,
  // "CSV com grupos": Group,Title,Username,Password,URL,Notes[,TOTP…]; groups become folders.
  GroupedCsv,
  // Our own encrypted export.
  VaultExport,
};

// One entry to create: its normalized data without a folder, and the title of the folder it goes
// to ("" for none).
struct ImportRow {
  int line = 0;
  Json data;
  QString folder;
};

// A row left out, and why, in a sentence for the person.
struct SkippedRow {
  int line = 0;
  QString reason;
};

// What a file holds, read and checked, before it is compared with the vault.
struct ImportSource {
  ImportLayout layout = ImportLayout::BrowserCsv;
  std::vector<ImportRow> rows;
  std::vector<SkippedRow> skipped;
  // Folder titles in the order they first appear (folders without entries included).
  std::vector<QString> folders;
  bool latin1 = false;
};

// Reads a CSV text of one of the two layouts, recognised by its header (names compared without
// case and surrounding spaces). A text of neither raises a FormatFailure; a row that cannot be
// used is listed in `skipped` with its line.
ImportSource readCsvSource(const ImportText& text, QChar separator);

// Reads the opened document of our export: {"items": [{"id", "data"}]}, folders among them.
ImportSource readExportSource(const Json& document);

// The display name of a layout.
QString layoutName(ImportLayout layout);

}  // namespace kd
