/*
 * Opens the sign-up screen in a window, fills it in as a user would and checks both what is shown
 * and what reaches the local gateway. The screen loads its options through the api and submits
 * through the outbox, whose status then drives the form, the banners and the done card. Both
 * outlive the screen, so a test can close the window and open another over the same outbox, and
 * must close it before it replaces the outbox. Requests for another route are only recorded in
 * `paths`.
 */
#include "account/signup_screen.h"

#include "account/account_option_tiles.h"
#include "account/country_picker.h"
#include "account/signup/signup_api.h"
#include "account/signup/signup_outbox.h"
#include "core/platform/system_browser.h"
#include "legal/external_links.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "screens/screen_fixture.h"
#include "test_gateway/gateway_signup.h"

namespace qk::test {
namespace {

// Deposits count in units of 1e-8, so this is 1,000,000,000,000.
constexpr int64_t kTenThousand = int64_t(10'000) * 100'000'000;

// Goes straight to the outbox in tests that need a sign-up to exist before any screen does.
v0::SignupRequest SignupFixtureRequest() {
  v0::SignupRequest r;
  r.set_client_request_id("req-1");
  r.set_email("mei@example.com");
  r.set_password("Tr4ding!pass");
  r.set_country("TW");
  r.set_group_id("demo-usd");
  r.set_deposit_e8(kTenThousand);
  return r;
}

class SignupScreenTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    api = std::make_unique<WireSignupApi>(
        [this] { return pinnedWebSocketOpener(gateway.url(), pinPolicyFor(), &clock)(); }, &clock);
    // Keeps a reference to the api and pointers to the base fixture's members, so it has to be
    // built after them and released before them.
    outbox = std::make_unique<SignupOutbox>(*api, &reachability, &clock);
    // A terms link makes the terms box apply. Tests that open the screen with nullptr instead of
    // this pack get a form without the box and need no tick to submit.
    pack = brand();
    pack.termsUrl = QStringLiteral("https://orlix.example/terms");
    pack.privacyUrl = QStringLiteral("https://orlix.example/privacy");
  }
  // The screen points to the outbox without owning it, so the window goes first, then the outbox,
  // and only then what the outbox uses.
  void TearDown() override {
    window.reset();
    outbox.reset();
    ScreenFixture::TearDown();
  }

  SignupScreen* open(const BrandPack* b, const QString& locale = "en", QkThemeMode mode = QkThemeMode::dark,
                     int width = 760) {
    host(locale, mode);
    window->resize(width, 1400);
    screen = new SignupScreen(outbox.get(), api.get(), b);
    // The route table connects the exits before the screen shows.
    QObject::connect(screen, &SignupScreen::navigateTo, screen, [this](const QString& p) { paths << p; });
    return show(screen);
  }
  bool loaded() {
    return waitFor([&] { return screen->options().phase == DemoOptionsState::Phase::loaded; });
  }
  // Gives the first visible widget with this object name and type, or null. A hidden one does not
  // count, so null also means that the user sees none.
  template <typename W = QWidget>
  W* shown(const QString& key) const {
    for (W* w : window->findChildren<W*>(key)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  // An absent message and a hidden one both read as empty, so comparing with "" means that nothing
  // is shown.
  QString messageOf(QkTextInput* field) const {
    return field->messageView() && field->messageView()->isVisible() ? field->messageView()->message() : QString();
  }
  QString countryMessage() const {
    auto* field = shown<CountryField>(QString());
    return field && field->messageView() && field->messageView()->isVisible() ? field->messageView()->message()
                                                                              : QString();
  }
  // The blanks around the name and the address are part of the test: they must be gone from the
  // request but stay in the fields.
  void fill(const QString& email = QStringLiteral("  mei@example.com "),
            const QString& password = QStringLiteral("Tr4ding!pass")) {
    type(screen->nameField()->lineEdit(), QStringLiteral(" Mei Lin "));
    type(screen->emailField()->lineEdit(), email);
    type(screen->passwordField()->lineEdit(), password);
    type(screen->passwordAgainField()->lineEdit(), password);
  }
  // Picks a country through the list, from the keyboard.
  void pickCountry(const QString& search) {
    click(shown(QStringLiteral("signup-country")));
    // A failed assertion here ends only this helper, so callers check the chosen country
    // themselves.
    ASSERT_TRUE(waitFor([&] { return shown(QStringLiteral("signup-country-search")) != nullptr; }));
    QWidget* input = shown(QStringLiteral("signup-country-search"));
    QTest::keyClicks(input, search);
    QTest::keyClick(input, Qt::Key_Return);
    pump(50);
  }
  QList<v0::ClientMessage> signups() const { return gateway.receivedOf(Body::kSignupRequest); }

  std::unique_ptr<WireSignupApi> api;
  std::unique_ptr<SignupOutbox> outbox;
  BrandPack pack;
  // Belongs to the window: after window.reset() it points nowhere until the next open().
  SignupScreen* screen = nullptr;
  QStringList paths;
};

TEST_F(SignupScreenTest, DemoOptionsRenderTheTilesWithTheirPreselection) {
  for (QkThemeMode mode : {QkThemeMode::light, QkThemeMode::dark}) {
    installSignup(gateway);
    open(&pack, "en", mode);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(screen->groupId(), "demo-usd");  // the first group
    EXPECT_EQ(screen->deposit(), kTenThousand);  // 10,000 when offered
    EXPECT_TRUE(shown<OptionTile>("signup-group-demo-usd")->isSelected());
    EXPECT_TRUE(shown<OptionTile>(QStringLiteral("signup-deposit-%1").arg(kTenThousand))->isSelected());
    // A tenth of the preselected amount, 1,000, is offered too, and only one tile may be selected.
    EXPECT_FALSE(shown<OptionTile>(QStringLiteral("signup-deposit-%1").arg(kTenThousand / 10))->isSelected());
    EXPECT_NE(shown("signup-currency"), nullptr);  // two currencies: the control shows
    EXPECT_TRUE(screen->termsBoxApplies());
    EXPECT_FALSE(screen->submitButton()->isActionEnabled());  // until the terms box is ticked
    // Both themes share one gateway, so the second round finds the first round's request too and
    // looks at the last.
    const auto asked = gateway.receivedOf(Body::kDemoOptionsRequest);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().demo_options_request().brand_id(), "orlix-demo");
    shoot(mode == QkThemeMode::light ? "signup-form-light" : "signup-form-dark");
    // Closes this window before the next round opens its own.
    window.reset();
  }
}

TEST_F(SignupScreenTest, ALanguageChangeMidFormKeepsEverythingChosenAndTyped) {
  installSignup(gateway);
  open(&pack);
  ASSERT_TRUE(loaded());
  fill();
  pickCountry(QStringLiteral("Taiwan"));
  ASSERT_EQ(screen->country(), std::optional<QString>(QStringLiteral("TW")));
  // Picks 1,000 instead of the preselected 10,000. A form that fell back to its preselection at
  // the language change would be caught by this.
  click(shown<OptionTile>(QStringLiteral("signup-deposit-%1").arg(kTenThousand / 10)));
  const std::optional<int64_t> deposit = screen->deposit();
  click(shown("signup-terms-box"));
  ASSERT_TRUE(screen->termsTicked());
  // The parts that show the choices, as they are before the switch.
  QPointer<OptionTile> depositTile = shown<OptionTile>(QStringLiteral("signup-deposit-%1").arg(kTenThousand / 10));
  // Weak pointers turn null when their widget is deleted, so a form that rebuilt its parts at the
  // language change would fail the second check of all five.
  QPointer<OptionTile> groupTile = shown<OptionTile>(QStringLiteral("signup-group-%1").arg(screen->groupId()));
  QPointer<CountryFieldBox> countryBox = shown<CountryFieldBox>(QStringLiteral("signup-country"));
  QPointer<QWidget> tick = shown(QStringLiteral("signup-terms-box"));
  QPointer<QWidget> termsLink = shown(QStringLiteral("signup-terms-link"));
  ASSERT_TRUE(depositTile && groupTile && countryBox && tick && termsLink);
  EXPECT_EQ(countryBox->shownText(), QStringLiteral("Taiwan"));
  // Typing in the e-mail field, part of it selected.
  QPointer<QLineEdit> email = screen->emailField()->lineEdit();
  QPointer<QLineEdit> again = screen->passwordAgainField()->lineEdit();
  email->setFocus(Qt::OtherFocusReason);
  // The text starts with two blanks, so three characters from position 2 are "mei".
  email->setSelection(2, 3);
  pump(2);
  ASSERT_TRUE(email->hasFocus());
  // Changes the language in the running window; the pump after it lets the widgets take on the new
  // words.
  window->findChild<LocalizationScope*>()->setLocale(LocaleId::fromTag(u"zh-Hant"));
  pump(20);
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  EXPECT_EQ(screen->submitButton()->label(), zh->signupSubmit());
  // The same fields, their words, selection and focus kept; their labels new.
  ASSERT_TRUE(email && again);
  // Finding the same object behind the same name shows that the field was given new words, not
  // replaced by a copy holding the same text.
  EXPECT_EQ(screen->emailField()->lineEdit(), email.data());
  EXPECT_EQ(screen->passwordAgainField()->lineEdit(), again.data());
  EXPECT_EQ(email->selectionStart(), 2);
  EXPECT_EQ(email->selectedText(), QStringLiteral("mei"));
  EXPECT_TRUE(email->hasFocus());
  EXPECT_EQ(screen->emailField()->spec().label, zh->signupEmailLabel());
  EXPECT_EQ(email->accessibleName(), zh->signupEmailLabel());
  EXPECT_EQ(screen->passwordAgainField()->spec().label, zh->signupPasswordAgainLabel());
  const auto* title = shown<QkTextView>(QStringLiteral("signup-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->plainText(), zh->signupTitle());
  // The field keeps the text as typed, blanks included; trimming is left to the request.
  EXPECT_EQ(screen->emailField()->text(), QStringLiteral("  mei@example.com "));
  EXPECT_EQ(screen->passwordAgainField()->text(), QStringLiteral("Tr4ding!pass"));
  EXPECT_EQ(screen->country(), std::optional<QString>(QStringLiteral("TW")));
  EXPECT_EQ(screen->deposit(), deposit);
  EXPECT_TRUE(shown<OptionTile>(QStringLiteral("signup-deposit-%1").arg(kTenThousand / 10))->isSelected());
  // The chosen option, the country and the terms box: the same widgets, in
  // the same state, in the new words.
  ASSERT_TRUE(depositTile && groupTile && countryBox && tick && termsLink);
  // The old tile being alive is not enough: the visible one must also be that tile, not a second
  // one built beside it.
  EXPECT_EQ(shown<OptionTile>(QStringLiteral("signup-deposit-%1").arg(kTenThousand / 10)), depositTile.data());
  EXPECT_EQ(shown<OptionTile>(QStringLiteral("signup-group-%1").arg(screen->groupId())), groupTile.data());
  EXPECT_TRUE(depositTile->isSelected());
  EXPECT_TRUE(groupTile->isSelected());
  EXPECT_EQ(shown<CountryFieldBox>(QStringLiteral("signup-country")), countryBox.data());
  EXPECT_EQ(countryBox->shownText(), zh->countryName(QStringLiteral("TW")));
  EXPECT_TRUE(countryBox->accessibleName().startsWith(zh->signupCountryLabel()));
  EXPECT_EQ(shown(QStringLiteral("signup-terms-box")), tick.data());
  EXPECT_EQ(shown(QStringLiteral("signup-terms-link")), termsLink.data());
  EXPECT_TRUE(screen->termsTicked());
  EXPECT_EQ(tick->accessibleName(), zh->signupTermsSentence(zh->signupTermsLink(), zh->signupPrivacyLink()));
  EXPECT_EQ(static_cast<InlineLink*>(termsLink.data())->text(), zh->signupTermsLink());
  QStringList labels;
  // Labels have no names to look up here, so the words of all the visible ones are collected and
  // searched.
  for (auto* label : screen->findChildren<QkFieldLabel*>())
    if (label->isVisible()) labels << label->text()->plainText();
  EXPECT_TRUE(labels.contains(zh->signupLeverageLabel())) << labels.join(" | ").toStdString();
  EXPECT_TRUE(labels.contains(zh->signupCountryLabel())) << labels.join(" | ").toStdString();
  shoot("signup-form-after-language-change-zh");
}

TEST_F(SignupScreenTest, FirstDepositWhenTenThousandIsNotOfferedAndNoneWithoutDeposits) {
  SignupScript script;
  v0::DemoOptions options = demoOptionsSample();
  options.clear_deposits_e8();
  // These are 5,000 and 20,000. With 10,000 not offered, the first becomes the preselection.
  options.add_deposits_e8(500'000'000'000);
  options.add_deposits_e8(2'000'000'000'000);
  script.options = options;
  auto shared = installSignup(gateway, script);
  open(nullptr);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(screen->deposit(), 500'000'000'000);
  window.reset();

  options.clear_deposits_e8();
  // The gateway reads the shared script at each request, so the next screen is offered no deposit
  // at all.
  shared->options = options;
  open(nullptr);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(screen->deposit(), std::nullopt);
  fill();
  // Sets the country directly, since the list is not the subject here; it leaves the deposit as
  // the one thing missing.
  screen->setCountry("TW");
  click(screen->submitButton());
  EXPECT_TRUE(screen->tried());
  // The press is noted as a try but must send nothing, and the pump gives a wrong request time to
  // arrive.
  pump(100);
  EXPECT_TRUE(signups().isEmpty());
}

TEST_F(SignupScreenTest, AnEmptySubmitShowsTheThreeMessagesAndSendsNothing) {
  installSignup(gateway);
  open(nullptr);  // no brand pack: no terms box
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(screen->termsBoxApplies());
  // Before the first try an empty field carries no message.
  EXPECT_EQ(messageOf(screen->emailField()), "");
  click(screen->submitButton());
  EXPECT_EQ(messageOf(screen->emailField()), "Enter a valid email address.");
  EXPECT_EQ(messageOf(screen->passwordField()), "Use at least 8 characters.");
  EXPECT_EQ(countryMessage(), "Choose a country.");
  EXPECT_EQ(messageOf(screen->passwordAgainField()), "");  // two empty texts are equal
  pump(100);
  EXPECT_TRUE(signups().isEmpty());
  shoot("signup-empty-submit-dark");
}

TEST_F(SignupScreenTest, TheEmailShape) {
  struct Case {
    QString email;
    bool ok;
  };
  // These 245 letters and the 7 characters of "@ex.com" make 252. Two more letters give 254, the
  // longest address accepted, and a third gives 255, which is refused.
  const QString longLocal(245, u'a');
  const QList<Case> cases = {
      {"mei@example.com", true},
      {"a@b.c", true},
      {"mei.lin+demo@mail.example.tw", true},
      {"mei.example.com", false},
      {"@example.com", false},
      {"mei@example", false},
      {"mei@.example.com", false},
      {"mei@example.com.", false},
      {"mei@ex@ample.com", false},
      {"mei lin@example.com", false},
      {longLocal + "@ex.com", true},        // 252 characters
      {longLocal + "aa@ex.com", true},      // 254
      {longLocal + "aaa@ex.com", false},    // 255
  };
  // An address needs a single @ with text before it, and a domain with a dot that is neither first
  // nor last; a blank inside is refused.
  for (const Case& c : cases) EXPECT_EQ(signupEmailShape(c.email), c.ok) << c.email.toStdString();
}

TEST_F(SignupScreenTest, AFullSubmitSendsTheRequestAndLogInNowSignsInToTheNewAccount) {
  installSignup(gateway);
  // The login must be the number the sign-up answers with, or the login at the end of this test
  // would be refused.
  signIn->addAccount({QStringLiteral("50001234"), QStringLiteral("Tr4ding!pass"), 50001234, {}, {}});
  open(&pack);
  ASSERT_TRUE(loaded());
  fill();
  pickCountry(QStringLiteral("Taiwan"));
  EXPECT_EQ(screen->country(), "TW");
  EXPECT_FALSE(screen->termsTicked());
  click(shown("signup-terms-box"));
  EXPECT_TRUE(screen->termsTicked());
  click(screen->submitButton());
  ASSERT_TRUE(waitFor([&] { return signups().size() == 1; }));
  const v0::SignupRequest r = signups()[0].signup_request();
  // The id has to parse as a random UUID; a malformed text parses to a null one, whose version is
  // not Random.
  EXPECT_EQ(QUuid::fromString(QString::fromStdString(r.client_request_id())).version(), QUuid::Random);
  // Name and address arrive without the blanks that fill() typed, while the password arrives as
  // typed.
  EXPECT_EQ(r.name(), "Mei Lin");
  EXPECT_EQ(r.email(), "mei@example.com");
  EXPECT_EQ(r.password(), "Tr4ding!pass");
  EXPECT_EQ(r.country(), "TW");
  EXPECT_EQ(r.brand_id(), "orlix-demo");
  EXPECT_EQ(r.group_id(), "demo-usd");
  EXPECT_EQ(r.deposit_e8(), kTenThousand);
  EXPECT_EQ(r.accepted_terms_version(), "2");
  EXPECT_EQ(r.app_version(), AppConfig::fromBuild().appVersion.toStdString());

  ASSERT_TRUE(waitFor([&] { return screen->doneCard() && screen->doneCard()->isVisible(); }));
  EXPECT_EQ(shown<QLabel>("signup-login")->text(), "50001234");
  shoot("signup-done-dark");
  click(shown("signup-login-now"));
  EXPECT_EQ(screen->loginPhase(), SignupLoginPhase::loggingIn);
  // The press takes the password and sets the outbox back to idle, so from here the card lives on
  // the result the screen keeps.
  EXPECT_TRUE(std::holds_alternative<SignupIdle>(outbox->status().value()));
  EXPECT_EQ(outbox->takePassword(), std::nullopt);  // handed over once
  ASSERT_TRUE(waitKind(Kind::connected));
  EXPECT_EQ(logins().last().login().login(), "50001234");
  EXPECT_EQ(logins().last().login().password(), "Tr4ding!pass");
  // The kept result keeps the card although the outbox is idle again.
  EXPECT_TRUE(screen->doneCard()->isVisible());
  EXPECT_EQ(screen->loginPhase(), SignupLoginPhase::loggingIn);
  // A narrower window resizes the same card, its phase kept.
  QPointer<SignupDoneCard> card = screen->doneCard();
  window->resize(480, 1400);
  pump(20);
  // At 480 the narrow layout applies. The same card object has to adapt, because a new one would
  // lose the login phase.
  ASSERT_FALSE(screen->wide());
  EXPECT_EQ(screen->doneCard(), card.data());
  EXPECT_EQ(card->logInButton()->height(), 50);
  EXPECT_EQ(card->phase(), SignupLoginPhase::loggingIn);
}

TEST_F(SignupScreenTest, APausedSignupAsksForTheLimitedNotice) {
  SignupScript script;
  script.paused = true;
  installSignup(gateway, script);
  open(nullptr);
  ASSERT_TRUE(loaded());
  fill();
  screen->setCountry("GB");
  click(screen->submitButton());
  ASSERT_TRUE(waitFor([&] { return !paths.isEmpty(); }));
  EXPECT_EQ(paths, QStringList{"/limited-notice"});
  // The screen settles the pause as it passes it on. Left in place, the status would send the user
  // to the notice again each time the screen opened.
  EXPECT_TRUE(std::holds_alternative<SignupIdle>(outbox->status().value()));
}

TEST_F(SignupScreenTest, AStatusLeftFromEarlierShowsWhenTheScreenOpens) {
  SignupScript script;
  script.paused = true;
  auto shared = installSignup(gateway, script);
  // No screen exists yet, so the answer waits in the outbox until one opens.
  outbox->submit(SignupFixtureRequest());
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<SignupPaused>(outbox->status().value()); }));
  open(nullptr);
  ASSERT_TRUE(waitFor([&] { return !paths.isEmpty(); }));
  EXPECT_EQ(paths, QStringList{"/limited-notice"});
  window.reset();
  paths.clear();

  // A finished sign-up: the card at once, and the kept password logs in.
  shared->paused = false;
  signIn->addAccount({QStringLiteral("50001234"), QStringLiteral("Tr4ding!pass"), 50001234, {}, {}});
  // Accepted as a new sign-up only because the first screen left the outbox idle.
  outbox->submit(SignupFixtureRequest());
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<SignupDone>(outbox->status().value()); }));
  open(nullptr);
  // Checked without waiting: the screen reads the status it finds when it opens and does not
  // depend on a later change.
  ASSERT_NE(screen->doneCard(), nullptr);
  EXPECT_TRUE(screen->doneCard()->isVisible());
  click(shown("signup-login-now"));
  ASSERT_TRUE(waitKind(Kind::connected));
}

TEST_F(SignupScreenTest, LogInNowWithoutAKeptPasswordFails) {
  installSignup(gateway);
  outbox->submit(SignupFixtureRequest());
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<SignupDone>(outbox->status().value()); }));
  // Takes the password away first, as if it had been handed over already, so the press finds none.
  EXPECT_TRUE(outbox->takePassword());
  open(nullptr);
  click(shown("signup-login-now"));
  EXPECT_EQ(screen->loginPhase(), SignupLoginPhase::failed);
  EXPECT_NE(shown("signup-login-failed"), nullptr);
  // The failure is decided on the screen, without a login attempt at the gateway.
  EXPECT_EQ(gateway.countOf(Body::kLogin), 0);
}

TEST_F(SignupScreenTest, RefusalsShowAtTheirFieldsOrInTheBanner) {
  struct Case {
    const char* name;
    std::function<void(SignupScript&)> script;
    QString email;
    QString password;
    QString emailMessage;
    QString passwordMessage;
    QString banner;  // object name of the banner, empty: none
  };
  // A refusal is shown where the user can act on it: at the address, at the password, or in a
  // banner when no field is to blame. With no terms link there is no box to point to, so the terms
  // refusal ends in a banner too.
  const QList<Case> cases = {
      {"email taken", [](SignupScript& s) { s.takenEmails = {"taken@example.com"}; }, "taken@example.com",
       "Tr4ding!pass", "Email has a demo account. Log in or use another.", "", ""},
      {"too common",
       [](SignupScript& s) {
         s.refuseCode = v0::ERROR_CODE_BAD_REQUEST;
         s.refuseMessage = "password is too common, choose another";
       },
       "mei@example.com", "Tr4ding!pass", "", "This password is too common. Choose another.", ""},
      {"too short by the server",
       [](SignupScript& s) {
         s.refuseCode = v0::ERROR_CODE_BAD_REQUEST;
         s.refuseMessage = "password must be at least 8 characters";
       },
       "mei@example.com", "Tr4ding!pass", "", "", ""},
      {"rate limited",
       [](SignupScript& s) {
         s.refuseCode = v0::ERROR_CODE_RATE_LIMITED;
         s.refuseMessage = "slow down";
       },
       "mei@example.com", "Tr4ding!pass", "", "", "signup-banner-rate-limited"},
      {"internal",
       [](SignupScript& s) {
         s.refuseCode = v0::ERROR_CODE_INTERNAL;
         s.refuseMessage = "boom";
       },
       "mei@example.com", "Tr4ding!pass", "", "", "signup-banner-unfinished"},
      {"terms without a terms link",
       [](SignupScript& s) { s.checkTerms = true; }, "mei@example.com", "Tr4ding!pass", "", "",
       "signup-banner-refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway.on(Body::kSignupRequest, {});
    SignupScript script;
    c.script(script);
    installSignup(gateway, script);
    // A failed sign-up may stay in the outbox, so each case gets a fresh one. The last round's
    // window is closed by then, so no screen still uses the old outbox.
    outbox = std::make_unique<SignupOutbox>(*api, &reachability, &clock);
    open(nullptr);
    ASSERT_TRUE(loaded());
    fill(c.email, c.password);
    screen->setCountry("TW");
    click(screen->submitButton());
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<SignupFailed>(outbox->status().value()); }));
    // The status changes before the form has caught up, so the screen gets a moment to show it.
    pump(30);
    EXPECT_EQ(messageOf(screen->emailField()), c.emailMessage);
    EXPECT_EQ(messageOf(screen->passwordField()), c.passwordMessage);
    for (const char* key : {"signup-banner-rate-limited", "signup-banner-unfinished", "signup-banner-refused",
                            "signup-banner-waiting"}) {
      // Checks the names that must not appear as well, so a second banner beside the right one
      // fails the case.
      EXPECT_EQ(shown(key) != nullptr, c.banner == key) << key;
    }
    if (c.banner == "signup-banner-refused") {
      // Only this banner quotes the server's own text.
      EXPECT_EQ(shown<QkBanner>("signup-banner-refused")->plainText(),
                "The server refused the sign-up: TERMS_NOT_ACCEPTED");
    }
    if (!c.emailMessage.isEmpty()) {
      // Another well-formed address clears the warning.
      screen->emailField()->lineEdit()->clear();
      // The refusal belongs to the address that was sent, so it goes once another valid one is
      // typed.
      type(screen->emailField()->lineEdit(), "other@example.com");
      EXPECT_EQ(messageOf(screen->emailField()), "");
    }
    window.reset();
  }
}

TEST_F(SignupScreenTest, ATermsRefusalWithATermsLinkReloadsAndPrompts) {
  SignupScript script;
  script.checkTerms = true;
  v0::DemoOptions first = demoOptionsSample();
  // The form loads terms "1" while the sample put in place later has "2", so the tick and the
  // request stand for outdated terms.
  first.set_terms_version("1");
  script.options = first;
  auto shared = installSignup(gateway, script);
  open(&pack);
  ASSERT_TRUE(loaded());
  fill();
  screen->setCountry("TW");
  click(shown("signup-terms-box"));
  // The gateway moves on to terms "2" before the request arrives.
  shared->options = demoOptionsSample();
  click(screen->submitButton());
  ASSERT_TRUE(waitFor([&] { return shown("signup-terms-prompt") != nullptr; }));
  ASSERT_TRUE(loaded());  // the options load again for the current terms
  // The tick was given for the old terms, so it must not carry over to the new ones.
  EXPECT_FALSE(screen->termsTicked());
  EXPECT_EQ(shown<QkTextView>("signup-terms-prompt")->plainText(), "Please accept the current terms");
  EXPECT_EQ(shown("signup-banner-refused"), nullptr);
  // The refused request is let go, which leaves room for the second submit.
  EXPECT_TRUE(std::holds_alternative<SignupIdle>(outbox->status().value()));
  shoot("signup-terms-prompt-dark");
  click(shown("signup-terms-box"));
  EXPECT_EQ(shown("signup-terms-prompt"), nullptr);
  click(screen->submitButton());
  ASSERT_TRUE(waitFor([&] { return screen->doneCard() != nullptr; }));
  // The second request takes its version from the reloaded options.
  EXPECT_EQ(signups().last().signup_request().accepted_terms_version(), "2");
}

TEST_F(SignupScreenTest, WaitingForTheNetworkKeepsTheFormReadOnlyWithRetryNow) {
  SignupScript script;
  // The first try is lost and the virtual clock stands still, so the second can come only from the
  // button.
  script.dropFirst = 1;
  installSignup(gateway, script);
  open(nullptr, "en", QkThemeMode::light);
  ASSERT_TRUE(loaded());
  fill();
  screen->setCountry("HK");
  click(screen->submitButton());
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<SignupWaiting>(outbox->status().value()); }));
  pump(30);
  ASSERT_NE(shown("signup-banner-waiting"), nullptr);
  // The kept request is sent again as it is, so an edit made now would not reach the server.
  EXPECT_TRUE(screen->emailField()->lineEdit()->isReadOnly());
  EXPECT_EQ(screen->submitButton()->label(), "Opening account…");
  shoot("signup-waiting-light");
  click(shown("signup-retry-now"));
  ASSERT_TRUE(waitFor([&] { return screen->doneCard() != nullptr; }));
  EXPECT_EQ(signups().size(), 2);
  // The retry carries the id of the first try, so it is the same sign-up and not a second one.
  EXPECT_EQ(signups()[0].signup_request().client_request_id(), signups()[1].signup_request().client_request_id());
}

TEST_F(SignupScreenTest, BackResetsTheOutboxAndAsksForLogin) {
  installSignup(gateway);
  open(nullptr, "zh-Hant");
  ASSERT_TRUE(loaded());
  EXPECT_EQ(screen->submitButton()->label(), "開立帳戶");
  shoot("signup-form-zh-dark");
  // The screen only asks for the route; the address appears in `paths` and nothing is opened here.
  click(shown("signup-back"));
  EXPECT_EQ(paths, QStringList{"/login"});
}

TEST_F(SignupScreenTest, ANarrowWindowStacksThePasswordsWithoutACard) {
  installSignup(gateway);
  open(&pack, "en", QkThemeMode::light, 480);
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(screen->wide());
  // Both positions are taken in the window, so they can be compared even if the fields have
  // different parents.
  const int passwordY = screen->passwordField()->mapTo(window.get(), QPoint()).y();
  const int againY = screen->passwordAgainField()->mapTo(window.get(), QPoint()).y();
  // The second password starts below the lower edge of the first, not merely lower than its top.
  EXPECT_GT(againY, passwordY + screen->passwordField()->height());
  EXPECT_EQ(screen->passwordField()->box()->height(), 50);
  shoot("signup-form-narrow-light");
}

TEST_F(SignupScreenTest, WithoutAnOutboxSignupIsNotAvailable) {
  host();
  // Built without open(), since there is no outbox, api or brand to pass. The screen must cope
  // with all three being null and keep its button off.
  screen = show(new SignupScreen(nullptr, nullptr, nullptr));
  EXPECT_EQ(screen->options().phase, DemoOptionsState::Phase::unavailable);
  EXPECT_EQ(shown<QkTextView>("signup-note")->plainText(), "Demo sign-up is not available here.");
  EXPECT_FALSE(screen->submitButton()->isActionEnabled());
}

}  // namespace
}  // namespace qk::test

namespace qk::test {
namespace {

// Accepts every link and remembers it.
class TakingBrowser final : public SystemBrowser {
 public:
  QCoro::Task<bool> open(const QUrl& link) override {
    opened << link.toString();
    co_return true;
  }
  QStringList opened;
};

// geometry() is relative to the direct parent only; this gives the place within any ancestor, so
// nested widgets can be compared.
QRect rectIn(const QWidget* w, const QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint()), w->size()); }

TEST_F(SignupScreenTest, InANarrowColumnWrappedMessagesAndTheTermsSentenceStayInside) {
  struct Case {
    QString locale;
    QkThemeMode mode;
    int width;
    QString shot;
  };
  const QList<Case> cases = {
      {"en", QkThemeMode::light, 320, "signup-narrow-wrap-en-light"},
      {"en", QkThemeMode::dark, 320, "signup-narrow-wrap-en-dark"},
      {"zh-Hant", QkThemeMode::light, 260, "signup-narrow-wrap-zh-light"},
      {"zh-Hant", QkThemeMode::dark, 260, "signup-narrow-wrap-zh-dark"},
  };
  TakingBrowser browser;
  // Sets a pointer to a local object for the whole process, which is why it is taken back before
  // the test ends.
  SystemBrowser::setCurrent(&browser);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot.toStdString());
    installSignup(gateway);
    open(&pack, c.locale, c.mode, c.width);
    ASSERT_TRUE(loaded());
    pump(10);  // the form lays out the loaded parts
    QWidget* form = screen->emailField()->parentWidget();
    // The sentence wraps inside the column, every piece within the terms row.
    auto checkTerms = [&] {
      // An assertion that fails in here ends only the lambda, and the test goes on with the next
      // step.
      QWidget* terms = shown("signup-terms");
      ASSERT_TRUE(terms);
      EXPECT_LE(rectIn(terms, form).right(), form->contentsRect().right());
      // The search goes through all levels, so each piece is measured from the terms row and not
      // from its own parent.
      for (QWidget* piece : terms->findChildren<QWidget*>()) {
        if (!piece->isVisible()) continue;
        EXPECT_TRUE(terms->rect().contains(rectIn(piece, terms))) << piece->objectName().toStdString();
      }
      // No piece of the sentence is squeezed narrower than its words.
      for (QkPressable* piece : terms->findChildren<QkPressable*>()) {
        if (piece->isVisible() && piece->objectName() != "signup-terms-box")
          EXPECT_GE(piece->width(), piece->sizeHint().width()) << piece->objectName().toStdString();
      }
      QWidget* tick = shown("signup-terms-box");
      QWidget* privacy = shown("signup-privacy-link");
      ASSERT_TRUE(tick && privacy);
      // On a single line the link would start above the middle of the box; starting below it means
      // that the sentence has wrapped.
      EXPECT_GT(rectIn(privacy, terms).top(), rectIn(tick, terms).center().y())
          << "the sentence runs onto a second line";
      EXPECT_GE(terms->height(), 2 * shown("signup-terms-link")->height());
    };
    // Checked now and again after the submit, because the messages that appear meanwhile move the
    // row.
    checkTerms();
    click(shown("signup-terms-box"));
    // The address has no @ and the eight plain letters still break a password rule, so both fields
    // show a message.
    type(screen->emailField()->lineEdit(), QStringLiteral("mei.example.com"));
    type(screen->passwordField()->lineEdit(), QStringLiteral("abcdefgh"));
    click(screen->submitButton());
    pump(30);
    ASSERT_TRUE(screen->tried());
    QkFieldMessage* rule = screen->passwordField()->messageView();
    ASSERT_TRUE(rule->isVisible());
    // The single-line height is smaller than the height needed at this width. Without this the
    // checks for room could pass on a message that never wrapped.
    ASSERT_GT(rule->heightForWidth(rule->width()), rule->sizeHint().height()) << "the message wraps";
    // Each message has room for all its lines, inside its field.
    for (QkFieldMessage* m : form->findChildren<QkFieldMessage*>()) {
      if (!m->isVisible()) continue;
      EXPECT_GE(m->height(), m->heightForWidth(m->width())) << m->message().toStdString();
      QWidget* field = m->parentWidget();
      EXPECT_TRUE(QRect(QPoint(), field->size()).contains(rectIn(m, field))) << m->message().toStdString();
    }
    // No two parts of the form overlap.
    QList<QWidget*> parts;
    // Only direct children are collected: a nested widget overlaps its parent by nature.
    for (QObject* o : form->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && w->isVisible()) parts << w;
    }
    // Starting j after i compares each pair once and no part with itself.
    for (qsizetype i = 0; i < parts.size(); ++i)
      for (qsizetype j = i + 1; j < parts.size(); ++j)
        EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
            << parts[i]->objectName().toStdString() << " / " << parts[j]->objectName().toStdString();

    checkTerms();
    // The links stay links.
    click(shown("signup-privacy-link"));
    ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
    // Taking the link out empties the list, so the next round waits for its own press.
    EXPECT_EQ(browser.opened.takeLast(), "https://orlix.example/privacy");
    EXPECT_TRUE(screen->termsTicked());  // a link press does not toggle the box
    shoot(c.shot);
    window.reset();
    // The window is closed by now, so no screen points to the outbox being replaced.
    outbox = std::make_unique<SignupOutbox>(*api, &reachability, &clock);
  }
  // `browser` is destroyed when the test returns, and later tests must not find a pointer to it.
  SystemBrowser::setCurrent(nullptr);
}

}  // namespace
}  // namespace qk::test
