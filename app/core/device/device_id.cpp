/*
 * Gives the installation a lasting id: a valid stored value is returned, otherwise a new UUID is
 * stored first and then returned. The id lives either in a file or in secure storage, depending on
 * platform and build mode, and is not copied between the two.
 */
#include "core/device/device_id.h"

#include "core/platform/file_worker.h"
#include "core/storage/secure_storage_helpers.h"
#include "core/uuid.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <stdexcept>

namespace qk {

namespace {

const QRegularExpression& uuidV4Pattern() {
  static const QRegularExpression pattern(QStringLiteral(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  return pattern;
}

QString loadFromFile(const QString& supportDirectory) {
  const QString path = QDir(supportDirectory).filePath(QString::fromLatin1(kDeviceIdFileName));
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    // Trimming lets a file that ends in a line feed still match the pattern.
    const QString stored = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    if (isUuidV4(stored)) return stored;
  }
  const QString id = newUuidV4();
  // The result is not looked at: without the folder the write below cannot succeed, and that
  // failure throws.
  QDir().mkpath(supportDirectory);
  // Replaced whole: a write cut off midway leaves the earlier file.
  if (!replaceFileNow(path, id.toUtf8(), FileAccess::usual).isEmpty()) {
    throw std::runtime_error("the device id file cannot be written");
  }
  return id;
}

}  // namespace

HostPlatform currentHostPlatform() {
#if defined(Q_OS_MACOS)
  return HostPlatform::macos;
#elif defined(Q_OS_LINUX)
  return HostPlatform::linux;
#elif defined(Q_OS_WIN)
  return HostPlatform::windows;
#else
  return HostPlatform::other;
#endif
}

bool isUuidV4(const QString& text) { return uuidV4Pattern().match(text).hasMatch(); }

QCoro::Task<QString> loadDeviceId(SecureStorage& storage, std::optional<HostPlatform> platform,
                                  bool releaseMode, QString supportDirectory) {
  // No platform counts as macOS here. Linux with releaseMode false still goes to secure storage.
  if ((!platform || *platform == HostPlatform::macos) && !releaseMode) {
    // The directory is captured by copy, so the work on the other thread holds its own string.
    auto loading = fileWork<QString>([supportDirectory] { return loadFromFile(supportDirectory); });
    const QString id = co_await std::move(loading);
    co_return id;
  }
  const QString key = QString::fromLatin1(kDeviceIdKey);
  std::optional<QString> stored;
  try {
    stored = co_await storage.read(key);
  } catch (...) {
    reportStorageFailure(QStringLiteral("read"), std::current_exception());
    // Falling through would treat a failed read like a first launch and replace an id that may
    // well exist.
    throw;
  }
  if (stored && isUuidV4(*stored)) co_return *stored;

  // Reached when nothing is stored or the stored text is malformed; the new id overwrites the
  // latter.
  const QString id = newUuidV4();
  try {
    co_await storage.write(key, id);
  } catch (...) {
    reportStorageFailure(QStringLiteral("write"), std::current_exception());
    throw;
  }
  co_return id;
}

}  // namespace qk
