#include "core/platform/system_browser.h"

#include <QDesktopServices>

#include "core/log.h"

namespace qk {

namespace {

class DesktopBrowser final : public SystemBrowser {
 public:
  QCoro::Task<bool> open(const QUrl& link) override {
    co_return QDesktopServices::openUrl(link);
  }
};

SystemBrowser* g_browser = nullptr;

}  // namespace

SystemBrowser& SystemBrowser::current() {
  static DesktopBrowser desktop;
  return g_browser ? *g_browser : desktop;
}

void SystemBrowser::setCurrent(SystemBrowser* browser) { g_browser = browser; }

QCoro::Task<bool> openInSystemBrowser(QString link) {
  QString error;
  try {
    // The awaited task is named first: temporaries inside a co_await
    // expression can be destroyed twice with this compiler.
    const QUrl url(link);
    auto opening = SystemBrowser::current().open(url);
    const bool ok = co_await std::move(opening);
    co_return ok;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  logLine(QStringLiteral("update: could not open ") + link + QStringLiteral(": ") + error);
  co_return false;
}

}  // namespace qk
