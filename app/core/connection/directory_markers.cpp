#include "core/connection/directory_markers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/platform/app_folders.h"
#include "core/platform/file_worker.h"

namespace qk {

namespace {

bool isMarkerName(const QString& name) {
  static const QRegularExpression id(QStringLiteral("^[0-9a-f]{16}$"));
  return id.match(name).hasMatch();
}

}  // namespace

MarkerFileError::MarkerFileError(QString message)
    : _message(std::move(message)), _what(_message.toStdString()) {}

DirectoryMarkers::DirectoryMarkers(DirectoryProvider supportDirectory)
    : _supportDirectory(supportDirectory ? std::move(supportDirectory)
                                         : DirectoryProvider(&appSupportDirectory)) {}

QString DirectoryMarkers::folder() const {
  return _supportDirectory() + QStringLiteral("/pending_logouts");
}

QCoro::Task<void> DirectoryMarkers::add(QString id) const {
  auto adding = onFileWorker([dir = folder(), id] {
    if (!QDir().mkpath(dir)) throw MarkerFileError(QStringLiteral("cannot create ") + dir);
    const QString path = dir + u'/' + id;
    if (QFileInfo(path).isFile()) return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
      throw MarkerFileError(QStringLiteral("cannot create ") + path + QStringLiteral(": ") + file.errorString());
    }
  });
  co_await std::move(adding);
}

QCoro::Task<void> DirectoryMarkers::remove(QString id) const {
  auto removing = onFileWorker([path = folder() + u'/' + id] {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return;
    if (!QFile::remove(path)) throw MarkerFileError(QStringLiteral("cannot delete ") + path);
  });
  co_await std::move(removing);
}

QCoro::Task<QStringList> DirectoryMarkers::list() const {
  auto listing = fileWork<QStringList>([dir = folder()] {
    const QFileInfo info(dir);
    if (!info.exists()) return QStringList();
    if (!info.isDir() || !info.isReadable()) throw MarkerFileError(QStringLiteral("cannot list ") + dir);
    QStringList ids;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
      if (isMarkerName(entry.fileName())) ids << entry.fileName();
    }
    return ids;
  });
  QStringList ids = co_await std::move(listing);
  co_return ids;
}

}  // namespace qk
