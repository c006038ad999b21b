#include "core/local_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

#include "core/failures.h"

namespace kd {
namespace {

[[noreturn]] void fail(const QString& sentence, const QString& path) {
  throw GeneralFailure(sentence.arg(QFileInfo(path).fileName()));
}

std::filesystem::path nativePath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

}  // namespace

void ensureDirectory(const QString& path) {
  if (!QDir().mkpath(path)) fail(QStringLiteral("Não foi possível criar a pasta \"%1\"."), path);
}

std::optional<QByteArray> readFileUpTo(const QString& path, qint64 maxBytes) {
  QFile file(path);
  if (file.size() > maxBytes) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("Não foi possível ler \"%1\"."), path);
  QByteArray content = file.read(maxBytes + 1);
  if (file.error() != QFileDevice::NoError) fail(QStringLiteral("Não foi possível ler \"%1\"."), path);
  if (content.size() > maxBytes) return std::nullopt;
  return content;
}

void writeFileDurably(const QString& path, QByteArrayView data) {
  // QSaveFile flushes and syncs the temporary file before renaming it over the target.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data.data(), data.size()) != data.size() ||
      !file.commit()) {
    fail(QStringLiteral("Não foi possível gravar \"%1\"."), path);
  }
}

void replaceFile(const QString& from, const QString& to) {
  std::error_code error;
  std::filesystem::rename(nativePath(from), nativePath(to), error);
  if (error) fail(QStringLiteral("Não foi possível substituir \"%1\"."), to);
}

void copyFileReplacing(const QString& from, const QString& to) {
  std::error_code error;
  std::filesystem::copy_file(nativePath(from), nativePath(to),
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) fail(QStringLiteral("Não foi possível copiar \"%1\"."), from);
}

void removeFileIfPresent(const QString& path) {
  QFile file(path);
  if (file.exists() && !file.remove()) fail(QStringLiteral("Não foi possível apagar \"%1\"."), path);
}

}  // namespace kd
