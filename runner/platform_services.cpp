#include "platform_services.h"

#include <QCoreApplication>

#include "core/platform/keychain_secure_storage.h"

namespace qk {

void prepareWebView() {
  // Qt WebEngine shares its GL contexts with the widgets; this must be set
  // before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

PlatformServices::PlatformServices() {
  _reachability = std::make_unique<QtReachability>();
  _secureStorage = std::make_unique<KeychainSecureStorage>();
  _lifecycle = std::make_unique<QtAppLifecycle>();
  AppLifecycle::setCurrent(_lifecycle.get());
  _clipboard = std::make_unique<SensitiveClipboardChannel>();
  _clipboard->install();
}

PlatformServices::~PlatformServices() {
  _clipboard.reset();
  if (AppLifecycle::current() == _lifecycle.get()) AppLifecycle::setCurrent(nullptr);
}

}  // namespace qk
