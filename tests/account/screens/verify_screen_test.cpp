/*
 * Checks the second sign-in step against the test gateway, for both authenticator codes and
 * recovery codes. `open()` first signs in with a password alone, so the screen appears on a
 * connection that is already waiting for a code. Tests then type, paste or press buttons, and
 * compare the screen's phase with the logins the gateway received. Faults are set after `open()`,
 * because that first login needs a gateway that answers.
 */
#include "account/screens/verify_screen.h"

#include <QApplication>
#include <QClipboard>

#include "qk_ui/components/qk_field_parts.h"
#include "screen_fixture.h"

namespace qk::test {
namespace {

class VerifyScreenTest : public ScreenFixture {
 protected:
  // Signs bob in with his password so the connection waits for a code.
  VerifyScreen* open(const BrandPack* b = nullptr, QkThemeMode mode = QkThemeMode::dark) {
    host("en", mode);
    conn->submitLogin("bob", "pa55word");
    // An `ASSERT` cannot be used here, as it returns without a value and this function returns a
    // pointer.
    EXPECT_TRUE(waitKind(Kind::mfaRequired));
    // The brand is handed over as a pointer, so callers keep the pack alive until the window is
    // reset.
    screen = show(new VerifyScreen(std::nullopt, b));
    QObject::connect(screen, &VerifyScreen::exitRequested, screen, [this] { ++exits; });
    return screen;
  }
  QLineEdit* code() const { return screen->codeField()->lineEdit(); }
  QLineEdit* recovery() const { return screen->recoveryField()->lineEdit(); }
  // Leaves out the password-only login made by `open()`, so the size of the list is the number of
  // code attempts.
  QList<v0::Login> codeLogins() const {
    QList<v0::Login> out;
    for (const auto& l : signIn->logins()) {
      if (!l.mfa_code().empty()) out << l;
    }
    return out;
  }

  VerifyScreen* screen = nullptr;
  int exits = 0;
};

TEST_F(VerifyScreenTest, TheSixthDigitSendsOneLoginWithTheCodeAndConnects) {
  open();
  type(code(), "12345");
  EXPECT_TRUE(codeLogins().isEmpty());
  type(code(), "6");
  // No button is pressed: five digits send nothing and the sixth submits. The login carries the
  // name and password again next to the code.
  ASSERT_TRUE(waitKind(Kind::connected));
  ASSERT_EQ(codeLogins().size(), 1);
  EXPECT_EQ(codeLogins()[0].mfa_code(), "123456");
  EXPECT_EQ(codeLogins()[0].login(), "bob");
  EXPECT_EQ(codeLogins()[0].password(), "pa55word");
  // The token is written to storage separately from the change to connected, so it may arrive a
  // little later.
  ASSERT_TRUE(waitFor([&] { return storage.stored(session_keys::sessionToken).has_value(); }));
  EXPECT_EQ(*storage.stored(session_keys::sessionToken), signIn->lastSessionToken());
  type(code(), "7");  // a seventh digit cannot be typed
  EXPECT_EQ(code()->text().size(), 6);
}

TEST_F(VerifyScreenTest, APastedCodeSendsOnce) {
  open();
  QApplication::clipboard()->setText("123456");
  code()->setFocus();
  // All six digits arrive in one edit, which must submit just as typing does, and not more than
  // once.
  QTest::keySequence(code(), QKeySequence::Paste);
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(codeLogins().size(), 1);
}

TEST_F(VerifyScreenTest, AWrongCodeEmptiesTheFieldAndShowsTheTextUntilTheNextEdit) {
  open();
  type(code(), "000000");
  ASSERT_TRUE(waitFor([&] { return screen->phase() == VerifyPhase::wrong; }));
  EXPECT_EQ(code()->text(), "");
  EXPECT_EQ(screen->codeField()->error().value_or(""),
            "That code was wrong or has already been used. After too many wrong tries, logging in is paused for up "
            "to 15 minutes.");
  // The field keeps the focus so that a new code can be typed straight away.
  EXPECT_TRUE(code()->hasFocus());
  type(code(), "1");
  EXPECT_EQ(screen->phase(), VerifyPhase::entering);
  EXPECT_FALSE(screen->codeField()->error());
}

TEST_F(VerifyScreenTest, WhileCheckingFieldsAreReadOnlyButTheExitStaysOn) {
  open();
  // The gateway holds back its answer, which keeps the screen in the checking phase while it is
  // inspected.
  signIn->setFault(SignInFault::silent);
  type(code(), "123456");
  EXPECT_EQ(screen->phase(), VerifyPhase::checking);
  EXPECT_TRUE(code()->isReadOnly());
  EXPECT_FALSE(screen->toggleButton()->isActionEnabled());
  EXPECT_TRUE(screen->checkingLine()->isVisible());
  EXPECT_TRUE(screen->exitButton()->isActionEnabled());
  click(screen->exitButton());
  EXPECT_EQ(exits, 1);
}

TEST_F(VerifyScreenTest, NetworkDownOffersTryAgainWithTheLastCode) {
  open();
  signIn->setFault(SignInFault::closeSocket);
  type(code(), "123456");
  ASSERT_TRUE(waitFor([&] { return screen->phase() == VerifyPhase::networkDown; }));
  pump(20);
  EXPECT_TRUE(screen->networkLine()->isVisible());
  signIn->setFault(SignInFault::none);
  // The code is not typed again, so the login seen below shows that the screen kept it. The fault
  // is lifted first so that this attempt can succeed.
  click(screen->retryButton());
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(codeLogins().last().mfa_code(), "123456");
}

TEST_F(VerifyScreenTest, RecoveryCodesCountTenCharactersWithoutBlanksAndHyphens) {
  struct Case {
    const char* text;
    bool complete;
  };
  // Only the characters left after removing blanks and hyphens count: "abcde--12345" leaves 10 and
  // is complete, "abcde-1234" leaves 9 and is not.
  for (const Case& c : {Case{"abcde-12345", true}, Case{"ABCDE 12345", true}, Case{"abcde-1234", false},
                        Case{"abcde--12345", true}, Case{"abcdefghij", true}}) {
    EXPECT_EQ(recoveryCodeComplete(c.text), c.complete) << c.text;
  }
  open();
  click(screen->toggleButton());
  ASSERT_TRUE(screen->recoveryMode());
  type(recovery(), "AB#CDE_-1234");  // refused characters are dropped
  EXPECT_EQ(recovery()->text(), "ABCDE-1234");
  EXPECT_TRUE(screen->recoveryHint()->isVisible());
  EXPECT_FALSE(screen->recoverySubmit()->isActionEnabled());
  // This is the tenth counted character; "ABCDE-1234" had nine, as its hyphen does not count.
  type(recovery(), "5");
  EXPECT_TRUE(screen->recoverySubmit()->isActionEnabled());
  EXPECT_FALSE(screen->recoveryHint()->isVisible());
  type(recovery(), "6789");
  // "ABCDE-12345" has 11 characters and four more would make 15, but the field stops at 14.
  EXPECT_EQ(recovery()->text().size(), 14);
  // Two blanks, 11 characters and one blank just fit the limit of 14. The gateway must receive the
  // code without the outer blanks.
  recovery()->setText("  ABCDE-12345 ");
  QTest::keyClick(recovery(), Qt::Key_Return);
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(codeLogins().last().mfa_code(), "ABCDE-12345");
}

TEST_F(VerifyScreenTest, SwitchingKindsEmptiesBothFieldsAndTheError) {
  open();
  type(code(), "000000");
  ASSERT_TRUE(waitFor([&] { return screen->phase() == VerifyPhase::wrong; }));
  // This edit takes the phase out of `wrong`, so the next wait can only be met by the second
  // refusal.
  type(code(), "12");
  screen->send("000000");
  ASSERT_TRUE(waitFor([&] { return screen->phase() == VerifyPhase::wrong; }));
  click(screen->toggleButton());
  EXPECT_EQ(screen->phase(), VerifyPhase::entering);
  EXPECT_EQ(screen->toggleButton()->label(), "Authenticator code");
  click(screen->toggleButton());
  EXPECT_EQ(code()->text(), "");
  EXPECT_FALSE(screen->codeField()->error());
  EXPECT_EQ(screen->toggleButton()->label(), "Use a recovery code");
}

TEST_F(VerifyScreenTest, LostLineFollowsTheContacts) {
  struct Case {
    QString email, phone;
    const char* line;
  };
  const QString head = "Lost your authenticator and your recovery codes? Contact support to have two-step reset";
  // A phone alone follows a colon, two contacts are joined by a middle dot, and with no contact
  // the sentence simply ends.
  for (const Case& c : {Case{"", "+1 555 0100", ": +1 555 0100"}, Case{"h@o.example", "+1 555 0100",
                                                                       ": h@o.example · +1 555 0100"},
                        Case{"", "", "."}}) {
    const BrandPack b = brand(c.email, c.phone);
    open(&b);
    EXPECT_EQ(screen->lostLine(), head + c.line);
    // The window is dropped before the connection its scope points to, and before `b` goes out of
    // scope.
    window.reset();
    conn.reset();
  }
}

TEST_F(VerifyScreenTest, Screenshots) {
  const BrandPack b = brand();
  for (auto mode : {QkThemeMode::light, QkThemeMode::dark}) {
    const QString m = mode == QkThemeMode::dark ? "dark" : "light";
    open(&b, mode);
    type(code(), "000000");
    ASSERT_TRUE(waitFor([&] { return screen->phase() == VerifyPhase::wrong; }));
    shoot("two-step-wrong-" + m);
    click(screen->toggleButton());
    // Seven counted characters leave the code incomplete, so the picture shows recovery entry
    // before it can be sent.
    type(recovery(), "ABCDE-12");
    shoot("two-step-recovery-" + m);
    window.reset();
    conn.reset();
  }
}

}  // namespace
}  // namespace qk::test
