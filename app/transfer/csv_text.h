#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

namespace kd {

// The largest file an import reads: the size is checked before the file is read.
inline constexpr qint64 kImportFileMaxBytes = qint64{20} * 1024 * 1024;

// The text of a file to import. UTF-8 with or without a byte-order mark; a file that is not
// valid UTF-8 is read as Latin-1 (ISO-8859-1), where every byte is a character.
struct ImportText {
  QString text;
  bool latin1 = false;
};

// The whole file at `path`; a FormatFailure with a sentence for the person when it cannot be
// read or is larger than kImportFileMaxBytes (nothing beyond the limit is read).
QByteArray readImportFile(const QString& path);

ImportText decodeImportText(const QByteArray& bytes);

// One record of a CSV text: its fields and the line of the file where it starts (1 for the first).
struct CsvRecord {
  int line = 0;
  QStringList fields;
};

// The records of a CSV text (RFC 4180): fields separated by `separator`, records by CRLF or LF;
// a field in double quotes may hold separators, line breaks and doubled quotes. Records whose
// fields are all empty are left out. A quote left open at the end of the text raises a
// FormatFailure that names the line where the field starts.
std::vector<CsvRecord> parseCsv(const QString& text, QChar separator);

}  // namespace kd
