/*
 * Runs file work on a single pool thread and brings its outcome, an exception included, back to
 * the awaiting coroutine. onFileWorker() is the base on which fileWork(), replaceFile() and
 * readFile() rest. A replacement goes through a temporary file that is given its access mode,
 * filled, flushed, closed and renamed; a reported failure along the way removes it and leaves the
 * target as it was.
 */
#include "core/platform/file_worker.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <qcoro/qcorofuture.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/owner_only_file.h"

namespace qk {

namespace {

// One thread: the calls run in the order they were made.
QThreadPool& worker() {
  // Never deleted, so no static destructor waits for running work at exit. The expiry of -1 keeps
  // the one thread alive between calls.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *pool;
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    // write(2) may take less than asked: if 4 of 10 bytes go out, `p` moves on by 4 and 6 are left
    // for the next turn.
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

// The process's umask without changing it (umask(2) would, for every thread).
mode_t currentUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("Umask:")) {
        bool ok = false;
        // The mask is octal text: "Umask:" followed by a tab and 0022 reads as 022, which is 18 in
        // decimal.
        const uint v = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok) return mode_t(v);
      }
    }
  }
  return 022;
}

}  // namespace

QCoro::Task<void> onFileWorker(std::function<void()> work) {
  // QPromise can only be moved, so the closure and this coroutine share one through a pointer.
  auto promise = std::make_shared<QPromise<std::exception_ptr>>();
  QFuture<std::exception_ptr> future = promise->future();
  promise->start();
  worker().start([promise, work = std::move(work)]() mutable {
    // An exception must not escape on a pool thread, so it travels as a value and is rethrown
    // after the await.
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // The work's own values go with it on this thread.
    work = nullptr;
    promise->addResult(error);
    promise->finish();
  });
  const std::exception_ptr error = co_await std::move(future);
  if (error) std::rethrow_exception(error);
}

QString replaceFileNow(const QString& path, const QByteArray& bytes, FileAccess access) {
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  const QByteArray target = QFile::encodeName(info.absoluteFilePath());
  // The temporary file lies in the target's folder because rename() cannot cross file systems. For
  // /a/b.txt the pattern is /a/.b.txt.XXXXXX, whose last six characters mkstemp() fills in place.
  QByteArray tmp = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
  const int fd = ::mkstemp(tmp.data());  // 0600
  if (fd < 0) return errnoText(QStringLiteral("cannot create a file in ") + folder, errno);
  auto fail = [&](const QString& what) {
    // Read first, since close() and unlink() may overwrite errno.
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.constData());
    return errnoText(what, err);
  };
  // With a umask of 022, `usual` gives 0666 & ~022 = 0644.
  const mode_t mode = access == FileAccess::ownerOnly ? mode_t(S_IRUSR | S_IWUSR) : mode_t(0666 & ~currentUmask());
  if (::fchmod(fd, mode) != 0) return fail(QStringLiteral("cannot set the access of ") + path);
  if (!writeAll(fd, bytes)) return fail(QStringLiteral("cannot write ") + path);
  // The contents reach the disk before the rename, so a crash cannot leave the target's name on a
  // half-written file.
  if (::fsync(fd) != 0) return fail(QStringLiteral("cannot flush ") + path);
  // fail() does not fit here, as it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.constData());
    return errnoText(QStringLiteral("cannot close ") + path, err);
  }
  if (::rename(tmp.constData(), target.constData()) != 0) {
    const int err = errno;
    ::unlink(tmp.constData());
    return errnoText(QStringLiteral("cannot replace ") + path, err);
  }
  // The new file is already in place, so trouble with the folder's flush is not reported.
  const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

QCoro::Task<void> replaceFile(QString path, QByteArray bytes, FileAccess access) {
  auto writing = fileWork<QString>([path, bytes, access] { return replaceFileNow(path, bytes, access); });
  const QString error = co_await std::move(writing);
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
}

QCoro::Task<std::optional<QByteArray>> readFile(QString path) {
  auto reading = fileWork<std::optional<QByteArray>>([path]() -> std::optional<QByteArray> {
    QFile file(path);
    // A missing file gives no value, while an empty one gives an empty array.
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
      throw std::runtime_error(("cannot read " + path + QStringLiteral(": ") + file.errorString()).toStdString());
    }
    return file.readAll();
  });
  std::optional<QByteArray> bytes = co_await std::move(reading);
  co_return bytes;
}

}  // namespace qk
