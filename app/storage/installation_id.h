#pragma once

#include <QString>
#include <exception>

namespace kd {

// The identifier of this installation, sent with every request. It lives in the file
// "installation-id" of the given directory, is created once and survives sign-out; a damaged
// file is replaced by a new identifier. The directory and the file are kept private to their
// owner, and narrowed to it when they are first read. The first call reads or creates it; every
// later call returns the same identifier, or raises again the failure of that first call, for the
// life of this object.
class InstallationId {
 public:
  explicit InstallationId(const QString& directory);

  QString value();
  QString path() const;

 private:
  QString loadOrCreate() const;

  QString m_directory;
  QString m_value;
  std::exception_ptr m_failure;
};

}  // namespace kd
