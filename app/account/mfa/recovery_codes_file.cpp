/*
 * Builds the name and text of the codes file and writes it through a file worker. saveCodesFile()
 * supplies the platform's folders to saveCodesFileTo(), which hands the folder search and the
 * write to the worker as one job. Inside that job failures travel as text in WriteResult, and the
 * coroutine turns a non-empty error into an exception once the job is back.
 */
#include "account/mfa/recovery_codes_file.h"

#include "core/platform/owner_only_file.h"
#include "core/platform/file_worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qk {

namespace {

struct WriteResult {
  QString path;
  QString error;  // empty: written
};

WriteResult writeOwnerOnly(const QString& folder, const QString& fileName, const QByteArray& bytes) {
  WriteResult r;
  r.path = folder + QLatin1Char('/') + fileName;
  r.error = writeOwnerOnlyFile(folder, fileName, bytes);
  return r;
}

// Makes `folder` and any missing folder above it, each the owner's alone, as
// a desktop makes a user folder on first use. Empty when it exists after.
QString ensureFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return {};
  const QString clean = QDir::cleanPath(folder);
  QStringList missing;
  QString at = clean;
  // Climbs to the nearest path that exists, prepending each gap so that parents come first: with
  // /home/u present, /home/u/a/b gives /home/u/a, then /home/u/a/b.
  while (!at.isEmpty() && !QFileInfo(at).exists()) {
    missing.prepend(at);
    const QString up = QFileInfo(at).path();
    // A root is its own parent, so the climb has to end here.
    if (up == at) break;
    at = up;
  }
  for (const QString& dir : missing) {
    // mkdir makes one level at a time, hence the parent-first list. EEXIST passes because another
    // process may have made the folder meanwhile; the isDir() check below still rejects a plain
    // file of that name.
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
    // The first folder that can be had settles the choice: a write that fails there is returned as
    // it is, without trying the next folder.
    if (error.isEmpty()) return writeOwnerOnly(folder, fileName, bytes);
  }
  WriteResult r;
  // An empty error here means both paths were empty; otherwise it tells why the last folder tried
  // could not be had.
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
  // The lambda owns copies of the folders, name and bytes, so the job does not reach into the
  // coroutine's variables.
  auto writing = fileWork<WriteResult>(
      [folders, fileName, bytes = text.toUtf8()] { return writeToFolders(folders, fileName, bytes); });
  const WriteResult result = co_await std::move(writing);
  if (!result.error.isEmpty()) throw std::runtime_error(result.error.toStdString());
  co_return result.path;
}

QCoro::Task<QString> saveCodesFile(QString fileName, QString text) {
  auto task = saveCodesFileTo(CodesFolders::platform(), std::move(fileName), std::move(text));
  co_return co_await std::move(task);
}

}  // namespace qk
