// The settings view as the shell opens it over the running app root: a
// settings change or a new language while the Appearance pane shows reaches
// the same controls, and a press on a theme choice outlives the changes that
// arrive before its release.

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_account_line.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "market/watchlist.h"
#include "settings/settings_controller.h"
#include "settings/view/settings_screen.h"
#include "qk_ui/components/kit_fixture.h"
#include "support/root_app_fixture.h"
#include "support/screen_check.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_settings.h"

namespace qk::test {
namespace {

// Each test signs in through the test gateway and lands on the Appearance pane, then makes changes
// from the broker's side with pushSettings() or locally through settings(). control() looks a
// widget up afresh on each call, so comparing its answer with a pointer kept from earlier tells
// whether the pane was rebuilt.
class SettingsRootTest : public RootAppFixture {
 protected:
  // The handler is registered before start() signs in, so the tests begin with the account's dark
  // theme.
  void SetUp() override {
    RootAppFixture::SetUp();
    // The login answer and the account's settings, as a broker sends them.
    gateway.on(v0::ClientMessage::kLogin, [](GatewayPeer& peer, const v0::ClientMessage&) {
      peer.send(loginAck());
      peer.send(accountSettingsPush(accountSettingsOf({.theme = QStringLiteral("dark")})));
    });
  }

  // Null until the app and its shell exist, so it can be polled in a wait. window() and settings()
  // dereference app() and are for use after that wait.
  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }
  QWidget* window() const { return app()->window(); }
  SettingsController& settings() const { return app()->settings(); }

  // Signs in and opens Settings on Appearance.
  SettingsScreen* openAppearance() {
    start();
    // The waits follow the order in which things come to exist: the app, then a laid-out shell,
    // then the account's settings, then the visible theme control. They use EXPECT because ASSERT
    // cannot be used in a function that returns a value; callers check the pointers they get.
    EXPECT_TRUE(waitFor([&] { return app() != nullptr; }));
    window()->resize(1280, 820);
    window()->show();
    EXPECT_TRUE(waitFor([&] { return shell() && shell()->layoutReady(); }));
    EXPECT_TRUE(waitFor([&] { return settings().accountSettings().has_value(); }));
    shell()->_openSettings(SettingsSection::appearance);
    EXPECT_TRUE(waitFor([&] {
      auto* theme = control("theme-segmented");
      return theme && theme->isVisible();
    }));
    return window()->findChild<SettingsScreen*>();
  }
  QkSegmented* control(const char* key) const { return window()->findChild<QkSegmented*>(QString::fromLatin1(key)); }
  void pushSettings(const AccountSettingsFields& fields) {
    // Goes to the peer that connected last, so it needs a signed-in app.
    gateway.lastPeer()->send(accountSettingsPush(accountSettingsOf(fields)));
  }

  GatewaySettings accountSettings{gateway};  // answers the theme's writes
};

TEST_F(SettingsRootTest, ASettingsChangeOrANewLanguageReachesTheSameAppearanceControls) {
  SettingsScreen* screen = openAppearance();
  ASSERT_NE(screen, nullptr);
  // A QPointer turns null when its widget is deleted, so a rebuilt control shows up as null or as
  // a different widget from the fresh lookup.
  QPointer<QWidget> pane = screen->pane();
  QPointer<QkSegmented> theme = control("theme-segmented");
  QPointer<QkSegmented> density = control("density-segmented");
  QPointer<QkSegmented> fonts = control("number-font-segmented");
  QPointer<QkSegmented> rate = control("display-rate-segmented");
  QPointer<QkButton> reset = window()->findChild<QkButton*>(QStringLiteral("layout-reset-button"));
  ASSERT_TRUE(theme && density && fonts && rate && reset);
  ASSERT_EQ(theme->selected(), 0);
  // Focus serves as a second witness: rebuilding the pane would lose it even if the new controls
  // looked the same.
  reset->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(reset->hasFocus());
  auto same = [&] {
    return pane && pane == screen->pane() && theme == control("theme-segmented") &&
           density == control("density-segmented") && fonts == control("number-font-segmented") &&
           rate == control("display-rate-segmented");
  };

  // The account's settings arrive again with another theme (chosen on
  // another device), and this computer's choices change from elsewhere.
  pushSettings({.theme = QStringLiteral("light")});
  // Segment 0 is dark and segment 1 is light. The push travels through the gateway, hence the
  // wait.
  ASSERT_TRUE(waitFor([&] { return theme && theme->selected() == 1; }));
  EXPECT_EQ(QkStyleContext::qk(theme).brightness, QkBrightness::light);
  settings().setDensity(QkDensity::compact);
  settings().setNumberFont(NumberFont::jetBrainsMono);
  settings().setDisplayRate(DisplayRate::calmer);
  ASSERT_TRUE(waitFor([&] { return density && density->selected() == 1; }));
  // Compared by key, so the check does not depend on where the font stands in the row.
  ASSERT_TRUE(waitFor([&] { return fonts && fonts->keyAt(fonts->selected()) == "number-font-jetBrainsMono"; }));
  ASSERT_TRUE(waitFor([&] { return rate && rate->keyAt(rate->selected()) == "display-rate-calmer"; }));
  // Lets deferred work run, such as a late rebuild or deletion, before the widgets are compared.
  pump(40);
  EXPECT_TRUE(same()) << "a settings change remade the pane";
  EXPECT_TRUE(reset && reset->hasFocus());

  // A new language words the same controls: chosen in the pane where the
  // build offers it, else put on the root's scope as the settings would.
  const bool offered = settings().languages().contains(AppLanguage::zhHant);
  if (offered) {
    awaitTask(settings().setLanguage(AppLanguage::zhHant));
  } else {
    // Looks among direct children only, to get the root's own scope and not one nested deeper.
    app()->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly)->setLocale(LocaleId::fromTag(u"zh-Hant"));
  }
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  // The accessible name is the translated label, so it tells when the new language has reached the
  // control.
  ASSERT_TRUE(waitFor([&] { return theme && theme->accessibleName() == zh->settingsThemeLabel(); }));
  pump(40);
  EXPECT_TRUE(same()) << "a language change remade the pane";
  EXPECT_EQ(theme->selected(), 1);
  EXPECT_EQ(density->selected(), 1);
  EXPECT_EQ(reset->label(), zh->settingsLayoutReset());
  EXPECT_TRUE(reset->hasFocus());
  if (offered) {
    auto* languages = control("language-segmented");
    ASSERT_NE(languages, nullptr);
    // The segments follow the order of languages(), so the selected index is the language's place
    // in that list.
    EXPECT_EQ(languages->selected(), int(settings().languages().indexOf(AppLanguage::zhHant)));
  } else {
    // When Chinese is not among the offered languages, the pane is expected to name the current
    // language as plain text.
    auto* name = window()->findChild<QkTextView*>(QStringLiteral("language-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->plainText(), QStringLiteral("繁體中文"));
  }
  checkedGrab(window()).save(screenshotDir() + QStringLiteral("/settings-root-appearance-after-changes.png"));
}

TEST_F(SettingsRootTest, APressOnAThemeChoiceTakesEffectAcrossChangesBeforeItsRelease) {
  openAppearance();
  QPointer<QkSegmented> theme = control("theme-segmented");
  ASSERT_TRUE(theme);
  ASSERT_EQ(QkStyleContext::qk(theme).brightness, QkBrightness::dark);
  // Taken before the press and used again for the release, so both land on the same spot, the
  // light segment.
  const QPoint light = theme->segmentRects().at(1).center().toPoint();
  QTest::mousePress(theme, Qt::LeftButton, {}, light);
  // In between: the account's settings again, and this computer's density.
  pushSettings({.theme = QStringLiteral("dark"), .confirmAboveVolume = 20'000});
  // The pushed theme is dark, as before, so the confirm volume is what shows that the push has
  // arrived.
  ASSERT_TRUE(waitFor([&] {
    const auto& a = settings().accountSettings();
    return a && a->confirmAboveVolume() == 20'000;
  }));
  settings().setDensity(QkDensity::compact);
  pump(40);
  // The press lives in this widget; a replacement would get a release without a press and choose
  // nothing.
  ASSERT_TRUE(theme) << "the control under the pressed pointer was deleted";
  EXPECT_EQ(theme, control("theme-segmented"));
  QTest::mouseRelease(theme, Qt::LeftButton, {}, light);
  // Read from the shell and not from the control, to show that the choice restyled the app around
  // the pane.
  ASSERT_TRUE(waitFor([&] { return QkStyleContext::qk(shell()).brightness == QkBrightness::light; }));
  ASSERT_TRUE(waitFor([&] { return theme->selected() == 1; }));
  // Leaves time for the gateway's answer to the theme write, which must not turn the choice back.
  pump(200);
  EXPECT_EQ(settings().themeController().value(), QkThemeMode::light);
  EXPECT_EQ(theme, control("theme-segmented"));
}

// Settings covers the workspace: what changes under it (the language, the
// numbers font) is laid out while hidden and must hold when shown again.
TEST_F(SettingsRootTest, ALanguageAndNumbersFontChosenInSettingsReachTheWorkspaceShownAgain) {
  // Called before openAppearance() starts the app, so Chinese is on offer when the pane is built.
  offerBothLanguages();
  // With symbols, so the Market Watch shows its table.
  gateway.on(v0::ClientMessage::kLogin, [](GatewayPeer& peer, const v0::ClientMessage&) {
    peer.send(loginAck());
    peer.send(fxSymbolList({QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")}));
    peer.send(accountSettingsPush(accountSettingsOf({.theme = QStringLiteral("dark")})));
  });
  openAppearance();
  // The symbols arrive after the login answer; the quote header is looked up once the watchlist
  // has them.
  ASSERT_TRUE(waitFor([&] { return app()->watchlist().ready(); }));
  ASSERT_TRUE(settings().languages().contains(AppLanguage::zhHant));
  auto* header = window()->findChild<QWidget*>(QStringLiteral("desktop-quote-header"));
  ASSERT_NE(header, nullptr);
  ASSERT_FALSE(header->isVisible()) << "Settings covers the Market Watch";
  chooseLanguage(AppLanguage::zhHant);
  settings().setNumberFont(NumberFont::jetBrainsMono);
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  auto* theme = control("theme-segmented");
  // Settings is closed only after the new language has reached the pane, so the workspace took the
  // change while hidden.
  ASSERT_TRUE(waitFor([&] { return theme && theme->accessibleName() == zh->settingsThemeLabel(); }));
  pump(40);
  shell()->_closeSettings();
  ASSERT_TRUE(waitFor([&] { return header->isVisible(); }));
  pump(40);
  // Being visible is not enough: a header squeezed to no height would still pass the wait above.
  EXPECT_GT(header->height(), 0) << "the Market Watch's column heads were laid out away while hidden";
  const QList<QkAccountFigure*> figures =
      window()->findChildren<QkAccountFigure*>(QStringLiteral("qk-account-figure"));
  ASSERT_FALSE(figures.isEmpty());
  for (QkAccountFigure* f : figures) {
    // Hidden figures are skipped, since their widths need not be up to date.
    if (!f->isVisible()) continue;
    // The size hint is the room the text needs in the new font; a narrower figure would cut its
    // number. EXPECT lets the loop report every cut figure in one run.
    EXPECT_GE(f->width(), f->sizeHint().width()) << "an account figure is cut: " << f->accessibleName().toStdString();
  }
  checkedGrab(window()).save(screenshotDir() + QStringLiteral("/settings-root-workspace-after-changes.png"));
}

}  // namespace
}  // namespace qk::test
