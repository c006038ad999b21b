/*
 * Downloads an update package into a new private temporary directory and decides whether it may be
 * handed on. A package announced as larger than the size limit is refused before any byte is
 * fetched, and the transfer stops as soon as more bytes arrive than were announced. After the
 * fetch, the outcomes are checked in order: too long, not written or not complete, short, then a
 * signature check on a worker thread. Only a package that passes every check leaves as a
 * VerifiedPackage that owns the directory. Any exception destroys the QTemporaryDir, which removes
 * the file with it.
 */
#include "updater/package_download.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include "updater/byte_count_text.h"
#include "updater/update_network.h"

namespace kd {
namespace {

// A download that receives nothing for this long has stalled.
constexpr std::chrono::milliseconds kStallLimit{60000};

// Appended to each refusal that comes after the download, so the person learns that nothing was
// installed.
const QString kNothingInstalled = QStringLiteral(" Ele foi descartado e nada foi instalado.");

GeneralFailure unwritable() {
  return GeneralFailure(QStringLiteral("O pacote não pôde ser gravado no disco."));
}

// The file name the package is saved under: the address's own name when it is a plain one (the
// installer may go by its extension), otherwise a fixed one.
QString packageFileName(const QUrl& url) {
  // The pattern is compiled once. It allows up to 200 characters, none of them a slash, and a
  // first character that is not a dot, so "pkg_1.2.deb" is kept while an empty name, "../x" or
  // ".hidden" gets the fixed name.
  static const QRegularExpression plain(
      QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_+-][A-Za-z0-9._+-]{0,199}")));
  const QString name = url.fileName();
  return plain.match(name).hasMatch() ? name : QStringLiteral("keldora-update.deb");
}

}  // namespace

VerifiedPackage::VerifiedPackage(std::unique_ptr<QTemporaryDir> directory, QString path)
    : m_directory(std::move(directory)), m_path(std::move(path)) {}

PackageDownload::PackageDownload(UpdateNetwork& network, const UpdatePublicKey& key, qint64 sizeLimit)
    : m_network(network), m_key(key), m_sizeLimit(sizeLimit) {}

QCoro::Task<std::unique_ptr<VerifiedPackage>> PackageDownload::run(AppcastItem item, Progress progress,
                                                                   std::function<void()> verifying) {
  if (item.length > m_sizeLimit) {
    throw PackageRefused(
        QStringLiteral("O pacote anunciado tem %1, mais do que o limite de %2. Nada foi baixado.")
            .arg(byteCountText(item.length), byteCountText(m_sizeLimit)));
  }
  // The directory and everything in it go away on every path that does not hand the package on.
  auto directory =
      std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("keldora-update-XXXXXX")));
  if (!directory->isValid()) throw unwritable();
  const QString path = directory->filePath(packageFileName(item.url));
  QFile file(path);
  // NewOnly makes the open fail if the file already exists, and the permissions limit the file to
  // its owner.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    throw unwritable();

  const qint64 announced = item.length;
  qint64 received = 0;
  bool overlong = false;
  bool unwritten = false;
  // The count is raised before writing, so an overlong piece is never written: with 1000 bytes
  // announced, 900 already received and a piece of 200, the total reaches 1100, which sets
  // overlong and stops the fetch.
  const UpdateNetwork::Receiver receive = [&](QByteArrayView piece) {
    received += piece.size();
    if (received > announced) {
      overlong = true;
      return false;
    }
    if (file.write(piece.data(), piece.size()) != piece.size()) {
      unwritten = true;
      return false;
    }
    if (progress) progress(received);
    return true;
  };
  QCoro::Task<UpdateNetwork::Ending> fetching =
      m_network.fetch(item.url, TransferLimits{kStallLimit}, receive);
  const UpdateNetwork::Ending ending = co_await fetching;
  // Closing flushes the file, so file.error() below also reports a failure to write the last
  // buffered bytes.
  file.close();

  // This is checked first because an overlong transfer also ends as StoppedByReceiver, which the
  // next test would otherwise report as a disk failure.
  if (overlong)
    throw PackageRefused(QStringLiteral("O pacote recebido é maior do que o anunciado.") + kNothingInstalled);
  if (unwritten || ending != UpdateNetwork::Ending::Complete || file.error() != QFileDevice::NoError)
    throw unwritable();
  // Overlong is ruled out by now, so this catches only a short body, such as 900 of 1000 bytes on
  // a transfer that ended Complete.
  if (received != announced)
    throw PackageRefused(QStringLiteral("O pacote recebido está incompleto.") + kNothingInstalled);

  if (verifying) verifying();
  // The file is mapped and verified on the thread pool, so a large package does not block the
  // event loop while the coroutine waits.
  QFuture<bool> checking = QtConcurrent::run(hasValidSignature, path, item.signature, m_key);
  const bool valid = co_await checking;
  if (!valid) {
    throw PackageRefused(
        QStringLiteral("A assinatura do pacote não confere com a chave de atualização do Keldora.") +
        kNothingInstalled);
  }
  // The directory moves into the package, so its removal now follows the VerifiedPackage and
  // keepOnDisk().
  co_return std::make_unique<VerifiedPackage>(std::move(directory), path);
}

}  // namespace kd
