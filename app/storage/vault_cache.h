#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

namespace kd {

// The encrypted offline copy of the personal vault: "keldora-cache-v1.json" in the given
// directory, with its companions ".pending" (the next document while it is written),
// ".previous" (the document the last write replaced) and ".retired-<key_id>" (documents of
// earlier vault generations). Every document is validated strictly on writing and on reading.
// The operations are plain file operations on the caller's thread; they keep no state. Each read
// and write first narrows the directory and every cache file to their owner, so that files left
// readable by others (as earlier versions wrote them) are private again from the first use.
class VaultCache {
 public:
  static constexpr qint64 kMaxBytes = 16777216;

  // The per-user application-support directory the platform reports for this application.
  static QString applicationSupportDirectory();

  explicit VaultCache(const QString& directory);

  const QString& directory() const { return m_directory; }
  QString path() const;

  // The document itself, or the FormatFailure "Arquivo de cofre local inválido.".
  static const Json& validate(const Json& document);

  // Validates and writes the document; the new file replaces the cache file in one rename, and
  // the replaced one is kept as ".previous" (a second name, not a copy). On any failure the cache
  // file stays as it was and no ".pending" is left behind.
  void write(const Json& document) const;
  // The validated document, or none when there is no cache file.
  std::optional<Json> read() const;
  // Sets the cache aside as ".retired-<key_id>" (a second name, not a copy) when it belongs to
  // this user and key_id.
  void archiveBeforeReconnection(const QString& userId, const QString& keyId) const;
  // Deletes the cache file, ".pending", ".previous" and every ".retired-" copy.
  void clear() const;

 private:
  // The paths of the ".retired-" copies in the directory.
  QStringList retiredFiles() const;
  // Narrows the directory and every cache file in it to their owner.
  void keepFilesPrivate() const;

  QString m_directory;
};

}  // namespace kd
