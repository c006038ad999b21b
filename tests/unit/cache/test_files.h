#pragma once

#include <QByteArray>
#include <QString>

namespace kd::test {

// The whole content of a file, or an empty array when it cannot be read.
QByteArray contentOf(const QString& path);
// Writes the whole content of a file; false when that fails.
bool putFile(const QString& path, const QByteArray& content);

}  // namespace kd::test
