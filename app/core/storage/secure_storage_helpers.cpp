/*
 * Treats a blank value as nothing stored, which gives deletion a fallback, and turns storage
 * errors into text for the log. describeFailure and both describeStorageError overloads share one
 * format for platform errors, while other errors give their type or, through describeFailure,
 * their message.
 */
#include "core/storage/secure_storage_helpers.h"

#include "core/log.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace qk {

namespace {

std::atomic<bool> g_failureReported{false};

// The dots come on top of the limit: 200 characters cut to 160 give 163.
QString cut(const QString& text, int limit) {
  if (text.size() <= limit) return text;
  return text.left(limit) + QStringLiteral("...");
}

}  // namespace

bool isBlankStored(const std::optional<QString>& value) {
  return !value || value->trimmed().isEmpty();
}

QCoro::Task<void> deleteOrBlank(SecureStorage& storage, QString key) {
  bool deleted = true;
  try {
    co_await storage.remove(key);
  } catch (...) {
    deleted = false;
  }
  // Written here because co_await is not allowed inside a catch handler; the blank satisfies
  // isBlankStored.
  if (!deleted) co_await storage.write(key, QStringLiteral(" "));
}

bool reportStorageFailure(const QString& operation, std::exception_ptr error) {
  // The exchange sets the flag and reads its old value in one step, so of two threads failing
  // together only one logs.
  if (g_failureReported.exchange(true)) return false;
  logLine(QStringLiteral("storage: WARNING: the secure storage failed on a ") + operation +
          QStringLiteral(" (") + describeStorageError(error) +
          QStringLiteral("). A stored sign-in or device id may not be kept for the next launch, "
                         "so the next launch may ask for the password. Further storage failures "
                         "this run are not logged."));
  return true;
}

void resetStorageFailureReportForTests() { g_failureReported = false; }

QString describeStorageError(const PlatformException& error) {
  return QStringLiteral("PlatformException(") + error.code() + QStringLiteral(", ") +
         cut(error.message().value_or(QString()), 160) + QStringLiteral(", details: ") +
         cut(error.details().value_or(QStringLiteral("null")), 80) + QStringLiteral(")");
}

QString describeFailure(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const PlatformException& e) {
    return describeStorageError(e);
  } catch (...) {
    return describeError(std::current_exception());
  }
  return describeError(error);
}

QString describeStorageError(std::exception_ptr error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const PlatformException& e) {
    return describeStorageError(e);
  } catch (const std::exception& e) {
    // typeid on the reference gives the thrown class, not std::exception; what() stays out as it
    // could quote a stored value.
    return typeNameOf(&typeid(e));
  } catch (...) {
    return typeNameOf(abi::__cxa_current_exception_type());
  }
}

}  // namespace qk
