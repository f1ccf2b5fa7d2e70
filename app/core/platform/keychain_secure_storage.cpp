/*
 * Carries out each storage operation as one QtKeychain job: makeJob() sets it up, runJob() starts
 * it and waits, and the job's error then decides the outcome. A missing entry is no failure for
 * read() or remove(); the other errors leave as a PlatformException that names the QtKeychain
 * code.
 */
#include "core/platform/keychain_secure_storage.h"

#include "qk/build_config.h"

#include <memory>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace qk {

namespace {

QString errorCodeName(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError: return QStringLiteral("NoError");
    case QKeychain::EntryNotFound: return QStringLiteral("EntryNotFound");
    case QKeychain::CouldNotDeleteEntry: return QStringLiteral("CouldNotDeleteEntry");
    case QKeychain::AccessDeniedByUser: return QStringLiteral("AccessDeniedByUser");
    case QKeychain::AccessDenied: return QStringLiteral("AccessDenied");
    case QKeychain::NoBackendAvailable: return QStringLiteral("NoBackendAvailable");
    case QKeychain::NotImplemented: return QStringLiteral("NotImplemented");
    case QKeychain::OtherError: return QStringLiteral("OtherError");
  }
  return QStringLiteral("Unknown");
}

// Deletion waits for the event loop, so a job is not destroyed while one of its own calls may
// still be on the stack.
struct JobDeleter {
  void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobT>
std::unique_ptr<JobT, JobDeleter> makeJob(const QString& service, const QString& key) {
  std::unique_ptr<JobT, JobDeleter> job(new JobT(service));
  // The unique_ptr is the owner. A job deleting itself after finishing would be gone before its
  // error and text are read, and would then be released twice.
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

// Starts the job and waits for its end; start() itself is queued by
// QtKeychain, so the wait is armed before anything can finish.
QCoro::Task<void> runJob(QKeychain::Job* job) {
  // The pointer is borrowed: callers hold the owning unique_ptr in their own frame until the wait
  // is over.
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
}

// An empty error text becomes no message at all, leaving the code to speak for itself.
PlatformException toException(const QKeychain::Job& job) {
  const QString text = job.errorString();
  return PlatformException(errorCodeName(job.error()),
                           text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

}  // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : _service(std::move(service)) {}

QString KeychainSecureStorage::defaultService() {
  // Part of every item's address in the keyring: with another prefix or brand id, items stored
  // earlier are no longer found.
  return QStringLiteral("qk.") + QString::fromUtf8(build::kBrandId);
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
  auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
  co_await runJob(job.get());
  // Tested before the general error check, so an absent key gives no value instead of an
  // exception.
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) throw toException(*job);
  co_return job->textData();
}

QCoro::Task<void> KeychainSecureStorage::write(QString key, QString value) {
  auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
  job->setTextData(value);
  co_await runJob(job.get());
  if (job->error() != QKeychain::NoError) throw toException(*job);
}

QCoro::Task<void> KeychainSecureStorage::remove(QString key) {
  auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
  co_await runJob(job.get());
  // Removing an absent key counts as done, so a removal can be repeated.
  if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) co_return;
  throw toException(*job);
}

}  // namespace qk
