// Import readers: the bytes of a file to import, read as a CSV of either layout with either
// separator, and as the opened document of an export.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/failures.h"
#include "core/json.h"
#include "transfer/csv_text.h"
#include "transfer/import_source.h"
#include "vault/entry.h"

namespace {

// The records written back as CSV with every field quoted.
QString quoted(const std::vector<kd::CsvRecord>& records, QChar separator) {
  QString text;
  for (const kd::CsvRecord& record : records) {
    QStringList fields;
    for (QString field : record.fields)
      fields.append(QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                    QLatin1Char('"'));
    text += fields.join(separator) + QStringLiteral("\r\n");
  }
  return text;
}

// Every row read is a normalized entry, in the order of the file.
void checkSource(const kd::ImportSource& source) {
  int line = 0;
  for (const kd::ImportRow& row : source.rows) {
    if (row.line < line || row.line < 1) __builtin_trap();
    line = row.line;
    if (kd::normalizeEntry(row.data) != row.data) __builtin_trap();
  }
}

void readAsCsv(const kd::ImportText& text, QChar separator) {
  std::vector<kd::CsvRecord> records;
  try {
    records = kd::parseCsv(text.text, separator);
  } catch (const kd::FormatFailure&) {
    return;
  }
  int line = 0;
  for (const kd::CsvRecord& record : records) {
    if (record.line <= line) __builtin_trap();
    line = record.line;
  }
  // Written back with quotes, the records read the same.
  const std::vector<kd::CsvRecord> again = kd::parseCsv(quoted(records, separator), separator);
  if (again.size() != records.size()) __builtin_trap();
  for (std::size_t i = 0; i < records.size(); ++i)
    if (again[i].fields != records[i].fields) __builtin_trap();
  try {
    checkSource(kd::readCsvSource(text, separator));
  } catch (const kd::FormatFailure&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const kd::ImportText text = kd::decodeImportText(bytes);
  readAsCsv(text, QLatin1Char(','));
  readAsCsv(text, QLatin1Char(';'));
  kd::Json document;
  try {
    document = kd::parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const kd::FormatFailure&) {
    return 0;
  }
  try {
    checkSource(kd::readExportSource(document));
  } catch (const kd::FormatFailure&) {
  }
  return 0;
}
