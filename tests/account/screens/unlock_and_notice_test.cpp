/*
 * Shows the unlock gate and the limited notice in the fixture window and checks what they display,
 * signal and leave in storage. Gate tests seed the refresh token and script the prompt's answers
 * before `open()`, because the gate asks for unlock as soon as it is shown, without a click. After
 * that they follow the gate's phase, while slots record its requests to leave or exit. Gateway
 * faults and virtual time stand in for an unreachable server.
 */
#include "account/screens/biometric_gate.h"
#include "account/screens/limited_notice_screen.h"
#include "screen_fixture.h"

namespace qk::test {
namespace {

class BiometricGateTest : public ScreenFixture {
 protected:
  // Returns with the gate shown and its signals recorded. The prompt may already have been
  // answered by then, so tests wait for a phase instead of assuming the first one.
  BiometricGate* open(QkThemeMode mode = QkThemeMode::dark) {
    host("en", mode);
    gate = show(new BiometricGate());
    QObject::connect(gate, &BiometricGate::leave, gate, [this](const QString& p, const LoginNotice& n) {
      paths << p;
      notices << n;
    });
    QObject::connect(gate, &BiometricGate::exitRequested, gate, [this] { ++exits; });
    return gate;
  }
  // Writes to the storage directly, not through `SessionStore`, so the token is in place before
  // the gate is built.
  void storeRefresh(const QString& token) {
    storage.put(session_keys::refreshToken, token);
    storage.put(session_keys::refreshStoredAtUs, "1");
  }
  // Needs `open()` first, since `gate` is null until then.
  bool waitPhase(UnlockPhase p) { return waitFor([&] { return gate->phase() == p; }); }

  BiometricGate* gate = nullptr;
  QStringList paths;
  QList<LoginNotice> notices;
  int exits = 0;
};

TEST_F(BiometricGateTest, SuccessResumesWithTheStoredRefreshToken) {
  storeRefresh(signIn->issueRefreshToken("alice"));
  auth.answers = {BiometricResult::success};
  open();
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(auth.reasons, QStringList{"Unlock your saved session"});
  // The gate stays in this phase even when connected and asks for no navigation itself; the empty
  // `paths` below confirms it.
  EXPECT_EQ(gate->phase(), UnlockPhase::connecting);
  EXPECT_EQ(gate->statusLine()->text(), "Unlocked. Connecting…");
  EXPECT_FALSE(gate->unlockButton()->isVisible());
  EXPECT_TRUE(paths.isEmpty());
}

TEST_F(BiometricGateTest, CancelShowsFailedAndUnlockPromptsAgain) {
  storeRefresh("tok");
  // Only the first prompt is scripted. The list is then empty, so the prompt started by the click
  // below stays open until `auth.answer()`.
  auth.answers = {BiometricResult::failed};
  open();
  ASSERT_TRUE(waitPhase(UnlockPhase::failed));
  EXPECT_EQ(gate->statusLine()->text(), "Not recognised. Try again, or log in with your password.");
  EXPECT_TRUE(gate->unlockButton()->isVisible());
  EXPECT_EQ(gate->passwordButton()->variant(), QkButtonVariant::ghost);
  click(gate->unlockButton());
  ASSERT_TRUE(waitFor([&] { return auth.open; }));
  EXPECT_EQ(gate->phase(), UnlockPhase::prompting);
  click(gate->unlockButton());  // one prompt at a time
  // One reason comes from opening the gate and one from the first click. A third would mean the
  // click during the open prompt had asked again.
  EXPECT_EQ(auth.reasons.size(), 2);
  auth.answer(BiometricResult::failed);
  ASSERT_TRUE(waitPhase(UnlockPhase::failed));
  click(gate->passwordButton());
  EXPECT_EQ(exits, 1);
}

TEST_F(BiometricGateTest, UnavailableLeavesOnlyThePasswordButton) {
  storeRefresh("tok");
  auth.answers = {BiometricResult::unavailable};
  open();
  ASSERT_TRUE(waitPhase(UnlockPhase::unavailable));
  EXPECT_EQ(gate->statusLine()->text(),
            "Unlock is not available on this device right now. Log in with your password.");
  EXPECT_FALSE(gate->unlockButton()->isVisible());
  // With no unlock button left, the password button takes the main style; after a mere failure it
  // is a ghost button.
  EXPECT_EQ(gate->passwordButton()->variant(), QkButtonVariant::primary);
  shoot("unlock-unavailable-dark");
}

TEST_F(BiometricGateTest, ThisMachinesLocalAuthenticationAnswersUnavailable) {
  // The real implementation is used here instead of the scripted one, and no window is needed.
  LocalBiometricAuth local;
  EXPECT_EQ(awaitTask(local.authenticate("why")), BiometricResult::unavailable);
}

TEST_F(BiometricGateTest, NoStoredTokenOpensIntoNoSessionWithoutAPrompt) {
  open();
  ASSERT_TRUE(waitPhase(UnlockPhase::noSession));
  EXPECT_TRUE(auth.reasons.isEmpty());
  EXPECT_EQ(gate->statusLine()->text(), "There is no saved session on this device. Log in with your password.");
}

TEST_F(BiometricGateTest, RefusedResumeClearsTheSessionAndOpensLoginWithTheExpiryNote) {
  // The gateway never issued this token, so it refuses the resume although the unlock itself
  // succeeds.
  storeRefresh("unknown-token");
  storage.put(session_keys::sessionToken, "old");
  auth.answers = {BiometricResult::success};
  open();
  ASSERT_TRUE(waitFor([&] { return !paths.isEmpty(); }));
  EXPECT_EQ(paths, QStringList{"/login"});
  EXPECT_TRUE(notices[0].expired);
  // The gate may navigate before the storage has been cleared, so the removal is waited for
  // separately.
  ASSERT_TRUE(waitFor([&] { return !storage.stored(session_keys::refreshToken); }));
  EXPECT_FALSE(storage.stored(session_keys::sessionToken));
}

TEST_F(BiometricGateTest, TwoStepAfterTheResumeClearsTheSessionAndOpensTwoFactor) {
  // Bob's account is set up with a code, so a valid refresh token alone does not finish his
  // sign-in.
  storeRefresh(signIn->issueRefreshToken("bob"));
  auth.answers = {BiometricResult::success};
  open();
  ASSERT_TRUE(waitFor([&] { return !paths.isEmpty(); }));
  EXPECT_EQ(paths, QStringList{"/two-factor"});
  ASSERT_TRUE(waitFor([&] { return !storage.stored(session_keys::refreshToken); }));
}

TEST_F(BiometricGateTest, UnreachableGatewayShowsNetworkDownThenConnectingAgain) {
  storeRefresh(signIn->issueRefreshToken("alice"));
  signIn->setFault(SignInFault::closeSocket);
  auth.answers = {BiometricResult::success};
  open();
  ASSERT_TRUE(waitPhase(UnlockPhase::networkDown));
  EXPECT_EQ(gate->statusLine()->text(), "Unlocked. Can't reach the server yet; trying again.");
  // The fault has to go before the clock moves, or the retry that falls due within these two
  // seconds would meet a closed socket again.
  signIn->setFault(SignInFault::none);
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(gate->phase(), UnlockPhase::connecting);
  shoot("unlock-connecting-dark");
}

class LimitedNoticeTest : public ScreenFixture {};

TEST_F(LimitedNoticeTest, LogInAndCloseAndNoHeaderWithoutABrand) {
  for (auto mode : {QkThemeMode::light, QkThemeMode::dark}) {
    host("en", mode);
    auto* screen = show(new LimitedNoticeScreen());
    QStringList paths;
    int exits = 0;
    QObject::connect(screen, &LimitedNoticeScreen::navigateTo, screen, [&](const QString& p) { paths << p; });
    QObject::connect(screen, &LimitedNoticeScreen::exitRequested, screen, [&] { ++exits; });
    EXPECT_FALSE(find("gate-brand-header"));
    EXPECT_EQ(find<QkTextView>("limited-notice-message")->plainText(),
              "No new accounts now. Existing clients can log in.");
    click(find<QkButton>("limited-notice-login"));
    click(find<QkButton>("limited-notice-close"));
    EXPECT_EQ(paths, QStringList{"/login"});
    EXPECT_EQ(exits, 1);
    shoot(QString("limited-notice-") + (mode == QkThemeMode::dark ? "dark" : "light"));
    // The window goes first because its connection scope holds a plain pointer to `conn`. Both are
    // dropped so that the next theme starts with a new pair.
    window.reset();
    conn.reset();
  }
}

}  // namespace
}  // namespace qk::test
