/*
 * Exercises two-step enrolment at two levels: ConnectionMfaApi talking straight to a scripted
 * gateway, and EnrollScreen driven through its named widgets. A test picks the gateway's reply by
 * setting security->start or security->confirm, acts, then waits on the screen's phase, failure or
 * copy state. Time limits run on the fixture's virtual clock, so a request has to reach the
 * gateway before the clock is moved. QR checks read the drawn pixels back through decodeQrImage
 * instead of asking the widget what it holds.
 */
#include "account/mfa/enroll_screen.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "account/mfa/mfa_api.h"
#include "account/screens/mfa_parts.h"
#include "account/mfa/qr_decode.h"
#include "account/mfa/qr_view.h"
#include "account/mfa/recovery_codes_screen.h"
#include "account/security/security_fixture.h"
#include "account/screens/field_wrap_checks.h"
#include "core/secure_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_text_view.h"
#include "support/screen_check.h"

namespace qk {
namespace {

using test::GatewaySecurity;
using Body = v0::ClientMessage::BodyCase;

// The scripted gateway accepts this without further setup, which toKey relies on.
const QString kPassword = QStringLiteral("Old-pass1!");

// Saves into memory instead of a folder.
struct MemorySave {
  QList<QPair<QString, QString>> saved;
  // The lambda keeps a pointer to this object, so a MemorySave has to outlive the screen that
  // holds the operation. Tests declare it before the screen and delete the screen before the scope
  // ends.
  SaveCodesFile op() {
    return [this](QString name, QString text) -> QCoro::Task<QString> {
      saved << qMakePair(name, text);
      co_return QStringLiteral("/saved/") + name;
    };
  }
};

// Adds to the shared fixture a runner for bare API tasks and shortcuts to the first two steps of
// the screen.
class EnrollTest : public test::SecurityFixture {
 protected:
  // Runs a task to its end and folds both outcomes into one variant: the value, or the failure
  // carried by a MfaException. An exception of another type is passed on and fails the test. A
  // positive advance moves the virtual clock while the request is outstanding, so 10 s uses up the
  // wait for a reply without real waiting.
  template <typename T>
  std::variant<T, MfaFailure> run(QCoro::Task<T> task, Body body, std::chrono::milliseconds advance = {}) {
    auto out = std::make_shared<test::Running<T>>();
    // Taken before the task starts, because the request may go out as soon as it runs. Counting
    // afterwards could make before + 1 a number that is never reached.
    const int before = gateway.countOf(body);
    test::runInto(std::move(task), out);
    if (advance.count() > 0) {
      // The request has to be at the gateway before the clock moves; otherwise the time limit
      // might start only after the advance and never run out. EXPECT is used because gtest's
      // ASSERT macros cannot return from a function with a result.
      EXPECT_TRUE(waitCount(body, before + 1));
      settle(50);
      clock.advance(advance);
    }
    EXPECT_TRUE(test::waitFor([&] { return out->done; }));
    if (!out->error) return *out->value;
    try {
      std::rethrow_exception(out->error);
    } catch (const MfaException& e) {
      return e.failure();
    }
    // Not reached: rethrow_exception always throws, so control leaves through the catch above or
    // with another exception. The line is there for the return type.
    return MfaFailure::unavailable;
  }

  // Without a MemorySave the screen gets an empty save operation, which is enough for tests that
  // never press save. The screen shares the fixture's clock, so its time limits follow
  // clock.advance.
  EnrollScreen* open(MemorySave* save = nullptr) {
    scope();
    return place(new EnrollScreen(nullptr, save ? save->op() : SaveCodesFile{}, &clock));
  }
  // Goes from the password step to the key step. It needs a connected session: offline the request
  // ends in loadFailed and the wait for ready fails. A failed ASSERT returns from this helper
  // only, not from the calling test.
  void toKey(EnrollScreen* s) {
    type("mfa-enroll-password", kPassword);
    ASSERT_TRUE(press("mfa-enroll-password-continue"));
    ASSERT_TRUE(test::waitFor([&] { return s->phase() == EnrollPhase::ready; }));
  }
  QString statusOf(const QString& name) const { return find<MfaStatusLine>(name)->text(); }
};

TEST_F(EnrollTest, ApiStartAndConfirmOverTheSession) {
  connected();
  ConnectionMfaApi api(*conn);
  // A password of nothing but spaces shows up trimmed input at once: it would arrive at the
  // gateway empty instead of as three spaces.
  security->password = QStringLiteral("   ");
  auto started = run(api.start(QStringLiteral("   ")), Body::kMfaEnrollStart);
  ASSERT_TRUE(std::holds_alternative<MfaChallenge>(started));
  EXPECT_EQ(std::get<MfaChallenge>(started).uri, security->uri);
  EXPECT_EQ(std::get<MfaChallenge>(started).secret, security->secret);
  EXPECT_EQ(security->starts()[0].current_password(), "   ");  // sent as typed
  auto codes = run(api.confirm(QStringLiteral("123456")), Body::kMfaEnrollConfirm);
  ASSERT_TRUE(std::holds_alternative<QStringList>(codes));
  EXPECT_EQ(std::get<QStringList>(codes), security->recoveryCodes);
  EXPECT_EQ(MfaException(MfaFailure::wrongCode).toString(), "MfaException(MfaFailure.wrongCode)");
}

TEST_F(EnrollTest, ApiFailures) {
  connected();
  ConnectionMfaApi api(*conn);
  struct Case {
    v0::ErrorCode code;
    MfaFailure expected;
  };
  // Start and confirm share one mapping from error code to failure, so each row is tried on both
  // commands.
  for (const Case& c : {Case{v0::ERROR_CODE_MFA_INVALID, MfaFailure::wrongCode},
                        Case{v0::ERROR_CODE_RATE_LIMITED, MfaFailure::rateLimited},
                        Case{v0::ERROR_CODE_AUTH_FAILED, MfaFailure::wrongPassword},
                        Case{v0::ERROR_CODE_BAD_REQUEST, MfaFailure::refused},
                        Case{v0::ERROR_CODE_INTERNAL, MfaFailure::unavailable}}) {
    security->start = {GatewaySecurity::Reply::error, c.code, "no"};
    security->confirm = {GatewaySecurity::Reply::error, c.code, "no"};
    // std::get throws if the variant holds a success, so an unexpected answer fails the test here
    // as well.
    EXPECT_EQ(std::get<MfaFailure>(run(api.start(kPassword), Body::kMfaEnrollStart)), c.expected) << c.code;
    EXPECT_EQ(std::get<MfaFailure>(run(api.confirm("123456"), Body::kMfaEnrollConfirm)), c.expected) << c.code;
  }
  // Ten error replies later the session is still up: an error to one command does not cost the
  // connection.
  EXPECT_TRUE(conn->currentState().is(test::Kind::connected));
  // The answer that comes first wins over a later error for the same command.
  security->start = {GatewaySecurity::Reply::answerThenError, v0::ERROR_CODE_INTERNAL, "late"};
  EXPECT_TRUE(std::holds_alternative<MfaChallenge>(run(api.start(kPassword), Body::kMfaEnrollStart)));
  // An error for another command is not ours: no answer after 10 s.
  security->start = {GatewaySecurity::Reply::otherSeqError, v0::ERROR_CODE_AUTH_FAILED, "other"};
  // wrongPassword here would mean that the error for the other command had been taken as the
  // answer. The 10 s advance makes the wait run out.
  EXPECT_EQ(std::get<MfaFailure>(run(api.start(kPassword), Body::kMfaEnrollStart, std::chrono::seconds(10))),
            MfaFailure::noAnswer);
}

TEST_F(EnrollTest, ApiOffline) {
  make();
  ConnectionMfaApi api(*conn);
  // No advance is passed, so the virtual clock stands still: offline has to come from the
  // connection's state and not from a time limit.
  EXPECT_EQ(std::get<MfaFailure>(run(api.start(kPassword), Body::kMfaEnrollStart)), MfaFailure::offline);
  EXPECT_EQ(std::get<MfaFailure>(run(api.confirm("123456"), Body::kMfaEnrollConfirm)), MfaFailure::offline);
  // Nothing may be sent or left waiting for a later connection; the gateway saw no message at all.
  EXPECT_EQ(gateway.received().size(), 0);
}

TEST(EnrollGrouping, GroupsOfFour) {
  // 32 characters make eight full groups, with no space after the last.
  EXPECT_EQ(EnrollScreen::grouped("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"),
            "JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP");
  // 30 characters make seven full groups and a rest of two, which stands alone as "45".
  EXPECT_EQ(EnrollScreen::grouped("ABCDEFGHIJKLMNOPQRSTUVWXYZ2345"), "ABCD EFGH IJKL MNOP QRST UVWX YZ23 45");
  EXPECT_EQ(EnrollScreen::grouped(""), "");
}

TEST_F(EnrollTest, ReturnInThePasswordLeavesTheFocusOffBack) {
  connected();
  auto* screen = open();
  QSignalSpy left(screen, &EnrollScreen::left);
  type("mfa-enroll-password", kPassword);
  // Sends a real key to the field instead of pressing the button, since the focus after Return is
  // what matters here.
  QTest::keyClick(find<QLineEdit>("mfa-enroll-password"), Qt::Key_Return);
  ASSERT_TRUE(test::waitFor([&] { return screen->phase() == EnrollPhase::ready; }));
  // The password field goes away with its step. If the focus moved on to the Back button, the next
  // Return would press it and leave the screen; on the screen itself, Return has nothing to press.
  EXPECT_EQ(QApplication::focusWidget(), screen);
  // Another Return (as when typing the code before clicking its field) stays.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // Gives a wrongly triggered exit time to show before the checks that nothing happened.
  test::pump(20);
  EXPECT_EQ(left.size(), 0);
  EXPECT_EQ(screen->phase(), EnrollPhase::ready);
}

TEST_F(EnrollTest, FromPasswordToRecoveryCodes) {
  connected();
  MemorySave save;
  // The count is shared by the whole process, so the test compares with the value before the
  // screen and not with zero.
  const int holdsBefore = SecureScreen::holds();
  auto* screen = open(&save);
  QSignalSpy left(screen, &EnrollScreen::left);
  EXPECT_EQ(SecureScreen::holds(), holdsBefore + 1);
  EXPECT_EQ(screen->phase(), EnrollPhase::password);
  EXPECT_FALSE(pressable("mfa-enroll-password-continue"));
  EXPECT_FALSE(shown("mfa-qr"));
  toKey(screen);
  // Once the key has arrived the password is no longer needed, and the field is emptied.
  EXPECT_TRUE(fieldText("mfa-enroll-password").isEmpty());

  // The QR code reads back as the gateway's URI, at level M.
  auto* qr = find<QrView>("mfa-qr");
  ASSERT_TRUE(shown("mfa-qr"));
  EXPECT_EQ(qr->size(), QSize(184, 184));
  // Decoding a grab of the widget covers the whole way from the URI to the pixels, with scaling
  // and rounded corners included.
  const auto decoded = test::decodeQrImage(qr->grab().toImage());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->text, security->uri);
  EXPECT_EQ(decoded->level, 'M');
  EXPECT_EQ(find<QLabel>("mfa-key")->text(), "JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP");
  EXPECT_EQ(find<QLabel>("mfa-key")->accessibleName(), "Key");

  // Copying the key: failure first, then success.
  clipboardAnswers(false);
  // The failure comes first so that the later success also has to take the failure line away
  // again.
  ASSERT_TRUE(press("mfa-copy-key"));
  ASSERT_TRUE(test::waitFor([&] { return screen->copyFailed(); }));
  EXPECT_TRUE(shown("mfa-copy-failed"));
  EXPECT_EQ(button("mfa-copy-key")->label(), "Copy key");
  clipboardAnswers(true);
  ASSERT_TRUE(press("mfa-copy-key"));
  ASSERT_TRUE(test::waitFor([&] { return screen->copied(); }));
  EXPECT_FALSE(shown("mfa-copy-failed"));
  EXPECT_EQ(button("mfa-copy-key")->label(), "Copied");
  // The label shows the key in groups of four, but the clipboard gets the secret without the
  // spaces.
  EXPECT_EQ(copiedTexts.last(), security->secret);  // ungrouped

  // The code: six digits enable the button; nothing is sent on the sixth digit.
  EXPECT_FALSE(pressable("mfa-enroll-confirm"));
  EXPECT_TRUE(shown("mfa-enroll-code-hint"));
  // Letters are dropped before the length limit applies. Cutting the raw text to six first would
  // leave "12ab34" and so only 1234; here the digits 123456789 are cut to 123456.
  type("mfa-enroll-code", "12ab3456789");
  EXPECT_EQ(fieldText("mfa-enroll-code"), "123456");
  clearField("mfa-enroll-code");
  // Six digits, so the button is enabled, but a code the scripted gateway rejects.
  type("mfa-enroll-code", "999999");
  EXPECT_TRUE(pressable("mfa-enroll-confirm"));
  EXPECT_FALSE(shown("mfa-enroll-code-hint"));
  // Gives an automatic submit time to reach the gateway, so that the count of zero means
  // something.
  test::pump(20);
  EXPECT_EQ(gateway.countOf(Body::kMfaEnrollConfirm), 0);
  ASSERT_TRUE(press("mfa-enroll-confirm"));
  EXPECT_EQ(screen->phase(), EnrollPhase::confirming);
  // Leaving is blocked while the confirm is under way, unlike during the key request, where the
  // same button works.
  EXPECT_FALSE(pressable("mfa-enroll-exit"));
  ASSERT_TRUE(test::waitFor([&] { return screen->phase() == EnrollPhase::ready; }));
  EXPECT_EQ(screen->failure(), MfaFailure::wrongCode);
  // A wrong code is cleared for the next one; other confirm failures leave it in the field.
  EXPECT_TRUE(fieldText("mfa-enroll-code").isEmpty());
  auto* code = find<MfaCodeField>("mfa-enroll-code-field");
  EXPECT_EQ(code->error(), "That code didn't match. Wait for the next code in your app and try again.");
  // The first new character takes the error away; the code need not be complete.
  type("mfa-enroll-code", "1");
  EXPECT_EQ(code->error(), std::nullopt);
  // Typing appends, so with the "1" left in place the field would stop at 112345 instead of
  // 123456.
  clearField("mfa-enroll-code");
  type("mfa-enroll-code", "123456");
  QTest::keyClick(find<QLineEdit>("mfa-enroll-code"), Qt::Key_Return);  // the submit key confirms
  ASSERT_TRUE(test::waitFor([&] { return screen->phase() == EnrollPhase::codes; }));
  ASSERT_NE(screen->recoveryScreen(), nullptr);
  EXPECT_EQ(screen->codes(), security->recoveryCodes);
  EXPECT_EQ(SecureScreen::holds(), holdsBefore + 1);  // still held over the codes
  EXPECT_EQ(left.size(), 0);
  EXPECT_FALSE(pressable("mfa-codes-done"));
  // The Done button stays disabled until the row is ticked, so the tick has to come before the
  // press.
  find<TickRow>("mfa-codes-tick")->setFocus();
  QTest::mouseClick(find<TickRow>("mfa-codes-tick"), Qt::LeftButton);
  ASSERT_TRUE(press("mfa-codes-done"));
  ASSERT_EQ(left.size(), 1);
  // The signal's argument is true after a finished enrolment and false when the user goes back.
  EXPECT_TRUE(left[0][0].toBool());
  // Deleting the screen gives up its hold, so this has to come before the count is compared.
  delete screen;
  EXPECT_EQ(SecureScreen::holds(), holdsBefore);
}

TEST_F(EnrollTest, ALanguageChangeAtTheKeyStepKeepsTheKeyAndWhatWasTyped) {
  connected();
  // The test makes its own scope here because it needs the pointer to change the language later.
  auto* scope = new LocalizationScope(host.get(), LocaleId::fromTag(u"en"));
  auto* screen = open();
  toKey(screen);
  // Two digits leave the code incomplete, so what has to survive is plain field text with no
  // request under way.
  type("mfa-enroll-code", "12");
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  // Comparing with the looked-up text instead of a literal keeps the test valid when the
  // translation is reworded.
  EXPECT_EQ(find<QkTextView>("mfa-heading-title")->plainText(), zh->mfaEnrollTitle());
  EXPECT_EQ(find<QLabel>("mfa-key")->text(), "JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP");
  const auto decoded = test::decodeQrImage(find<QrView>("mfa-qr")->grab().toImage());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->text, security->uri);
  EXPECT_EQ(fieldText("mfa-enroll-code"), "12");
  EXPECT_EQ(screen->phase(), EnrollPhase::ready);
}

TEST_F(EnrollTest, WrongPasswordReturnsToThePasswordStep) {
  connected();
  auto* screen = open();
  type("mfa-enroll-password", "wrong-one");
  ASSERT_TRUE(press("mfa-enroll-password-continue"));
  // Waits on the failure and not on the phase: the phase is password both before the press and
  // after the rejection, so it could not tell the two apart.
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == MfaFailure::wrongPassword; }));
  EXPECT_EQ(screen->phase(), EnrollPhase::password);
  // A rejected password is cleared; a failed connection keeps it for the retry.
  EXPECT_TRUE(fieldText("mfa-enroll-password").isEmpty());
  EXPECT_EQ(inputOf("mfa-enroll-password")->messageView()->message(),
            "Login or password incorrect, or login paused.");
  // One typed character is enough to clear both the failure and the message under the field.
  type("mfa-enroll-password", "x");
  EXPECT_EQ(screen->failure(), std::nullopt);
  EXPECT_TRUE(inputOf("mfa-enroll-password")->messageView()->message().isEmpty());
}

TEST_F(EnrollTest, KeyRequestFailuresAndRetry) {
  make();  // not connected
  auto* screen = open();
  type("mfa-enroll-password", kPassword);
  ASSERT_TRUE(press("mfa-enroll-password-continue"));
  ASSERT_TRUE(test::waitFor([&] { return screen->phase() == EnrollPhase::loadFailed; }));
  EXPECT_EQ(statusOf("mfa-enroll-load-failed"), "Couldn't get your key. Check your connection, then try again.");
  EXPECT_EQ(find<MfaStatusLine>("mfa-enroll-load-failed")->glyph(), gate_glyph::wifiOff);
  EXPECT_TRUE(pressable("mfa-enroll-retry"));
  EXPECT_EQ(fieldText("mfa-enroll-password"), kPassword);  // kept for the retry

  // Refused and rate-limited offer no retry.
  answerLogins();
  conn->start();
  // The retry below is pressed only once the session is up; before that it would end offline
  // again.
  ASSERT_TRUE(waitKind(test::Kind::connected));
  security->start = {GatewaySecurity::Reply::error, v0::ERROR_CODE_BAD_REQUEST, "already on"};
  ASSERT_TRUE(press("mfa-enroll-retry"));
  // The phase was already loadFailed before the retry, so only the new failure shows that the
  // second request has ended.
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == MfaFailure::refused; }));
  EXPECT_EQ(statusOf("mfa-enroll-load-failed"),
            "The server wouldn't turn on two-step. It may already be on for this account.");
  EXPECT_FALSE(shown("mfa-enroll-retry"));
  // Nobody typed the password again, so the retry took it from the field.
  EXPECT_EQ(security->starts().last().current_password(), kPassword.toStdString());
}

TEST_F(EnrollTest, ConfirmFailuresKeepTheKey) {
  connected();
  auto* screen = open();
  toKey(screen);
  // The same code means a wrong password at the start step. Here it must not send the user back to
  // the password: the key stays, and the message goes to the status line.
  security->confirm = {GatewaySecurity::Reply::error, v0::ERROR_CODE_AUTH_FAILED, "paused"};
  type("mfa-enroll-code", "123456");
  ASSERT_TRUE(press("mfa-enroll-confirm"));
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == MfaFailure::wrongPassword; }));
  EXPECT_EQ(statusOf("mfa-enroll-failure"), "Login or password incorrect, or login paused.");
  EXPECT_FALSE(shown("mfa-enroll-password"));
  EXPECT_EQ(fieldText("mfa-enroll-code"), "123456");

  // The typed code is still in the field, so the button can be pressed again without retyping.
  security->confirm = {GatewaySecurity::Reply::silent};
  ASSERT_TRUE(press("mfa-enroll-confirm"));
  // The rejected confirm above was the first, so this one brings the count to two. Waiting for it
  // ensures the request is out before the clock moves.
  ASSERT_TRUE(waitCount(Body::kMfaEnrollConfirm, 2));
  EXPECT_TRUE(shown("mfa-enroll-checking"));
  EXPECT_TRUE(find<QLineEdit>("mfa-enroll-code")->isReadOnly());
  settle(50);
  clock.advance(std::chrono::seconds(10));
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == MfaFailure::noAnswer; }));
  EXPECT_EQ(statusOf("mfa-enroll-failure"),
            "No answer from the server. Two-step may now be on, but your recovery codes did not arrive. Your "
            "authenticator app will still give the code at your next login.");
  EXPECT_TRUE(shown("mfa-qr"));
  // After the time limit the user can try again with the same key and code.
  EXPECT_TRUE(pressable("mfa-enroll-confirm"));

  // Offline while confirming has the other phase's text.
  gateway.setAccepting(false);
  // The gateway stopped accepting connections first, so that a quick reconnect cannot bring the
  // session back before the offline confirm.
  peer().abort();
  ASSERT_TRUE(test::waitFor([&] { return !conn->currentState().is(test::Kind::connected); }));
  ASSERT_TRUE(press("mfa-enroll-confirm"));
  ASSERT_TRUE(test::waitFor([&] { return screen->failure() == MfaFailure::offline; }));
  EXPECT_EQ(statusOf("mfa-enroll-failure"), "Can't reach the server. Check your connection, then try again.");
}

TEST_F(EnrollTest, BackWhileFetchingLeavesAndTheLateAnswerChangesNothing) {
  connected();
  // With no reply coming, the screen stays in the loading step long enough to be left.
  security->start = {GatewaySecurity::Reply::silent};
  auto* screen = open();
  QSignalSpy left(screen, &EnrollScreen::left);
  type("mfa-enroll-password", kPassword);
  ASSERT_TRUE(press("mfa-enroll-password-continue"));
  EXPECT_TRUE(shown("mfa-enroll-loading"));
  ASSERT_TRUE(press("mfa-enroll-exit"));
  ASSERT_EQ(left.size(), 1);
  // False tells the receiver that two-step was not turned on here.
  EXPECT_FALSE(left[0][0].toBool());
  // The key request is still waiting when the screen goes. The advance below then ends that wait
  // with no screen left, and the test passes if this end touches nothing that belonged to it.
  delete screen;
  settle(50);
  clock.advance(std::chrono::seconds(10));
  settle(50);
}

TEST_F(EnrollTest, QrIsTheSameInBothThemesAndEncodedOnce) {
  host->show();
  auto* qr = new QrView(QStringLiteral("otpauth://totp/X:y?secret=ABC"), 184, "QR", host.get());
  qr->resize(qr->sizeHint());
  qr->show();
  // The rounded corners show what lies below; everything inside them is the same.
  const QRect inside = QRect(QPoint(0, 0), qr->size()).adjusted(12, 12, -12, -12);
  // At a side of 184, cutting 12 pixels from each edge compares the inner 160 by 160.
  const QImage light = qr->grab().toImage().copy(inside);
  themes.set(QkThemeMode::dark);
  const QImage dark = qr->grab().toImage().copy(inside);
  EXPECT_EQ(light, dark);
  // Two grabs and a theme change cost one encoding, so neither painting nor a new theme encodes
  // again.
  EXPECT_EQ(qr->encodeCount(), 1);
  qr->setData(QStringLiteral("otpauth://totp/X:y?secret=ABC"));
  qr->grab();
  // Setting the same text again is recognised and does no work; the drawn picture is reused too,
  // as the render count shows.
  EXPECT_EQ(qr->encodeCount(), 1);
  EXPECT_EQ(qr->renderCount(), 1);
  // One changed letter has to give a new picture, not the kept one, and bring the count to two.
  qr->setData(QStringLiteral("otpauth://totp/X:z?secret=ABC"));
  const auto decoded = test::decodeQrImage(qr->grab().toImage());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->text, "otpauth://totp/X:z?secret=ABC");
  EXPECT_EQ(qr->encodeCount(), 2);
  // Level M stays M although this short text would fit at H in the same version.
  EXPECT_EQ(decoded->level, 'M');
}

TEST_F(EnrollTest, Screenshots) {
  connected();
  // Both rounds use one session and one gateway, so the end of the loop body has to undo what the
  // round left behind.
  for (QkThemeMode mode : {QkThemeMode::light, QkThemeMode::dark}) {
    themes.set(mode);
    const QString m = mode == QkThemeMode::dark ? "dark" : "light";
    MemorySave save;
    auto* screen = open(&save);
    screenshot(host.get(), "mfa-enroll-password-" + m);
    toKey(screen);
    clipboardAnswers(false);
    ASSERT_TRUE(press("mfa-copy-key"));
    ASSERT_TRUE(test::waitFor([&] { return screen->copyFailed(); }));
    // Five digits show the step with its hint still visible and the confirm button disabled.
    type("mfa-enroll-code", "12345");
    screenshot(host.get(), "mfa-enroll-key-" + m);
    // Appended to the five digits, this completes 123456.
    type("mfa-enroll-code", "6");
    ASSERT_TRUE(press("mfa-enroll-confirm"));
    ASSERT_TRUE(test::waitFor([&] { return screen->phase() == EnrollPhase::codes; }));
    ASSERT_TRUE(press("mfa-codes-save"));
    // Waits for the save to end so that the picture includes the line with the saved path.
    ASSERT_TRUE(test::waitFor([&] { return screen->recoveryScreen()->savedPath().has_value(); }));
    test::pump(20);
    screenshot(host.get(), "mfa-recovery-codes-" + m);
    delete screen;
    // The first round's confirm turned two-step on at the gateway, and the dark round enrols
    // again.
    security->mfaOn = false;
    // Removes the handler behind clipboardAnswers, so that the next round sets up its own.
    NativeMethodChannel::removeHandler(QString::fromLatin1(kSensitiveClipboardChannel));
  }
}

TEST_F(EnrollTest, WrappedFieldMessagesPushTheControlsBelowDown) {
  connected();
  // Narrow enough for the test message to need more than one line.
  host->resize(300, 900);
  auto* screen = open();
  settle(20);
  // The result is the number of fields checked. Expecting 1 keeps the check from passing because
  // it found no field.
  EXPECT_EQ(test::expectWrappedMessagesPushDown(host.get(), test::kWrappingMessageEn), 1);  // the password
  ASSERT_TRUE(test::checkedGrab(host.get())
                  .save(test::screenshotDir() + "/enroll-password-wrapped-message-en.png"));
  // The check leaves its long message in the fields; it is cleared before the screen moves on to
  // the key.
  for (QkTextInput* f : host->findChildren<QkTextInput*>()) f->setMessage(QString(), QkSeverity::neutral);
  toKey(screen);
  EXPECT_EQ(test::expectWrappedMessagesPushDown(host.get(), test::kWrappingMessageEn), 1);  // the code
  ASSERT_TRUE(test::checkedGrab(host.get()).save(test::screenshotDir() + "/enroll-code-wrapped-message-en.png"));
}

}  // namespace
}  // namespace qk
