/*
 * Drives an UpdateController through its public calls and checks the banner it settles on. A test
 * calls make() for one run of the app, feeds versions in through the answers observable,
 * onLoginAnswer() or onPreLoginAnswer(), and reads back banner(), notice() and the stored
 * preferences. Preferences and notes that a run should start from have to be in place before
 * make(). Writes to the store finish on the event loop, so tests pump before they read a
 * preference that has just changed. Timers run on the virtual clock and fire when a test advances
 * it.
 */
#include "update_fixture.h"

#include "core/connection/async_limit.h"

namespace qk::test {
namespace {

using K = UpdateBannerKind;

class UpdateControllerTest : public UpdateFixture {};

TEST_F(UpdateControllerTest, NothingBeforeStartThenTheStoredAnswer) {
  answers.set(answer("1.2.0"));
  UpdateControllerInputs in;
  in.updateAnswer = &answers;
  in.clock = &clock;
  // Built but not started, so the answer already in the observable must not show, and with no
  // platform or default action set the action is openWebsite.
  UpdateController idle(std::move(in));
  EXPECT_EQ(idle.banner(), UpdateBannerState{});
  EXPECT_EQ(idle.action().value(), UpdateAction::openWebsite);

  make();
  EXPECT_EQ(kind(), K::optional);
  EXPECT_EQ(controller->banner().version, "1.2.0");
  EXPECT_EQ(controller->banner().action, UpdateAction::openDownloadPage);
  EXPECT_EQ(controller->notice().level, UpdateLevel::optional);
  // The time is stored in milliseconds: the clock stands at 1,767,225,600 s plus 36,000 s for ten
  // hours, which gives 1767261600000.
  EXPECT_EQ(pref("update_banner_shown"), QStringLiteral(R"({"v":"1.2.0","at":1767261600000})"));
}

TEST_F(UpdateControllerTest, TheOptionalBannerIsDecidedOnceIn24Hours) {
  struct Case {
    const char* name;
    int64_t nowOffsetUs;  // from the stored decision
    const char* latest;
    bool shown;
  };
  // The stored decision is 1.2.0 at 10:00. One minute short of 24 h is too early and exactly 24 h
  // is enough. Another version does not wait, and a clock one hour behind the decision counts as
  // still inside the 24 h.
  const std::vector<Case> cases = {
      {"next day before ten", kDayUs - 60'000'000, "1.2.0", false},
      {"next day at ten", kDayUs, "1.2.0", true},
      {"an hour later, other version", kHourUs, "1.3.0", true},
      {"clock set back a little", -kHourUs, "1.2.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setPref("update_banner_shown", BannerShown{"1.2.0", kTenOClockUs / 1000}.encode());
    clock.setWallUs(kTenOClockUs + c.nowOffsetUs);
    // With no answer at start, the login answer below is the first thing the new controller has to
    // decide on.
    answers.set(std::nullopt);
    make();
    controller->onLoginAnswer(QString::fromUtf8(c.latest), 0);
    EXPECT_EQ(kind(), c.shown ? K::optional : K::none);
    pump(20);
    const auto stored = BannerShown::decode(*pref("update_banner_shown"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->version, c.shown ? QString::fromUtf8(c.latest) : QStringLiteral("1.2.0"));
    // Only a banner that is shown moves the stored time; one held back leaves the old decision, or
    // the 24 h would start again at every run.
    EXPECT_EQ(stored->atMs, (c.shown ? kTenOClockUs + c.nowOffsetUs : kTenOClockUs) / 1000);
  }
}

TEST_F(UpdateControllerTest, OnceRecordedTheBannerFollowsEveryOptionalVersionOfTheRun) {
  make();
  controller->onLoginAnswer("1.2.0", 0);
  ASSERT_EQ(kind(), K::optional);
  controller->onLoginAnswer("1.3.0", 0);
  EXPECT_EQ(kind(), K::optional);
  EXPECT_EQ(controller->banner().version, "1.3.0");
  pump(20);
  // The record is written once a run: 1.3.0 is on screen, but the decision stored is still the one
  // made for 1.2.0.
  EXPECT_EQ(BannerShown::decode(*pref("update_banner_shown"))->version, "1.2.0");
}

TEST_F(UpdateControllerTest, LaterHidesForTheRunButNotARequiredLevel) {
  make();
  controller->onLoginAnswer("1.2.0", 0);
  awaitTask(controller->later());
  EXPECT_EQ(kind(), K::none);
  // The same answer again must not undo later(), which holds until the run ends.
  controller->onLoginAnswer("1.2.0", 0);
  EXPECT_EQ(kind(), K::none);
  // The second argument says that the server refused this version, which requires the update at
  // once even with a date of 0.
  controller->onPreLoginAnswer("1.2.0", true, 0);
  EXPECT_EQ(kind(), K::requiredNow);
  awaitTask(controller->later());
  EXPECT_EQ(kind(), K::requiredNow);
}

TEST_F(UpdateControllerTest, AnOpenTradeWindowHoldsTheOptionalBannerBack) {
  tradeWindows.set(true);
  make();
  controller->onLoginAnswer("1.2.0", 0);
  EXPECT_EQ(kind(), K::none);
  pump(20);
  // While held back, the banner was never seen, so nothing may be recorded; a record here would
  // use up the 24 h.
  EXPECT_EQ(pref("update_banner_shown"), std::nullopt);
  tradeWindows.set(false);
  EXPECT_EQ(kind(), K::optional);
  tradeWindows.set(true);
  EXPECT_EQ(kind(), K::none);
  tradeWindows.set(false);
  EXPECT_EQ(kind(), K::optional);
  pump(20);
  EXPECT_TRUE(pref("update_banner_shown").has_value());
}

TEST_F(UpdateControllerTest, ARequiredDateAheadIsRecheckedWhenItComes) {
  make();
  answers.set(answer("1.2.0", clock.nowUs() + kHourUs));
  EXPECT_EQ(kind(), K::requiredFrom);
  EXPECT_EQ(controller->banner().requiredFromUs, clock.nowUs() + kHourUs);
  ASSERT_TRUE(controller->recheckScheduled());
  // The recheck is set 50 ms after the date. At 1 h and 49,999 us it has not run yet, and one more
  // microsecond sets it off.
  clock.advance(std::chrono::microseconds(kHourUs + 49'999));
  EXPECT_EQ(kind(), K::requiredFrom);
  clock.advance(std::chrono::microseconds(1));
  EXPECT_EQ(kind(), K::requiredNow);
  EXPECT_FALSE(controller->recheckScheduled());
}

TEST_F(UpdateControllerTest, ADistantDateIsRecheckedAtMostEverySixHours) {
  make();
  const int64_t due = clock.nowUs() + 10 * kHourUs;
  answers.set(answer("1.2.0", due));
  EXPECT_EQ(clock.nextDeadlineUs() - clock.monotonicUs(), 6 * kHourUs + 50'000);
  clock.advance(std::chrono::microseconds(6 * kHourUs + 50'000));
  EXPECT_EQ(kind(), K::requiredFrom);
  // After 6 h and 50 ms, 3 h 59 min 59.95 s remain. That is under the six-hour limit, so the next
  // wait is the rest plus 50 ms, exactly 4 h.
  EXPECT_EQ(clock.nextDeadlineUs() - clock.monotonicUs(), due - clock.nowUs() + 50'000);
  clock.advance(std::chrono::microseconds(due - clock.nowUs() + 50'000));
  EXPECT_EQ(kind(), K::requiredNow);
}

TEST_F(UpdateControllerTest, APreLoginAnswerNotRefusedStaysRequiredFromWithoutRecheck) {
  make();
  // The date passed an hour ago, but the server did not refuse this version, and its word outranks
  // the local clock.
  controller->onPreLoginAnswer("1.2.0", false, clock.nowUs() - kHourUs);
  EXPECT_EQ(controller->notice().level, UpdateLevel::requiredFromDate);
  EXPECT_EQ(kind(), K::requiredFrom);
  EXPECT_FALSE(controller->recheckScheduled());
  // A login answer drops the pre-login refusal value.
  controller->onLoginAnswer("1.2.0", clock.nowUs() - kHourUs);
  EXPECT_EQ(kind(), K::requiredNow);
}

TEST_F(UpdateControllerTest, BrokenOrMissingPreferences) {
  setPref("update_banner_shown", "{not json");
  make();
  controller->onLoginAnswer("1.2.0", 0);
  EXPECT_EQ(kind(), K::optional);  // never shown

  // In turn: a version that is not a string, no time, a time that is not whole, a list instead of
  // an object, and a time beyond the 64-bit range.
  for (const char* broken : {R"({"v":1,"at":5})", R"({"v":"1.2.0"})", R"({"v":"1.2.0","at":1.5})", R"(["1.2.0"])",
                             R"({"v":"1.2.0","at":99999999999999999999})"}) {
    SCOPED_TRACE(broken);
    EXPECT_EQ(BannerShown::decode(QString::fromUtf8(broken)), std::nullopt);
  }

  // The store now gets a null database. The banner must still show, as if nothing had ever been
  // recorded.
  dbMissing = true;
  make();
  controller->onLoginAnswer("1.2.0", 0);
  EXPECT_EQ(kind(), K::optional);
  // Read through the store, because pref() goes straight to the database, which is still open.
  EXPECT_EQ(awaitTask(store->read("update_banner_shown")), std::nullopt);
}

TEST_F(UpdateControllerTest, WhatsNewShowsInTheFirstRunAfterAnUpgradeOnly) {
  // Set before make(), since the controller loads its notes from a copy of this member when it
  // starts.
  texts = *WhatsNewTexts::parse(R"({"1.1.3": {"en": "Faster charts."}})");
  // First install: nothing shown, the running version stored.
  make();
  EXPECT_EQ(kind(), K::none);
  pump(20);
  EXPECT_EQ(pref("whats_new_seen"), QStringLiteral("1.1.3"));

  // A stored version older than the running 1.1.3 is what an upgrade leaves behind.
  setPref("whats_new_seen", "1.1.2");
  make();
  EXPECT_EQ(kind(), K::whatsNew);
  EXPECT_EQ(controller->banner().whatsNewVersion, "1.1.3");
  EXPECT_EQ(controller->whatsNewText("en"), "Faster charts.");
  // An update state comes first.
  controller->onLoginAnswer("1.2.0", 0);
  EXPECT_EQ(kind(), K::optional);
  // later() puts away the optional banner only, so the notes waiting beneath it come back.
  awaitTask(controller->later());
  EXPECT_EQ(kind(), K::whatsNew);
  awaitTask(controller->dismissWhatsNew());
  EXPECT_EQ(kind(), K::none);
  pump(20);
  EXPECT_EQ(pref("whats_new_seen"), QStringLiteral("1.1.3"));

  make();  // the next run
  EXPECT_EQ(kind(), K::none);
}

TEST_F(UpdateControllerTest, AFailedStartOffersTheLinkAndAFailedOpenSaysSo) {
  make();
  controller->onLoginAnswer("1.2.0", 0);
  // The opener reads this flag each time it runs, so it can change after make().
  linkOpens = false;
  awaitTask(controller->update());
  EXPECT_EQ(openedLinks, QStringList{"https://example.com/download"});
  EXPECT_EQ(kind(), K::failed);
  EXPECT_EQ(controller->banner().link, QStringLiteral("https://example.com/download"));
  // A failed update() only offers the link; openFailed is for a failure of openLink() itself, and
  // a later success clears it.
  EXPECT_FALSE(controller->banner().openFailed);
  awaitTask(controller->openLink());
  EXPECT_TRUE(controller->banner().openFailed);
  linkOpens = true;
  awaitTask(controller->openLink());
  EXPECT_FALSE(controller->banner().openFailed);
  EXPECT_EQ(kind(), K::failed);
  awaitTask(controller->later());
  EXPECT_EQ(kind(), K::none);
}

TEST_F(UpdateControllerTest, AnOpenerThatNeverAnswersCountsAsNotOpened) {
  AsyncSignal never;
  LinkPlatformUpdate platform(QStringLiteral("https://example.com/x"), UpdateAction::openWebsite,
                              [&never](QString) -> QCoro::Task<bool> {
                                co_await qCoro(&never, &AsyncSignal::fired);
                                co_return true;
                              },
                              &clock);
  auto task = platform.start(UpdateUrgency::immediate);
  std::optional<UpdateStep> step;
  // QCoro tasks start at once, so the opener is already waiting and the time limit running before
  // the clock moves. The lambda is kept in a variable because its coroutine uses the captures
  // after the first suspension.
  auto watch = [&]() -> QCoro::Task<> { step = co_await std::move(task); };
  auto watching = watch();
  clock.advance(std::chrono::seconds(10));
  ASSERT_TRUE(waitFor([&] { return step.has_value(); }));
  EXPECT_FALSE(step->opened);
  EXPECT_EQ(step->message, "the link did not open");
  EXPECT_TRUE(logs.contains("update: opening https://example.com/x gave no answer in 10 s"));
  // Resumes the opener after the step was decided; the pump lets it finish while the signal and
  // the platform still exist.
  never.fire();  // the late answer is dropped
  pump(10);
}

TEST_F(UpdateControllerTest, StartRequiredAnswersWhetherTheLinkOpened) {
  make();
  EXPECT_TRUE(awaitTask(controller->startRequired()));
  linkOpens = false;
  EXPECT_FALSE(awaitTask(controller->startRequired()));
  // Unlike update(), a failed startRequired() shows no banner and reports only through its result.
  EXPECT_EQ(kind(), K::none);
}

TEST_F(UpdateControllerTest, DisposeStopsEverything) {
  make();
  answers.set(answer("1.2.0", clock.nowUs() + kHourUs));
  ASSERT_TRUE(controller->recheckScheduled());
  controller->dispose();
  EXPECT_FALSE(controller->recheckScheduled());
  answers.set(answer("1.3.0"));
  // The last banner stays as it was. Had 1.3.0, which has no required date, been heard, the kind
  // would no longer be requiredFrom.
  EXPECT_EQ(kind(), K::requiredFrom);
}

}  // namespace
}  // namespace qk::test
