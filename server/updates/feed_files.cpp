#include "server/updates/feed_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <stdexcept>

#include "server/support/policy.h"

namespace kd::server {
namespace {

// Closes a file descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  bool isOpen() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// Up to `size` bytes from the descriptor's start; fewer when the file ends sooner.
QByteArray readUpTo(int fd, qint64 size) {
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  qint64 done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, bytes.data() + done, static_cast<size_t>(size - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("não foi possível ler um arquivo de atualização");
    if (got == 0) break;
    done += got;
  }
  bytes.truncate(static_cast<qsizetype>(done));
  return bytes;
}

}  // namespace

bool isFeedFileName(const QString& name) {
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_+-][A-Za-z0-9._+-]{0,254}$"));
  return allowed.match(name).hasMatch();
}

QByteArray feedContentType(const QString& name) {
  if (name == kAppcastFileName) return QByteArrayLiteral("application/rss+xml; charset=utf-8");
  if (name.endsWith(QStringLiteral(".deb")))
    return QByteArrayLiteral("application/vnd.debian.binary-package");
  return QByteArrayLiteral("application/octet-stream");
}

std::optional<QByteArray> readFeedFile(const QString& dir, const QString& name) {
  if (!isFeedFileName(name)) return std::nullopt;
  const Descriptor folder(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.isOpen()) return std::nullopt;
  // O_NOFOLLOW: a symbolic link is refused, wherever it points. O_NONBLOCK: opening a named pipe
  // does not wait for a writer (it is refused below, as everything but a regular file).
  const Descriptor file(::openat(folder.get(), QFile::encodeName(name).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size > policy::kMaxUpdateFileBytes)
    throw std::runtime_error("um arquivo de atualização passa do limite de tamanho");
  return readUpTo(file.get(), info.st_size);
}

}  // namespace kd::server
