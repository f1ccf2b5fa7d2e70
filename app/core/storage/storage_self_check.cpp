/*
 * Checks that secure storage keeps a value, either within one launch or from one launch to the
 * next. The environment gives the mode and an optional value, and that value picks both the key
 * and the marker text. A coroutine then does the storage work and folds a mismatch or exception
 * into a result. The program wrapper runs it inside a Qt event loop, prints the line and turns the
 * result into the exit code.
 */
#include "core/storage/storage_self_check.h"

#include "core/platform/keychain_secure_storage.h"
#include "core/storage/secure_storage_helpers.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace qk {

std::optional<QString> storageSelfCheckMode(const QProcessEnvironment& environment) {
  if (!environment.contains(QStringLiteral("QK_STORAGE_SELFCHECK"))) return std::nullopt;
  const QString mode = environment.value(QStringLiteral("QK_STORAGE_SELFCHECK")).trimmed();
  if (mode == QLatin1String("write") || mode == QLatin1String("read") ||
      mode == QLatin1String("clear")) {
    return mode;
  }
  return std::nullopt;
}

// An absent and an empty value share the bare key; the value "a" gives
// "qk_storage_selfcheck_marker_a", so runs with different values don't overwrite each other.
QString storageSelfCheckKeyFor(const std::optional<QString>& value) {
  const QString base = QString::fromLatin1(kStorageSelfCheckMarkerKey);
  if (!value || value->isEmpty()) return base;
  return base + QLatin1Char('_') + *value;
}

QCoro::Task<StorageSelfCheckResult> runStorageSelfCheck(QString mode, SecureStorage& storage,
                                                        QProcessEnvironment environment) {
  const QString value = environment.value(QStringLiteral("QK_STORAGE_SELFCHECK_VALUE")).trimmed();
  const QString marker = value.isEmpty() ? QString::fromLatin1(kStorageSelfCheckDefaultMarker) : value;
  // Key and marker come from the same trimmed value, so a read finds what an earlier write stored
  // only when both launches were given the same value.
  const QString key = storageSelfCheckKeyFor(value);

  std::optional<QString> reason;
  try {
    if (mode == QLatin1String("write")) {
      co_await storage.write(key, marker);
      const std::optional<QString> back = co_await storage.read(key);
      // An empty optional never equals the marker, so a missing entry also lands here, and the
      // message tells the two cases apart.
      if (back != marker) {
        reason = QStringLiteral("wrote the marker but read back ") +
                 (back ? QStringLiteral("another value") : QStringLiteral("nothing"));
      }
    } else if (mode == QLatin1String("read")) {
      const std::optional<QString> found = co_await storage.read(key);
      if (isBlankStored(found)) {
        reason = QStringLiteral("no marker found: what the last launch wrote did not survive");
      } else if (*found != marker) {
        reason = QStringLiteral("the marker found is not the one the last launch wrote");
      }
    } else if (mode == QLatin1String("clear")) {
      co_await deleteOrBlank(storage, key);
    } else {
      reason = QStringLiteral("unknown mode (use write, read or clear)");
    }
  } catch (...) {
    reason = describeStorageError(std::current_exception());
  }

  const QString head = QStringLiteral("storage-selfcheck ") + mode + QStringLiteral(": ");
  if (reason) co_return StorageSelfCheckResult{false, head + QStringLiteral("FAILED: ") + *reason};
  co_return StorageSelfCheckResult{true, head + QStringLiteral("ok")};
}

int runStorageSelfCheckProgram(int& argc, char** argv, const QString& mode) {
  // The keyring answers through the event loop; no window is needed.
  std::unique_ptr<QCoreApplication> ownApp;
  // Qt allows one application object, so an existing one is reused. Being declared before the
  // storage, an own one is also destroyed after it.
  if (!QCoreApplication::instance()) ownApp = std::make_unique<QCoreApplication>(argc, argv);

  KeychainSecureStorage storage;
  // The zero timer starts the check from inside exec(), because an exit() called before the loop
  // runs would have no effect.
  QTimer::singleShot(0, [&storage, mode] {
    runStorageSelfCheck(mode, storage).then([](const StorageSelfCheckResult& result) {
      const QByteArray line = result.line.toUtf8() + '\n';
      std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
      std::fflush(stdout);
      QCoreApplication::exit(result.ok ? 0 : 1);
    });
  });
  return QCoreApplication::exec();
}

}  // namespace qk
