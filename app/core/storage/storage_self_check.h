#pragma once

#include "core/platform/secure_storage.h"

#include <QProcessEnvironment>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qk {

struct StorageSelfCheckResult {
  bool ok = false;
  QString line;  // the one line to print
};

inline constexpr const char* kStorageSelfCheckMarkerKey = "qk_storage_selfcheck_marker";
inline constexpr const char* kStorageSelfCheckDefaultMarker = "qk-storage-selfcheck";

// QK_STORAGE_SELFCHECK trimmed, when it is exactly "write", "read" or "clear".
std::optional<QString> storageSelfCheckMode(const QProcessEnvironment& environment);

// The marker's key: "qk_storage_selfcheck_marker", plus "_" + value when a
// value is given.
QString storageSelfCheckKeyFor(const std::optional<QString>& value);

// Writes, reads or clears the marker (QK_STORAGE_SELFCHECK_VALUE selects it)
// directly in secure storage. Never fails: failures are in the result.
QCoro::Task<StorageSelfCheckResult> runStorageSelfCheck(
    QString mode, SecureStorage& storage,
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

// The self-check as the whole program: runs it against the platform's
// secure storage with at most a QCoreApplication (no window), prints the
// line and gives the exit code (0 passed, 1 failed).
int runStorageSelfCheckProgram(int& argc, char** argv, const QString& mode);

}  // namespace qk
