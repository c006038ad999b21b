/*
 * Gives the installation identifier from its file, or writes a fresh UUID when the file is
 * missing, larger than 4096 bytes or not a well-formed identifier. value() caches the result or
 * the first failure for the life of the object.
 */
#include "storage/installation_id.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <utility>

#include "core/local_files.h"

namespace kd {
namespace {

// A sound identifier is 36 characters; a larger file is damaged whatever it holds.
constexpr qint64 kMaxFileBytes = 4096;

bool isSoundIdentifier(const QString& text) {
  // Exactly 36 lowercase hex digits or hyphens. An uppercase or braced form fails the match and is
  // replaced by a new identifier.
  static const QRegularExpression pattern(QStringLiteral("^[a-f0-9-]{36}$"));
  return pattern.match(text).hasMatch();
}

}  // namespace

InstallationId::InstallationId(const QString& directory) : m_directory(QDir::cleanPath(directory)) {}

QString InstallationId::path() const {
  return m_directory + QStringLiteral("/installation-id");
}

QString InstallationId::value() {
  // A remembered failure is raised again rather than retried, so every call after a failed first
  // one fails the same way.
  if (m_failure) std::rethrow_exception(m_failure);
  if (m_value.isEmpty()) {
    try {
      m_value = loadOrCreate();
    } catch (...) {
      m_failure = std::current_exception();
      throw;
    }
  }
  return m_value;
}

QString InstallationId::loadOrCreate() const {
  ensureDirectory(m_directory);
  keepPrivate(path());
  if (QFile::exists(path())) {
    if (const auto content = readFileUpTo(path(), kMaxFileBytes)) {
      // Trimming accepts a file that ends in a newline.
      const QString stored = QString::fromUtf8(*content).trimmed();
      if (isSoundIdentifier(stored)) return stored;
    }
  }
  // QUuid prints lowercase hex without braces, 36 characters, so the new identifier passes
  // isSoundIdentifier next time.
  const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
  writeFileDurably(path(), created.toUtf8());
  return created;
}

}  // namespace kd
