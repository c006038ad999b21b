#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kd {

// Small file operations for the application's own files. Every failure raises a GeneralFailure
// that names the file (never its directory), so the person sees which file could not be used.

// Creates the directory with all missing parents.
void ensureDirectory(const QString& path);

// The whole content of a file, or none when it is longer than maxBytes. The length is checked
// before anything is read, and no more than maxBytes + 1 bytes are ever read.
std::optional<QByteArray> readFileUpTo(const QString& path, qint64 maxBytes);

// Writes the whole content through a temporary file that is flushed to disk and then renamed,
// so the file holds either its old or its new content.
void writeFileDurably(const QString& path, QByteArrayView data);

// Moves `from` onto `to` in one step, replacing `to` if it exists.
void replaceFile(const QString& from, const QString& to);

// Copies `from` to `to`, replacing `to` if it exists.
void copyFileReplacing(const QString& from, const QString& to);

// Deletes the file if it exists.
void removeFileIfPresent(const QString& path);

}  // namespace kd
