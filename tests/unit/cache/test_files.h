#pragma once

#include <QByteArray>
#include <QString>

namespace kd::test {

// The whole content of a file, or an empty array when it cannot be read.
QByteArray contentOf(const QString& path);
// Writes the whole content of a file; false when that fails.
bool putFile(const QString& path, const QByteArray& content);

// The permission bits of a file or directory in octal ("0644" and the like), or "absent".
QString modeOf(const QString& path);
// Sets the permission bits of a file or directory; false when that fails.
bool setMode(const QString& path, int mode);

// Sets the process's umask for the life of the object, then restores the earlier one.
class UmaskScope {
 public:
  explicit UmaskScope(int mask);
  ~UmaskScope();
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  int m_earlier;
};

}  // namespace kd::test
