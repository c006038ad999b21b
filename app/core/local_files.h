#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kd {

// Small file operations for the application's own files. Every failure raises a GeneralFailure
// that names the file (never its directory), so the person sees which file could not be used.
// The files hold account data, so they are readable by their owner only: directories are created
// 0700 and files 0600, whatever the umask. Every change of a name is followed by a sync of its
// directory, so that it survives a power cut.

// Creates the directory with all missing parents. The directory itself is created private, and
// an existing one is narrowed to its owner.
void ensureDirectory(const QString& path);

// Takes every permission of the group and of others away from an existing file or directory;
// nothing when it is absent.
void keepPrivate(const QString& path);

// The whole content of a file, or none when it is longer than maxBytes. The length is checked
// before anything is read, and no more than maxBytes + 1 bytes are ever read.
std::optional<QByteArray> readFileUpTo(const QString& path, qint64 maxBytes);

// Writes the whole content through a private temporary file that is flushed to disk and then
// renamed, so the file holds either its old or its new content.
void writeFileDurably(const QString& path, QByteArrayView data);

// Moves `from` onto `to` in one step, replacing `to` if it exists.
void replaceFile(const QString& from, const QString& to);

// Gives the file `from` the second name `to` (a hard link: no copy, no extra space), replacing
// `to` if it exists. Since every write here replaces a file by renaming a new one over it, `to`
// keeps the content `from` has now. Where the file system has no hard links, `to` is a copy.
void linkFileReplacing(const QString& from, const QString& to);

// Deletes the file if it exists.
void removeFileIfPresent(const QString& path);

}  // namespace kd
