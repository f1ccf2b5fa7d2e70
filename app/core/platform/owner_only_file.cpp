/*
 * Writes a file through replaceFileNow with owner-only access, and words system errors.
 */
#include "core/platform/owner_only_file.h"

#include "core/platform/file_worker.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qk {


// Takes the error number as an argument, so callers can save errno before another call changes it.
QString errnoText(const QString& what, int err) {
  return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

QString writeOwnerOnlyFile(const QString& folder, const QString& fileName, const QByteArray& bytes) {
  return replaceFileNow(folder + QLatin1Char('/') + fileName, bytes, FileAccess::ownerOnly);
}

}  // namespace qk
