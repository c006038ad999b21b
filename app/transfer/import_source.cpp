/*
 * Turns an import file into rows of normalized entry data, folder titles and skipped rows with
 * their reasons. readCsvSource parses the text and recognises the layout from the header. It maps
 * header names to column indexes and builds each row through entryOf. readExportSource does the
 * same for an opened export document and recovers folder titles from the folder items by id. Rows
 * keep their line, or their 1-based position in the export list, for reporting, and addFolder
 * keeps folder titles unique in first-seen order.
 */
#include "transfer/import_source.h"

#include <QHash>
#include <QUrl>
#include <algorithm>
#include <array>
#include <optional>
#include <variant>

#include "core/failures.h"
#include "core/json_fields.h"
#include "vault/entry.h"
#include "vault/otp.h"

namespace kd {
namespace {

// The column of each known name in a header, by lower-cased name.
using Columns = QHash<QString, int>;

// When a name repeats, its first column wins; names are trimmed and lower-cased, so " Name " and
// "name" match.
Columns columnsOf(const QStringList& header) {
  Columns columns;
  for (int i = 0; i < header.size(); ++i) {
    const QString name = header.at(i).trimmed().toLower();
    if (!columns.contains(name)) columns.insert(name, i);
  }
  return columns;
}

template <std::size_t N>
bool hasAll(const Columns& columns, const std::array<const char*, N>& names) {
  return std::all_of(names.begin(), names.end(),
                     [&](const char* name) { return columns.contains(QString::fromLatin1(name)); });
}

constexpr std::array<const char*, 4> kBrowserColumns{"name", "url", "username", "password"};
constexpr std::array<const char*, 6> kGroupedColumns{"group",    "title", "username",
                                                     "password", "url",   "notes"};

// A column missing from the header, or beyond the end of a short row, reads as an empty text.
QString cell(const QStringList& fields, const Columns& columns, const char* name) {
  const int column = columns.value(QString::fromLatin1(name), -1);
  return column >= 0 && column < fields.size() ? fields.at(column) : QString();
}

// The host of a site, for an entry that has no title.
QString hostOf(const QString& site) {
  QString text = site.trimmed();
  if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("https://"));
  return QUrl(text).host();
}

struct RowTexts {
  QString title;
  QString username;
  QString password;
  QString url;
  QString notes;
  QString totp;
};

// The entry of one row, or the reason it cannot be imported.
std::variant<Json, QString> entryOf(const RowTexts& texts) {
  // Title, site and key are tested trimmed, but user name, password and notes are not, so a row
  // whose only data is spaces in the password is still imported.
  if (texts.title.trimmed().isEmpty() && texts.username.isEmpty() && texts.password.isEmpty() &&
      texts.url.trimmed().isEmpty() && texts.notes.isEmpty() && texts.totp.trimmed().isEmpty())
    return QStringLiteral("A linha não tem dados para importar.");
  const QString key = texts.totp.trimmed();
  if (!key.isEmpty()) {
    try {
      otpConfig(key);  // the editor's check; the decoded key is zeroed at once
    } catch (const FormatFailure& failure) {
      // The row is skipped, with otpConfig's own sentence as its reason.
      return failure.text();
    }
  }
  QString title = texts.title.trimmed();
  // The title falls back to the site's host, then the user name, then a fixed name, so every entry
  // has a title.
  if (title.isEmpty()) title = hostOf(texts.url);
  if (title.isEmpty()) title = texts.username.trimmed();
  if (title.isEmpty()) title = QStringLiteral("Sem nome");
  // A row with only a title and notes becomes a note; any row with a user name, password, site or
  // key is a login.
  const bool note =
      texts.username.isEmpty() && texts.password.isEmpty() && texts.url.trimmed().isEmpty() && key.isEmpty();
  Json data = Json::object();
  data["kind"] = note ? "note" : "login";
  data["title"] = toUtf8(title);
  data["username"] = toUtf8(texts.username);
  data["password"] = toUtf8(texts.password);
  data["url"] = toUtf8(texts.url.trimmed());
  data["notes"] = toUtf8(texts.notes);
  data["totp"] = toUtf8(key);
  // normalizeEntry fills the remaining known keys with their defaults.
  return normalizeEntry(data);
}

void addFolder(ImportSource& source, const QString& folder) {
  // An empty title is not a folder, and a repeated title keeps its first position.
  if (!folder.isEmpty() &&
      std::find(source.folders.begin(), source.folders.end(), folder) == source.folders.end())
    source.folders.push_back(folder);
}

}  // namespace

QString layoutName(ImportLayout layout) {
  switch (layout) {
    case ImportLayout::BrowserCsv:
      return QStringLiteral("CSV de navegador");
    case ImportLayout::GroupedCsv:
      return QStringLiteral("CSV com grupos");
    case ImportLayout::VaultExport:
      return QStringLiteral("Exportação do Keldora");
  }
  // Reached only for a value outside the enumerators, giving an empty name.
  return {};
}

ImportSource readCsvSource(const ImportText& text, QChar separator) {
  std::vector<CsvRecord> records = parseCsv(text.text, separator);
  // No records at all, not even a header, means the file holds nothing to read.
  if (records.empty()) throw FormatFailure(QStringLiteral("O arquivo está vazio."));
  const Columns columns = columnsOf(records.front().fields);
  ImportSource source;
  source.latin1 = text.latin1;
  // The grouped layout is tested first, so a header with both sets of names is read as grouped. A
  // header read with commas that comes out as one field holding semicolons points to the wrong
  // separator, so that message names the option to tick.
  if (hasAll(columns, kGroupedColumns))
    source.layout = ImportLayout::GroupedCsv;
  else if (hasAll(columns, kBrowserColumns))
    source.layout = ImportLayout::BrowserCsv;
  else if (separator == QLatin1Char(',') && records.front().fields.size() == 1 &&
           records.front().fields.front().contains(QLatin1Char(';')))
    throw FormatFailure(QStringLiteral(
        "O cabeçalho parece separado por ponto e vírgula. Marque \"Separado por ponto e vírgula\" e tente de "
        "novo."));
  else
    throw FormatFailure(QStringLiteral(
        "O cabeçalho do arquivo não é de um formato conhecido. Use CSV de navegador (name,url,username,"
        "password) ou CSV com grupos (Group,Title,Username,Password,URL,Notes)."));

  // Every data row is measured against the header's width.
  const qsizetype width = records.front().fields.size();
  const bool grouped = source.layout == ImportLayout::GroupedCsv;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const CsvRecord& record = records[i];
    // A browser file may leave out the trailing note of a row; anything else must match the header.
    const bool shortNote = !grouped && record.fields.size() == width - 1 &&
                           columns.value(QStringLiteral("note"), -1) == width - 1;
    // For example, with header name,url,username,password,note (width 5) a row of 4 fields is
    // accepted, and cell reads its note as "" because column 4 is past the row's end.
    if (record.fields.size() != width && !shortNote) {
      source.skipped.push_back({record.line, QStringLiteral("A linha tem %1 colunas; o cabeçalho tem %2.")
                                                 .arg(record.fields.size())
                                                 .arg(width)});
      continue;
    }
    RowTexts texts;
    // The two layouts name the title and notes columns differently; "totp" is read in either
    // layout when the header has it.
    texts.title = cell(record.fields, columns, grouped ? "title" : "name");
    texts.username = cell(record.fields, columns, "username");
    texts.password = cell(record.fields, columns, "password");
    texts.url = cell(record.fields, columns, "url");
    texts.notes = cell(record.fields, columns, grouped ? "notes" : "note");
    texts.totp = cell(record.fields, columns, "totp");
    auto entry = entryOf(texts);
    if (auto* reason = std::get_if<QString>(&entry)) {
      source.skipped.push_back({record.line, *reason});
      continue;
    }
    // Only the grouped layout carries folders; the group name is trimmed, and an empty one files
    // the entry in no folder.
    const QString folder = grouped ? cell(record.fields, columns, "group").trimmed() : QString();
    addFolder(source, folder);
    source.rows.push_back({record.line, std::move(std::get<Json>(entry)), folder});
  }
  return source;
}

ImportSource readExportSource(const Json& document) {
  // The document was sealed under the export password, yet whoever knew it could have written
  // anything: a damaged list is refused, a damaged item is skipped like a damaged CSV row.
  const auto list = document.is_object() ? document.find("items") : document.end();
  // A document that is not an object is treated like one without an item list.
  if (list == document.end() || !list->is_array())
    throw FormatFailure(QStringLiteral("A exportação não tem a lista de itens e não pode ser importada."));
  ImportSource source;
  source.layout = ImportLayout::VaultExport;
  // Folder ids of the exported vault, by their titles.
  QHash<QString, QString> folderTitles;
  // A first pass maps every folder item's id to its trimmed title, so an entry finds its folder
  // title wherever that folder stands in the list.
  for (const Json& item : *list) {
    const Json& data = objectOrEmpty(item, "data");
    if (!record::hasText(data, "kind", "folder")) continue;
    const QString title = qTextOrEmpty(data, "title").trimmed();
    folderTitles.insert(qTextOrEmpty(item, "id"), title);
    addFolder(source, title);
  }
  int position = 0;
  for (const Json& item : *list) {
    // Position counts every item, folders and skipped ones included, so it names the item's place
    // in the list.
    ++position;
    Json data;
    try {
      // Any TypeFailure while taking or normalizing "data" skips just this item.
      data = normalizeEntry(objectField(item, "data"));
    } catch (const TypeFailure&) {
      source.skipped.push_back({position, QStringLiteral("O item não pôde ser lido.")});
      continue;
    }
    const std::string kind = textOrEmpty(data, "kind");
    if (kind == "folder") continue;
    if (kind == "trust") {
      source.skipped.push_back({position, QStringLiteral("Registros de confiança não são importados.")});
      continue;
    }
    const Json folders = entryFolderIds(data);
    // Only the first folder is kept; an id that has no folder item in the list gives "", which
    // means no folder.
    const QString folder =
        folders.empty() ? QString() : folderTitles.value(toQString(folders.front().get<std::string>()));
    // The exported vault's folder ids mean nothing in the target vault; runImport files the row
    // again by its folder title.
    data["folder_id"] = "";
    data["folder_ids"] = Json::array();
    source.rows.push_back({position, std::move(data), folder});
  }
  return source;
}

}  // namespace kd
