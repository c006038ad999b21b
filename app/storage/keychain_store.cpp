#include "storage/keychain_store.h"

#include <qt6keychain/keychain.h>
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

// Starts `job` and completes when it has finished. The wait is set up before the start, so a
// job that finishes at once is not missed.
QCoro::Task<void> run(QKeychain::Job* job) {
  auto finished = qCoro(job, &QKeychain::Job::finished);
  job->start();
  co_await std::move(finished);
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

[[noreturn]] void raise(const QKeychain::Job& job) {
  throw PlatformFailure(codeOf(job.error()), job.errorString());
}

}  // namespace

KeychainStore::KeychainStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<SecretBytes>> KeychainStore::read(QString key) {
  auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
  co_await run(job.get());
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) raise(*job);
  const QByteArray data = job->binaryData();
  co_return SecretBytes(data.constData(), static_cast<std::size_t>(data.size()));
}

QCoro::Task<void> KeychainStore::write(QString key, SecretBytes value) {
  auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
  job->setBinaryData(
      QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size())));
  value.wipe();
  co_await run(job.get());
  if (job->error() != QKeychain::NoError) raise(*job);
}

QCoro::Task<void> KeychainStore::remove(QString key) {
  auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
  co_await run(job.get());
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) raise(*job);
}

QCoro::Task<bool> KeychainStore::contains(QString key) {
  // The store has no existence query: a read that finds the entry answers it.
  co_return (co_await read(std::move(key))).has_value();
}

}  // namespace kd
