#include "core/local_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "core/failures.h"

namespace kd {
namespace {

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateDirectory =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

[[noreturn]] void fail(const QString& sentence, const QString& path) {
  throw GeneralFailure(sentence.arg(QFileInfo(path).fileName()));
}

std::filesystem::path nativePath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

// Makes the names in the file's directory durable: a rename is only safe from a power cut once
// its directory has reached the disk.
void syncDirectoryOf(const QString& file) {
#ifndef Q_OS_WIN
  const QByteArray directory = QFile::encodeName(QFileInfo(file).absolutePath());
  const int descriptor = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) fail(QStringLiteral("Não foi possível gravar \"%1\"."), file);
  // EINVAL: the file system cannot sync a directory; its names are as durable as it makes them.
  const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL;
  ::close(descriptor);
  if (!synced) fail(QStringLiteral("Não foi possível gravar \"%1\"."), file);
#else
  // NTFS journals its names; Windows has no directory sync.
  Q_UNUSED(file);
#endif
}

}  // namespace

void ensureDirectory(const QString& path) {
  if (!QFileInfo(path).isDir()) {
    // Created private from the start, so that it is never open to others, not even briefly.
    const bool created = QDir().mkpath(QFileInfo(path).path()) && QDir().mkdir(path, kPrivateDirectory);
    if (!created && !QFileInfo(path).isDir())
      fail(QStringLiteral("Não foi possível criar a pasta \"%1\"."), path);
  }
  keepPrivate(path);
}

void keepPrivate(const QString& path) {
  using std::filesystem::perms;
  constexpr perms others = perms::group_all | perms::others_all;
  const std::filesystem::path native = nativePath(path);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(native, error);
  if (status.type() == std::filesystem::file_type::not_found) return;
  if (!error && (status.permissions() & others) != perms::none)
    std::filesystem::permissions(native, others, std::filesystem::perm_options::remove, error);
  if (error) fail(QStringLiteral("Não foi possível proteger \"%1\"."), path);
}

std::optional<QByteArray> readFileUpTo(const QString& path, qint64 maxBytes) {
  QFile file(path);
  if (file.size() > maxBytes) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("Não foi possível ler \"%1\"."), path);
  // Sized by the file, not by the limit: reading `maxBytes + 1` at once would allocate the whole
  // limit for every read. A file that grew since is read on, up to one byte past the limit.
  QByteArray content = file.read(std::min(file.size(), maxBytes) + 1);
  while (content.size() <= maxBytes && !file.atEnd() && file.error() == QFileDevice::NoError)
    content += file.read(std::min<qint64>(maxBytes + 1 - content.size(), qint64{1} << 20));
  if (file.error() != QFileDevice::NoError) fail(QStringLiteral("Não foi possível ler \"%1\"."), path);
  if (content.size() > maxBytes) return std::nullopt;
  return content;
}

void writeFileDurably(const QString& path, QByteArrayView data) {
  // QSaveFile flushes and syncs the temporary file before renaming it over the target. The
  // temporary file is made private before anything is written to it; the name keeps that mode.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kPrivateFile) ||
      file.write(data.data(), data.size()) != data.size() || !file.commit()) {
    fail(QStringLiteral("Não foi possível gravar \"%1\"."), path);
  }
  syncDirectoryOf(path);
}

void replaceFile(const QString& from, const QString& to) {
  std::error_code error;
  std::filesystem::rename(nativePath(from), nativePath(to), error);
  if (error) fail(QStringLiteral("Não foi possível substituir \"%1\"."), to);
  syncDirectoryOf(to);
}

void linkFileReplacing(const QString& from, const QString& to) {
  removeFileIfPresent(to);
  std::error_code error;
  std::filesystem::create_hard_link(nativePath(from), nativePath(to), error);
  // A file system without hard links (FAT, some network shares) gets a copy instead.
  if (error) std::filesystem::copy_file(nativePath(from), nativePath(to), error);
  if (error) fail(QStringLiteral("Não foi possível guardar \"%1\"."), to);
  syncDirectoryOf(to);
}

void removeFileIfPresent(const QString& path) {
  QFile file(path);
  if (file.exists() && !file.remove()) fail(QStringLiteral("Não foi possível apagar \"%1\"."), path);
}

}  // namespace kd
