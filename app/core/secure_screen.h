#pragma once

#include <qcoro/qcorotask.h>

namespace qk {

inline constexpr const char* kSecureScreenChannel = "qk/secure_screen";

// Keeps sensitive screens out of screenshots and the app switcher while at
// least one of them is shown. The platform is told only on the transitions
// from 0 to 1 hold and from 1 to 0, so nested screens give one "on" and one
// "off". On the desktop nobody answers the channel and the hold does nothing
// visible. UI thread only.
class SecureScreen {
 public:
  SecureScreen() = delete;

  static void hold();
  // Releasing more often than holding does nothing.
  static void release();
  static int holds() { return _holds; }

 private:
  // Never fails its caller: a missing handler and a platform error are
  // expected and ignored; anything else is logged.
  static QCoro::Task<void> _set(bool on);
  static QCoro::Task<void> _invoke(bool on);

  static int _holds;
};

// Held by a sensitive screen (sign-in, two-step entry and enrolment) for
// its lifetime: a member or base of the screen's widget.
class SensitiveScreen {
 public:
  SensitiveScreen() { SecureScreen::hold(); }
  ~SensitiveScreen() { SecureScreen::release(); }
  SensitiveScreen(const SensitiveScreen&) = delete;
  SensitiveScreen& operator=(const SensitiveScreen&) = delete;
};

}  // namespace qk
