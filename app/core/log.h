#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <typeinfo>

namespace qk {

// Writes one diagnostic line ("area: text"). Safe from any thread.
// Lines never carry secrets: callers pass only what may be read.
void logLine(const QString& line);

// An error for a log line: its message, or "unknown error".
QString describeError(const std::exception_ptr& error);

// The unqualified, demangled name of a type ("TimeoutError").
QString typeNameOf(const std::type_info* type);
// The type name of a failure, "unknown error" without one.
QString errorTypeName(const std::exception_ptr& error);

// Captures log lines for the lifetime of the object (tests). Lines still go
// to stderr unless `silent` is set.
class LogCapture {
 public:
  explicit LogCapture(bool silent = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines() const;
  bool contains(const QString& exactLine) const;
  bool containsPrefix(const QString& prefix) const;
  void clear();

 private:
  friend void logLine(const QString& line);

// An error for a log line: its message, or "unknown error".
QString describeError(const std::exception_ptr& error);
  void add(const QString& line);
  bool _silent;
  LogCapture* _previous;
};

}  // namespace qk
