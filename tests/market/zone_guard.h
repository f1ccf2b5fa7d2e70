#pragma once

#include <QByteArray>
#include <ctime>

#include <QtGlobal>

namespace qk::test {

// Sets the process's time zone (TZ) for one test and puts it back after.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneGuard() {
    if (_had) {
      qputenv("TZ", _old);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  bool _had;
  QByteArray _old;
};

}  // namespace qk::test
