/*
 * Shows the update banner in a real window and checks its texts, buttons and size for each kind of
 * update state. A test prepares the fixture's inputs, calls make() to get a controller, then
 * show() to build the banner on it, and afterwards feeds the controller answers or platform
 * states. The banner follows these changes through the event loop, so tests pump events before
 * they look at it. Most tests run with motion reduced; one turns motion back on to watch the
 * banner unfold.
 */
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "update_fixture.h"

#include "core/update/update_banner.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "support/screen_check.h"

namespace qk::test {
namespace {

using K = UpdateBannerKind;

// A platform that updates in the background; this build has none, so the
// test scripts its states.
class BackgroundPlatform final : public PlatformUpdate {
 public:
  QString link() const override { return QStringLiteral("https://example.com/download"); }
  UpdateAction action() const override { return UpdateAction::updateInApp; }
  // Hands out the public field itself, so a test that sets state reaches whoever observes the
  // platform.
  const Observable<FlexibleState>& flexible() const override { return state; }
  QCoro::Task<UpdateStep> start(UpdateUrgency) override { co_return UpdateStep::stepOpened(); }
  QCoro::Task<bool> openLink() override { co_return true; }
  // Counts the request and leaves state alone, so the banner stays at ready after the click.
  QCoro::Task<> restartToApply() override {
    ++restarts;
    co_return;
  }
  Observable<FlexibleState> state{FlexibleState::idle};
  int restarts = 0;
};

class UpdateBannerTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    QkFonts::ensureRegistered();
    // Makes changes take their final size without an animation, so a short pump is enough before
    // checking. The setting is static and would carry over to other tests, so TearDown sets it
    // back.
    QkMotion::setReduceMotion(true);
    window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    window->resize(520, 200);
    host = QkThemeHost::install(window.get(), AppTheme::dark(kTestAccent));
    // The window owns the layout through its parent argument, and show() relies on it being a
    // QVBoxLayout.
    new QVBoxLayout(window.get());
    window->layout()->setContentsMargins(0, 0, 0, 0);
  }
  void TearDown() override {
    // Destroys the banner along with its window before the base fixture is torn down, because the
    // banner was built on a reference to the controller.
    window.reset();
    QkMotion::setReduceMotion(false);
    UpdateFixture::TearDown();
  }

  // Needs make() first, since it dereferences controller. Call it once per test: each call adds
  // another scope and banner to the same window and points banner at the newest.
  UpdateBanner& show(const QString& locale = QStringLiteral("en")) {
    new LocalizationScope(window.get(), LocaleId::fromTag(locale));
    // Turns microseconds into milliseconds and formats in UTC, so the expected dates do not depend
    // on the time zone of the machine.
    banner = new UpdateBanner(*controller, QMargins(12, 12, 12, 12), false,
                              [](int64_t us) { return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::UTC); });
    static_cast<QVBoxLayout*>(window->layout())->addWidget(banner);
    static_cast<QVBoxLayout*>(window->layout())->addStretch(1);
    window->show();
    // EXPECT is used because the fatal ASSERT forms work only in functions that return void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    pump(20);
    return *banner;
  }
  // Null when the current content holds no such banner. title() and body() then give an empty
  // string, so a comparison fails instead of crashing.
  QkBanner* kitBanner() const { return banner->content()->findChild<QkBanner*>(); }
  QString title() const { return kitBanner() ? qkPlainText(kitBanner()->spec().title) : QString(); }
  QString body() const { return kitBanner() ? qkPlainText(kitBanner()->spec().body) : QString(); }
  // Also finds a hidden button; use buttonKeys() to check what the user can see. Null when the
  // name is absent.
  QkButton* button(const char* key) const { return banner->content()->findChild<QkButton*>(key); }
  // Buttons that exist but are hidden are left out. The order is that of the child search, and
  // tests with two buttons compare it too.
  QStringList buttonKeys() const {
    QStringList keys;
    for (auto* b : banner->content()->findChildren<QkButton*>())
      if (b->isVisibleTo(banner)) keys << b->objectName();
    return keys;
  }
  void shoot(const QString& name) {
    pump(20);
    checkedGrab(window.get()).save(screenshotDir() + "/update_banner_" + name + ".png");
  }

  std::unique_ptr<QWidget> window;
  QkThemeHost* host = nullptr;
  // Not owned: the window deletes it as a child once show() has added it to the layout, so the
  // pointer must not be used after the window is reset.
  UpdateBanner* banner = nullptr;
};

TEST_F(UpdateBannerTest, NoneTakesNoSpace) {
  make();
  show();
  // With nothing to tell there is still a content widget, under its own name, and the height of 0
  // shows that it takes no room.
  EXPECT_EQ(banner->content()->objectName(), "no-update-banner");
  EXPECT_EQ(banner->height(), 0);
}

TEST_F(UpdateBannerTest, OptionalOffersUpdateAndLater) {
  make();
  show();
  // The 0 means no required-from date, which makes the newer version optional and so allows Later.
  controller->onLoginAnswer("1.2.0", 0);
  pump(10);
  EXPECT_EQ(banner->content()->objectName(), "update-banner-optional");
  EXPECT_GT(banner->height(), 0);
  EXPECT_EQ(title(), "A newer version of the app is available.");
  EXPECT_EQ(buttonKeys(), (QStringList{"update-banner-update", "update-banner-later"}));
  EXPECT_EQ(button("update-banner-update")->label(), "Open download page");
  EXPECT_EQ(button("update-banner-later")->variant(), QkButtonVariant::outlined);
  shoot("optional");
  QTest::mouseClick(button("update-banner-later"), Qt::LeftButton);
  pump(10);
  EXPECT_EQ(banner->content()->objectName(), "no-update-banner");
}

TEST_F(UpdateBannerTest, RequiredKindsWarnWithTheirDates) {
  make();
  show();
  // One hour after ten o'clock, so the title must name 11:00.
  answers.set(answer("1.2.0", kTenOClockUs + kHourUs));
  pump(10);
  EXPECT_EQ(banner->content()->objectName(), "update-banner-requiredFrom");
  EXPECT_EQ(title(), "Please update by Jan 1, 2026 11:00. After that, this version can't sign in.");
  EXPECT_EQ(buttonKeys(), QStringList{"update-banner-update"});
  shoot("required_from");
  // A refusal outranks the date given before: the banner moves from requiredFrom to requiredNow
  // although this answer has no date.
  controller->onPreLoginAnswer("1.2.0", true, 0);
  pump(10);
  EXPECT_EQ(banner->content()->objectName(), "update-banner-requiredNow");
  EXPECT_EQ(title(), "This version of the app is no longer supported.");
  shoot("required_now");
}

TEST_F(UpdateBannerTest, ALanguageChangeGivesTheSameBannerAndButtonsNewWords) {
  make();
  show();
  answers.set(answer("1.2.0", kTenOClockUs + kHourUs));
  pump(10);
  // A QPointer turns null when its widget is deleted. Together with the address checks below, this
  // proves that the widgets were kept and given new words, not rebuilt.
  const QPointer<QkBanner> same(kitBanner());
  const QPointer<QkButton> update(button("update-banner-update"));
  ASSERT_TRUE(same && update);
  LocalizationScope::of(banner)->setLocale(LocaleId::fromTag(u"zh-Hant"));
  pump(10);
  ASSERT_TRUE(same && update);
  EXPECT_EQ(kitBanner(), same.data());
  EXPECT_EQ(button("update-banner-update"), update.data());
  EXPECT_EQ(title(), "請於 2026年1月1日 11:00 前更新。之後，此版本將無法登入。");
  EXPECT_EQ(update->label(), "開啟下載頁面");
}

TEST_F(UpdateBannerTest, TraditionalChineseTexts) {
  make();
  // Starts in this language, whereas the test above switches to it; both ways must end in the same
  // texts.
  show(QStringLiteral("zh-Hant"));
  answers.set(answer("1.2.0", kTenOClockUs + kHourUs));
  pump(10);
  EXPECT_EQ(title(), "請於 2026年1月1日 11:00 前更新。之後，此版本將無法登入。");
  EXPECT_EQ(button("update-banner-update")->label(), "開啟下載頁面");
  shoot("required_from_zh_hant");
}

TEST_F(UpdateBannerTest, FailedStartShowsTheSelectableLink) {
  make();
  show();
  controller->onLoginAnswer("1.2.0", 0);
  // Has to be set before update(), which tries to open the link and so ends in the failed state.
  linkOpens = false;
  awaitTask(controller->update());
  pump(10);
  EXPECT_EQ(banner->content()->objectName(), "update-banner-failed");
  EXPECT_EQ(title(), "The update could not be started.");
  EXPECT_EQ(body(), "Open this link to get the new version: https://example.com/download");
  ASSERT_NE(kitBanner()->selectableText(), nullptr);
  // The user can still copy the link by hand when the app cannot open it.
  EXPECT_TRUE(kitBanner()->selectableText()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(kitBanner()->plainText(),
            "The update could not be started. Open this link to get the new version: https://example.com/download");
  EXPECT_EQ(buttonKeys(), (QStringList{"update-banner-open-link", "update-banner-later"}));
  // The same banner tells the next failure in place.
  const QPointer<QkBanner> same(kitBanner());
  // Fails as well, since linkOpens is still false. The title changes to the new failure while the
  // body keeps the link.
  awaitTask(controller->openLink());
  pump(10);
  EXPECT_EQ(kitBanner(), same.data());
  EXPECT_EQ(title(), "The link could not be opened.");
  EXPECT_EQ(body(), "Open this link to get the new version: https://example.com/download");
  shoot("failed_open");
  // A required update offers no Later.
  controller->onPreLoginAnswer("1.2.0", true, 0);
  // Fails once more, now for a refused version, so the link button stays and Later goes.
  awaitTask(controller->update());
  pump(10);
  EXPECT_EQ(buttonKeys(), QStringList{"update-banner-open-link"});
}

TEST_F(UpdateBannerTest, BackgroundUpdateStates) {
  auto platform = std::make_shared<BackgroundPlatform>();
  // Set before make() so that the controller gets this platform. The test keeps its own shared
  // pointer to the same object, which lets it change the state later.
  platformFactory = [platform]() -> QCoro::Task<std::shared_ptr<PlatformUpdate>> {
    co_return std::shared_ptr<PlatformUpdate>(platform);
  };
  make();
  show();
  controller->onLoginAnswer("1.2.0", 0);
  EXPECT_EQ(controller->action().value(), UpdateAction::updateInApp);
  pump(10);
  // An optional update gets the calm wording; the same button reads "Update now" at the end of the
  // test, after the refusal.
  EXPECT_EQ(button("update-banner-update")->label(), "Update");
  platform->state.set(FlexibleState::downloading);
  pump(10);
  EXPECT_EQ(banner->content()->objectName(), "update-banner-downloading");
  EXPECT_EQ(title(), "Downloading the update…");
  // There is nothing to press during a download; a spinner takes the place of the buttons.
  EXPECT_TRUE(buttonKeys().isEmpty());
  EXPECT_TRUE(banner->content()->findChild<QkSpinner*>());
  shoot("downloading");
  platform->state.set(FlexibleState::ready);
  pump(10);
  EXPECT_EQ(banner->content()->objectName(), "update-banner-ready");
  EXPECT_EQ(title(), "The update is ready.");
  EXPECT_EQ(buttonKeys(), (QStringList{"update-banner-restart", "update-banner-later"}));
  QTest::mouseClick(button("update-banner-restart"), Qt::LeftButton);
  pump(10);
  EXPECT_EQ(platform->restarts, 1);
  shoot("ready");
  controller->onPreLoginAnswer("1.2.0", true, 0);
  pump(10);
  // The finished download still decides the banner after the refusal: restart stays, and only
  // Later is withdrawn.
  EXPECT_EQ(buttonKeys(), QStringList{"update-banner-restart"});
  // Without a download in progress the refusal shows through again, now with the urgent label.
  platform->state.set(FlexibleState::idle);
  pump(10);
  EXPECT_EQ(button("update-banner-update")->label(), "Update now");
}

TEST_F(UpdateBannerTest, WhatsNewShowsTheNotesOnce) {
  texts = *WhatsNewTexts::parse(R"({"1.1.3": {"en": "Faster charts.", "zh-Hant": "圖表更快。"}})");
  // The notes for 1.1.3 are due because the last version seen is 1.1.2. Both this and the texts
  // are set before make(), so they are in place when the controller is built.
  setPref("whats_new_seen", "1.1.2");
  make();
  show();
  EXPECT_EQ(banner->content()->objectName(), "update-banner-whatsNew");
  EXPECT_EQ(title(), "What's new in 1.1.3.");
  EXPECT_EQ(body(), "Faster charts.");
  EXPECT_EQ(buttonKeys(), QStringList{"update-banner-whats-new-dismiss"});
  EXPECT_EQ(button("update-banner-whats-new-dismiss")->label(), "Got it");
  shoot("whats_new");
  // Dismissing the notes leaves nothing else to show, so the content returns to the empty one.
  QTest::mouseClick(button("update-banner-whats-new-dismiss"), Qt::LeftButton);
  pump(10);
  EXPECT_EQ(banner->content()->objectName(), "no-update-banner");
}

TEST_F(UpdateBannerTest, SimplifiedChineseAsksForTraditionalNotesWithEnglishTexts) {
  texts = *WhatsNewTexts::parse(R"({"1.1.3": {"en": "Faster charts.", "zh-Hant": "圖表更快。"}})");
  setPref("whats_new_seen", "1.1.2");
  make();
  show(QStringLiteral("zh-Hans"));
  // The two texts choose their language separately: the banner's own words fall back to English,
  // while the notes come from the zh-Hant entry.
  EXPECT_EQ(title(), "What's new in 1.1.3.");
  EXPECT_EQ(body(), "圖表更快。");
}

TEST_F(UpdateBannerTest, AChangeUnfoldsOverTwoHundredMillisecondsAndCompactKeepsOneRow) {
  // Undoes what SetUp chose, as with reduced motion there would be no height in between to
  // measure.
  QkMotion::setReduceMotion(false);
  make();
  // Built by hand because show() passes false for the compact flag and uses wider margins.
  banner = new UpdateBanner(*controller, QMargins(8, 8, 8, 8), true,
                            [](int64_t us) { return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::UTC); });
  new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
  static_cast<QVBoxLayout*>(window->layout())->addWidget(banner);
  static_cast<QVBoxLayout*>(window->layout())->addStretch(1);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  controller->onLoginAnswer("1.2.0", 0);
  pump(30);
  // Taken about 30 ms into a 200 ms unfold, so it must be smaller than the final height.
  const int midway = banner->height();
  // While unfolding, the maximum height is limited. Its return to QWIDGETSIZE_MAX, Qt's value for
  // no limit, marks the end of the animation.
  ASSERT_TRUE(waitFor([&] { return banner->maximumHeight() == QWIDGETSIZE_MAX; }, std::chrono::seconds(2)));
  pump(30);
  EXPECT_LT(midway, banner->height());
  auto* titleLabel = banner->content()->findChild<QWidget*>("qk-banner-text");
  auto* later = button("update-banner-later");
  // Both positions are mapped to the window, because coordinates relative to different parents
  // could not be compared.
  const QPoint titleAt = titleLabel->mapTo(window.get(), QPoint(0, 0));
  const QPoint laterAt = later->mapTo(window.get(), QPoint(0, 0));
  EXPECT_GT(laterAt.x(), titleAt.x());  // beside the text
  // The button's top lies above the lower edge of the text, so the two share a row instead of
  // being stacked.
  EXPECT_LT(laterAt.y(), titleAt.y() + titleLabel->height());
  shoot("optional_compact");
}

// Urgency changes the wording only for the in-app update; "Open website" reads the same either
// way.
TEST(UpdateActionLabelTest, EveryActionBothLanguages) {
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  struct Case {
    UpdateAction action;
    bool urgent;
    const char* en;
    const char* zh;
  };
  const std::vector<Case> cases = {
      {UpdateAction::updateInApp, true, "Update now", "立即更新"},
      {UpdateAction::updateInApp, false, "Update", "更新"},
      {UpdateAction::openWebsite, true, "Open website", "開啟網站"},
      {UpdateAction::openWebsite, false, "Open website", "開啟網站"},
      {UpdateAction::openDownloadPage, false, "Open download page", "開啟下載頁面"},
      {UpdateAction::openAppStore, true, "Open App Store", "開啟 App Store"},
  };
  for (const auto& c : cases) {
    // The expected texts are decoded as UTF-8, which the Chinese ones need.
    EXPECT_EQ(updateActionLabel(*en, c.action, c.urgent), QString::fromUtf8(c.en));
    EXPECT_EQ(updateActionLabel(*zh, c.action, c.urgent), QString::fromUtf8(c.zh));
  }
}

}  // namespace
}  // namespace qk::test
