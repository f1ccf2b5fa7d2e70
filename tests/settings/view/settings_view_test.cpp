// The settings view over a real settings controller, settings.sqlite and
// the pinned socket to the local test gateway.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "account/security/change_password_screen.h"
#include "brand/brand_pack.h"
#include "core/connection/connection_scope.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_text_input.h"
#include <QVBoxLayout>
#include "core/log.h"
#include "l10n/localization_scope.h"
#include "market/price_origin.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/legal/license_dialog.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"
#include "legal/external_links.h"
#include "settings/settings_controller_fixture.h"
#include "settings/settings_scope.h"
#include "settings/view/one_click_consent.h"
#include "settings/view/order_sending_section.h"
#include "settings/view/settings_blocks.h"
#include "settings/view/settings_screen.h"
#include "support/qt_wait.h"
#include "support/screen_check.h"

namespace qk::test {
namespace {

// Runs the settings view in a shown window and checks both what the screen displays and what
// reaches the settings store. A test first sets the values the store keeps, then makes the
// controller, connects if it needs the gateway, and opens the window last, since the view works on
// that controller. Clicks and keys go to real widgets found by object name, and settings.writes()
// records the updates that were sent, in order. Callbacks given to the view only count calls or
// collect links in the fixture, so tests can read them afterwards. Tests that never connect cover
// offline behaviour.
constexpr QRgb kAccent = 0xFF2E7CF6;

// The environment variable wins, then the compiled-in default, then test-output under the current
// directory; a variable set to an empty string counts as unset. With QK_TEST_OUTPUT_DIR=/tmp/out
// the result is /tmp/out/screenshots, created if needed.
QString screenshotsDir() {
  QString dir = qEnvironmentVariable("QK_TEST_OUTPUT_DIR");
#ifdef QK_TEST_OUTPUT_DEFAULT
  if (dir.isEmpty()) dir = QStringLiteral(QK_TEST_OUTPUT_DEFAULT);
#endif
  if (dir.isEmpty()) dir = QDir::current().filePath("test-output");
  dir = QDir(dir).filePath("screenshots");
  QDir().mkpath(dir);
  return dir;
}

// The fixture owns the window, while scope and view are plain pointers to objects built on it.
// They must not be used after window.reset() until openWindow has filled them again.
class SettingsViewTest : public SettingsControllerFixture {
 protected:
  // The window goes first, so that its widgets are destroyed while the controller, theme and
  // symbols they point to still exist.
  void TearDown() override {
    window.reset();
    SettingsControllerFixture::TearDown();
  }

  // A themed window carrying the scopes the view reads, with the view over it.
  // `behind` builds the screen the view covers.
  void openWindow(SettingsSection section, LocaleId locale = LocaleId::fromTag(u"en"),
                  const std::function<void(QWidget*)>& behind = {}) {
    window = std::make_unique<QWidget>();
    window->resize(1100, 760);
    auto* host = QkThemeHost::install(window.get(), AppTheme::dark(kAccent));
    // From here the window follows the fixture's theme value, so the dark theme installed above is
    // only the starting point.
    host->follow(&theme, AppTheme::light(kAccent), AppTheme::dark(kAccent));
    scope = new LocalizationScope(window.get(), locale);
    new SettingsScope(window.get(), controller.get());
    followAppLocale(*scope, *controller);
    // Runs after the scopes exist, so the screen can find them, and before the view is made,
    // because Qt stacks later siblings above earlier ones.
    if (behind) behind(window.get());
    view = new SettingsView(window.get());
    SettingsScreenInputs in;
    in.onAccount = [this] { ++accountOpened; };
    in.onLogOut = [this] { ++loggedOut; };
    in.onResetLayout = [this] { ++layoutReset; };
    in.symbols = &conn->symbols();
    in.brand = brand;
    in.publicDemo = true;
    in.appVersion = QStringLiteral("1.4.2");
    // The link is taken by value so that it lives in the coroutine's own frame. The result is read
    // from linkOpens on each call, so a test can change it while the window is open.
    in.openLink = [this](QString link) -> QCoro::Task<bool> {
      opened.append(link);
      co_return linkOpens;
    };
    in.openLicences = [this](QWidget*) { ++licencesOpened; };
    view->setInputs(in);
    window->show();
    // Focus and key checks need a window that is really on screen. A failed ASSERT here leaves
    // only this helper; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    view->open(section);
    pump(30);
  }

  // Searches all descendants by Qt object name. Hidden widgets are found too, so a non-null result
  // says nothing about visibility; use shown() for that.
  template <typename T = QWidget>
  T* find(const QString& key) const {
    return window->findChild<T*>(key);
  }
  // The widget of a key while it shows; none otherwise.
  template <typename T = QWidget>
  T* shown(const QString& key) const {
    T* w = find<T>(key);
    return w && w->isVisible() ? w : nullptr;
  }
  // Without a position the click lands in the centre. QPoint(0, 0) counts as null in Qt, so asking
  // for the top left corner also clicks the centre.
  void click(QWidget* w, QPoint at = {}) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    pump(30);
  }
  // The index counts segments from 0 and must be in range, since at() does not tolerate a bad one.
  // For example, index 1 of theme-segmented picks the light theme.
  void clickSegment(const QString& key, int index) {
    auto* seg = find<QkSegmented>(key);
    ASSERT_NE(seg, nullptr) << key.toStdString();
    click(seg, seg->segmentRects().at(index).center().toPoint());
  }
  // Null unless the Trading pane is the one built, so tests open that section before using it.
  OrderSendingSection* section() const { return find<OrderSendingSection>("order-sending-section"); }
  // Dialogs are routes on the window's stack, so null here means that none is open.
  QkRoute* topRoute() const { return QkRouteStack::of(window.get())->top(); }
  // Waits a little longer than a click does, so that the picture shows a settled screen. The name
  // trading-en-dark is saved as settings-trading-en-dark.png.
  void saveShot(const QString& name) {
    pump(60);
    const QImage img = checkedGrab(window.get());
    ASSERT_TRUE(img.save(screenshotsDir() + "/settings-" + name + ".png"));
  }

  // Parsed from the asset file itself, so the About checks depend on that file's contents.
  // GoogleTest builds a new fixture for each test, so the file is read again each time.
  std::optional<BrandPack> brand = BrandPack::parse([] {
    QFile f(BrandPack::kAsset);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  }());
  std::unique_ptr<QWidget> window;
  LocalizationScope* scope = nullptr;
  SettingsView* view = nullptr;
  QStringList opened;
  bool linkOpens = true;
  int accountOpened = 0, loggedOut = 0, layoutReset = 0, licencesOpened = 0;
};

TEST_F(SettingsViewTest, OneClickAsksConsentWithCancelFocusedAndKeepsTheConsentTime) {
  makeController();
  connect();
  openWindow(SettingsSection::trading);
  ASSERT_NE(section(), nullptr);
  EXPECT_TRUE(section()->card(OrderStyle::confirm)->selected());
  EXPECT_FALSE(find("large-orders")->isVisible());

  // Enter right after the dialog opens cancels: nothing is sent.
  click(section()->card(OrderStyle::oneClick)->tappable());
  ASSERT_NE(topRoute(), nullptr);
  // Return goes to whichever widget has focus, so the test must first see Cancel focused; a key
  // sent earlier could land elsewhere.
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() &&
                                   QApplication::focusWidget()->objectName() == "consent-cancel"; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return topRoute() == nullptr; }));
  // An empty list proves little right after closing, so a write sent by mistake gets time to
  // appear first.
  pump(30);
  EXPECT_TRUE(settings.writes().isEmpty());
  EXPECT_TRUE(section()->card(OrderStyle::confirm)->selected());

  // Escape dismisses as false too.
  click(section()->card(OrderStyle::oneClick)->tappable());
  ASSERT_NE(topRoute(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return topRoute() == nullptr; }));
  EXPECT_TRUE(settings.writes().isEmpty());

  // Confirming writes one click with the consent time.
  click(section()->card(OrderStyle::oneClick)->tappable());
  ASSERT_NE(topRoute(), nullptr);
  saveShot("one-click-consent-en-dark");
  // Read before the click and later compared for equality, which works only because the fixture's
  // clock does not move by itself in between.
  const int64_t at = clock.nowUs();
  click(topRoute()->findChild<QWidget*>("consent-confirm"));
  // A recorded write does not yet mean that the section has finished saving, so both are awaited
  // before the card states are checked.
  ASSERT_TRUE(waitFor([&] { return settings.writes().size() == 1 && !section()->saving(); }));
  const auto write = settings.writes().at(0);
  EXPECT_EQ(write.settings().order_style_desktop(), "one_click");
  EXPECT_EQ(write.settings().one_click_consent_us(), at);
  ASSERT_TRUE(waitFor([&] { return section()->card(OrderStyle::oneClick)->selected(); }));
  EXPECT_TRUE(find("large-orders")->isVisible());
  EXPECT_FALSE(find("settings-saving")->isVisible());

  // The same card again does nothing; Open the ticket sends at once.
  click(section()->card(OrderStyle::oneClick)->tappable());
  EXPECT_EQ(topRoute(), nullptr);
  EXPECT_EQ(settings.writes().size(), 1);
  click(section()->card(OrderStyle::ticket)->tappable());
  ASSERT_TRUE(waitFor([&] { return settings.writes().size() == 2 && !section()->saving(); }));
  EXPECT_EQ(settings.writes().at(1).settings().order_style_desktop(), "ticket");
  // With the consent known, one click goes without the dialog and with consent 0.
  click(section()->card(OrderStyle::oneClick)->tappable());
  EXPECT_EQ(topRoute(), nullptr);
  ASSERT_TRUE(waitFor([&] { return settings.writes().size() == 3 && !section()->saving(); }));
  EXPECT_EQ(settings.writes().at(2).settings().one_click_consent_us(), 0);
}

TEST_F(SettingsViewTest, OneClickNotAllowedDimsTheCardAndShowsTheNote) {
  // Kept values go in before the controller is made and connected, so the pane opens with them
  // already loaded.
  settings.setKept({.oneClickAllowed = false});
  makeController();
  connect();
  openWindow(SettingsSection::trading);
  auto* card = section()->card(OrderStyle::oneClick);
  EXPECT_TRUE(card->disabled());
  EXPECT_EQ(card->description(), "One-click trading is not available on this account.");
  EXPECT_TRUE(find("one-click-not-allowed-note")->isVisible());
  click(card->tappable());
  EXPECT_EQ(topRoute(), nullptr);
  EXPECT_TRUE(settings.writes().isEmpty());
}

TEST_F(SettingsViewTest, ALanguageChangeKeepsTheTradingPaneAndTheGuardBeingTyped) {
  // Volumes are stored in ten-thousandths of a lot, so 50000 is a guard of 5.00 lots. The
  // one-click style is needed because the guard field is hidden under the confirm style.
  settings.setKept({.orderStyleDesktop = "one_click", .oneClickConsentUs = 1, .confirmAboveVolume = 50000});
  makeController();
  connect();
  openWindow(SettingsSection::trading);
  QPointer<OrderSendingSection> pane = section();
  QPointer<QLineEdit> edit = pane->guardEdit();
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "7.5");
  // Puts the cursor between 7 and the point. Setting the text again would move it to the end, so
  // position 1 afterwards shows that the field was left alone.
  edit->setCursorPosition(1);
  ASSERT_TRUE(edit->hasFocus());
  QPointer<QWidget> nav = find("settings-nav-trading");
  ASSERT_NE(nav, nullptr);

  // Changes the scope directly, so this covers only the redrawing of texts, without the controller
  // or a write.
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  pump(20);

  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  ASSERT_TRUE(pane && edit && nav);  // the pane, its field and the list stay
  EXPECT_EQ(section(), pane.data());
  EXPECT_EQ(edit->text(), "7.5");
  EXPECT_EQ(edit->cursorPosition(), 1);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->placeholderText(), zh->guardEmptyHint());
  EXPECT_EQ(pane->card(OrderStyle::confirm)->description(), zh->orderStyleConfirmDescription());
  // findChild returns the first match, so this relies on the title being the first text view found
  // under the screen.
  auto* heading = view->screen()->findChild<QkTextView*>();
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->plainText(), zh->settingsTitle());
}

TEST_F(SettingsViewTest, GuardTextsParseOrWriteTheVolume) {
  settings.setKept({.orderStyleDesktop = "one_click", .oneClickConsentUs = 1, .confirmAboveVolume = 50000});
  makeController();
  connect();
  openWindow(SettingsSection::trading);
  QLineEdit* edit = section()->guardEdit();
  ASSERT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->text(), "5.00");

  // Each row breaks one rule. 0.015 lots would be 150 stored units, which is not a multiple of the
  // 100 units in a 0.01 step; the comma in 1,5 is not read as a decimal point; the last value is
  // beyond the signed 64-bit maximum of 9223372036854775807.
  const struct {
    const char* typed;
    const char* message;
  } bad[] = {{"0.015", "Lots go in steps of 0.01."},
             {"1,5", "Enter a number of lots, for example 5.00."},
             {"-1", "The size cannot be negative."},
             {"99999999999999999999", "That number is too large."}};
  for (const auto& c : bad) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, c.typed);
    QTest::keyClick(edit, Qt::Key_Return);
    pump(20);
    // A missing error becomes an empty string, so the comparison fails with the typed text in the
    // output instead of throwing.
    EXPECT_EQ(section()->guardError().value_or(""), c.message) << c.typed;
    EXPECT_TRUE(find("guard-error")->isVisible());
  }
  EXPECT_TRUE(settings.writes().isEmpty());

  edit->selectAll();
  QTest::keyClicks(edit, "2.50");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return settings.writes().size() == 1 && !section()->saving(); }));
  // 2.50 lots times 10000 units is 25000. The accepted value also clears the error left by the
  // last bad row.
  EXPECT_EQ(settings.writes().at(0).settings().confirm_above_volume(), 25000);
  EXPECT_FALSE(section()->guardError());

  // Leaving the pane with an unsaved valid value still writes it, and logs the outcome.
  LogCapture log;
  edit->setFocus();
  edit->selectAll();
  // No Return follows, so closing the view is what commits this value: 3 lots, stored as 30000.
  QTest::keyClicks(edit, "3");
  view->close();
  ASSERT_TRUE(waitFor([&] { return settings.writes().size() == 2; }));
  EXPECT_EQ(settings.writes().at(1).settings().confirm_above_volume(), 30000);
  ASSERT_TRUE(waitFor([&] { return log.containsPrefix("settings: confirm-above written on leaving"); }));
}

TEST_F(SettingsViewTest, AppearanceChoicesTakeEffect) {
  makeController();
  connect();
  openWindow(SettingsSection::appearance);

  clickSegment("theme-segmented", 1);
  ASSERT_TRUE(waitFor([&] { return theme.value() == QkThemeMode::light; }));
  // The theme value changing is not enough; this reads the style that the screen itself resolves
  // from its window.
  EXPECT_EQ(QkStyleContext::theme(view->screen()).tokens.brightness, QkBrightness::light);
  ASSERT_TRUE(waitFor([&] { return settings.writes().size() == 1; }));
  EXPECT_EQ(settings.writes().at(0).settings().theme(), "light");

  clickSegment("density-segmented", 1);
  EXPECT_EQ(controller->density(), QkDensity::compact);

  pump(30);
  auto* fonts = find<QkSegmented>("number-font-segmented");
  ASSERT_NE(fonts, nullptr);
  // The segment is looked up by key, so the test does not depend on the order of the fonts.
  click(fonts, fonts->segmentRects().at(fonts->indexOfKey("number-font-jetBrainsMono")).center().toPoint());
  EXPECT_EQ(controller->numberFont(), NumberFont::jetBrainsMono);
  EXPECT_EQ(QkText::numberFamily(), NumberFont(NumberFont::jetBrainsMono).family());

  pump(30);
  clickSegment("display-rate-segmented", 2);
  EXPECT_EQ(controller->displayRate().value(), DisplayRate::calmer);

  pump(30);
  clickSegment("language-segmented", 1);
  ASSERT_TRUE(waitFor([&] {
    // The heading is looked up again on each poll, so the check holds even if the language change
    // replaced the widget.
    auto* heading = view->screen()->findChild<QkTextView*>();
    return heading && heading->plainText() == "設定";
  }));
  // The note is for a choice that could not be synced, and this test is connected.
  EXPECT_FALSE(shown("language-not-synced"));

  pump(30);
  click(find("layout-reset-button"));
  EXPECT_EQ(layoutReset, 1);
}

TEST_F(SettingsViewTest, LanguageAndNumbersFontReachTheScreenBehindAtOnce) {
  realRebuild = true;
  makeController();
  ChangePasswordScreen* form = nullptr;
  QkStepperField* stepper = nullptr;
  // The references captured here are safe because openWindow calls the function before it returns;
  // form and stepper are set from then on.
  openWindow(SettingsSection::appearance, LocaleId::fromTag(u"en"), [&](QWidget* w) {
    // The connection scope is installed before the form is built, so the form can find it from its
    // parents.
    new ConnectionScope(w, {.connection = conn.get()});
    auto* behind = new QWidget(w);
    // The window has no layout, so the page gets the same 1100 by 760 size that openWindow gives
    // the window.
    behind->setGeometry(0, 0, 1100, 760);
    auto* column = new QVBoxLayout(behind);
    form = new ChangePasswordScreen(false, behind);
    column->addWidget(form, 1);
    QkStepperFieldSpec spec;
    spec.fieldKey = QStringLiteral("behind-volume");
    stepper = new QkStepperField(spec, behind);
    stepper->setText(QStringLiteral("1.25"));
    column->addWidget(stepper);
  });
  // QTest sends the keys straight to the field, so it does not matter that the view covers it.
  QTest::keyClicks(window->findChild<QLineEdit*>("change-password-current"), QStringLiteral("old-secret"));
  auto title = [&] {
    auto* t = form->findChild<QkTextView*>("mfa-heading-title");
    return t ? t->plainText() : QString();
  };
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  ASSERT_EQ(title(), en->changePasswordTitle());

  clickSegment("language-segmented", 1);
  // The form behind the view speaks the new language at once, keeping what was typed.
  EXPECT_EQ(title(), zh->changePasswordTitle());
  auto* submit = form->findChild<QkButton*>("change-password-submit");
  ASSERT_NE(submit, nullptr);
  EXPECT_EQ(submit->label(), zh->changePasswordSubmit());
  // Looked up again after the change, so the text must be there whether the field was kept or
  // built anew.
  auto* current = window->findChild<QLineEdit*>("change-password-current");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->text(), QStringLiteral("old-secret"));
  // So does the view itself, its close control included.
  ASSERT_TRUE(waitFor([&] {
    auto* heading = view->screen()->findChild<QkTextView*>();
    return heading && heading->plainText() == "設定";
  }));
  EXPECT_EQ(view->closeControl()->toolTip(), zh->settingsCloseLabel());

  // A numbers-font change re-fonts the stepper that is already shown.
  ASSERT_NE(stepper->lineEdit()->font().family(), QStringLiteral("Roboto Mono"));
  auto* fonts = find<QkSegmented>("number-font-segmented");
  ASSERT_NE(fonts, nullptr);
  click(fonts, fonts->segmentRects().at(fonts->indexOfKey("number-font-robotoMono")).center().toPoint());
  ASSERT_TRUE(waitFor([&] { return stepper->lineEdit()->font().family() == QStringLiteral("Roboto Mono"); }));
  EXPECT_EQ(stepper->text(), QStringLiteral("1.25"));
}

TEST_F(SettingsViewTest, ThemeChosenOfflineShowsTheNoteUntilASavedChoice) {
  makeController();
  // There is no connect() in this test, so the choice applies locally but cannot be saved to the
  // gateway.
  openWindow(SettingsSection::appearance);
  clickSegment("theme-segmented", 1);
  ASSERT_TRUE(waitFor([&] { return shown("theme-not-synced") != nullptr; }));
  EXPECT_EQ(theme.value(), QkThemeMode::light);
}

TEST_F(SettingsViewTest, AboutShowsTheBrandPackAndRecordsAFailedLink) {
  makeController();
  openWindow(SettingsSection::about);
  EXPECT_TRUE(view->screen()->findChild<QWidget*>("settings-nav-about"));
  auto* email = find<InlineLink>("about-support-email");
  ASSERT_NE(email, nullptr);
  EXPECT_EQ(email->text(), "support@orlix.example");
  EXPECT_TRUE(shown("about-support-website"));
  EXPECT_TRUE(shown("about-privacy-policy"));
  EXPECT_TRUE(shown("about-terms-of-use"));
  EXPECT_TRUE(shown("about-demo-notice"));
  // The demo notice appears while the price note does not: the note has its own condition on
  // symbol origins, tested in DemoPriceNote below.
  EXPECT_FALSE(shown("about-demo-price-note"));
  EXPECT_TRUE(shown("about-attribution"));
  auto* version = find<QLabel>("about-version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text(), "1.4.2");

  linkOpens = false;
  click(email);
  ASSERT_TRUE(waitFor([&] { return shown<LinkOpenFailedNote>("about-link-failed") != nullptr; }));
  // The opener gets the full mailto link, whereas the note shows the bare address, which a user
  // can copy.
  EXPECT_EQ(opened.value(0), "mailto:support@orlix.example");
  EXPECT_EQ(find<LinkOpenFailedNote>("about-link-failed")->address(), "support@orlix.example");
  linkOpens = true;
  click(find("about-privacy-policy"));
  // A later link that opens removes the note about the earlier failure.
  ASSERT_TRUE(waitFor([&] { return shown("about-link-failed") == nullptr; }));

  click(find("settings-third-party-notices"));
  EXPECT_EQ(licencesOpened, 1);

  // The list switches the pane in place; Log out runs at once; close hides it.
  click(find("settings-nav-appearance"));
  EXPECT_EQ(view->screen()->section(), SettingsSection::appearance);
  click(find("settings-nav-log-out"));
  EXPECT_EQ(loggedOut, 1);
  click(find("settings-close"));
  // Closing hides the view but does not delete it, so the pointer may still be read here.
  EXPECT_FALSE(view->isOpen());
  EXPECT_FALSE(view->isVisible());
}

TEST(DemoPriceNote, NeedsOneHyperliquidSymbolAndNoOtherOrigin) {
  auto symbol = [](v0::PriceOrigin origin) {
    v0::SymbolBrief s;
    s.set_price_origin(origin);
    return s;
  };
  // An empty list and simulated prices alone give no note. Simulated symbols may stand beside a
  // Hyperliquid one, but an unspecified origin rules the note out even when a Hyperliquid symbol
  // is present.
  EXPECT_FALSE(demoPriceNoteApplies({}));
  EXPECT_FALSE(demoPriceNoteApplies({symbol(v0::PRICE_ORIGIN_SIMULATED)}));
  EXPECT_TRUE(demoPriceNoteApplies({symbol(v0::PRICE_ORIGIN_SIMULATED), symbol(v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL)}));
  EXPECT_FALSE(demoPriceNoteApplies({symbol(v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL), symbol(v0::PRICE_ORIGIN_UNSPECIFIED)}));
}

// A confirmation whose window goes before it is answered answers no, on a
// later turn, instead of leaving the code that asked waiting for good.
TEST_F(SettingsViewTest, AConfirmationWhoseWindowGoesAnswersNo) {
  window = std::make_unique<QWidget>();
  window->resize(800, 600);
  QkThemeHost::install(window.get(), AppTheme::dark(kAccent));
  new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
  window->show();
  // Three states: empty while unanswered, then true or false. It is shared so that both the
  // waiting coroutine and the test can hold it, whichever ends last.
  auto answer = std::make_shared<std::optional<bool>>();
  // The lambda captures nothing and takes everything as parameters, because the lambda object is
  // gone after this statement while the coroutine frame, with its copies, lives on.
  [](QCoro::Task<bool> asking, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
    *out = co_await std::move(asking);
  }(showSettingsConfirm(window.get(),
                        [](const AppLocalizations& t) -> SettingsConfirmTexts {
                          return {t.devicesSignOutOthersTitle(), t.devicesSignOutOthersText(),
                                  t.devicesSignOutOthers(), std::nullopt};
                        }),
    answer);
  pump(50);
  ASSERT_NE(window->findChild<QWidget*>(QStringLiteral("settings-confirm")), nullptr);
  EXPECT_FALSE(answer->has_value());
  window.reset();
  // Still unanswered straight after the reset: the waiting code must not resume while the window
  // is being destroyed.
  EXPECT_FALSE(answer->has_value());
  ASSERT_TRUE(waitFor([&] { return answer->has_value(); }));
  // The first star reaches the optional and the second its value, so this tests the answer, not
  // whether there is one.
  EXPECT_FALSE(**answer);
}

TEST_F(SettingsViewTest, Screenshots) {
  settings.setKept({.orderStyleDesktop = "one_click", .oneClickConsentUs = 1, .confirmAboveVolume = 50000});
  makeController();
  connect();
  for (const char* lang : {"en", "zh-Hant"}) {
    for (QkThemeMode mode : {QkThemeMode::dark, QkThemeMode::light}) {
      // Set before the window opens, so that the host picks up the mode when it starts to follow
      // the theme. Two languages, two modes and three panes give twelve pictures.
      theme.set(mode);
      const QString suffix = QString(lang) + (mode == QkThemeMode::dark ? "-dark" : "-light");
      openWindow(SettingsSection::appearance, LocaleId::fromTag(QString(lang)));
      saveShot("appearance-" + suffix);
      view->screen()->showSection(SettingsSection::trading);
      saveShot("trading-" + suffix);
      // The pane is built under the view's scopes, so it speaks the view's language.
      EXPECT_EQ(section()->card(OrderStyle::oneClick)->description(),
                QString(lang) == "en" ? "Sends instantly. No confirmation." : "即時發送，不需確認。");
      view->screen()->showSection(SettingsSection::about);
      saveShot("about-" + suffix);
      // Each round starts from a fresh window, so no pane or language carries over from the last
      // one.
      window.reset();
    }
  }
}

}  // namespace
}  // namespace qk::test
