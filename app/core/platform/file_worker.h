#pragma once

// The program's one worker for its own files. Every read, write, listing or
// removal of a file goes through it: the work runs on the worker's thread, in
// the order it was asked for, and the caller awaits the outcome on its own
// thread, so the UI thread never waits on a disk.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qk {

enum class FileAccess {
  usual,      // as the user's umask allows
  ownerOnly,  // 0600 whatever the umask
};

// Runs `work` on the file worker; its failure is rethrown to the awaiter.
QCoro::Task<void> onFileWorker(std::function<void()> work);

// The same for work with a result.
template <typename T, typename F>
QCoro::Task<T> fileWork(F work) {
  auto out = std::make_shared<std::optional<T>>();
  auto running = onFileWorker([out, work = std::move(work)]() mutable { out->emplace(work()); });
  co_await std::move(running);
  T value = std::move(**out);
  co_return value;
}

// Replaces the file at `path` with `bytes` at once: written into a temporary
// file beside it, flushed, renamed over it, and the folder's entry flushed,
// so a failure or a crash leaves the earlier file whole. Throws
// std::runtime_error saying what went wrong.
QCoro::Task<void> replaceFile(QString path, QByteArray bytes, FileAccess access);

// The whole file; none when there is no such file. Throws when it exists
// but cannot be read.
QCoro::Task<std::optional<QByteArray>> readFile(QString path);

// The blocking forms the worker runs (for code already on a worker thread).
// Empty when written, else what went wrong.
QString replaceFileNow(const QString& path, const QByteArray& bytes, FileAccess access);

}  // namespace qk
