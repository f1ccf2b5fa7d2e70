/*
 * Drives a shown LoginScreen by typing and clicking, then checks what reached the scripted
 * gateway, which phase and note the screen took, and what was stored. open() builds the screen
 * from a notice, brand, language and theme, and logIn() submits without waiting. waitPhase() and
 * waitKind() then run the event loop until the outcome arrives. Faults are set on signIn before
 * the login they should affect, and loops drop the window before they open the next screen.
 */
#include "account/screens/login_screen.h"

#include "account/screens/field_wrap_checks.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/theme/qk_style_context.h"
#include "screen_fixture.h"

namespace qk::test {
namespace {

class LoginScreenTest : public ScreenFixture {
 protected:
  // host() sets up language and theme before the screen is shown in them. Calling it again
  // replaces `screen`, but `paths` and `exits` keep adding up over the whole test.
  LoginScreen* open(LoginNotice notice = {}, const BrandPack* b = nullptr, const QString& locale = "en",
                    QkThemeMode mode = QkThemeMode::dark) {
    host(locale, mode);
    screen = show(new LoginScreen(std::move(notice), b));
    // The screen is also the context object, so the connection ends when it is destroyed. Routes
    // are only recorded, and nothing navigates.
    QObject::connect(screen, &LoginScreen::navigateTo, screen, [this](const QString& p) { paths << p; });
    QObject::connect(screen, &LoginScreen::exitRequested, screen, [this] { ++exits; });
    return screen;
  }
  void logIn(const QString& login, const QString& password) {
    type(screen->loginField()->lineEdit(), login);
    type(screen->passwordField()->lineEdit(), password);
    click(screen->logInButton());
  }
  // Gives false on timeout, so callers assert on it. It returns at once if the screen is already
  // in that phase.
  bool waitPhase(LoginScreen::Phase p) { return waitFor([&] { return screen->phase() == p; }); }

  // Set by open(); do not use it between window.reset() and the next open().
  LoginScreen* screen = nullptr;
  QStringList paths;
  int exits = 0;
};

using Phase = LoginScreen::Phase;

TEST_F(LoginScreenTest, PasswordSignInReachesConnectedAndStoresTheSessionToken) {
  open();
  logIn("  alice ", "s3cret!A");
  ASSERT_TRUE(waitKind(Kind::connected));
  const auto logins = signIn->logins();
  ASSERT_EQ(logins.size(), 1);
  EXPECT_EQ(logins[0].login(), "alice");  // trimmed
  EXPECT_EQ(logins[0].password(), "s3cret!A");
  // The token may be stored a little after the connection is reported, so this polls instead of
  // reading once.
  ASSERT_TRUE(waitFor([&] { return storage.stored(session_keys::sessionToken).has_value(); }));
  EXPECT_EQ(*storage.stored(session_keys::sessionToken), signIn->lastSessionToken());
  EXPECT_EQ(screen->note(), nullptr);
}

TEST_F(LoginScreenTest, EnterInThePasswordFieldSignsInWithThePasswordAsTyped) {
  open();
  type(screen->loginField()->lineEdit(), "alice");
  type(screen->passwordField()->lineEdit(), " s3cret!A");
  QTest::keyClick(screen->passwordField()->lineEdit(), Qt::Key_Return);
  // The same login with "s3cret!A" connects, so the refusal shows that the leading space was sent
  // as part of the password.
  ASSERT_TRUE(waitPhase(Phase::wrongCredentials));
  EXPECT_EQ(signIn->logins().at(0).password(), " s3cret!A");  // never trimmed
}

TEST_F(LoginScreenTest, WrongPasswordShowsTheNoteWithItsTipAndTheSupportLine) {
  const BrandPack b = brand();
  open({}, &b);
  logIn("alice", "nope");
  ASSERT_TRUE(waitPhase(Phase::wrongCredentials));
  EXPECT_EQ(screen->noteText(), "Login or password incorrect, or login paused.");
  auto* tip = screen->note()->findChild<AppTip*>();
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->accessibleName(), "Help: Log in");
  auto* support = find<QLabel>("login-support");
  ASSERT_TRUE(support);
  EXPECT_EQ(support->text(), "Need help? Contact help@orlix.example or +1 555 0100.");
  EXPECT_TRUE(support->textInteractionFlags() & Qt::TextSelectableByMouse);
  // After a refusal the fields must be usable again for another try.
  EXPECT_TRUE(screen->fieldsEnabled());
  shoot("login-wrong-password-dark");
}

TEST_F(LoginScreenTest, EachScriptedErrorGivesItsNote) {
  // A null `button` means that no button is looked for, not that there is none.
  struct Case {
    const char* name;
    std::function<void(GatewaySignIn&)> script;
    Phase phase;
    const char* text;
    const char* button;
  };
  // One login per case is enough: with a limit of 1 the first attempt is already refused.
  const std::vector<Case> cases = {
      {"rate limited", [](GatewaySignIn& s) { s.setRateLimitAfter(1); }, Phase::rateLimited,
       "Too many attempts from this network. Try again in about a minute.", nullptr},
      {"socket closed", [](GatewaySignIn& s) { s.setFault(SignInFault::closeSocket); }, Phase::networkDown,
       "Can't reach the server", "login-retry"},
      {"old version", [](GatewaySignIn& s) { s.setFault(SignInFault::protocolVersion); }, Phase::updateRequired,
       "This version of the app is no longer supported.", "login-get-update"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh script per case, so that neither the attempt count nor a fault carries over to the
    // next.
    signIn = std::make_unique<GatewaySignIn>(gateway);
    c.script(*signIn);
    open();
    logIn("alice", "wrong");
    ASSERT_TRUE(waitPhase(c.phase));
    EXPECT_EQ(screen->noteText(), c.text);
    if (c.button) EXPECT_TRUE(find<QkButton>(c.button));
    // The window goes first, so the screen is gone before the connection is dropped.
    window.reset();
    conn.reset();
  }
}

TEST_F(LoginScreenTest, RetryAfterANetworkFailureSendsTheSameLoginAgain) {
  signIn->setFault(SignInFault::closeSocket);
  open();
  logIn("alice", "s3cret!A");
  ASSERT_TRUE(waitPhase(Phase::networkDown));
  // Cleared before the click, otherwise the retry would fail in the same way. Two logins are
  // expected because the first reached the gateway before its socket closed, and the second must
  // repeat both values without new typing.
  signIn->setFault(SignInFault::none);
  click(find<QkButton>("login-retry"));
  ASSERT_TRUE(waitKind(Kind::connected));
  ASSERT_EQ(signIn->logins().size(), 2);
  EXPECT_EQ(signIn->logins()[1].login(), "alice");
  EXPECT_EQ(signIn->logins()[1].password(), "s3cret!A");
}

TEST_F(LoginScreenTest, UpdateNoteOffersTheUpdateScreen) {
  signIn->setFault(SignInFault::protocolVersion);
  open();
  logIn("alice", "s3cret!A");
  ASSERT_TRUE(waitPhase(Phase::updateRequired));
  click(find<QkButton>("login-get-update"));
  EXPECT_EQ(paths, QStringList{"/update-required"});
}

TEST_F(LoginScreenTest, WhileSubmittingFieldsAndButtonAreOffAndEnterDoesNothing) {
  // The gateway takes the login but never answers, which keeps the screen in its submitting phase
  // for as long as the checks need.
  signIn->setFault(SignInFault::silent);
  open();
  logIn("alice", "s3cret!A");
  // Waits for the first login to arrive, so that the count at the end measures only what Enter and
  // the second click add.
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kLogin) == 1; }));
  EXPECT_EQ(screen->phase(), Phase::submitting);
  EXPECT_TRUE(screen->loginField()->lineEdit()->isReadOnly());
  EXPECT_TRUE(screen->passwordField()->lineEdit()->isReadOnly());
  EXPECT_TRUE(screen->logInButton()->isBusy());
  QTest::keyClick(screen->passwordField()->lineEdit(), Qt::Key_Return);
  click(screen->logInButton());
  // Leaves time for a second login to reach the gateway; checking at once could miss it.
  pump(100);
  EXPECT_EQ(gateway.countOf(Body::kLogin), 1);
}

// The screen does not stop an empty login itself: the refusal comes from the server, and the user
// sees the usual note for wrong credentials.
TEST_F(LoginScreenTest, EmptyLoginIsStillSent) {
  open();
  click(screen->logInButton());
  ASSERT_TRUE(waitPhase(Phase::wrongCredentials));
  EXPECT_EQ(signIn->logins().at(0).login(), "");
}

TEST_F(LoginScreenTest, GateValuesPickTheFirstNote) {
  struct Case {
    LoginNotice notice;
    Phase phase;
    const char* text;
  };
  // Ordered by rank: expired, unreadable store, temporary ID, deleted account. The first row sets
  // everything and still shows only the expired text, and each later row drops what outranks it. A
  // null name with no flags set leaves the screen idle with no note.
  const std::vector<Case> cases = {
      {{true, true, true, "carol"}, Phase::expired, "Your session expired. Log in again."},
      {{false, true, true, {}}, Phase::storeUnreadable,
       "We couldn't read your saved sign-in on this device. Please sign in again."},
      {{false, false, true, {}}, Phase::temporaryId,
       "This device's ID could not be read, so your saved sign-in was not used and is kept for the next start. "
       "You can sign in now; that sign-in lasts only until the app closes."},
      {{false, false, false, QString()}, Phase::idle, ""},
      {{false, false, false, "carol"}, Phase::deleted, "Account carol is deleted."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    open(c.notice);
    // Read without waiting, as the notice has already set the phase when open() returns.
    EXPECT_EQ(screen->phase(), c.phase);
    EXPECT_EQ(screen->noteText(), c.text);
    if (c.phase == Phase::deleted) EXPECT_TRUE(find("login-account-deleted"));
    window.reset();
    conn.reset();
  }
}

TEST_F(LoginScreenTest, ExpiredNoticeClearsTheStoredSession) {
  // Seeded before open(), because showing the expired notice is what starts the clearing.
  storage.put(session_keys::sessionToken, "old");
  storage.put(session_keys::refreshToken, "old-refresh");
  storage.put(session_keys::refreshStoredAtUs, "1");
  open({true, false, false, {}});
  // The wait ends once the refresh token is gone. The two checks below do not wait, so the session
  // token and the stored time must be gone by then too.
  ASSERT_TRUE(waitFor([&] { return storage.keys().isEmpty() || !storage.stored(session_keys::refreshToken); }));
  EXPECT_FALSE(storage.stored(session_keys::sessionToken));
  EXPECT_FALSE(storage.stored(session_keys::refreshStoredAtUs));
}

TEST_F(LoginScreenTest, SupportLineNeedsAContact) {
  // With both contacts empty the support line is left out, although the phase is the same one that
  // shows it for a full brand.
  const BrandPack none = brand(QString(), QString());
  open({}, &none);
  logIn("alice", "nope");
  ASSERT_TRUE(waitPhase(Phase::wrongCredentials));
  EXPECT_FALSE(find<QLabel>("login-support"));
}

TEST_F(LoginScreenTest, TextButtonsAskForTheirRoutesAndTheExitClosesTheApp) {
  open();
  click(find<QkButton>("login-forgot-password"));
  click(find<QkButton>("login-open-demo"));
  click(find<QkButton>("login-close-app"));
  // Clicks and routes match in order, and the close button adds no route: it only raises
  // exitRequested.
  EXPECT_EQ(paths, (QStringList{"/reset-password", "/open-demo"}));
  EXPECT_EQ(exits, 1);
}

TEST_F(LoginScreenTest, TraditionalChineseTextsAndTheJoinedContacts) {
  const BrandPack b = brand();
  open({}, &b, "zh-Hant", QkThemeMode::light);
  EXPECT_EQ(find<QkTextView>("login-title")->plainText(), "登入");
  logIn("alice", "nope");
  ASSERT_TRUE(waitPhase(Phase::wrongCredentials));
  EXPECT_EQ(screen->noteText(), "登入帳號或密碼不正確，或登入已暫停。");
  // The word that joins the two contacts is translated as well: "or" in English, "或" here.
  EXPECT_EQ(find<QLabel>("login-support")->text(), "需要協助？請聯絡 help@orlix.example 或 +1 555 0100。");
  shoot("login-wrong-password-zh-light");
}

TEST_F(LoginScreenTest, TheNoteTakesANewLanguageOnTheSameWidgets) {
  const BrandPack b = brand();
  open({}, &b);
  logIn("alice", "nope");
  ASSERT_TRUE(waitPhase(Phase::wrongCredentials));
  // A QPointer turns null when its widget is deleted. Asserting on these again after the language
  // change therefore proves that the widgets were kept and reworded, where raw pointers would
  // dangle.
  QPointer<QWidget> note = screen->note();
  QPointer<QLabel> support = find<QLabel>("login-support");
  QPointer<AppTip> tip = note ? note->findChild<AppTip*>() : nullptr;
  ASSERT_TRUE(note && support && tip);
  QPointer<QLineEdit> login = screen->loginField()->lineEdit();
  // Focus is set by hand so that the test can tell whether it survives the change, along with the
  // typed text.
  login->setFocus(Qt::OtherFocusReason);
  pump(2);
  window->findChild<LocalizationScope*>()->setLocale(LocaleId::fromTag(u"zh-Hant"));
  // Lets the language change reach the widgets before they are read.
  pump(20);
  ASSERT_TRUE(note && support && tip && login);
  EXPECT_EQ(screen->note(), note.data());
  EXPECT_EQ(find<QLabel>("login-support"), support.data());
  EXPECT_EQ(screen->noteText(), "登入帳號或密碼不正確，或登入已暫停。");
  EXPECT_EQ(support->text(), "需要協助？請聯絡 help@orlix.example 或 +1 555 0100。");
  EXPECT_EQ(tip->accessibleName(), "說明：登入");
  EXPECT_EQ(login->text(), "alice");
  EXPECT_TRUE(login->hasFocus());

  // A later phase words the same note anew, in the language in force.
  signIn->setFault(SignInFault::closeSocket);
  // What is typed does not matter here, since the fault closes the socket for any login.
  logIn("", "");
  ASSERT_TRUE(waitPhase(Phase::networkDown));
  EXPECT_EQ(screen->note(), note.data());
  EXPECT_EQ(screen->noteText(), "無法連接伺服器");
  // The support line is hidden and not deleted, so the pointer can still be used.
  EXPECT_FALSE(support->isVisible());
  ASSERT_NE(find<QkButton>("login-retry"), nullptr);
  EXPECT_TRUE(find<QkButton>("login-retry")->isVisible());
  EXPECT_EQ(find<QkButton>("login-retry")->label(), "重試");
  shoot("login-network-down-after-language-change-zh");
}

// Takes two pictures per theme, idle with typed text and with the temporary ID note. The checks
// before each one make sure that the picture shows the intended theme and phase.
TEST_F(LoginScreenTest, Screenshots) {
  for (auto mode : {QkThemeMode::light, QkThemeMode::dark}) {
    const QString m = mode == QkThemeMode::dark ? "dark" : "light";
    const QkBrightness brightness = mode == QkThemeMode::dark ? QkBrightness::dark : QkBrightness::light;
    open({}, nullptr, "en", mode);
    type(screen->loginField()->lineEdit(), "alice");
    type(screen->passwordField()->lineEdit(), "secret");
    EXPECT_EQ(QkStyleContext::qk(screen).brightness, brightness);
    EXPECT_EQ(screen->loginField()->lineEdit()->text(), "alice");
    EXPECT_EQ(screen->passwordField()->lineEdit()->echoMode(), QLineEdit::Password) << "the password shows masked";
    EXPECT_EQ(screen->phase(), Phase::idle);
    shoot("login-" + m);
    window.reset();
    conn.reset();
    open({false, false, true, {}}, nullptr, "en", mode);
    EXPECT_EQ(screen->phase(), Phase::temporaryId);
    EXPECT_TRUE(screen->noteText().startsWith("This device's ID could not be read"));
    EXPECT_EQ(QkStyleContext::qk(screen).brightness, brightness);
    shoot("login-temporary-id-" + m);
    window.reset();
    conn.reset();
  }
}

TEST_F(LoginScreenTest, WrappedFieldMessagesPushTheControlsBelowDown) {
  struct Case {
    QString locale;
    QkThemeMode mode;
    int width;
    QString message;
  };
  // Both widths are narrow enough for their message to wrap; the check itself fails if no message
  // does, so a wider window would not pass unnoticed.
  const QList<Case> cases = {{"en", QkThemeMode::light, 320, kWrappingMessageEn},
                             {"zh-Hant", QkThemeMode::dark, 300, kWrappingMessageZh}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.toStdString());
    open({}, nullptr, c.locale, c.mode);
    window->resize(c.width, 760);
    // The new width has to settle first, because the number of lines in each message follows from
    // it.
    pump(20);
    // Two messages, one under the login field and one under the password field. A lower count
    // would mean that a field did not show its message and went unchecked.
    EXPECT_EQ(expectWrappedMessagesPushDown(window.get(), c.message), 2);
    shoot("login-wrapped-messages-" + c.locale + (c.mode == QkThemeMode::dark ? "-dark" : "-light"));
    window.reset();
  }
}

}  // namespace
}  // namespace qk::test
