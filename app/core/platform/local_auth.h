#pragma once

// Local user authentication (biometrics or the device passcode). The
// platform layer asks the operating system; BiometricAuth is what screens
// call; LocalBiometricAuth turns the platform's answers and errors into a
// BiometricResult. This desktop build has no local-authentication service
// on Linux, so there the platform answers "not supported".

#include <QString>
#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>

namespace qk {

enum class BiometricResult { success, failed, unavailable };

// The error codes a platform prompt may end with.
enum class LocalAuthErrorCode {
  notAvailable,           // biometric hardware temporarily unavailable
  passcodeNotSet,         // no credentials set
  notEnrolled,            // no biometrics enrolled
  noHardware,             // no biometric hardware
  uiUnavailable,          // the prompt's interface could not be shown
  deviceError,
  userCancel,
  systemCancel,
  authenticationFailed,
  lockedOut,
  other,
};
QString localAuthErrorCodeName(LocalAuthErrorCode code);

// A local-authentication error of the platform's prompt.
class LocalAuthError : public std::exception {
 public:
  explicit LocalAuthError(LocalAuthErrorCode code) : _code(code) {}
  LocalAuthErrorCode code() const { return _code; }
  const char* what() const noexcept override { return "local authentication error"; }

 private:
  LocalAuthErrorCode _code;
};

// Any other failure of the platform service, with its code.
class LocalAuthPlatformError : public std::exception {
 public:
  explicit LocalAuthPlatformError(QString code) : _code(std::move(code)), _what(_code.toUtf8()) {}
  const QString& code() const { return _code; }
  const char* what() const noexcept override { return _what.constData(); }

 private:
  QString _code;
  QByteArray _what;
};

// The platform service is missing altogether.
class LocalAuthMissing : public std::exception {
 public:
  const char* what() const noexcept override { return "no local authentication service"; }
};

struct LocalAuthOptions {
  bool useErrorDialogs = false;  // the platform's own error dialogs
  bool stickyAuth = false;       // resume an attempt after the app comes back
  bool sensitiveTransaction = true;
  bool biometricOnly = false;    // false: the device passcode is accepted too
};

// The operating system's local-authentication service.
class LocalAuthPlatform {
 public:
  virtual ~LocalAuthPlatform() = default;
  virtual QCoro::Task<bool> isDeviceSupported() = 0;
  // true: confirmed. Throws LocalAuthError, LocalAuthPlatformError or
  // LocalAuthMissing.
  virtual QCoro::Task<bool> authenticate(QString reason, LocalAuthOptions options) = 0;
};

// This machine's service: none on Linux, so every device is unsupported.
std::shared_ptr<LocalAuthPlatform> systemLocalAuthPlatform();

class BiometricAuth {
 public:
  virtual ~BiometricAuth() = default;
  virtual QCoro::Task<BiometricResult> authenticate(QString reason) = 0;
};

// Holds no state of its own; platform errors become failed or unavailable
// with a log line. Errors of any other kind reach the caller.
class LocalBiometricAuth final : public BiometricAuth {
 public:
  explicit LocalBiometricAuth(std::shared_ptr<LocalAuthPlatform> platform = systemLocalAuthPlatform());
  QCoro::Task<BiometricResult> authenticate(QString reason) override;

 private:
  std::shared_ptr<LocalAuthPlatform> _platform;
};

}  // namespace qk
