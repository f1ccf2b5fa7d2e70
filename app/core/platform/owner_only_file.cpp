#include "core/platform/owner_only_file.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qk {

namespace {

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

}  // namespace

QString errnoText(const QString& what, int err) {
  return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

// Temporary file in the same folder (so the rename stays on one file
// system), created 0600 by mkstemp, then renamed over the target.
QString writeOwnerOnlyFile(const QString& folder, const QString& fileName, const QByteArray& bytes) {
  const QString path = folder + QLatin1Char('/') + fileName;
  const QByteArray target = QFile::encodeName(path);
  QByteArray tmp = QFile::encodeName(folder + QStringLiteral("/.") + fileName + QStringLiteral(".XXXXXX"));
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    return errnoText(QStringLiteral("cannot create a file in ") + folder, errno);
  }
  auto fail = [&](const QString& what) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.constData());
    return errnoText(what, err);
  };
  // Whatever the umask gave, the file is the owner's alone.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return fail(QStringLiteral("cannot restrict the file"));
  if (!writeAll(fd, bytes)) return fail(QStringLiteral("cannot write ") + path);
  if (::fsync(fd) != 0) return fail(QStringLiteral("cannot flush ") + path);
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
  // The rename itself reaches the disk with the folder's entry.
  const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace qk
