/*
 * Publishes an update package: the version, base address, notes and file name are checked, then
 * the signing key, the package and any existing appcast are read, and only after all of that
 * succeeds are files written. A new item signed over the package bytes is merged into the feed's
 * items. The package is written before the appcast, so a failure between the two writes leaves the
 * old feed in place.
 */
#include "server/update_signing/sign_update.h"

#include <sodium.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <array>
#include <stdexcept>

#include "formats/base64.h"
#include "server/support/policy.h"
#include "server/update_signing/update_key.h"
#include "server/updates/appcast.h"
#include "server/updates/feed_files.h"

namespace kd::server {
namespace {

// "0.9.0+25" passes; "01.9.0+25" fails on the leading zero, and a part of ten digits fails too.
void requireVersion(const QString& version) {
  // Each part a decimal number without leading zeros, as the app reads it (one text per version).
  static const QRegularExpression form(QStringLiteral(
      "^(0|[1-9][0-9]{0,8})\\.(0|[1-9][0-9]{0,8})\\.(0|[1-9][0-9]{0,8})\\+(0|[1-9][0-9]{0,8})$"));
  if (!form.match(version).hasMatch())
    throw std::runtime_error("Versão inválida; use MAJOR.MINOR.PATCH+BUILD, por exemplo 0.9.0+25.");
}

// The base address without a trailing "/": an https URL of a host, without path, query or fragment.
QString packageBase(const QString& baseUrl) {
  QString base = baseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  const QUrl url(base, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty() ||
      !url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
    throw std::runtime_error("Endereço base inválido; use por exemplo https://127.0.0.1:8443.");
  return base;
}

QByteArray readPackage(const QString& path) {
  QFile file(path);
  // The isFile check turns a folder or missing path into the same refusal as an unreadable file.
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Não foi possível ler o pacote " + path.toStdString());
  const qint64 size = file.size();
  // The size is checked before any byte is read, so a package over the limit is never loaded into
  // memory.
  if (size > policy::kMaxUpdateFileBytes) throw std::runtime_error("O pacote passa do limite de 512 MiB.");
  QByteArray bytes = file.read(size);
  // A short read counts as failure rather than signing a partial package.
  if (bytes.size() != size) throw std::runtime_error("Não foi possível ler o pacote " + path.toStdString());
  return bytes;
}

// Replaces the file at once: a reader sees the old bytes or the new ones, never a part.
void writeWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // On a failed write or commit the temporary file is discarded and the target keeps its old
  // bytes.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error("Não foi possível gravar " + path.toStdString());
}

QString signatureOf(const QByteArray& bytes, const GuardedKey& secretKey) {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  // The key bytes are reachable only inside this callback; the detached signature covers every
  // byte of the package.
  secretKey.read([&](std::span<const unsigned char> key) {
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.constData()),
                         static_cast<unsigned long long>(bytes.size()), key.data());
  });
  return QString::fromStdString(toBase64(signature));
}

QString rssDate(const QDateTime& time) {
  // The C locale keeps day and month names in English, as RSS dates need, whatever the system
  // locale.
  return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss +0000"));
}

}  // namespace

void publishUpdate(const UpdateRelease& release) {
  requireVersion(release.version);
  const QString base = packageBase(release.baseUrl);
  // Notes with characters XML 1.0 cannot carry are refused here, before the writer is ever asked
  // to write them.
  if (!isXmlText(release.notes))
    throw std::runtime_error("As notas da versão têm caracteres de controle que um feed não pode levar.");
  // Only the last path component becomes the feed name; the package's own folder does not matter.
  const QString fileName = QFileInfo(release.packagePath).fileName();
  // The appcast's own name is refused so a package cannot overwrite the feed.
  if (!isFeedFileName(fileName) || fileName == kAppcastFileName)
    throw std::runtime_error(
        "O nome do pacote só pode ter letras, dígitos, \".\", \"_\", \"+\" e \"-\" e não pode começar com "
        "ponto.");
  if (release.updatesDir.isEmpty()) throw std::runtime_error("Informe a pasta de atualizações (--updates).");
  const GuardedKey secretKey = readUpdateKey(release.keyFile);
  const QByteArray package = readPackage(release.packagePath);
  if (!QDir().mkpath(release.updatesDir))
    throw std::runtime_error("Não foi possível criar a pasta de atualizações.");
  const QDir dir(release.updatesDir);
  // readFeedFile gives nothing both for a missing file and for one that is not regular; the
  // existence check tells them apart.
  const std::optional<QByteArray> feed = readFeedFile(release.updatesDir, kAppcastFileName);
  if (!feed && QFileInfo::exists(dir.filePath(kAppcastFileName)))
    throw std::runtime_error("O appcast.xml existente não é um arquivo comum; ele não foi alterado.");
  // A missing feed starts an empty list; an unreadable one makes readAppcast throw, still before
  // any write.
  std::vector<AppcastItem> items = feed ? readAppcast(*feed) : std::vector<AppcastItem>();

  // The file name is percent-encoded in the address, so "a+b.deb" is served as "a%2Bb.deb".
  putAppcastItem(items, {.version = release.version,
                         .title = QStringLiteral("Keldora ") + release.version,
                         .notes = release.notes,
                         .publishedAt = rssDate(QDateTime::currentDateTimeUtc()),
                         .packageUrl = base + QStringLiteral("/updates/") +
                                       QString::fromLatin1(QUrl::toPercentEncoding(fileName)),
                         .packageBytes = package.size(),
                         .packageType = QString::fromLatin1(feedContentType(fileName)),
                         .signature = signatureOf(package, secretKey)});
  // The package goes in first, so the appcast written next never names a file that is not there
  // yet.
  writeWhole(dir.filePath(fileName), package);
  writeWhole(dir.filePath(kAppcastFileName), writeAppcast(items));
}

}  // namespace kd::server
