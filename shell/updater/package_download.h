#pragma once

#include <QCoroTask>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/failures.h"
#include "updater/appcast.h"
#include "updater/package_signature.h"

namespace kd {

class UpdateNetwork;

// A package that arrived whole and carries a valid signature: the only file in a private
// directory (0700), readable and writable by its owner alone (0600). The directory goes with this
// object, unless it is kept for an installer that may still read the file.
class VerifiedPackage {
 public:
  VerifiedPackage(std::unique_ptr<QTemporaryDir> directory, QString path);

  // The file's absolute path.
  const QString& path() const { return m_path; }
  void keepOnDisk() { m_directory->setAutoRemove(false); }

 private:
  std::unique_ptr<QTemporaryDir> m_directory;
  QString m_path;
};

// A package that must not be installed: larger than announced or allowed, incomplete, or not
// signed by the update key. The text says which, for the person; nothing of it is left on disk.
class PackageRefused : public FormatFailure {
  using FormatFailure::FormatFailure;
};

// Downloads the package of a feed item and checks it before anything else sees the file.
class PackageDownload {
 public:
  // Bytes received so far, after every piece.
  using Progress = std::function<void(qint64)>;

  // `sizeLimit` is the largest package accepted, whatever the feed announces. The network must
  // outlive the downloads.
  PackageDownload(UpdateNetwork& network, const UpdatePublicKey& key, qint64 sizeLimit);

  // Downloads `item`'s package into a new private temporary directory, stopping as soon as more
  // bytes arrive than the item announces, then checks that its length is the announced one and
  // verifies its signature over the whole file (off the calling thread; `verifying` is called
  // when that starts). Raises PackageRefused for a package that fails a check, and the network's
  // failures, or a GeneralFailure when the file cannot be written; the file is deleted then.
  [[nodiscard]] QCoro::Task<std::unique_ptr<VerifiedPackage>> run(AppcastItem item, Progress progress,
                                                                  std::function<void()> verifying);

 private:
  UpdateNetwork& m_network;
  UpdatePublicKey m_key;
  qint64 m_sizeLimit;
};

}  // namespace kd
