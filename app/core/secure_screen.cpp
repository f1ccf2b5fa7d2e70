#include "core/secure_screen.h"

#include "core/log.h"
#include "core/platform/native_channels.h"

#include <QVariantMap>
#include <exception>

namespace qk {

int SecureScreen::_holds = 0;

void SecureScreen::hold() {
  if (_holds++ == 0) _set(true);
}

void SecureScreen::release() {
  if (_holds <= 0) return;
  if (--_holds == 0) _set(false);
}

QCoro::Task<void> SecureScreen::_invoke(bool on) {
  const NativeMethodChannel channel(QString::fromLatin1(kSecureScreenChannel));
  QVariantMap arguments;
  arguments.insert(QStringLiteral("on"), on);
  try {
    co_await channel.invokeMethod(QStringLiteral("set"), arguments);
  } catch (const NativeHandlerMissing&) {
    // The desktop runner does not answer this channel.
  } catch (const PlatformException&) {
  }
}

QCoro::Task<void> SecureScreen::_set(bool on) {
  // Nobody waits for this: what _invoke raises ends here as a log line.
  try {
    co_await _invoke(on);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("secure screen: the platform call failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    logLine(QStringLiteral("secure screen: the platform call failed: unknown error"));
  }
}

}  // namespace qk
