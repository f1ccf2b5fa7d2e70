#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace qk {

// The platform's way of opening a link outside the application. The running
// program uses the desktop's (QDesktopServices); tests put a fake in place.
class SystemBrowser {
 public:
  virtual ~SystemBrowser() = default;
  // True when the platform accepted the link; may throw on a platform error.
  virtual QCoro::Task<bool> open(const QUrl& link) = 0;

  // The browser in use: the desktop's unless one was set.
  static SystemBrowser& current();
  // Sets the browser in use; null restores the desktop's.
  static void setCurrent(SystemBrowser* browser);
};

// Asks the platform to open `link` in the system browser. True when the
// platform accepted it; any error is logged ("update: could not open …")
// and gives false. Sets no time limit of its own.
QCoro::Task<bool> openInSystemBrowser(QString link);

}  // namespace qk
