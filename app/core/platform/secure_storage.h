#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qk {

// A failure reported by the platform's secure storage: a code, a message
// and details, any of which may say what went wrong but never the value.
class PlatformException : public std::exception {
 public:
  PlatformException(QString code, std::optional<QString> message = std::nullopt,
                    std::optional<QString> details = std::nullopt);

  const QString& code() const { return _code; }
  const std::optional<QString>& message() const { return _message; }
  const std::optional<QString>& details() const { return _details; }
  const char* what() const noexcept override { return _what.constData(); }

 private:
  QString _code;
  std::optional<QString> _message;
  std::optional<QString> _details;
  QByteArray _what;
};

// The platform's secure key-value storage: text values under text keys,
// items of this application only. Every operation is asynchronous and
// completes on the UI thread; a failure is thrown as PlatformException.
class SecureStorage {
 public:
  virtual ~SecureStorage() = default;

  // The stored text, or nothing when the key holds nothing.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // Deleting a key that holds nothing succeeds.
  virtual QCoro::Task<void> remove(QString key) = 0;
};

}  // namespace qk
