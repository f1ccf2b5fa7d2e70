/*
 * Fills the route table with a factory for each registered gate path, so that a screen is built
 * when the router runs its factory. A factory takes what it needs from the GateScreenArgs, creates
 * the widget under a.parent and returns it. The connections made here look up the GateHost when a
 * signal arrives, starting from the screen itself, and hand the navigation to it. The same paths
 * stand a second time in an array, which the unregister function walks.
 */
#include "core/startup/gate_screens.h"

#include <QPointer>

#include "account/reset_password_screen.h"
#include "account/screens/biometric_gate.h"
#include "account/screens/limited_notice_screen.h"
#include "account/screens/login_screen.h"
#include "account/screens/verify_screen.h"
#include "account/signup_screen.h"
#include "brand/brand_scope.h"
#include "core/connection/screens/auth_failed_screen.h"
#include "core/connection/screens/cannot_verify_screen.h"
#include "core/connection/screens/unknown_brand_screen.h"
#include "core/connection/screens/update_required_screen.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/startup/start_app.h"

namespace qk {

namespace {

// Every gate but "/demo-notice", which is the root's own.
const QString* const kRegistered[] = {
    &gate_paths::updateRequired, &gate_paths::updateRequiredBeforeLogin,
    &gate_paths::authFailed,     &gate_paths::login,
    &gate_paths::unlock,         &gate_paths::limitedNotice,
    &gate_paths::twoFactor,      &gate_paths::cannotVerify,
    &gate_paths::unknownBrand,   &gate_paths::openDemo,
    &gate_paths::resetPassword,
};

// The screen's exit control runs the exit of the route it was built for.
template <typename Screen>
void wireExit(Screen* screen, const QString& path) {
  // The exit and the host are both looked up when the signal arrives, so a path without an exit,
  // or a screen with no host above it, makes the control do nothing.
  QPointer<Screen> self(screen);
  QObject::connect(screen, &Screen::exitRequested, screen, [self, path] {
    if (!self) return;
    const std::optional<GateExit> exit = appRouter().exitOf(path);
    GateHost* host = GateHostScope::maybeOf(self);
    if (exit && host) exit->run(*host);
  });
}

// A screen's way on to another gate.
template <typename Screen>
void wireNavigate(Screen* screen) {
  // The signal carries its target itself, so unlike wireExit no route row is consulted and the
  // path goes straight to the host.
  QPointer<Screen> self(screen);
  QObject::connect(screen, &Screen::navigateTo, screen, [self](const QString& path) {
    if (!self) return;
    if (GateHost* host = GateHostScope::maybeOf(self)) host->navigateTo(path);
  });
}

// The search starts at the parent because the screen itself does not exist yet.
const BrandPack* brandAt(const GateScreenArgs& a) { return BrandScope::maybeOf(a.parent); }

}  // namespace

// A path registered here must stand in kRegistered too, or unregisterGateScreens leaves its
// factory in the table.
void registerGateScreens(AppRouter& router) {
  using namespace gate_paths;
  router.registerScreen(login, [](const GateScreenArgs& a) -> QWidget* {
    auto* screen = new LoginScreen(a.loginNotice, brandAt(a), a.parent);
    wireNavigate(screen);
    wireExit(screen, a.path);
    return screen;
  });
  router.registerScreen(unlock, [](const GateScreenArgs& a) -> QWidget* {
    auto* screen = new BiometricGate(brandAt(a), a.parent);
    QPointer<BiometricGate> self(screen);
    // A terminal state routed from the unlock screen hands its notice to
    // the next login screen.
    QObject::connect(screen, &BiometricGate::leave, screen, [self](const QString& path, const LoginNotice& notice) {
      if (!self) return;
      GateHost* host = GateHostScope::maybeOf(self);
      if (!host) return;
      // Stored before the navigation, since navigateTo replaces the stack and a login screen built
      // by it could otherwise miss the notice.
      pendingLoginNotice() = notice;
      host->navigateTo(path);
    });
    wireExit(screen, a.path);
    return screen;
  });
  router.registerScreen(limitedNotice, [](const GateScreenArgs& a) -> QWidget* {
    auto* screen = new LimitedNoticeScreen(brandAt(a), a.parent);
    wireNavigate(screen);
    wireExit(screen, a.path);
    return screen;
  });
  router.registerScreen(twoFactor, [](const GateScreenArgs& a) -> QWidget* {
    auto* screen = new VerifyScreen(std::nullopt, brandAt(a), a.parent);
    wireExit(screen, a.path);
    return screen;
  });
  router.registerScreen(cannotVerify, [](const GateScreenArgs& a) -> QWidget* {
    auto* screen = new CannotVerifyScreen(std::nullopt, brandAt(a), a.parent);
    wireExit(screen, a.path);
    return screen;
  });
  router.registerScreen(unknownBrand, [](const GateScreenArgs& a) -> QWidget* {
    auto* screen = new UnknownBrandScreen(brandAt(a), a.parent);
    wireExit(screen, a.path);
    return screen;
  });
  router.registerScreen(authFailed, [](const GateScreenArgs& a) -> QWidget* {
    auto* screen = new AuthFailedScreen(a.parent);
    wireExit(screen, a.path);
    return screen;
  });
  router.registerScreen(openDemo, [](const GateScreenArgs& a) -> QWidget* {
    const BrandPack* brand = brandAt(a);
    // The sign-up screen comes from a nested factory whose parent the wrapper supplies. The brand
    // is looked up beforehand and captured, because a is a reference that must not be kept for a
    // later call.
    return new SignupWithDemoNotice(
        [brand](QWidget* parent) -> QWidget* {
          auto* screen = new SignupScreen(sharedSignupOutbox(), sharedSignupApi(), brand, parent);
          wireNavigate(screen);
          return screen;
        },
        a.parent);
  });
  router.registerScreen(resetPassword, [](const GateScreenArgs& a) -> QWidget* {
    auto* screen = new ResetPasswordScreen(sharedResetPasswordApi(), a.resetToken, brandAt(a),
                                           PublicDemoScope::isOn(a.parent), a.parent);
    wireNavigate(screen);
    return screen;
  });
  // One factory serves both update paths: a.beforeSignIn tells the screen which case it is in, and
  // a.path lets each exit run its own row.
  const GateScreenFactory update = [](const GateScreenArgs& a) -> QWidget* {
    // The scope's startRequiredUpdate answers whether the update started.
    auto* screen = new UpdateRequiredScreen(a.beforeSignIn, {}, a.parent);
    wireExit(screen, a.path);
    return screen;
  };
  router.registerScreen(updateRequired, update);
  router.registerScreen(updateRequiredBeforeLogin, update);
}

// Registers an empty factory under each listed path, which replaces the one that was there.
void unregisterGateScreens(AppRouter& router) {
  for (const QString* path : kRegistered) router.registerScreen(*path, {});
}

}  // namespace qk
