#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kd::server {

// The files of the update feed: they all lie directly inside one folder (the appcast and the
// packages it names) and are served as they are.

const QString kAppcastFileName = QStringLiteral("appcast.xml");

// Whether `name` may name a feed file: letters, digits, ".", "_", "+" and "-" only, not starting
// with a dot (so never "." or ".." and no hidden file), at most 255 characters.
bool isFeedFileName(const QString& name);

// The media type a feed file is served with: the appcast as RSS, a ".deb" as a Debian package,
// anything else as plain bytes.
QByteArray feedContentType(const QString& name);

// The bytes of the regular file `name` directly inside `dir`; nothing when the name is not a feed
// file name, or the file is missing, a folder, a symbolic link (never followed) or anything else
// but a regular file. A file larger than policy::kMaxUpdateFileBytes raises std::runtime_error.
std::optional<QByteArray> readFeedFile(const QString& dir, const QString& name);

}  // namespace kd::server
