/*
 * Shows the connection's gate screens over a real ScreenFixture connection and checks their texts,
 * buttons and signals. Most tests set a certificate or sign-in fault first, then call host(),
 * submit a login and wait for the matching connection state before showing the screen. Faults have
 * to be in place before the login, since it is the login that runs into them. Exit buttons are
 * checked by counting exitRequested. The last test only takes pictures, without logging in.
 */
#include "account/screens/screen_fixture.h"
#include "core/connection/screens/auth_failed_screen.h"
#include "core/connection/screens/cannot_verify_screen.h"
#include "core/connection/screens/unknown_brand_screen.h"
#include "core/connection/screens/update_required_screen.h"

namespace qk::test {
namespace {

class GateScreensTest : public ScreenFixture {
 protected:
  // Gives the ending of the screenshot names, which keeps the light and dark picture of a screen
  // apart.
  QString mode(QkThemeMode m) const { return m == QkThemeMode::dark ? "dark" : "light"; }
};

TEST_F(GateScreensTest, CannotVerifyMovesThroughItsPhases) {
  gateway.setServedCertificate(ServedCertificate::unpinned);
  host();
  conn->submitLogin("alice", "s3cret!A");
  ASSERT_TRUE(waitKind(Kind::cannotVerify));
  const BrandPack b = brand();
  // With nullopt the screen moves through its phases by itself; Screenshots passes a fixed phase
  // instead.
  auto* screen = show(new CannotVerifyScreen(std::nullopt, &b));
  EXPECT_EQ(screen->phase(), CannotVerifyPhase::shown);
  EXPECT_FALSE(screen->statusLine()->isVisible());
  EXPECT_EQ(find<QkTextView>("cannot-verify-title")->plainText(), "Can't verify the server.");
  EXPECT_EQ(find<QLabel>("cannot-verify-support")->text(), "Need help? Contact help@orlix.example or +1 555 0100.");

  click(screen->retryButton());
  // The click changes the phase at once, so this needs no wait. The outcome depends on the gateway
  // and has to be waited for.
  EXPECT_EQ(screen->phase(), CannotVerifyPhase::checking);
  EXPECT_EQ(screen->statusLine()->text(), "Checking the server");
  // The button is off while a check runs and comes back with the result.
  EXPECT_FALSE(screen->retryButton()->isActionEnabled());
  ASSERT_TRUE(waitFor([&] { return screen->phase() == CannotVerifyPhase::stillFailing; }));
  EXPECT_EQ(screen->statusLine()->text(), "Still can't verify the server.");
  EXPECT_EQ(screen->statusLine()->textRole(), QkColorRole::sell);
  EXPECT_TRUE(screen->retryButton()->isActionEnabled());
  shoot("cannot-verify-still-failing-dark");

  // The gateway, now trusted, goes away: the connection retries on its own.
  gateway.setServedCertificate(ServedCertificate::pinned);
  gateway.setAccepting(false);
  click(screen->retryButton());
  ASSERT_TRUE(waitFor([&] { return screen->phase() == CannotVerifyPhase::networkDown; }));
  EXPECT_EQ(screen->statusLine()->text(), "Can't reach the server. Trying again.");

  gateway.setAccepting(true);
  // Nothing is clicked here: two seconds of virtual time are enough for the connection's own
  // retry, which now finds the gateway accepting.
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(screen->phase(), CannotVerifyPhase::checking);

  int exits = 0;
  QObject::connect(screen, &CannotVerifyScreen::exitRequested, screen, [&] { ++exits; });
  click(screen->exitButton());
  EXPECT_EQ(exits, 1);
}

TEST_F(GateScreensTest, CannotVerifySupportLineAndHeaderFollowTheBrand) {
  struct Case {
    bool withBrand;
    QString email, phone;
    const char* line;  // null: none
  };
  // No brand, a brand without contacts, and a brand with only a phone number. The first test
  // covers email and phone joined by "or".
  for (const Case& c : {Case{false, "", "", nullptr}, Case{true, "", "", nullptr},
                        Case{true, "", "+1 555 0100", "Need help? Contact +1 555 0100."}}) {
    host();
    const BrandPack b = brand(c.email, c.phone);
    show(new CannotVerifyScreen(std::nullopt, c.withBrand ? &b : nullptr));
    // The header depends on the brand alone: the second case has a header but no support line.
    EXPECT_EQ(bool(find("gate-brand-header")), c.withBrand);
    auto* support = find<QLabel>("cannot-verify-support");
    // A missing label and a null line both become an empty string, so one comparison serves all
    // three cases.
    EXPECT_EQ(support ? support->text() : QString(), c.line ? QString(c.line) : QString());
    // The window with its screen goes before the connection, and both are gone before the next
    // round calls host() again.
    window.reset();
    conn.reset();
  }
}

TEST_F(GateScreensTest, UnknownBrandShowsTheEmailOnlyAndCloses) {
  signIn->setFault(SignInFault::unknownBrand);
  host();
  conn->submitLogin("alice", "s3cret!A");
  ASSERT_TRUE(waitKind(Kind::unknownBrand));
  const BrandPack b = brand();
  auto* screen = show(new UnknownBrandScreen(&b));
  int exits = 0;
  QObject::connect(screen, &UnknownBrandScreen::exitRequested, screen, [&] { ++exits; });
  EXPECT_EQ(find<QkTextView>("unknown-brand-message")->plainText(), "This app isn't set up for this server.");
  EXPECT_EQ(find<QLabel>("unknown-brand-support-email")->text(), "help@orlix.example");
  click(find<QkButton>("unknown-brand-close"));
  EXPECT_EQ(exits, 1);
  window.reset();
  conn.reset();

  // The phone number that CannotVerifyScreen would print is not used here: without an email both
  // the address and its heading are left out.
  const BrandPack phoneOnly = brand("", "+1 555 0100");
  host();
  show(new UnknownBrandScreen(&phoneOnly));
  EXPECT_FALSE(find("unknown-brand-support-email"));
  EXPECT_FALSE(find("unknown-brand-support-heading"));
}

TEST_F(GateScreensTest, AuthFailedRetriesTheConnection) {
  signIn->setFault(SignInFault::tokenRefused);
  host();
  conn->submitLogin("alice", "s3cret!A");
  ASSERT_TRUE(waitKind(Kind::authFailed));
  auto* screen = show(new AuthFailedScreen());
  EXPECT_EQ(find<QkTextView>("auth-failed-title")->plainText(), "Sign-in was rejected");
  // Cleared before the click, or the retry would run into the same refusal.
  signIn->setFault(SignInFault::none);
  click(screen->retryButton());
  // Counted at the gateway, so the wait passes on logins that arrived and not on what the screen
  // shows.
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kLogin) == 2; }));
}

TEST_F(GateScreensTest, UpdateRequiredShowsTheLinkAndTheFailureLine) {
  signIn->setFault(SignInFault::protocolVersion);
  host();
  conn->submitLogin("alice", "s3cret!A");
  ASSERT_TRUE(waitKind(Kind::updateRequired));
  int starts = 0;
  std::optional<AsyncSignal> first;
  first.emplace();
  bool firstAnswer = false;
  auto* screen = show(new UpdateRequiredScreen(false, [&]() -> QCoro::Task<bool> {
    ++starts;
    if (starts == 1) {
      // The first start hangs here until the test fires the signal, which lets the second one
      // finish ahead of it.
      co_await qCoro(&*first, &AsyncSignal::fired);
      co_return firstAnswer;
    }
    co_return false;
  }));
  int exits = 0;
  QObject::connect(screen, &UpdateRequiredScreen::exitRequested, screen, [&] { ++exits; });
  EXPECT_EQ(screen->updateButton()->label(), "Open download page");
  // Set while the screen is already up: the button's label has to follow the value without a new
  // screen.
  updateAction.set(UpdateAction::updateInApp);
  EXPECT_EQ(screen->updateButton()->label(), "Update now");
  EXPECT_FALSE(find<QLabel>("update-required-link")->isVisible());

  click(screen->updateButton());
  // The link appears on the click itself, before any start has answered, so the user has it even
  // if the start fails.
  EXPECT_TRUE(screen->linkShown());
  EXPECT_EQ(find<QLabel>("update-required-link")->text(), "https://orlix.example/download");
  click(screen->updateButton());  // a second start while the first waits
  EXPECT_EQ(starts, 2);
  // Only the second start has answered by now, and its false is enough to show the failure.
  ASSERT_TRUE(waitFor([&] { return screen->startFailed(); }));
  EXPECT_TRUE(find("update-required-failed")->isVisible());
  // Lets the first start answer last, out of order. The pump gives it time to finish while the
  // locals it refers to still exist.
  first->fire();
  pump(20);
  EXPECT_EQ(find<QkButton>("update-required-exit")->label(), "Log out");
  shoot("update-required-failed-dark");
  click(screen->exitButton());
  EXPECT_EQ(exits, 1);
}

TEST_F(GateScreensTest, UpdateRequiredBeforeLoginOffersBack) {
  host("zh-Hant");
  // With true as first argument the exit button offers the way back instead of "Log out", as there
  // is no login to leave.
  auto* screen = show(new UpdateRequiredScreen(true, [] () -> QCoro::Task<bool> { co_return true; }));
  EXPECT_EQ(find<QkButton>("update-required-exit")->label(), "返回");
  EXPECT_EQ(find<QkTextView>("update-required-title")->plainText(), "此版本的應用程式已不再受支援。");
  click(screen->updateButton());
  // No change is expected that could be waited for, so the true answer just gets time to arrive.
  pump(20);
  EXPECT_FALSE(screen->startFailed());
}

TEST_F(GateScreensTest, Screenshots) {
  const BrandPack b = brand();
  for (auto m : {QkThemeMode::light, QkThemeMode::dark}) {
    host("en", m);
    // The fixed phase lets the checking state be drawn without a click or a running check.
    show(new CannotVerifyScreen(CannotVerifyPhase::checking, &b));
    shoot("cannot-verify-checking-" + mode(m));
    window.reset();
    conn.reset();
    host("en", m);
    show(new UnknownBrandScreen(&b));
    shoot("unknown-brand-" + mode(m));
    window.reset();
    conn.reset();
    host("en", m);
    show(new AuthFailedScreen());
    shoot("auth-failed-" + mode(m));
    window.reset();
    conn.reset();
  }
}

}  // namespace
}  // namespace qk::test
