/*
 * Reads, writes, archives and deletes the offline cache file and its companion files. write
 * validates and serialises first, writes the next document to .pending, gives the current file the
 * second name .previous and renames .pending over the cache file. read and write both run
 * keepFilesPrivate before touching files, and read validates what it loads just as write does.
 */
#include "storage/vault_cache.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <utility>

#include "core/failures.h"
#include "core/local_files.h"
#include "storage/vault_cache_validation.h"

namespace kd {
namespace {

[[noreturn]] void tooLarge() {
  throw FormatFailure(QStringLiteral("Cofre local acima do limite de 16 MB."));
}

QString pendingPath(const QString& path) {
  return path + QStringLiteral(".pending");
}
QString previousPath(const QString& path) {
  return path + QStringLiteral(".previous");
}
QString retiredPrefix(const QString& path) {
  return path + QStringLiteral(".retired-");
}

}  // namespace

QString VaultCache::applicationSupportDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

VaultCache::VaultCache(const QString& directory) : m_directory(QDir::cleanPath(directory)) {}

QString VaultCache::path() const {
  return m_directory + QStringLiteral("/keldora-cache-v1.json");
}

const Json& VaultCache::validate(const Json& document) {
  return validateCacheDocument(document);
}

void VaultCache::write(const Json& document) const {
  validate(document);
  const std::string text = dumpJson(document);
  // The size is checked on the serialised text, before any file is touched, against the same 16
  // MiB limit that read enforces.
  if (text.size() > static_cast<std::size_t>(kMaxBytes)) tooLarge();
  ensureDirectory(m_directory);
  keepFilesPrivate();
  const QString pending = pendingPath(path());
  // A ".pending" left by an interrupted write goes first, so that it never holds the space the
  // new one needs.
  removeFileIfPresent(pending);
  writeFileDurably(pending, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  try {
    // A failure here or in the rename leaves the cache file as it was. A first write has no cache
    // file, so it produces no .previous.
    if (QFile::exists(path())) linkFileReplacing(path(), previousPath(path()));
    replaceFile(pending, path());
  } catch (const GeneralFailure&) {
    // The cache file is as it was; the unused document would only take space.
    QFile::remove(pending);
    throw;
  }
}

std::optional<Json> VaultCache::read() const {
  keepFilesPrivate();
  if (!QFile::exists(path())) return std::nullopt;
  const auto content = readFileUpTo(path(), kMaxBytes);
  // readFileUpTo yields nothing for a file over kMaxBytes, which is reported as too large rather
  // than as invalid.
  if (!content) tooLarge();
  Json document =
      parseJson(std::string_view(content->constData(), static_cast<std::size_t>(content->size())));
  validate(document);
  return document;
}

void VaultCache::archiveBeforeReconnection(const QString& userId, const QString& keyId) const {
  const auto document = read();
  if (!document) return;
  // Both values come from a validated document, so the copy's name holds a plain UUID.
  if ((*document)["user_id"] == toUtf8(userId) && (*document)["keyring"]["key_id"] == toUtf8(keyId)) {
    linkFileReplacing(path(), retiredPrefix(path()) + keyId);
  }
}

void VaultCache::clear() const {
  // The .retired- copies go first, then the cache file and its companions. Absent files are
  // skipped.
  for (const QString& file : retiredFiles()) removeFileIfPresent(file);
  removeFileIfPresent(path());
  removeFileIfPresent(pendingPath(path()));
  removeFileIfPresent(previousPath(path()));
}

QStringList VaultCache::retiredFiles() const {
  QStringList files;
  const QDir directory(m_directory);
  if (!directory.exists()) return files;
  const QString prefix = retiredPrefix(path());
  for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QString file = directory.filePath(name);
    if (file.startsWith(prefix)) files.append(file);
  }
  return files;
}

void VaultCache::keepFilesPrivate() const {
  keepPrivate(m_directory);
  for (const QString& file : {path(), pendingPath(path()), previousPath(path())}) keepPrivate(file);
  for (const QString& file : retiredFiles()) keepPrivate(file);
}

}  // namespace kd
