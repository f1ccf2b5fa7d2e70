#pragma once

#include "core/platform/secure_storage.h"

#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qk {

// True when nothing is stored: absent, or whitespace only. Every reader of
// secure storage treats such a value as absent.
bool isBlankStored(const std::optional<QString>& value);

// Deletes the key; when the delete fails, stores a single blank instead so
// the key reads as absent. Only when that write fails too does its error
// reach the caller.
QCoro::Task<void> deleteOrBlank(SecureStorage& storage, QString key);

// Logs the first storage failure of the run ("read", "write" or "delete")
// and nothing after it. True when it logged.
bool reportStorageFailure(const QString& operation, std::exception_ptr error);
// The failure flag lives for the process; tests that check the one line
// start from a fresh flag.
void resetStorageFailureReportForTests();

// A short description of a storage error that never carries a stored value:
// "PlatformException(code, message, details: details)" with the message cut
// to 160 and the details to 80 characters, or the bare type name of any
// other error.
QString describeStorageError(std::exception_ptr error);
QString describeStorageError(const PlatformException& error);
// A failure for a log line: a platform error as describeStorageError gives
// it, any other error by its message.
QString describeFailure(const std::exception_ptr& error);

}  // namespace qk
