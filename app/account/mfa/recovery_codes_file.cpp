#include "account/mfa/recovery_codes_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qk {

namespace {

struct WriteResult {
  QString path;
  QString error;  // empty: written
};

QString errnoText(const QString& what, int err) {
  return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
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

// Temporary file in the same folder (so the rename stays on one file
// system), created 0600 by mkstemp, then renamed over the target.
WriteResult writeOwnerOnly(const QString& folder, const QString& fileName, const QByteArray& bytes) {
  WriteResult r;
  r.path = folder + QLatin1Char('/') + fileName;
  const QByteArray target = QFile::encodeName(r.path);
  QByteArray tmp = QFile::encodeName(folder + QStringLiteral("/.") + fileName + QStringLiteral(".XXXXXX"));
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    r.error = errnoText(QStringLiteral("cannot create a file in ") + folder, errno);
    return r;
  }
  auto fail = [&](const QString& what) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.constData());
    r.error = errnoText(what, err);
    return r;
  };
  // Whatever the umask gave, the file is the owner's alone.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return fail(QStringLiteral("cannot restrict the file"));
  if (!writeAll(fd, bytes)) return fail(QStringLiteral("cannot write ") + r.path);
  if (::fsync(fd) != 0) return fail(QStringLiteral("cannot flush ") + r.path);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.constData());
    r.error = errnoText(QStringLiteral("cannot close ") + r.path, err);
    return r;
  }
  if (::rename(tmp.constData(), target.constData()) != 0) {
    const int err = errno;
    ::unlink(tmp.constData());
    r.error = errnoText(QStringLiteral("cannot replace ") + r.path, err);
    return r;
  }
  // The rename itself reaches the disk with the folder's entry.
  const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return r;
}

// Makes `folder` and any missing folder above it, each the owner's alone, as
// a desktop makes a user folder on first use. Empty when it exists after.
QString ensureFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return {};
  const QString clean = QDir::cleanPath(folder);
  QStringList missing;
  QString at = clean;
  while (!at.isEmpty() && !QFileInfo(at).exists()) {
    missing.prepend(at);
    const QString up = QFileInfo(at).path();
    if (up == at) break;
    at = up;
  }
  for (const QString& dir : missing) {
    if (::mkdir(QFile::encodeName(dir).constData(), S_IRWXU) != 0 && errno != EEXIST)
      return errnoText(QStringLiteral("cannot create ") + dir, errno);
  }
  return QFileInfo(clean).isDir() ? QString() : QStringLiteral("%1 is not a folder").arg(clean);
}

// The downloads folder, made when missing; the documents folder only when
// the downloads folder cannot be had.
WriteResult writeToFolders(const CodesFolders& folders, const QString& fileName, const QByteArray& bytes) {
  QString error;
  for (const QString& folder : {folders.downloads, folders.documents}) {
    if (folder.isEmpty()) continue;
    error = ensureFolder(folder);
    if (error.isEmpty()) return writeOwnerOnly(folder, fileName, bytes);
  }
  WriteResult r;
  r.error = error.isEmpty() ? QStringLiteral("no downloads or documents folder") : error;
  return r;
}

}  // namespace

QString recoveryCodesFileName(const QDate& d) {
  return QStringLiteral("recovery-codes-") + d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
}

QString recoveryCodesFileText(const QString& header, const QStringList& codes) {
  QString text = header + QStringLiteral("\n\n");
  for (const QString& c : codes) text += c + QLatin1Char('\n');
  return text;
}

CodesFolders CodesFolders::platform() {
  return {QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
}

QCoro::Task<QString> saveCodesFileTo(CodesFolders folders, QString fileName, QString text) {
  if (folders.downloads.isEmpty() && folders.documents.isEmpty())
    throw std::runtime_error("no downloads or documents folder");
  auto promise = std::make_shared<QPromise<WriteResult>>();
  QFuture<WriteResult> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, folders, fileName, bytes = text.toUtf8()] {
    promise->addResult(writeToFolders(folders, fileName, bytes));
    promise->finish();
  });
  const WriteResult result = co_await future;
  if (!result.error.isEmpty()) throw std::runtime_error(result.error.toStdString());
  co_return result.path;
}

QCoro::Task<QString> saveCodesFile(QString fileName, QString text) {
  auto task = saveCodesFileTo(CodesFolders::platform(), std::move(fileName), std::move(text));
  co_return co_await std::move(task);
}

}  // namespace qk
