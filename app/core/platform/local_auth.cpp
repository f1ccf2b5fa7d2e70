/*
 * Reduces a platform prompt to success, failed or unavailable. LocalBiometricAuth asks whether the
 * device is supported, prompts only if it is, and sorts what was thrown, with meansUnavailable()
 * separating a prompt that cannot work from an attempt that ended unconfirmed. Without a platform
 * of its own it uses the shared unsupported one and answers unavailable.
 */
#include "core/platform/local_auth.h"

#include "core/log.h"

namespace qk {

namespace {

class _UnsupportedLocalAuth final : public LocalAuthPlatform {
 public:
  QCoro::Task<bool> isDeviceSupported() override { co_return false; }
  // Not a coroutine, so this throws from the call itself, before there is a task to await; a
  // caller needs the call, not just the await, inside its try block.
  QCoro::Task<bool> authenticate(QString, LocalAuthOptions) override { throw LocalAuthMissing(); }
};

bool meansUnavailable(LocalAuthErrorCode code) {
  switch (code) {
    case LocalAuthErrorCode::passcodeNotSet:
    case LocalAuthErrorCode::notEnrolled:
    case LocalAuthErrorCode::noHardware:
    case LocalAuthErrorCode::notAvailable:
    case LocalAuthErrorCode::uiUnavailable:
    case LocalAuthErrorCode::deviceError: return true;
    // Cancellations, a refused attempt, a lockout and `other` count as failed, and so does any
    // code added later until it is listed above.
    default: return false;
  }
}

}  // namespace

QString localAuthErrorCodeName(LocalAuthErrorCode code) {
  switch (code) {
    case LocalAuthErrorCode::notAvailable: return QStringLiteral("NotAvailable");
    case LocalAuthErrorCode::passcodeNotSet: return QStringLiteral("PasscodeNotSet");
    case LocalAuthErrorCode::notEnrolled: return QStringLiteral("NotEnrolled");
    case LocalAuthErrorCode::noHardware: return QStringLiteral("NoHardware");
    case LocalAuthErrorCode::uiUnavailable: return QStringLiteral("UiUnavailable");
    case LocalAuthErrorCode::deviceError: return QStringLiteral("DeviceError");
    case LocalAuthErrorCode::userCancel: return QStringLiteral("UserCancel");
    case LocalAuthErrorCode::systemCancel: return QStringLiteral("SystemCancel");
    case LocalAuthErrorCode::authenticationFailed: return QStringLiteral("AuthenticationFailed");
    case LocalAuthErrorCode::lockedOut: return QStringLiteral("LockedOut");
    case LocalAuthErrorCode::other: return QStringLiteral("Other");
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return QStringLiteral("Other");
}

std::shared_ptr<LocalAuthPlatform> systemLocalAuthPlatform() {
  static const auto platform = std::make_shared<_UnsupportedLocalAuth>();
  return platform;
}

// A null platform passed explicitly is replaced too, so _platform is not null after construction.
LocalBiometricAuth::LocalBiometricAuth(std::shared_ptr<LocalAuthPlatform> platform)
    : _platform(platform ? std::move(platform) : systemLocalAuthPlatform()) {}

QCoro::Task<BiometricResult> LocalBiometricAuth::authenticate(QString reason) {
  // The copy lives in the coroutine's frame and keeps the platform alive through both waits, even
  // if this object is destroyed meanwhile.
  auto platform = _platform;
  try {
    auto supported = platform->isDeviceSupported();
    if (!co_await std::move(supported)) co_return BiometricResult::unavailable;
    // The defaults apply, so the device passcode is accepted as well as biometrics.
    LocalAuthOptions options;
    auto prompt = platform->authenticate(reason, options);
    const bool confirmed = co_await std::move(prompt);
    co_return confirmed ? BiometricResult::success : BiometricResult::failed;
  } catch (const LocalAuthError& e) {
    logLine(QStringLiteral("unlock: prompt ended: ") + localAuthErrorCodeName(e.code()));
    co_return meansUnavailable(e.code()) ? BiometricResult::unavailable : BiometricResult::failed;
  } catch (const LocalAuthMissing&) {
    co_return BiometricResult::unavailable;
  } catch (const LocalAuthPlatformError& e) {
    logLine(QStringLiteral("unlock: prompt unavailable: ") + e.code());
    co_return BiometricResult::unavailable;
  }
}

}  // namespace qk
