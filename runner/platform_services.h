#pragma once

// The platform services the runner provides to the application for the
// whole run.

#include <QObject>
#include <memory>

#include "core/platform/app_lifecycle.h"
#include "core/platform/reachability.h"
#include "core/platform/secure_storage.h"
#include "sensitive_clipboard_channel.h"

namespace qk {

// Prepares what the embedded web view needs before the QApplication exists.
void prepareWebView();

// Registered in this order: network reachability, the embedded web view
// (prepared before the application object), secure key-value storage, the
// lifecycle with its exit request, and the concealed-clipboard channel.
// File selection and sharing are plain Qt dialogs the application opens
// itself; this platform has no local user authentication to register.
class PlatformServices {
 public:
  PlatformServices();
  ~PlatformServices();

  Reachability& reachability() { return *_reachability; }
  SecureStorage& secureStorage() { return *_secureStorage; }
  AppLifecycle& lifecycle() { return *_lifecycle; }
  SensitiveClipboardChannel& clipboardChannel() { return *_clipboard; }

 private:
  std::unique_ptr<Reachability> _reachability;
  std::unique_ptr<SecureStorage> _secureStorage;
  std::unique_ptr<AppLifecycle> _lifecycle;
  std::unique_ptr<SensitiveClipboardChannel> _clipboard;
};

}  // namespace qk
