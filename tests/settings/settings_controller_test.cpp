/*
 * Exercises the settings controller against a real database file and the test gateway, from the
 * start-up load through pushes, writes, restarts and account changes. Local preferences apply at
 * once and are stored on the device; account settings come from the cached row until the gateway's
 * push replaces them. watch starts a write immediately, so a task that is already done when it
 * returns was answered without waiting for the gateway. Held replies and the virtual clock let a
 * test act while a write is under way. Checks that nothing more happens settle first, to give a
 * stray message time to show up.
 */
#include "settings/settings_controller.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "settings/settings_controller_fixture.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;

// Fills the fields a test does not name with fixed values, so comparing whole values also catches
// a change in one of those.
AccountSettingsValue valueWith(int64_t confirmAbove, const QString& theme, const QString& locale = {}) {
  return AccountSettingsValue(OrderStyle::confirm, OrderStyle::confirm, 0, confirmAbove, locale, theme, true);
}

class SettingsControllerTest : public SettingsControllerFixture {};

TEST_F(SettingsControllerTest, StartupLoadTakesStoredPreferencesAndLatestRow) {
  auto db = openDb();
  awaitTask(db->setPref(QStringLiteral("density"), QStringLiteral("compact")));
  awaitTask(db->setPref(QStringLiteral("number_font"), QStringLiteral("roboto-mono")));
  awaitTask(db->setPref(QStringLiteral("language"), QStringLiteral("zh-Hant")));
  awaitTask(db->setPref(QStringLiteral("vibration"), QStringLiteral("off")));
  awaitTask(db->setPref(QStringLiteral("display_rate"), QStringLiteral("calmer")));
  // Three rows compete for the start-up load. Row 7 wins with 200 over row 5 with 100, and row 9
  // has the highest number, 300, but belongs to another server and is passed over.
  awaitTask(db->saveSettings(5, server(), false, 100, valueWith(10000, QStringLiteral("dark"))));
  awaitTask(db->saveSettings(7, server(), false, 200, valueWith(20000, QStringLiteral("light"))));
  awaitTask(db->saveSettings(9, QStringLiteral("wss://other/"), false, 300, valueWith(1, {})));
  // Closed before the controller exists, so that it opens the file itself and finds the rows as a
  // fresh start would.
  closeDb(db);

  make();
  SettingsController::Collaborators with;
  with.rebuild = [this] { ++rebuilds; };
  // Built by hand because makeController waits for the load to end, and the defaults below can be
  // seen only before that. Connecting to changed after construction is early enough, as the load
  // finishes later in the event loop.
  controller = std::make_unique<SettingsController>(
      *conn, QList<AppLanguage>{AppLanguage::en, AppLanguage::zhHant}, [this] { return server(); }, theme, with);
  // Defaults until the load ends.
  EXPECT_EQ(controller->density(), QkDensity::standard);
  EXPECT_FALSE(controller->accountSettings());
  EXPECT_EQ(QkText::numberFamily(), "Inter");
  QObject::connect(controller.get(), &SettingsController::changed, [this] { ++notifies; });
  ASSERT_TRUE(waitFor([&] { return notifies >= 1; }));
  pump(20);

  // The whole load counts as one change, although it brings five preferences and an account row.
  // Widgets are rebuilt once, for the new number font.
  EXPECT_EQ(notifies, 1);
  EXPECT_EQ(controller->density(), QkDensity::compact);
  EXPECT_EQ(controller->numberFont(), NumberFont::robotoMono);
  EXPECT_EQ(QkText::numberFamily(), "Roboto Mono");
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(controller->languageTag(), "zh-Hant");
  EXPECT_EQ(controller->appLocale(), AppLanguage(AppLanguage::zhHant).locale());
  EXPECT_FALSE(controller->vibration());
  EXPECT_EQ(controller->displayRate().value(), SettingsDisplayRate::calmer);
  controller->followReduceMotion(true);  // a chosen rate wins
  EXPECT_EQ(controller->displayRate().value(), SettingsDisplayRate::calmer);
  EXPECT_EQ(controller->accountId(), 7);
  EXPECT_EQ(controller->accountSettings(), valueWith(20000, QStringLiteral("light")));
  EXPECT_EQ(theme.value(), QkThemeMode::light);
  EXPECT_FALSE(controller->serverKnown());

  // Removes one account's row and leaves the others for the same server in place.
  awaitTask(controller->forgetAccount(7));
  EXPECT_FALSE(rowOf(7));
  EXPECT_TRUE(rowOf(5));
}

TEST_F(SettingsControllerTest, GatewayPushTakesOverFromTheCachedRow) {
  auto db = openDb();
  awaitTask(db->saveSettings(1, server(), false, 100, valueWith(20000, QStringLiteral("light"))));
  closeDb(db);
  // Differs from the cached row in theme, locale and volume, so each of these shows which side
  // won.
  settings.setKept({.locale = QStringLiteral("en"), .theme = QStringLiteral("dark"), .confirmAboveVolume = 50000});

  makeController();
  EXPECT_EQ(controller->accountSettings(), valueWith(20000, QStringLiteral("light")));
  EXPECT_EQ(theme.value(), QkThemeMode::light);

  connect();
  const auto pushed = valueWith(50000, QStringLiteral("dark"), QStringLiteral("en"));
  EXPECT_EQ(controller->accountSettings(), pushed);
  EXPECT_EQ(theme.value(), QkThemeMode::dark);
  // The push also overwrites the cached row. That row's theme was not marked as unsent, so the
  // gateway's dark wins over the cached light and nothing is written back.
  ASSERT_TRUE(waitFor([&] { return rowOf(1) == CachedSettings{1, pushed, false}; }));
  EXPECT_TRUE(settings.writes().isEmpty());
}

TEST_F(SettingsControllerTest, WriteBeforeTheAccountSettingsArriveIsOfflineAndSendsNothing) {
  makeController();
  auto beforeConnect = watch(controller->setLocale(QStringLiteral("en")));
  // Checked without a wait: the refusal comes back before the first suspension, so the caller
  // learns it within the call.
  ASSERT_TRUE(beforeConnect->done);
  EXPECT_EQ(beforeConnect->result, SettingsSave::offline);

  // Signed in, but without the settings push. A connection alone is not enough to write; the
  // controller must first know the account's settings.
  connect({}, false);
  EXPECT_FALSE(controller->canWrite());
  auto connected = watch(controller->setConfirmAbove(100));
  ASSERT_TRUE(connected->done);
  EXPECT_EQ(connected->result, SettingsSave::offline);
  // The write's result alone would not show a request sent by mistake, so the gateway gets time to
  // receive one before the count is read.
  settle(100);
  EXPECT_EQ(gateway.countOf(Body::kSetAccountSettings), 0);
  EXPECT_FALSE(controller->accountSettings());
}

struct OutcomeCase {
  const char* name;
  GatewaySettings::Reply reply;
  SettingsSave expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OutcomeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

class SettingsWriteOutcomeTest : public SettingsControllerFixture,
                                 public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SettingsWriteOutcomeTest, ConfirmAboveWriteGivesTheGatewaysOutcome) {
  settings.setKept({.confirmAboveVolume = 10000});
  makeController();
  connect();
  settings.setReply(GetParam().reply);
  // Loading and connecting have already raised notifications, so the outcome is measured as a
  // difference from here.
  const int before = notifies;

  auto write = watch(controller->setConfirmAbove(25000));
  ASSERT_TRUE(waitCount(Body::kSetAccountSettings, 1));
  const auto sent = settings.writes().at(0);
  // The fixture numbers request ids from 1, so this is the first id the controller asked for. The
  // write names the changed field and leaves the theme unset.
  EXPECT_EQ(sent.client_request_id(), "req-1");
  EXPECT_EQ(sent.settings().confirm_above_volume(), 25000);
  EXPECT_FALSE(sent.settings().has_theme());

  // The limit is exactly ten seconds of virtual time: still waiting at 9999 ms, finished at 10000.
  // An error that names another command must not be taken for the answer, so it runs into the same
  // limit as silence.
  if (GetParam().expected == SettingsSave::noAnswer) {
    settle(100);
    clock.advance(9999ms);
    settle(50);
    EXPECT_FALSE(write->done);
    clock.advance(1ms);
  }
  ASSERT_TRUE(waitFor([&] { return write->done; }));
  EXPECT_EQ(write->result, GetParam().expected);
  // Values change after the gateway has agreed. A saved write shows 25000 and notifies once; the
  // other outcomes keep 10000 in memory and in the row, and notify nobody.
  const bool saved = GetParam().expected == SettingsSave::saved;
  EXPECT_EQ(controller->accountSettings()->confirmAboveVolume(), saved ? 25000 : 10000);
  EXPECT_EQ(notifies - before, saved ? 1 : 0);
  ASSERT_TRUE(waitFor([&] { return rowOf(1)->value.confirmAboveVolume() == (saved ? 25000 : 10000); }));
}

// The name becomes part of the test's name, so it must be unique in this list and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, SettingsWriteOutcomeTest,
    ::testing::Values(OutcomeCase{"Saved", GatewaySettings::Reply::saved, SettingsSave::saved},
                      OutcomeCase{"ResultNotOk", GatewaySettings::Reply::refused, SettingsSave::refused},
                      OutcomeCase{"BadRequest", GatewaySettings::Reply::badRequest, SettingsSave::refused},
                      OutcomeCase{"Internal", GatewaySettings::Reply::internalError, SettingsSave::unavailable},
                      OutcomeCase{"ErrorForAnotherCommand", GatewaySettings::Reply::otherSeqError,
                                  SettingsSave::noAnswer},
                      OutcomeCase{"Silent", GatewaySettings::Reply::silent, SettingsSave::noAnswer}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsControllerTest, OrderStyleCarriesConfirmAboveAndKeepsTheFirstConsent) {
  settings.setKept({.confirmAboveVolume = 30000});
  makeController();
  connect();
  // The virtual clock stands still between the calls, so the consent time can be compared exactly.
  const int64_t first = clock.nowUs();

  auto oneClick = watch(controller->setOrderStyle(OrderStyle::oneClick, true));
  ASSERT_TRUE(waitFor([&] { return oneClick->done; }));
  EXPECT_EQ(oneClick->result, SettingsSave::saved);
  EXPECT_EQ(controller->orderStyle(), OrderStyle::oneClick);
  EXPECT_EQ(controller->accountSettings()->oneClickConsentUs(), first);

  // One minute later in microseconds, so a second consent can be told from the first.
  clock.setWallUs(first + 60'000'000);
  auto confirm = watch(controller->setOrderStyle(OrderStyle::confirm, false));
  ASSERT_TRUE(waitFor([&] { return confirm->done; }));
  auto again = watch(controller->setOrderStyle(OrderStyle::oneClick, true));
  ASSERT_TRUE(waitFor([&] { return again->done; }));

  const auto writes = settings.writes();
  ASSERT_EQ(writes.size(), 3);
  for (const auto& w : writes) {
    // Each order-style write repeats the confirm limit, 30000, next to the style. The phone's
    // style is present but empty, which is different from leaving the field out.
    EXPECT_EQ(w.settings().confirm_above_volume(), 30000);
    EXPECT_TRUE(w.settings().has_order_style_phone());
    EXPECT_EQ(w.settings().order_style_phone(), "");
  }
  EXPECT_EQ(writes[0].settings().order_style_desktop(), "one_click");
  EXPECT_EQ(writes[0].settings().one_click_consent_us(), first);
  EXPECT_EQ(writes[1].settings().order_style_desktop(), "confirm");
  // Going back to confirm sends no consent time. The third write then sends first plus 60'000'000,
  // yet the controller keeps showing the first consent.
  EXPECT_EQ(writes[1].settings().one_click_consent_us(), 0);
  EXPECT_EQ(writes[2].settings().one_click_consent_us(), first + 60'000'000);
  // The consent first known stays.
  EXPECT_EQ(controller->accountSettings()->oneClickConsentUs(), first);
  EXPECT_EQ(controller->orderStyle(), OrderStyle::oneClick);
}

TEST_F(SettingsControllerTest, ThemeChosenOfflineSurvivesARestartAndIsSentOnceTheSettingsArrive) {
  makeController();
  auto offline = watch(controller->setTheme(QkThemeMode::light));
  ASSERT_TRUE(offline->done);
  EXPECT_EQ(offline->result, SettingsSave::offline);
  EXPECT_EQ(theme.value(), QkThemeMode::light);
  // With no account known yet, the choice is kept under account 0 and marked as unsent. The theme
  // itself has already changed, even though the result says offline.
  ASSERT_TRUE(waitFor([&] { return rowOf(0) && rowOf(0)->themeDirty; }));
  EXPECT_EQ(rowOf(0)->value.theme(), "light");

  // Restart: a new controller over the same file, the theme back at dark.
  controller.reset();
  // Closes the file so the next controller reads what was really stored. The theme is set back to
  // dark so that light can come only from that row.
  awaitTask(closeOpenSqliteFiles());
  theme.set(QkThemeMode::dark);
  settings.setKept({.theme = QStringLiteral("dark"), .confirmAboveVolume = 40000});
  makeController();
  EXPECT_EQ(theme.value(), QkThemeMode::light);

  connect();
  // The choice moves from account 0 to the account that signed in, and its mark goes once the
  // gateway has accepted it. Unlike a clean cached row, an unsent theme wins over the gateway's
  // dark.
  ASSERT_TRUE(waitFor([&] { return rowOf(1) && !rowOf(1)->themeDirty; }));
  const auto writes = settings.writes();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].settings().theme(), "light");
  // The write takes the volume the gateway has just pushed, 40000, and does not touch locale or
  // order style. This is why it waits for the settings and is not sent at login.
  EXPECT_EQ(writes[0].settings().confirm_above_volume(), 40000);
  EXPECT_FALSE(writes[0].settings().has_locale());
  EXPECT_FALSE(writes[0].settings().has_order_style_desktop());
  EXPECT_EQ(theme.value(), QkThemeMode::light);
  EXPECT_EQ(controller->accountSettings(), valueWith(40000, QStringLiteral("light")));
  EXPECT_EQ(rowOf(1)->value.theme(), "light");
  settle(100);
  EXPECT_EQ(settings.writes().size(), 1);
}

TEST_F(SettingsControllerTest, SignInToAnotherAccountDropsThePendingTheme) {
  auto db = openDb();
  // The third argument marks the theme as unsent for account 1. Such a choice belongs to its
  // account, unlike one made under account 0, which passes to whoever signs in next.
  awaitTask(db->saveSettings(1, server(), true, 100, valueWith(0, QStringLiteral("light"))));
  closeDb(db);
  settings.setKept({.theme = QStringLiteral("dark")});
  makeController();
  EXPECT_EQ(theme.value(), QkThemeMode::light);

  connect({.accountId = 2});
  EXPECT_EQ(controller->accountId(), 2);
  EXPECT_EQ(theme.value(), QkThemeMode::dark);
  settle(100);
  EXPECT_TRUE(settings.writes().isEmpty());
  EXPECT_TRUE(rowOf(1)->themeDirty);  // that account's row is left as it was
}

TEST_F(SettingsControllerTest, ConcurrentThemeCallersShareOneSend) {
  settings.setKept({.theme = QStringLiteral("dark")});
  makeController();
  connect();
  // Held replies keep the first write open, so the second call and the repeated push both arrive
  // while it is still running.
  settings.setReply(GatewaySettings::Reply::held);

  auto first = watch(controller->setTheme(QkThemeMode::light));
  auto second = watch(controller->setTheme(QkThemeMode::light));
  ASSERT_TRUE(waitFor([&] { return settings.heldCount() == 1; }));
  // The gateway's settings arriving again while the send runs join it.
  settings.push(peer());
  settle(100);
  EXPECT_EQ(settings.writes().size(), 1);
  EXPECT_FALSE(first->done);

  // A single answer completes both callers, as they wait for the same send.
  ASSERT_TRUE(settings.answerHeld(true));
  ASSERT_TRUE(waitFor([&] { return first->done && second->done; }));
  EXPECT_EQ(first->result, SettingsSave::saved);
  EXPECT_EQ(second->result, SettingsSave::saved);
  EXPECT_EQ(settings.writes().size(), 1);
  ASSERT_TRUE(waitFor([&] { return rowOf(1) && !rowOf(1)->themeDirty; }));

  // Clean: asking for the theme in force answers at once.
  auto clean = watch(controller->setTheme(QkThemeMode::light));
  // The reply mode is still held, so a write sent here could not finish; being done at once shows
  // that none was needed.
  ASSERT_TRUE(clean->done);
  EXPECT_EQ(clean->result, SettingsSave::saved);
  EXPECT_EQ(settings.writes().size(), 1);
}

TEST_F(SettingsControllerTest, ThemeChangedDuringTheWriteIsSentAgain) {
  settings.setKept({.theme = QStringLiteral("light")});
  makeController();
  connect();
  settings.setReply(GatewaySettings::Reply::held);

  auto toDark = watch(controller->setTheme(QkThemeMode::dark));
  ASSERT_TRUE(waitFor([&] { return settings.heldCount() == 1; }));
  // The choice changes while dark is on its way, so this caller cannot be served by the write
  // already sent.
  auto backToLight = watch(controller->setTheme(QkThemeMode::light));
  ASSERT_TRUE(settings.answerHeld(true));
  // Seen again after the first answer, this is the second write. It is needed although the account
  // began with light, because the gateway has meanwhile accepted dark.
  ASSERT_TRUE(waitFor([&] { return settings.heldCount() == 1; }));
  ASSERT_TRUE(settings.answerHeld(true));
  ASSERT_TRUE(waitFor([&] { return toDark->done && backToLight->done; }));

  EXPECT_EQ(toDark->result, SettingsSave::saved);
  EXPECT_EQ(backToLight->result, SettingsSave::saved);
  const auto writes = settings.writes();
  ASSERT_EQ(writes.size(), 2);
  EXPECT_EQ(writes[0].settings().theme(), "dark");
  EXPECT_EQ(writes[1].settings().theme(), "light");
  EXPECT_EQ(controller->accountSettings()->theme(), "light");
  ASSERT_TRUE(waitFor([&] { return rowOf(1) && !rowOf(1)->themeDirty && rowOf(1)->value.theme() == "light"; }));
}

TEST_F(SettingsControllerTest, DisposalDuringAWriteDropsItsContinuation) {
  settings.setKept({.confirmAboveVolume = 10000});
  makeController();
  connect();
  // The cached row must exist before the controller goes, or the check for 10000 at the end would
  // have nothing to read.
  ASSERT_TRUE(waitFor([&] { return rowOf(1).has_value(); }));
  settings.setReply(GatewaySettings::Reply::held);

  auto write = watch(controller->setConfirmAbove(20000));
  ASSERT_TRUE(waitFor([&] { return settings.heldCount() == 1; }));
  // The write outlives the controller that started it. Its caller still gets the gateway's answer,
  // but the steps that would update the settings and the row must not run on a destroyed object.
  controller.reset();
  ASSERT_TRUE(settings.answerHeld(true));
  ASSERT_TRUE(waitFor([&] { return write->done; }));
  EXPECT_EQ(write->result, SettingsSave::saved);

  // Lets the file finish and close, so the row read next is what was really left on disk.
  awaitTask(closeOpenSqliteFiles());
  auto db = openDb();
  EXPECT_EQ(awaitTask(db->loadSettings(server(), 1))->value.confirmAboveVolume(), 10000);
  closeDb(db);
}

TEST_F(SettingsControllerTest, AccountChangeDuringAWriteDropsItsContinuation) {
  settings.setKept({.confirmAboveVolume = 10000});
  makeController();
  connect();
  ASSERT_TRUE(waitFor([&] { return rowOf(1).has_value(); }));
  settings.setReply(GatewaySettings::Reply::held);
  auto write = watch(controller->setConfirmAbove(20000));
  ASSERT_TRUE(waitFor([&] { return settings.heldCount() == 1; }));

  // Prepared before the switch, so the next login is answered as account 2 with its own volume,
  // 70000, and cannot be confused with the 20000 still under way.
  settings.setKept({.confirmAboveVolume = 70000});
  settings.answerLogins({.sessionId = QStringLiteral("s2"), .accountId = 2});
  conn->switchWithRefresh(QStringLiteral("rt-2"));
  ASSERT_TRUE(waitFor([&] { return controller->accountId() == 2 && controller->serverKnown(); }));
  // The old write's answer reaches the new session.
  ASSERT_TRUE(settings.answerHeld(true, &peer()));
  ASSERT_TRUE(waitFor([&] { return write->done; }));
  EXPECT_EQ(write->result, SettingsSave::saved);
  // Time for a wrong late store to show. The answer belongs to account 1, so 20000 must reach
  // neither account 2's settings nor the row of account 1, which keeps 10000.
  settle(50);
  EXPECT_EQ(controller->accountSettings()->confirmAboveVolume(), 70000);
  EXPECT_EQ(rowOf(1)->value.confirmAboveVolume(), 10000);
  EXPECT_EQ(rowOf(2)->value.confirmAboveVolume(), 70000);
}

TEST_F(SettingsControllerTest, NewSessionOfTheSameAccountForgetsApiRefusalsOnly) {
  makeController();
  connect();
  controller->markApiAccessRefused();
  controller->markMfa(MfaKnown::on);
  EXPECT_TRUE(controller->apiAccessRefused());

  // Logs in again without pushing settings, so the account settings seen at the end were kept from
  // before and not received anew.
  settings.answerLogins({.sessionId = QStringLiteral("s2")}, false);
  conn->switchWithRefresh(QStringLiteral("rt-2"));
  ASSERT_TRUE(waitFor([&] { return !controller->apiAccessRefused(); }));
  // The refusal belongs to the session and is dropped, while the two-step state belongs to the
  // account and stays.
  EXPECT_EQ(controller->mfaKnown(), MfaKnown::on);
  EXPECT_TRUE(controller->accountSettings());
}

TEST_F(SettingsControllerTest, WithoutADatabaseEverythingWorksFromMemory) {
  openFails = true;
  makeController();
  // The failed open is logged and does not stop the controller. The single notification checked
  // below comes from setDensity, so the failed load raised none.
  ASSERT_TRUE(waitFor([&] { return logs.contains("settings: local store not available: disk gone"); }));
  controller->setDensity(QkDensity::compact);
  EXPECT_EQ(notifies, 1);
  EXPECT_EQ(controller->density(), QkDensity::compact);

  connect();
  // Account writes go through the gateway, so they succeed and update the value in memory without
  // a local row.
  auto write = watch(controller->setConfirmAbove(500));
  ASSERT_TRUE(waitFor([&] { return write->done; }));
  EXPECT_EQ(write->result, SettingsSave::saved);
  EXPECT_EQ(controller->accountSettings()->confirmAboveVolume(), 500);
}

TEST_F(SettingsControllerTest, NumberFontRebuildsOnceAfterAChange) {
  makeController();
  EXPECT_EQ(rebuilds, 0);
  // Inter is already in force, so nothing changes; the one notification counted is from the
  // start-up load.
  controller->setNumberFont(NumberFont::inter);
  EXPECT_EQ(notifies, 1);

  controller->setNumberFont(NumberFont::jetBrainsMono);
  // Two changes in a row notify twice and apply the font at once, but share one rebuild, which
  // runs when control returns to the event loop.
  controller->setNumberFont(NumberFont::sourceCodePro);
  EXPECT_EQ(rebuilds, 0);  // never within the work in progress
  EXPECT_EQ(QkText::numberFamily(), "Source Code Pro");
  EXPECT_DOUBLE_EQ(QkText::numberHeight(), 1.257);
  pump(20);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(notifies, 3);
  auto db = awaitTask(controller->database());
  EXPECT_EQ(awaitTask(db->pref(QStringLiteral("number_font"))), "source-code-pro");
}

TEST_F(SettingsControllerTest, DisplayRateFollowsReduceMotionUntilChosen) {
  makeController();
  // Watches the rate itself, apart from the controller's own notifications counted in notifies.
  QSignalSpy rate(&controller->displayRate(), &ObservableBase::changed);
  controller->followReduceMotion(true);
  EXPECT_EQ(controller->displayRate().value(), SettingsDisplayRate::calm);
  EXPECT_EQ(notifies, 2);
  // The same value again is not a change and notifies nobody.
  controller->followReduceMotion(true);
  EXPECT_EQ(notifies, 2);

  controller->setDisplayRate(SettingsDisplayRate::live);
  // Once a rate is chosen, the system setting no longer moves it. The two rate changes are
  // therefore calm, from following, and live, from the choice.
  controller->followReduceMotion(false);
  controller->followReduceMotion(true);
  EXPECT_EQ(controller->displayRate().value(), SettingsDisplayRate::live);
  EXPECT_EQ(rate.count(), 2);
  auto db = awaitTask(controller->database());
  EXPECT_EQ(awaitTask(db->pref(QStringLiteral("display_rate"))), "live");
}

TEST_F(SettingsControllerTest, LanguageChangesAtOnceWhateverTheGatewaySays) {
  makeController();
  auto write = watch(controller->setLanguage(AppLanguage::zhHant));
  EXPECT_EQ(controller->languageTag(), "zh-Hant");
  EXPECT_EQ(controller->pushLanguageTag(), "zh-Hant");
  // No connection was started, so the account write ends at once as offline. The language is still
  // in force and stored on the device, since neither step depends on that result.
  ASSERT_TRUE(write->done);
  EXPECT_EQ(write->result, SettingsSave::offline);
  auto db = awaitTask(controller->database());
  EXPECT_EQ(awaitTask(db->pref(QStringLiteral("language"))), "zh-Hant");
}

}  // namespace
}  // namespace qk::test
