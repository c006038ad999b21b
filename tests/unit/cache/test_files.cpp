/*
 * Small file helpers for tests: they read and write whole files, read and set permission bits, and
 * swap the process umask for a scope, restoring it in the destructor.
 */
#include "test_files.h"

#include <sys/stat.h>

#include <QFile>
#include <filesystem>
#include <system_error>

namespace kd::test {

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool putFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QString modeOf(const QString& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path.toStdU16String(), error);
  if (error) return QStringLiteral("absent");
  // Keeps only the permission bits and prints them in octal with at least three digits, so 0644
  // becomes "0644".
  const auto bits = static_cast<unsigned>(status.permissions() & std::filesystem::perms::mask);
  return QStringLiteral("0%1").arg(bits, 3, 8, QLatin1Char('0'));
}

bool setMode(const QString& path, int mode) {
  std::error_code error;
  std::filesystem::permissions(path.toStdU16String(), static_cast<std::filesystem::perms>(mode), error);
  return !error;
}

// umask returns the mask it replaces; that mask is kept so the destructor can put it back.
UmaskScope::UmaskScope(int mask) : m_earlier(static_cast<int>(::umask(static_cast<mode_t>(mask)))) {}

UmaskScope::~UmaskScope() {
  ::umask(static_cast<mode_t>(m_earlier));
}

}  // namespace kd::test
