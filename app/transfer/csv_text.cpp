/*
 * Loads an import file within a size limit, decodes it to text and splits it into CSV records.
 * readImportFile checks the size before and while reading, and decodeImportText drops a UTF-8 byte
 * order mark and falls back to Latin-1 on invalid UTF-8. parseCsv walks the text once with a
 * quoted state and tags each record with the line it starts on.
 */
#include "transfer/csv_text.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

#include "core/failures.h"
#include "core/local_files.h"

namespace kd {
namespace {

bool allEmpty(const QStringList& fields) {
  return std::all_of(fields.begin(), fields.end(), [](const QString& field) { return field.isEmpty(); });
}

}  // namespace

QByteArray readImportFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile())
    throw FormatFailure(QStringLiteral("O arquivo %1 não foi encontrado.").arg(info.fileName()));
  if (info.size() > kImportFileMaxBytes)
    throw FormatFailure(QStringLiteral("O arquivo tem mais de 20 MB e não pode ser importado."));
  std::optional<QByteArray> content;
  try {
    // The limit is applied again during the read, because the file can change after the size check
    // above. A read failure becomes a sentence that names the file.
    content = readFileUpTo(path, kImportFileMaxBytes);
  } catch (const GeneralFailure&) {
    throw FormatFailure(QStringLiteral("O arquivo %1 não pôde ser lido.").arg(info.fileName()));
  }
  // It grew while it was read.
  if (!content) throw FormatFailure(QStringLiteral("O arquivo tem mais de 20 MB e não pode ser importado."));
  return *content;
}

ImportText decodeImportText(const QByteArray& bytes) {
  QByteArrayView body(bytes);
  if (body.startsWith("\xEF\xBB\xBF")) body = body.sliced(3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(body);
  if (!utf8.hasError()) return {std::move(text), false};
  // Latin-1 maps every byte to a character, so this fallback cannot fail. The true flag tells the
  // caller the text was not UTF-8.
  return {QString::fromLatin1(body), true};
}

std::vector<CsvRecord> parseCsv(const QString& text, QChar separator) {
  std::vector<CsvRecord> records;
  CsvRecord current{1, {}};
  QString field;
  int line = 1;
  int quoteLine = 0;
  bool quoted = false;
  // The field began with a quote; characters after its closing quote are kept as they are.
  bool fieldStarted = false;
  const auto endField = [&] {
    current.fields.append(field);
    field.clear();
    fieldStarted = false;
  };
  const auto endRecord = [&] {
    endField();
    // Records whose fields are all empty, such as blank lines or lines of separators only, are
    // dropped.
    if (!allEmpty(current.fields)) records.push_back(std::move(current));
    current = CsvRecord{line, {}};
  };

  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (quoted) {
      if (c == QLatin1Char('"')) {
        if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
          field.append(c);
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == QLatin1Char('\n')) ++line;
        field.append(c);
      }
      continue;
    }
    if (c == QLatin1Char('"') && !fieldStarted) {
      quoted = true;
      fieldStarted = true;
      quoteLine = line;
    } else if (c == separator) {
      endField();
    } else if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) {
      continue;  // the LF that follows ends the record
    } else if (c == QLatin1Char('\n')) {
      ++line;
      endRecord();
    } else {
      field.append(c);
      fieldStarted = true;
    }
  }
  if (quoted)
    throw FormatFailure(
        QStringLiteral("Aspas abertas na linha %1 não foram fechadas até o fim do arquivo.").arg(quoteLine));
  // This closes the last record even without a final LF. A trailing LF leaves an empty record,
  // which endRecord drops.
  endRecord();
  return records;
}

}  // namespace kd
