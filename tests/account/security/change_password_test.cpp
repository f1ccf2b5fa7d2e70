/*
 * Checks the password change at two levels: the API that sends the command and turns replies into
 * failures, and the screen built on it. Both run over a connection to the test gateway, whose next
 * reply is set through `security->change` before a press or call. Connected tests sign in first
 * and then set up the scopes the screen needs, while offline tests only make the connection. Time
 * limits pass in virtual time, and the clock is moved only after the gateway has the command.
 * Commands counted at the gateway show whether anything was really sent.
 */
#include "account/security/change_password_api.h"
#include "account/security/change_password_screen.h"

#include <QSignalSpy>
#include <QUuid>

#include "account/screens/mfa_parts.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "account/security/security_fixture.h"
#include "account/screens/field_wrap_checks.h"
#include "support/screen_check.h"

namespace qk {
namespace {

using test::GatewaySecurity;
using F = ChangePasswordFailure;
using Body = v0::ClientMessage::BodyCase;

// The gateway's account starts with `kOld`. Both values are 10 characters long and contain all
// four required kinds, so the screen's local rules let them through.
const QString kOld = QStringLiteral("Old-pass1!");
const QString kNew = QStringLiteral("New-pass2?");

TEST(ChangePasswordFailureOf, MapsCodesAndExactMessages) {
  struct Case {
    v0::ErrorCode code;
    const char* message;
    F expected;
  };
  // A bad request is told apart by its exact text, so a capital "The" is enough to make it
  // `unavailable`. The same known text under an internal error is not recognised either, and a
  // code outside the enum, such as 99, also ends as `unavailable`.
  const Case cases[] = {
      {v0::ERROR_CODE_MFA_REQUIRED, "", F::codeRequired},
      {v0::ERROR_CODE_MFA_INVALID, "", F::wrongCode},
      {v0::ERROR_CODE_RATE_LIMITED, "too many", F::rateLimited},
      {v0::ERROR_CODE_BAD_REQUEST, "the current password is wrong", F::wrongCurrent},
      {v0::ERROR_CODE_BAD_REQUEST, "password must be at least 8 characters", F::tooShort},
      {v0::ERROR_CODE_BAD_REQUEST, "password needs a capital letter, a small letter, a number and a symbol",
       F::missingKinds},
      {v0::ERROR_CODE_BAD_REQUEST, "password is too common, choose another", F::common},
      {v0::ERROR_CODE_BAD_REQUEST, "The current password is wrong", F::unavailable},
      {v0::ERROR_CODE_BAD_REQUEST, "something else", F::unavailable},
      {v0::ERROR_CODE_INTERNAL, "the current password is wrong", F::unavailable},
      {v0::ErrorCode(99), "", F::unavailable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnectionChangePasswordApi::failureOf(c.code, QString::fromUtf8(c.message)), c.expected)
        << c.code << " " << c.message;
  }
  EXPECT_EQ(ChangePasswordException(F::wrongCurrent).toString(),
            "ChangePasswordException(ChangePasswordFailure.wrongCurrent)");
}

// Serves both the API tests and the screen tests. `change()` needs `conn` to exist, but not to be
// connected.
class ChangePasswordTest : public test::SecurityFixture {
 protected:
  // Runs one change through the API to its end, moving virtual time when asked.
  std::optional<F> change(const QString& current, const QString& fresh, const QString& code = {},
                          std::chrono::milliseconds advance = {}) {
    ConnectionChangePasswordApi api(*conn);
    // The running task and this function share the result, which is read only once `done` is set.
    auto out = std::make_shared<test::Running<bool>>();
    // Earlier calls in the same test have already raised the count, so this change is recognised
    // as one more than before.
    const int before = gateway.countOf(Body::kChangePassword);
    test::runInto(api.change(current, fresh, code), out);
    if (advance.count() > 0) {
      // If the clock moved before the command was out, the ten seconds could pass before the wait
      // for an answer had begun.
      EXPECT_TRUE(waitCount(Body::kChangePassword, before + 1));
      settle(50);
      clock.advance(advance);
    }
    EXPECT_TRUE(test::waitFor([&] { return out->done; }));
    // An empty optional stands for success; a refusal is returned as its failure value.
    if (!out->error) return std::nullopt;
    try {
      // Only `ChangePasswordException` becomes a return value. Another type leaves this function
      // and fails the test.
      std::rethrow_exception(out->error);
    } catch (const ChangePasswordException& e) {
      return e.failure();
    }
    return F::unavailable;
  }
};

TEST_F(ChangePasswordTest, ApiSendsOneCommandAndSucceeds) {
  connected();
  EXPECT_EQ(change(kOld, kNew, QStringLiteral("123456")), std::nullopt);
  ASSERT_EQ(security->changes().size(), 1);
  const v0::ChangePassword sent = security->changes()[0];
  EXPECT_EQ(QString::fromStdString(sent.current_password()), kOld);
  EXPECT_EQ(QString::fromStdString(sent.new_password()), kNew);
  EXPECT_EQ(sent.mfa_code(), "123456");
  const QUuid id(QString::fromStdString(sent.client_request_id()));
  // The request id must be a random UUID. Text that is not a UUID parses to a null one, which
  // fails this check too.
  EXPECT_EQ(id.version(), QUuid::Random);
  EXPECT_EQ(security->password, kNew);
}

TEST_F(ChangePasswordTest, ApiMapsEachRefusal) {
  connected();
  struct Case {
    GatewaySecurity::Reply reply;
    v0::ErrorCode code;
    const char* message;
    F expected;
  };
  const Case cases[] = {
      {GatewaySecurity::Reply::error, v0::ERROR_CODE_RATE_LIMITED, "slow down", F::rateLimited},
      {GatewaySecurity::Reply::error, v0::ERROR_CODE_MFA_REQUIRED, "", F::codeRequired},
      {GatewaySecurity::Reply::error, v0::ERROR_CODE_MFA_INVALID, "", F::wrongCode},
      {GatewaySecurity::Reply::error, v0::ERROR_CODE_BAD_REQUEST, "the current password is wrong", F::wrongCurrent},
      {GatewaySecurity::Reply::error, v0::ERROR_CODE_BAD_REQUEST, "password must be at least 8 characters",
       F::tooShort},
      {GatewaySecurity::Reply::error, v0::ERROR_CODE_BAD_REQUEST,
       "password needs a capital letter, a small letter, a number and a symbol", F::missingKinds},
      {GatewaySecurity::Reply::error, v0::ERROR_CODE_BAD_REQUEST, "password is too common, choose another",
       F::common},
      {GatewaySecurity::Reply::error, v0::ERROR_CODE_INTERNAL, "later", F::unavailable},
      {GatewaySecurity::Reply::notOk, v0::ERROR_CODE_UNSPECIFIED, "", F::unavailable},
  };
  for (const Case& c : cases) {
    // Set before each call, as the gateway answers from it. Every case is a refusal, so the
    // account keeps `kOld` and the same arguments serve the whole table.
    security->change = {c.reply, c.code, QString::fromUtf8(c.message)};
    EXPECT_EQ(change(kOld, kNew), c.expected) << c.message;
  }
  // The session stays up through every refusal.
  EXPECT_TRUE(conn->currentState().is(test::Kind::connected));
}

TEST_F(ChangePasswordTest, AnotherCommandsErrorIsIgnoredUntilTheTimeLimit) {
  connected();
  // The text would map to `wrongCurrent` if the error were taken as the answer. As it belongs to
  // another command, the change must go on waiting and end after ten seconds as `noAnswer`.
  security->change = {GatewaySecurity::Reply::otherSeqError, v0::ERROR_CODE_BAD_REQUEST,
                      "the current password is wrong"};
  EXPECT_EQ(change(kOld, kNew, {}, std::chrono::seconds(10)), F::noAnswer);
}

TEST_F(ChangePasswordTest, ApiOfflineSendsNothing) {
  // The connection is made but never connected, which is what the API reports as offline.
  make();
  EXPECT_EQ(change(kOld, kNew), F::offline);
  EXPECT_EQ(gateway.countOf(Body::kChangePassword), 0);
}

// ---- screen ----------------------------------------------------------------------

TEST_F(ChangePasswordTest, OfflinePressShowsTheOfflineTextAtOnceAndSendsNothing) {
  make();
  scope();
  auto* screen = place(new ChangePasswordScreen(false));
  // With empty fields the button is off and the hint says why. Filling the three fields reverses
  // both, even without a connection.
  EXPECT_FALSE(pressable("change-password-submit"));
  EXPECT_TRUE(shown("change-password-fill-hint"));
  type("change-password-current", kOld);
  type("change-password-new", kNew);
  type("change-password-repeat", kNew);
  EXPECT_FALSE(shown("change-password-fill-hint"));
  // The button can be pressed while offline; the missing connection is found on submit and
  // reported in the status line.
  ASSERT_TRUE(press("change-password-submit"));
  test::pump(20);
  ASSERT_TRUE(shown("change-password-status"));
  EXPECT_EQ(find<MfaStatusLine>("change-password-status")->text(),
            "Not connected, so nothing was sent. Check your connection and try again.");
  EXPECT_EQ(screen->failure(), F::offline);
  EXPECT_FALSE(screen->sending());
  EXPECT_EQ(gateway.countOf(Body::kChangePassword), 0);
  // The typed values stay for another try.
  EXPECT_EQ(fieldText("change-password-new"), kNew);
}

TEST_F(ChangePasswordTest, SuccessShowsTheDoneContentAndDoneLeavesWithTrue) {
  connected();
  scope();
  auto* screen = place(new ChangePasswordScreen(false));
  QSignalSpy left(screen, &ChangePasswordScreen::left);
  type("change-password-current", kOld);
  type("change-password-new", kNew);
  type("change-password-repeat", kNew);
  ASSERT_TRUE(press("change-password-submit"));
  // Checked right after the press, before any wait, since the form has to show at once that a
  // change is under way.
  EXPECT_TRUE(screen->sending());
  EXPECT_TRUE(shown("change-password-sending"));
  ASSERT_TRUE(test::waitFor([&] { return screen->isDone(); }));
  EXPECT_TRUE(shown("change-password-done"));
  EXPECT_FALSE(shown("change-password-submit"));
  // No password or code may remain in the fields once the change has succeeded.
  for (const char* f : {"change-password-current", "change-password-new", "change-password-repeat",
                        "change-password-code"})
    EXPECT_TRUE(fieldText(f).isEmpty()) << f;
  EXPECT_EQ(security->changes().size(), 1);
  EXPECT_EQ(security->changes()[0].mfa_code(), "");
  // The desktop keeps "Back" below "Done"; both leave with true.
  EXPECT_TRUE(pressable("change-password-back"));
  ASSERT_TRUE(press("change-password-finish"));
  ASSERT_EQ(left.size(), 1);
  // First emission, first argument: true tells the receiver that the password was changed. The
  // screen does not close itself, so "Back" can still be pressed afterwards.
  EXPECT_EQ(left[0][0].toBool(), true);
  ASSERT_TRUE(press("change-password-back"));
  EXPECT_EQ(left[1][0].toBool(), true);
}

TEST_F(ChangePasswordTest, BackBeforeASuccessLeavesWithoutResult) {
  connected();
  scope();
  auto* screen = place(new ChangePasswordScreen(false));
  QSignalSpy left(screen, &ChangePasswordScreen::left);
  ASSERT_TRUE(press("change-password-back"));
  ASSERT_EQ(left.size(), 1);
  // The same button gives false here, as its result depends on whether a change has succeeded.
  EXPECT_EQ(left[0][0].toBool(), false);
}

TEST_F(ChangePasswordTest, CodeRequiredAddsTheCodeFieldAndNeedsACode) {
  // The screen is not told about this. It learns that a code is needed from the refusal of its
  // first attempt, which goes out without one.
  security->mfaOn = true;
  connected();
  scope();
  auto* screen = place(new ChangePasswordScreen(false));
  EXPECT_FALSE(shown("change-password-code"));
  type("change-password-current", kOld);
  type("change-password-new", kNew);
  type("change-password-repeat", kNew);
  ASSERT_TRUE(press("change-password-submit"));
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == F::codeRequired; }));
  EXPECT_TRUE(screen->askCode());
  EXPECT_TRUE(shown("change-password-code"));
  auto* code = inputOf("change-password-code");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->messageView()->message(), "Two-step verification is on. Enter a code to change the password.");
  // The three passwords are still filled in, so the missing code alone turns the button off.
  EXPECT_FALSE(pressable("change-password-submit"));
  type("change-password-code", "  ");
  EXPECT_FALSE(pressable("change-password-submit"));  // blanks only
  // Any edit removes the message, even one that does not yet make the form ready to send.
  EXPECT_TRUE(code->messageView()->message().isEmpty());
  // Typing adds to what is there, so the two blanks have to be removed first.
  clearField("change-password-code");
  type("change-password-code", " 654321 ");
  ASSERT_TRUE(press("change-password-submit"));
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == F::wrongCode; }));
  EXPECT_EQ(code->messageView()->message(), "That code was wrong or already used. Enter the current code.");
  EXPECT_EQ(security->changes().last().mfa_code(), "654321");  // trimmed
  clearField("change-password-code");
  type("change-password-code", "123456");
  ASSERT_TRUE(press("change-password-submit"));
  ASSERT_TRUE(test::waitFor([&] { return screen->isDone(); }));
}

TEST_F(ChangePasswordTest, WrongCurrentShowsUnderItsFieldUntilEdited) {
  connected();
  scope();
  auto* screen = place(new ChangePasswordScreen(false));
  // Differs from the gateway's `kOld`. The screen cannot know that, so the attempt is sent and
  // refused by the server.
  type("change-password-current", "Not-mine1!");
  type("change-password-new", kNew);
  type("change-password-repeat", kNew);
  ASSERT_TRUE(press("change-password-submit"));
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == F::wrongCurrent; }));
  auto* input = inputOf("change-password-current");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->messageView()->message(), "That is not your current password. Check it and try again.");
  // A failure that belongs to one field is shown under that field and not repeated in the status
  // line.
  EXPECT_FALSE(shown("change-password-status"));
  type("change-password-current", "x");
  EXPECT_EQ(screen->failure(), std::nullopt);
  EXPECT_TRUE(input->messageView()->message().isEmpty());
}

TEST_F(ChangePasswordTest, ALanguageSwitchKeepsTheTypedFieldsAndTheFocusAndChangesTheWords) {
  connected();
  scope();
  // Placed on the window before the screen is built, so that the screen is created under it and
  // follows `setLocale()` later.
  auto* l10n = new LocalizationScope(host.get(), LocaleId::fromTag(u"en"));
  auto* screen = place(new ChangePasswordScreen(false));
  type("change-password-current", "Not-mine1!");
  type("change-password-new", kNew);
  type("change-password-repeat", kNew);
  ASSERT_TRUE(press("change-password-submit"));
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == F::wrongCurrent; }));
  // A `QPointer` becomes null when its object is deleted, so a field that was rebuilt is caught
  // below instead of being read through a dangling pointer.
  QPointer<QLineEdit> fresh = find<QLineEdit>("change-password-new");
  ASSERT_NE(fresh, nullptr);
  fresh->setFocus(Qt::OtherFocusReason);
  // A position inside the 10 characters of `kNew`. Setting the text again would move the cursor to
  // the end, at 10.
  fresh->setCursorPosition(3);
  ASSERT_TRUE(fresh->hasFocus());
  const QList<QLineEdit*> before = host->findChildren<QLineEdit*>();

  l10n->setLocale(LocaleId::fromTag(u"zh-Hant"));
  test::pump(5);

  // The expected words come from the same lookup as the app's texts, so the test does not break
  // when a translation is reworded.
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(host->findChildren<QLineEdit*>(), before);  // not one field made anew
  EXPECT_EQ(fresh->text(), kNew);
  EXPECT_EQ(fresh->cursorPosition(), 3);
  EXPECT_TRUE(fresh->hasFocus());
  EXPECT_EQ(fieldText("change-password-current"), "Not-mine1!");
  EXPECT_EQ(inputOf("change-password-new")->spec().label, zh->changePasswordNewLabel());
  EXPECT_EQ(inputOf("change-password-current")->spec().label, zh->changePasswordCurrentLabel());
  EXPECT_EQ(button("change-password-submit")->label(), zh->changePasswordSubmit());
  // What the screen says about the refusal follows the language too.
  EXPECT_EQ(inputOf("change-password-current")->messageView()->message(), zh->changePasswordWrongCurrent());
}

TEST_F(ChangePasswordTest, LocalRulesAndMismatchAreRefusedWithoutSending) {
  connected();
  scope();
  auto* screen = place(new ChangePasswordScreen(false));
  // The input is looked up at each use, so no pointer is kept across the edits.
  auto newInput = [&] { return inputOf("change-password-new"); };
  auto repeatInput = [&] { return inputOf("change-password-repeat"); };
  type("change-password-current", kOld);
  // Long enough, but without a capital letter. The two new entries match, so only the rule on
  // kinds can refuse them.
  type("change-password-new", "lower-case1!");
  type("change-password-repeat", "lower-case1!");
  ASSERT_TRUE(press("change-password-submit"));
  EXPECT_TRUE(screen->ruleErrorShown());
  EXPECT_EQ(newInput()->messageView()->message(), "Add a capital letter, a small letter, a number and a symbol.");
  clearField("change-password-new");
  EXPECT_FALSE(screen->ruleErrorShown());
  // The repeat field still holds "lower-case1!", so the new password now passes the rules but the
  // two entries differ.
  type("change-password-new", kNew);
  ASSERT_TRUE(press("change-password-submit"));
  EXPECT_TRUE(screen->mismatchShown());
  EXPECT_EQ(repeatInput()->messageView()->message(), "The two new passwords are not the same.");
  type("change-password-repeat", "x");
  // The entries still differ after this "x". The message goes because the field was edited, and
  // the next press would compare them again.
  EXPECT_FALSE(screen->mismatchShown());
  // Leaves time for a command sent by mistake to reach the gateway before zero is counted.
  test::pump(50);
  EXPECT_EQ(gateway.countOf(Body::kChangePassword), 0);
}

TEST_F(ChangePasswordTest, StatusLineTextsAndNoAnswerInVirtualTime) {
  connected();
  scope();
  auto* screen = place(new ChangePasswordScreen(false));
  type("change-password-current", kOld);
  type("change-password-new", kNew);
  type("change-password-repeat", kNew);
  security->change = {GatewaySecurity::Reply::error, v0::ERROR_CODE_RATE_LIMITED, "slow"};
  ASSERT_TRUE(press("change-password-submit"));
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == F::rateLimited; }));
  // Kept for both failures: the line must be the same widget when the second text appears.
  auto* status = find<MfaStatusLine>("change-password-status");
  EXPECT_EQ(status->text(), "Too many wrong attempts. Wait up to 15 minutes, then try again.");
  // Editing does not clear it; the next press does.
  type("change-password-current", "");
  EXPECT_EQ(screen->failure(), F::rateLimited);
  security->change = {GatewaySecurity::Reply::silent};
  ASSERT_TRUE(press("change-password-submit"));
  // The refused attempt was the first command and this is the second. Its arrival is awaited
  // before the clock moves, as in `change()`.
  ASSERT_TRUE(waitCount(Body::kChangePassword, 2));
  EXPECT_FALSE(pressable("change-password-submit"));
  // The fields are locked while an answer is pending and open again once the time limit has
  // passed.
  EXPECT_TRUE(find<QLineEdit>("change-password-new")->isReadOnly());
  settle(50);
  clock.advance(std::chrono::seconds(10));
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == F::noAnswer; }));
  // The command did reach the gateway, so the text must not claim that the password stayed the
  // same.
  EXPECT_EQ(status->text(),
            "No answer from the server. The password may or may not have changed: if the old one stops working, "
            "log in with the new one.");
  EXPECT_FALSE(find<QLineEdit>("change-password-new")->isReadOnly());
}

TEST_F(ChangePasswordTest, AnAnswerAfterTheScreenClosedChangesNothing) {
  connected();
  scope();
  auto* screen = place(new ChangePasswordScreen(false));
  type("change-password-current", kOld);
  type("change-password-new", kNew);
  type("change-password-repeat", kNew);
  security->change = {GatewaySecurity::Reply::silent};
  ASSERT_TRUE(press("change-password-submit"));
  ASSERT_TRUE(waitCount(Body::kChangePassword, 1));
  int leftCount = 0;
  // The window is the context object and `leftCount` is a local, so the count covers the screen's
  // deletion as well.
  QObject::connect(screen, &ChangePasswordScreen::left, host.get(), [&] { ++leftCount; });
  // Deleted while the gateway still owes an answer, so the pending change outlives the widget that
  // started it.
  delete screen;
  settle(50);
  // The pending change now meets its time limit with no screen to report to. It must end quietly,
  // without a retry and without harming the session.
  clock.advance(std::chrono::seconds(10));
  settle(50);
  // Nothing was left behind on the window, nothing was sent again, the session stays.
  EXPECT_EQ(host->findChild<ChangePasswordScreen*>(), nullptr);
  EXPECT_EQ(leftCount, 0);
  EXPECT_EQ(gateway.countOf(Body::kChangePassword), 1);
  EXPECT_TRUE(conn->currentState().is(SessionState::Kind::connected));
}

TEST_F(ChangePasswordTest, Screenshots) {
  connected();
  scope();
  for (QkThemeMode mode : {QkThemeMode::light, QkThemeMode::dark}) {
    themes.set(mode);
    const QString m = mode == QkThemeMode::dark ? "dark" : "light";
    // Built with true, the screen has the code field from the start, with no refusal needed first.
    auto* screen = place(new ChangePasswordScreen(true));
    type("change-password-current", "Not-mine1!");
    // Eight small letters are long enough but lack the other kinds, so the first picture shows the
    // rule error and nothing is sent.
    type("change-password-new", "weakpass");
    type("change-password-repeat", "weakpass");
    type("change-password-code", "123456");
    ASSERT_TRUE(press("change-password-submit"));
    test::pump(30);
    screenshot(host.get(), "change-password-form-" + m);
    clearField("change-password-current");
    type("change-password-current", kOld);
    clearField("change-password-new");
    type("change-password-new", kNew);
    clearField("change-password-repeat");
    type("change-password-repeat", kNew);
    ASSERT_TRUE(press("change-password-submit"));
    ASSERT_TRUE(test::waitFor([&] { return screen->isDone(); }));
    screenshot(host.get(), "change-password-done-" + m);
    // Removed so that the lookups by name in the next pass find only the new screen's fields.
    delete screen;
    // The successful change left `kNew` at the gateway. The next theme types `kOld` as the current
    // password, so it has to be valid again.
    security->password = kOld;
  }
}

TEST_F(ChangePasswordTest, WrappedFieldMessagesPushTheControlsBelowDown) {
  make();
  scope();
  // The language has to be set before the screen is built, as the comment below relies on it.
  chinese();
  themes.set(QkThemeMode::dark);
  // The narrow width forces the long message onto more than one line, while the height leaves room
  // for the controls to move down.
  host->resize(300, 900);
  place(new ChangePasswordScreen(false, host.get()));  // built under the Chinese texts
  settle(20);
  // Built with false, the form has three password fields and no code field. Asking for at least
  // three keeps the check from passing when no field was examined.
  EXPECT_GE(test::expectWrappedMessagesPushDown(host.get(), test::kWrappingMessageZh), 3);
  ASSERT_TRUE(test::checkedGrab(host.get())
                  .save(test::screenshotDir() + "/change-password-wrapped-messages-zh-dark.png"));
}

}  // namespace
}  // namespace qk
