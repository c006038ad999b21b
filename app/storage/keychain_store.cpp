#include "storage/keychain_store.h"

#include <qt6keychain/keychain.h>
#include <sodium.h>
#include <QByteArray>
#include <QCoroSignal>
#include <memory>

#include "core/failures.h"

namespace kd {
namespace {

// QtKeychain keeps its own copies of a value while a job lives; ours are the zeroed buffers.
// Jobs are deleted from the event loop: the coroutine resumes inside the job's own signal.
struct LaterDelete {
  void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename JobType>
using JobHandle = std::unique_ptr<JobType, LaterDelete>;

template <typename JobType>
JobHandle<JobType> makeJob(const QString& service, const QString& key) {
  JobHandle<JobType> job(new JobType(service));
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

QString codeOf(QKeychain::Error error) {
  switch (error) {
    case QKeychain::AccessDeniedByUser:
      return QStringLiteral("USER_CANCELED");
    case QKeychain::AccessDenied:
      return QStringLiteral("ACCESS_DENIED");
    case QKeychain::NoBackendAvailable:
      return QStringLiteral("NO_BACKEND");
    case QKeychain::NotImplemented:
      return QStringLiteral("NOT_IMPLEMENTED");
    case QKeychain::CouldNotDeleteEntry:
      return QStringLiteral("DELETE_FAILED");
    default:
      return QStringLiteral("STORE_ERROR");
  }
}

// Starts `job` and completes when it has finished: true when it found its entry, false when
// there was none; any other error raises. The wait is set up before the start, so a job that
// finishes at once is not missed.
[[nodiscard]] QCoro::Task<bool> finish(QKeychain::Job* job) {
  auto finished = qCoro(job, &QKeychain::Job::finished);
  job->start();
  co_await std::move(finished);
  if (job->error() == QKeychain::EntryNotFound) co_return false;
  if (job->error() != QKeychain::NoError) throw PlatformFailure(codeOf(job->error()), job->errorString());
  co_return true;
}

// QtKeychain can tell whether an entry exists only by reading it. So every value has a marker
// entry beside it that holds nothing secret, and `contains` reads the marker, never the value.
// The marker is written after the value and removed before it: it never stands for a value that
// is not there.
QString markerKey(const QString& key) {
  return key + QStringLiteral(".stored");
}

[[nodiscard]] QCoro::Task<void> mark(QString service, QString key) {
  auto marker = makeJob<QKeychain::WritePasswordJob>(service, markerKey(key));
  marker->setBinaryData(QByteArrayLiteral("1"));
  auto writing = finish(marker.get());
  co_await writing;
}

// Zeroes a secret held in a byte array shared with a keychain job: the job keeps the same buffer,
// so zeroing it in place (not through a detaching write) wipes the job's copy too.
class SharedBytesWipe {
 public:
  explicit SharedBytesWipe(const QByteArray& bytes) : m_bytes(bytes) {}
  ~SharedBytesWipe() {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): in-place wipe of a shared buffer
    sodium_memzero(const_cast<char*>(m_bytes.constData()), static_cast<std::size_t>(m_bytes.size()));
  }
  SharedBytesWipe(const SharedBytesWipe&) = delete;
  SharedBytesWipe& operator=(const SharedBytesWipe&) = delete;

 private:
  QByteArray m_bytes;
};

}  // namespace

KeychainStore::KeychainStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<SecretBytes>> KeychainStore::read(QString key) {
  auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
  auto reading = finish(job.get());
  const bool found = co_await reading;
  if (!found) co_return std::nullopt;
  const QByteArray data = job->binaryData();
  const SharedBytesWipe wiping(data);
  co_return SecretBytes(data.constData(), static_cast<std::size_t>(data.size()));
}

QCoro::Task<void> KeychainStore::write(QString key, SecretBytes value) {
  auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
  const QByteArray bytes(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
  value.wipe();
  job->setBinaryData(bytes);
  {
    const SharedBytesWipe wiping(bytes);
    auto writing = finish(job.get());
    co_await writing;
  }

  auto marking = mark(m_service, key);
  co_await marking;
}

QCoro::Task<void> KeychainStore::remove(QString key) {
  auto marker = makeJob<QKeychain::DeletePasswordJob>(m_service, markerKey(key));
  auto unmarking = finish(marker.get());
  co_await unmarking;

  auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
  auto removing = finish(job.get());
  co_await removing;
}

QCoro::Task<bool> KeychainStore::contains(QString key) {
  auto marker = makeJob<QKeychain::ReadPasswordJob>(m_service, markerKey(key));
  auto looking = finish(marker.get());
  const bool marked = co_await looking;
  if (marked) co_return true;
  // A value stored before markers existed: read once, then marked, so it is never read for this again.
  auto legacy = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
  auto reading = finish(legacy.get());
  const bool stored = co_await reading;
  if (!stored) co_return false;
  auto marking = mark(m_service, key);
  co_await marking;
  co_return true;
}

}  // namespace kd
