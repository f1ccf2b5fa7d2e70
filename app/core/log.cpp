/*
 * Writes diagnostic lines to stderr, records them while a LogCapture exists, and turns exceptions
 * into texts for such lines. One mutex guards the current capture and the single list of lines
 * that captures share. Captures nest through _previous, so they must be destroyed in the reverse
 * order of their creation.
 */
#include "core/log.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace qk {

namespace {
QMutex& logMutex() {
  static QMutex m;
  return m;
}
LogCapture* g_capture = nullptr;
QStringList g_captured;
}  // namespace

QString typeNameOf(const std::type_info* type) {
  if (!type) return QStringLiteral("unknown error");
  int status = 0;
  // __cxa_demangle allocates with malloc, hence std::free as the deleter. If it fails, the raw
  // name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type->name());
  const int templateStart = name.indexOf(QLatin1Char('<'));
  // Only the part before "<" is searched, because a "::" inside template arguments would cut at
  // the wrong place: "a::Box<b::C>" gives "Box<b::C>".
  const QString head = templateStart < 0 ? name : name.left(templateStart);
  const int colons = head.lastIndexOf(QStringLiteral("::"));
  if (colons >= 0) name = name.mid(colons + 2);
  return name;
}

QString errorTypeName(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // typeid on the reference gives the type actually thrown, not std::exception.
    return typeNameOf(&typeid(e));
  } catch (...) {
    // Covers thrown values outside std::exception: a thrown int gives "int".
    return typeNameOf(abi::__cxa_current_exception_type());
  }
}

void logLine(const QString& line) {
  QMutexLocker lock(&logMutex());
  bool silent = false;
  if (g_capture) {
    // add() takes no lock itself and relies on the one held here; locking this non-recursive mutex
    // again would deadlock.
    g_capture->add(line);
    silent = g_capture->_silent;
  }
  if (!silent) {
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
  }
}

LogCapture::LogCapture(bool silent) : _silent(silent) {
  QMutexLocker lock(&logMutex());
  _previous = g_capture;
  g_capture = this;
  g_captured.clear();
}

LogCapture::~LogCapture() {
  QMutexLocker lock(&logMutex());
  g_capture = _previous;
}

void LogCapture::add(const QString& line) { g_captured.append(line); }

QStringList LogCapture::lines() const {
  QMutexLocker lock(&logMutex());
  return g_captured;
}

bool LogCapture::contains(const QString& exactLine) const { return lines().contains(exactLine); }

bool LogCapture::containsPrefix(const QString& prefix) const {
  // lines() returns a copy, so the lock is not held during the search.
  for (const QString& l : lines()) {
    if (l.startsWith(prefix)) return true;
  }
  return false;
}

void LogCapture::clear() {
  QMutexLocker lock(&logMutex());
  g_captured.clear();
}

QString describeError(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

}  // namespace qk
