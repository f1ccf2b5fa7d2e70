// The connection banner against a real Connection to the local test
// gateway, in virtual time, rendered offscreen.
#include "core/widgets/connection_banner.h"

#include <QFontInfo>
#include <QAccessible>
#include <QVBoxLayout>

#include "core/connection/connection_fixture.h"
#include "core/widgets/window_banner_scope.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "support/screen_check.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;

// A themed window with one column of banners, for tests that need real layout and visibility. Raw
// pointers from add() belong to the widget tree and go with the window.
class BannerHost {
 public:
  BannerHost() {
    window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    window->resize(560, 260);
    host = QkThemeHost::install(window.get(), AppTheme::dark(kTestAccent));
    host->follow(&theme, AppTheme::light(kTestAccent), AppTheme::dark(kTestAccent));
    layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  // With a parent of its own the banner is left out of the column, and the caller has to place it.
  ConnectionBanner* add(ConnectionBannerParams p, QWidget* parent = nullptr) {
    auto* b = new ConnectionBanner(std::move(p), parent ? parent : window.get());
    if (!parent) layout->addWidget(b);
    return b;
  }
  void show() {
    // The stretch takes the spare height, so a banner's height is what its content asks for and an
    // empty banner can be 0 high.
    layout->addStretch(1);
    window->show();
    // A failed ASSERT here leaves only show(), not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // Declared before the window and so destroyed after it, because the theme host follows it by
  // pointer.
  QkThemeController theme;
  std::unique_ptr<QWidget> window;
  QkThemeHost* host = nullptr;
  QVBoxLayout* layout = nullptr;
};

QString shownText(const ConnectionBanner* banner) {
  auto* kit = banner->findChild<QkBanner*>();
  // Visibility is asked relative to the banner, so the text can be read even before the window is
  // on screen. A hidden or absent kit banner gives an empty string.
  if (!kit || !kit->isVisibleTo(banner)) return {};
  return kit->plainText();
}

// Null while no retry is offered, which the tests use as the sign that the long-wait stage has not
// begun.
RetryGlow* glowOf(const ConnectionBanner* banner) { return banner->findChild<RetryGlow*>("retry-glow"); }

bool spinnerShown(const ConnectionBanner* banner) {
  auto* s = banner->findChild<QkSpinner*>();
  return s && s->isVisibleTo(banner);
}

const AppLocalizations& english() {
  // Kept in a static so that the returned reference stays valid for the whole run.
  static const auto l = lookupAppLocalizations(LocaleId{"en", {}, {}});
  return *l;
}
const AppLocalizations& chinese() {
  static const auto l = lookupAppLocalizations(LocaleId{"zh", "Hant", {}});
  return *l;
}

// ---- against the test gateway ----

class ConnectionBannerGatewayTest : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    // Without animation a change of state takes full effect at once, so ids and heights can be
    // checked on the next line.
    QkMotion::setReduceMotion(true);
  }
  void TearDown() override {
    // The banners point to the connection's observables and to the clock, so they go before the
    // base class takes those down.
    host.reset();
    ConnectionFixture::TearDown();
    // The setting is shared by the whole process, so it is put back for the tests that follow.
    QkMotion::setReduceMotion(false);
  }
  ConnectionBannerParams params() {
    // The banner keeps the pointers set here, so what they point to has to live as long as the
    // banner follows it.
    ConnectionBannerParams p;
    p.state = &conn->state();
    p.pricesDelayed = &conn->pricesDelayed();
    p.delayPolicy = &policy;
    p.onRetry = [this] { conn->retryNow(); };
    p.frozenAsOf = QStringLiteral("14:03:07");
    p.padding = QMargins(8, 8, 8, 8);
    p.clock = &clock;
    return p;
  }
  // The gateway goes away: the socket closes and no new one opens.
  void outage() {
    // Changed before the socket closes, or the first new try could reach the gateway again and end
    // the outage.
    url = QStringLiteral("wss://127.0.0.1:1/");
    peer().closeWith(4000);
    ASSERT_TRUE(waitKind(Kind::reconnecting));
  }

  Observable<PriceDelayPolicy> policy{PriceDelayPolicy::warnOnly};
  std::unique_ptr<BannerHost> host = std::make_unique<BannerHost>();
};

TEST_F(ConnectionBannerGatewayTest, OutageCountsTheSecondsAndOffersRetryAfterThirty) {
  connected();
  auto* banner = host->add(params());
  // The market screen's banner sits inside the shell's window body.
  auto* body = new QWidget(host->window.get());
  // Marks everything inside body as already served by the window's own banner, so the inner one
  // must stay empty in the outage.
  new WindowBannerScope(body);
  auto* bodyLayout = new QVBoxLayout(body);
  auto* inner = new ConnectionBanner(params(), body);
  bodyLayout->addWidget(inner);
  host->layout->addWidget(body);
  host->show();
  EXPECT_EQ(banner->shownId(), "no-banner");
  EXPECT_EQ(banner->height(), 0);

  outage();
  EXPECT_EQ(banner->shownId(), "connection-banner");
  EXPECT_TRUE(banner->hasSecondTimer());
  EXPECT_TRUE(spinnerShown(banner));
  EXPECT_GT(banner->height(), 0);
  EXPECT_EQ(inner->shownId(), "no-banner");
  EXPECT_EQ(inner->height(), 0);
  EXPECT_FALSE(inner->hasSecondTimer());

  clock.advance(12s);
  EXPECT_TRUE(conn->currentState().is(Kind::reconnecting));
  EXPECT_EQ(shownText(banner), "Reconnecting… 12 s. Prices are frozen as of 14:03:07.");
  // 12 s and 17 s make 29 s, the last second of the short form with the spinner and no button.
  clock.advance(17s);
  settle(50);
  EXPECT_EQ(shownText(banner), "Reconnecting… 29 s. Prices are frozen as of 14:03:07.");
  EXPECT_EQ(glowOf(banner), nullptr);

  clock.advance(1s);
  // At 30 s the words change and the retry button takes the spinner's place, but the id stays the
  // same: it is one banner in a later stage, not a switch to another.
  EXPECT_EQ(banner->shownId(), "connection-banner");
  EXPECT_FALSE(banner->isSwitching());
  EXPECT_EQ(shownText(banner),
            "Still reconnecting · 30 s. Check your internet connection. Prices are frozen as of 14:03:07.");
  EXPECT_FALSE(spinnerShown(banner));
  RetryGlow* glow = glowOf(banner);
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->button()->label(), "Retry now");
  EXPECT_EQ(glow->button()->variant(), QkButtonVariant::warningOutlined);
  EXPECT_EQ(glow->button()->buttonHeight(), 34);
  // The inner banner stays empty through both stages of the outage.
  EXPECT_EQ(inner->height(), 0);

  // Retry now with the gateway back reconnects, and the banner goes.
  url.reset();
  // Logins have to be answered before any try gets through, or the connection would open and then
  // wait.
  answerLogins();
  settle(200);
  // The connection's own retry may have succeeded while the test settled. Then the button is no
  // longer offered and there is nothing to press.
  if (!conn->currentState().is(Kind::connected)) {
    QTest::mouseClick(glow->button(), Qt::LeftButton);
    ASSERT_TRUE(waitKind(Kind::connected));
  }
  EXPECT_EQ(banner->shownId(), "no-banner");
  EXPECT_EQ(banner->height(), 0);
  EXPECT_FALSE(banner->hasSecondTimer());
}

TEST_F(ConnectionBannerGatewayTest, RetryNowTriesAtOnce) {
  connected();
  auto* banner = host->add(params());
  host->show();
  outage();
  // One second past the limit of 30 s, so the button is there.
  clock.advance(31s);
  RetryGlow* glow = glowOf(banner);
  ASSERT_NE(glow, nullptr);
  url.reset();
  answerLogins();
  // Wait until the connection is between tries, then press.
  ASSERT_TRUE(waitFor([&] {
    const auto& s = conn->currentState();
    return s.is(Kind::connected) || (s.is(Kind::reconnecting) && s.nextAttemptUs() > clock.nowUs());
  }));
  // Counted just before the press, so that exactly one login more shows that the press itself led
  // to the try.
  const int before = int(logins().size());
  if (conn->currentState().is(Kind::reconnecting)) {
    QTest::mouseClick(glow->button(), Qt::LeftButton);
    ASSERT_TRUE(waitKind(Kind::connected));
    EXPECT_EQ(int(logins().size()), before + 1);
  }
  EXPECT_EQ(banner->shownId(), "no-banner");
}

TEST_F(ConnectionBannerGatewayTest, DelayedTicksShowThePolicyBody) {
  auto& c = connected();
  auto* banner = host->add(params());
  host->show();
  const int64_t now = wallNowUs();
  // All three ticks carry the same time, 5 s before the loop began, and 1.1 s of virtual time
  // passes after each. Lateness has to last over several ticks before the banner is checked.
  for (int i = 0; i < 3; ++i) {
    peer().send(tickMessage(QStringLiteral("A"), 1, 2, 0, now - 5'000'000));
    // Waits until the tick has come through the real socket; otherwise virtual time would move on
    // before the connection had seen it.
    ASSERT_TRUE(waitFor([&] { return forwarded.size() == i + 1; }));
    clock.advance(1100ms);
  }
  ASSERT_TRUE(c.pricesDelayed().value());
  EXPECT_EQ(banner->shownId(), "prices-delayed-banner");
  EXPECT_FALSE(spinnerShown(banner));
  EXPECT_EQ(glowOf(banner), nullptr);
  const struct {
    PriceDelayPolicy policy;
    const char* text;
  } cases[] = {
      {PriceDelayPolicy::warnOnly, "Prices delayed. Prices are reaching this device late."},
      {PriceDelayPolicy::pauseNewOrders,
       "Prices delayed. Prices are reaching this device late. New orders are paused while they are."},
      {PriceDelayPolicy::pauseAll,
       "Prices delayed. Prices are reaching this device late. New orders and closes are paused while they are."},
  };
  // Only the policy changes here, so the text has to follow that observable without a new tick or
  // state.
  for (const auto& k : cases) {
    policy.set(k.policy);
    EXPECT_EQ(shownText(banner), k.text);
  }
  // Caught up again: the banner goes.
  peer().send(tickMessage(QStringLiteral("A"), 1, 2, 0, *c.serverClock().nowUs()));
  ASSERT_TRUE(waitFor([&] { return !c.pricesDelayed().value(); }));
  EXPECT_EQ(banner->shownId(), "no-banner");
}

// ---- with state values of its own ----

class ConnectionBannerTest : public ::testing::Test {
 protected:
  void SetUp() override { QkMotion::setReduceMotion(true); }
  void TearDown() override {
    host.reset();
    QkMotion::setReduceMotion(false);
    // The glow test leaves this global switch on, so it is turned off after each test.
    debugHoldRetryGlowAtPeak().set(false);
  }
  ConnectionBannerParams params() {
    ConnectionBannerParams p;
    p.state = &state;
    p.pricesDelayed = &delayed;
    p.delayPolicy = &policy;
    // Only counts, so a test can tell whether the button reached this action or a newer one.
    p.onRetry = [this] { ++retries; };
    p.clock = &clock;
    return p;
  }
  SessionStatePtr reconnectingSince(int64_t firstFailureUs) {
    // The next try is always put 1 s ahead; the banner's count depends on the first failure alone.
    return SessionState::reconnecting(1, clock.nowUs() + 1'000'000, firstFailureUs);
  }

  VirtualClock clock;
  Observable<SessionStatePtr> state{SessionState::connecting()};
  Observable<bool> delayed{false};
  Observable<PriceDelayPolicy> policy{PriceDelayPolicy::warnOnly};
  int retries = 0;
  std::unique_ptr<BannerHost> host = std::make_unique<BannerHost>();
};

TEST(ConnectionBannerText, ElapsedTexts) {
  // The cases stand on both sides of each change of unit. Below 60 there are only seconds, below
  // 3600 minutes and seconds, and from there hours and minutes with the seconds dropped: 3661
  // gives 1 h 1 min. Hours do not turn into days, so 90061 is 25 h 1 min.
  const struct {
    int64_t n;
    const char* en;
    const char* zh;
  } cases[] = {
      {0, "0 s", "0 秒"},
      {59, "59 s", "59 秒"},
      {60, "1 min 0 s", "1 分 0 秒"},
      {3599, "59 min 59 s", "59 分 59 秒"},
      {3600, "1 h 0 min", "1 小時 0 分"},
      {3661, "1 h 1 min", "1 小時 1 分"},
      {90061, "25 h 1 min", "25 小時 1 分"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectionBanner::elapsedText(english(), c.n), QString::fromUtf8(c.en)) << c.n;
    EXPECT_EQ(ConnectionBanner::elapsedText(chinese(), c.n), QString::fromUtf8(c.zh)) << c.n;
  }
}

TEST_F(ConnectionBannerTest, NothingShowsOutsideReconnectingAndDelayedWhileConnected) {
  auto* banner = host->add(params());
  host->show();
  // Delayed prices count only while connected, so connecting and authFailed show nothing even with
  // the flag set. In the last case both reasons hold, and reconnecting wins.
  const struct {
    SessionStatePtr state;
    bool delayed;
    const char* id;
  } cases[] = {
      {SessionState::connecting(), true, "no-banner"},
      {SessionState::connected("s", 1), false, "no-banner"},
      {SessionState::connected("s", 1), true, "prices-delayed-banner"},
      {SessionState::authFailed(), true, "no-banner"},
      {SessionState::updateRequired(), false, "no-banner"},
      {SessionState::reconnecting(1, std::nullopt, clock.nowUs()), true, "connection-banner"},
  };
  for (const auto& c : cases) {
    state.set(c.state);
    delayed.set(c.delayed);
    EXPECT_EQ(banner->shownId(), c.id) << c.state->toString().toStdString();
    if (QString(c.id) == "no-banner") EXPECT_EQ(banner->height(), 0);
  }
}

TEST_F(ConnectionBannerTest, ElapsedTimeStartsAtTheFirstFailureOrWhenFirstSeen) {
  // Without a first-failure time it counts from when the banner saw it.
  state.set(SessionState::reconnecting(1, std::nullopt, 0));
  // These 5 s pass before the banner exists. The state gives 0 for the first failure, meaning none
  // is known, so the count starts at 0 s when the banner is made.
  clock.advance(5s);
  auto* seen = host->add(params());
  host->show();
  EXPECT_EQ(shownText(seen), "Reconnecting… 0 s. Prices are frozen.");
  clock.advance(3s);
  EXPECT_EQ(shownText(seen), "Reconnecting… 3 s. Prices are frozen.");

  // A banner made in the middle of a spell shows the whole time at once.
  const int64_t failedAt = clock.nowUs() - 75'000'000;
  // 75 s is past the limit of 30 s, so the new banner starts in its long form with 1 min 15 s.
  state.set(reconnectingSince(failedAt));
  auto* late = host->add(params());
  EXPECT_EQ(late->elapsedSeconds(), 75);
  EXPECT_TRUE(shownText(late).startsWith("Still reconnecting · 1 min 15 s."));

  // A clock behind the first failure shows 0 s.
  state.set(reconnectingSince(clock.nowUs() + 20'000'000));
  // The first failure lies 20 s ahead, which would count as minus 20. The count stops at 0, and
  // that brings back the short form.
  EXPECT_EQ(shownText(late), "Reconnecting… 0 s. Prices are frozen.");
}

// The shown span that holds exactly `text`, with its style.
std::optional<QkSpan> spanOf(const ConnectionBanner* banner, const QString& text) {
  // Finds the count only if it is a span of its own, apart from the words around it; that is what
  // lets it have a font of its own.
  for (auto* view : banner->findChildren<QkTextView*>())
    for (const QkSpan& s : view->spans())
      if (s.text == text) return s;
  return std::nullopt;
}

TEST_F(ConnectionBannerTest, TheCountIsInTabularFigures) {
  state.set(reconnectingSince(clock.nowUs()));
  auto* banner = host->add(params());
  host->show();
  clock.advance(11s);
  // The first case is in the short form at regular weight. The second is past 30 s, where the
  // count is part of the bold opening words.
  const struct {
    const char* count;
    int weight;
  } cases[] = {{"11 s", 400}, {"44 s", 700}};
  for (const auto& c : cases) {
    // 11 s and 33 s make the 44 s of the second case.
    if (c.weight == 700) clock.advance(33s);
    const auto span = spanOf(banner, QString::fromLatin1(c.count));
    ASSERT_TRUE(span && span->style) << c.count << " in " << shownText(banner).toStdString();
    const QkTextStyle& s = *span->style;
    // QFontInfo tells which font is really used, so a missing family that Qt replaces fails here,
    // where the requested name would still look right.
    EXPECT_EQ(QFontInfo(s.font).family(), "Inter UI Tabular") << c.count;
    EXPECT_EQ(s.size, 13);
    EXPECT_EQ(QFontInfo(s.font).weight(), c.weight) << c.count;
    // Every count is as wide as any other of its digits: the words after it hold still.
    EXPECT_EQ(s.width("11 s"), s.width("44 s")) << c.count;
    EXPECT_EQ(s.width("10 s"), s.width("88 s")) << c.count;
  }
  EXPECT_TRUE(shownText(banner).startsWith("Still reconnecting · 44 s."));
}

// The banner is a live region: its spoken label leaves the running count
// out, so a screen reader is not told every second; the texts still show it.
std::vector<QString>& namesHeard() {
  // Static because the accessibility handler is a plain function pointer: its lambda cannot
  // capture, so it needs a place it can reach without one.
  static std::vector<QString> list;
  return list;
}

TEST_F(ConnectionBannerTest, TheSpokenLabelStaysWhileTheSecondsCount) {
  namesHeard().clear();
  // Takes name changes from a kit banner or a direct child of one and ignores the rest of the
  // window. The previous handler is kept and put back at the end, as there is one for the whole
  // process.
  const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
    if (e->type() == QAccessible::NameChanged && e->object() &&
        (qobject_cast<QkBanner*>(e->object()) || e->object()->parent() && qobject_cast<QkBanner*>(e->object()->parent())))
      namesHeard().push_back(e->accessibleInterface() ? e->accessibleInterface()->text(QAccessible::Name) : QString());
  });
  state.set(reconnectingSince(clock.nowUs()));
  auto* banner = host->add(params());
  host->show();
  clock.advance(12s);
  auto* kit = banner->findChild<QkBanner*>();
  ASSERT_NE(kit, nullptr);
  const struct {
    std::chrono::seconds advance;
    const char* shown;
    const char* spoken;
  } cases[] = {
      {0s, "Reconnecting… 12 s. Prices are frozen.", "Reconnecting… Prices are frozen."},
      {1s, "Reconnecting… 13 s. Prices are frozen.", "Reconnecting… Prices are frozen."},
      {17s, "Still reconnecting · 30 s. Check your internet connection. Prices are frozen.",
       "Still reconnecting · Check your internet connection. Prices are frozen."},
      {1s, "Still reconnecting · 31 s. Check your internet connection. Prices are frozen.",
       "Still reconnecting · Check your internet connection. Prices are frozen."},
  };
  for (const auto& c : cases) {
    // The steps add up: after the 12 s above, the cases stand at 12, 13, 30 and 31 s, on both
    // sides of the change to the long form.
    clock.advance(c.advance);
    // Looked up again after each step, so the test does not depend on the same kit banner living
    // through the change at 30 s.
    kit = banner->findChild<QkBanner*>();
    ASSERT_NE(kit, nullptr);
    namesHeard().clear();
    clock.advance(0s);
    EXPECT_EQ(shownText(banner), QString::fromUtf8(c.shown));
    EXPECT_EQ(kit->accessibleName(), QString::fromUtf8(c.spoken)) << c.shown;
    // The parts inside the banner have names of their own, and a count left in one of them would
    // be read out as well.
    for (auto* text : kit->findChildren<QkTextView*>())
      EXPECT_FALSE(text->accessibleName().contains(QStringLiteral(" s."))) << text->accessibleName().toStdString();
  }
  // A second that only moves the count tells assistive technology nothing.
  namesHeard().clear();
  // 31 s to 32 s changes no words, so the text moves on while no name change may be heard.
  clock.advance(1s);
  EXPECT_EQ(shownText(banner),
            QStringLiteral("Still reconnecting · 32 s. Check your internet connection. Prices are frozen."));
  EXPECT_TRUE(namesHeard().empty()) << namesHeard().front().toStdString();
  QAccessible::installUpdateHandler(previous);
}

TEST_F(ConnectionBannerTest, TraditionalChineseTexts) {
  // Put on the window before the banner is made, so the banner finds its language by going up
  // through its parents.
  new LocalizationScope(host->window.get(), LocaleId{"zh", "Hant", {}});
  auto p = params();
  p.frozenAsOf = QStringLiteral("09:15:00");
  state.set(reconnectingSince(clock.nowUs()));
  auto* banner = host->add(p);
  host->show();
  clock.advance(12s);
  EXPECT_EQ(shownText(banner), QString::fromUtf8("正在重新連線… 12 秒。價格已凍結於 09:15:00。"));
  // 12 s and 18 s reach the limit of 30 s exactly, which already gives the long form and the
  // button.
  clock.advance(18s);
  EXPECT_EQ(shownText(banner), QString::fromUtf8("仍在重新連線 · 30 秒。請檢查您的網絡連線。價格已凍結於 09:15:00。"));
  ASSERT_NE(glowOf(banner), nullptr);
  EXPECT_EQ(glowOf(banner)->button()->label(), QString::fromUtf8("立即重試"));
  state.set(SessionState::connected("s", 1));
  delayed.set(true);
  policy.set(PriceDelayPolicy::pauseNewOrders);
  EXPECT_EQ(shownText(banner), QString::fromUtf8("價格延遲。此裝置收到的價格有延遲，期間暫停新訂單。"));
  // A change of language shows at once.
  LocalizationScope::of(banner)->setLocale(LocaleId{"en", {}, {}});
  EXPECT_EQ(shownText(banner), "Prices delayed. Prices are reaching this device late. New orders are paused while they are.");
}

TEST_F(ConnectionBannerTest, GlowLevelOverOneRun) {
  // One run lasts 3600 ms and holds three pulses of 1200 ms. The level climbs to 1 at 600, 1800
  // and 3000 ms and is back at 0 at the end of each pulse. levelAt() takes the share of the run,
  // so 300 ms goes in as 300 / 3600.
  const struct {
    double ms;
    double level;
  } cases[] = {{0, 0}, {300, 0.5}, {600, 1}, {900, 0.5}, {1200, 0}, {1800, 1}, {3000, 1}, {3600, 0}};
  for (const auto& c : cases) EXPECT_NEAR(RetryGlow::levelAt(c.ms / 3600.0), c.level, 1e-3) << c.ms;
}

TEST_F(ConnectionBannerTest, GlowPulsesAndRestartsEveryTenSecondsInVirtualTime) {
  QkMotion::setReduceMotion(false);
  // The failure is already 30 s old, so the button and its glow are there from the start and the
  // glow's time begins with the banner.
  state.set(reconnectingSince(clock.nowUs() - 30'000'000));
  auto* banner = host->add(params());
  host->show();
  RetryGlow* glow = glowOf(banner);
  ASSERT_NE(glow, nullptr);
  // Showing the window gave the first focusable control the focus.
  glow->button()->clearFocus();
  ASSERT_FALSE(glow->button()->hasFocus());
  clock.advance(300ms);
  EXPECT_NEAR(glow->level(), 0.5, 0.02);
  clock.advance(300ms);
  EXPECT_NEAR(glow->level(), 1, 0.02);
  clock.advance(600ms);
  EXPECT_NEAR(glow->level(), 0, 0.02);
  clock.advance(2400ms);  // 3.6 s: the run is over
  EXPECT_EQ(glow->level(), 0);
  // 8.6 s from the start: the run ended at 3.6 s, and the glow rests until 10 s.
  clock.advance(5000ms);
  EXPECT_EQ(glow->level(), 0);
  clock.advance(2000ms);  // 10.6 s from the start: the second run's first peak
  EXPECT_NEAR(glow->level(), 1, 0.02);

  // Keyboard focus on the button stops the glow until it leaves.
  glow->button()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(glow->level(), 0);
  glow->button()->clearFocus();
  // Virtual time has not moved since the focus came, so the glow returns to the same peak. Focus
  // hides the glow but does not restart its timing.
  EXPECT_NEAR(glow->level(), 1, 0.02);

  // The debug hold repaints without changing the level.
  debugHoldRetryGlowAtPeak().set(true);
  EXPECT_NEAR(glow->level(), 1, 0.02);

  // Reduced motion: no glow, and none after the next restart time either.
  QkMotion::setReduceMotion(true);
  EXPECT_EQ(glow->level(), 0);
  // Passes the next restart at 20 s, to show that a restart does not bring the glow back.
  clock.advance(10s);
  EXPECT_EQ(glow->level(), 0);
  // The button has to work without its glow.
  QTest::mouseClick(glow->button(), Qt::LeftButton);
  EXPECT_EQ(retries, 1);
}

TEST_F(ConnectionBannerTest, SwitchesOver200msUnlessMotionIsReduced) {
  QkMotion::setReduceMotion(false);
  auto* banner = host->add(params());
  host->show();
  state.set(reconnectingSince(clock.nowUs()));
  EXPECT_TRUE(banner->isSwitching());
  // Measured after 250 ms, when the 200 ms switch is over, and used below as the height of a
  // finished banner.
  const int full = [&] {
    clock.advance(250ms);
    return banner->height();
  }();
  EXPECT_FALSE(banner->isSwitching());
  EXPECT_GT(full, 0);
  // The per-second updates of one banner do not animate.
  clock.advance(1s);
  EXPECT_FALSE(banner->isSwitching());
  state.set(SessionState::connecting());
  EXPECT_TRUE(banner->isSwitching());
  // Half of the 200 ms, so the banner is still closing and its height lies between 0 and full.
  clock.advance(100ms);
  EXPECT_GT(banner->height(), 0);
  EXPECT_LT(banner->height(), full);
  clock.advance(150ms);
  EXPECT_FALSE(banner->isSwitching());
  EXPECT_EQ(banner->height(), 0);

  QkMotion::setReduceMotion(true);
  // With reduced motion the same change reaches the full height at once, without any time passing.
  state.set(reconnectingSince(clock.nowUs()));
  EXPECT_FALSE(banner->isSwitching());
  EXPECT_EQ(banner->height(), full);
}

TEST_F(ConnectionBannerTest, MovedIntoAWindowBannerScopeShowsNothing) {
  state.set(reconnectingSince(clock.nowUs()));
  auto* banner = host->add(params());
  host->show();
  ASSERT_EQ(banner->shownId(), "connection-banner");
  auto* body = new QWidget(host->window.get());
  new WindowBannerScope(body);
  EXPECT_TRUE(WindowBannerScope::covers(body));
  // A scope covers the widget it is set on and what lies inside it, not the window above.
  EXPECT_FALSE(WindowBannerScope::covers(host->window.get()));
  // The state does not change here: the move to a new parent alone has to make the banner look
  // again, clear itself and stop its timer.
  banner->setParent(body);
  EXPECT_TRUE(WindowBannerScope::covers(banner));
  EXPECT_EQ(banner->shownId(), "no-banner");
  EXPECT_EQ(banner->height(), 0);
  EXPECT_FALSE(banner->hasSecondTimer());
}

TEST_F(ConnectionBannerTest, NewObservablesAreFollowed) {
  auto* banner = host->add(params());
  host->show();
  Observable<SessionStatePtr> other{reconnectingSince(clock.nowUs())};
  auto p = params();
  p.state = &other;
  banner->setParams(p);
  EXPECT_EQ(banner->shownId(), "connection-banner");
  // The timer has to start for a state that was already reconnecting when the new observable came
  // in, with no change to announce it.
  EXPECT_TRUE(banner->hasSecondTimer());
  state.set(SessionState::connected("s", 1));  // the old one is no longer heard
  EXPECT_EQ(banner->shownId(), "connection-banner");
  other.set(SessionState::connecting());
  EXPECT_EQ(banner->shownId(), "no-banner");
  // Outside reconnecting there is no count to move, so the timer must not keep running.
  EXPECT_FALSE(banner->hasSecondTimer());
}

TEST_F(ConnectionBannerTest, NewRetryActionReachesTheShownButton) {
  // 40 s is past the limit, so the button is on screen before the action is replaced.
  state.set(reconnectingSince(clock.nowUs() - 40'000'000));
  auto* banner = host->add(params());
  host->show();
  RetryGlow* glow = glowOf(banner);
  ASSERT_NE(glow, nullptr);
  int other = 0;
  auto p = params();
  p.onRetry = [&] { ++other; };
  banner->setParams(p);
  EXPECT_EQ(glowOf(banner), glow);  // the same glow, its timing kept
  QTest::mouseClick(glow->button(), Qt::LeftButton);
  EXPECT_EQ(other, 1);
  // The old action must be replaced, not joined by the new one, or one press would start two
  // tries.
  EXPECT_EQ(retries, 0);
}

// ---- screenshots ----

class ConnectionBannerScreenshots : public ConnectionBannerTest,
                                    public ::testing::WithParamInterface<QkThemeMode> {
 protected:
  QString mode() const { return GetParam() == QkThemeMode::dark ? "dark" : "light"; }
  // Grabs the window down to its last banner.
  void save(BannerHost& h, const QString& name) {
    if (QWidget* f = h.window->focusWidget()) f->clearFocus();  // no focus ring, glows shown
    int bottom = 0;
    // The banners sit directly in the window, so their geometry is in window coordinates. Qt's
    // bottom() is the last row inside the widget, which is why the copy below is bottom + 1 high.
    for (auto* b : h.window->findChildren<ConnectionBanner*>()) bottom = std::max(bottom, b->geometry().bottom());
    const QString path = screenshotDir() + "/connection-banner-" + name + "-" + mode() + ".png";
    ASSERT_TRUE(checkedGrab(h.window.get()).copy(QRect(0, 0, h.window->width(), bottom + 1)).save(path))
        << path.toStdString();
  }
};

TEST_P(ConnectionBannerScreenshots, States) {
  host->theme.set(GetParam());
  // Motion is on here because the glow does not show when it is reduced.
  QkMotion::setReduceMotion(false);
  // 12 s and 45 s lie on both sides of the 30 s limit, so the picture holds the short and the long
  // form together.
  Observable<SessionStatePtr> early{reconnectingSince(clock.nowUs() - 12'000'000)};
  Observable<SessionStatePtr> late{reconnectingSince(clock.nowUs() - 45'000'000)};
  Observable<SessionStatePtr> live{SessionState::connected("s", 1)};
  Observable<bool> isDelayed{true};
  Observable<PriceDelayPolicy> pauseAll{PriceDelayPolicy::pauseAll};
  auto p = params();
  p.padding = QMargins(12, 8, 12, 8);
  p.frozenAsOf = QStringLiteral("14:03:07");
  p.state = &early;
  // add() takes the parameters by value, so p can be changed for the next banner without touching
  // this one.
  ConnectionBanner* earlyBanner = host->add(p);
  p.state = &late;
  ConnectionBanner* lateBanner = host->add(p);
  p.compact = true;
  ConnectionBanner* compactBanner = host->add(p);
  p.compact = false;
  p.state = &live;
  p.pricesDelayed = &isDelayed;
  p.delayPolicy = &pauseAll;
  ConnectionBanner* delayedBanner = host->add(p);
  host->window->resize(620, 560);
  host->show();
  // Less than a second, so the counts still read 12 s and 45 s.
  clock.advance(600ms);  // the glows at their first peak
  // Each state shows its own words; only the long waits offer the glowing retry.
  const QString stillText =
      QStringLiteral("Still reconnecting · 45 s. Check your internet connection. Prices are frozen as of 14:03:07.");
  EXPECT_EQ(shownText(earlyBanner), "Reconnecting… 12 s. Prices are frozen as of 14:03:07.");
  EXPECT_EQ(shownText(lateBanner), stillText);
  EXPECT_EQ(shownText(compactBanner), stillText);
  EXPECT_EQ(shownText(delayedBanner),
            "Prices delayed. Prices are reaching this device late. New orders and closes are paused while they are.");
  for (auto [banner, glows] : {std::pair{earlyBanner, false}, std::pair{lateBanner, true},
                               std::pair{compactBanner, true}, std::pair{delayedBanner, false}}) {
    RetryGlow* glow = glowOf(banner);
    EXPECT_EQ(glow != nullptr && glow->isVisible(), glows) << shownText(banner).toStdString();
  }
  save(*host, "states");

  auto zhWindow = std::make_unique<BannerHost>();
  // Each host has a theme controller of its own, so the mode has to be set again.
  zhWindow->theme.set(GetParam());
  new LocalizationScope(zhWindow->window.get(), LocaleId{"zh", "Hant", {}});
  auto z = params();
  z.padding = QMargins(12, 8, 12, 8);
  z.frozenAsOf = QStringLiteral("14:03:07");
  z.state = &early;
  ConnectionBanner* zhEarly = zhWindow->add(z);
  z.state = &late;
  ConnectionBanner* zhLate = zhWindow->add(z);
  z.state = &live;
  z.pricesDelayed = &isDelayed;
  z.delayPolicy = &pauseAll;
  ConnectionBanner* zhDelayed = zhWindow->add(z);
  zhWindow->window->resize(620, 400);
  zhWindow->show();
  // The clock now stands 1.2 s past the start, and the counts have moved on by a second. The
  // checks below therefore look at the words and the unit, not at the number.
  clock.advance(600ms);
  // The same states in the window's language, the time in its own words.
  EXPECT_TRUE(shownText(zhEarly).startsWith(QStringLiteral("正在重新連線…"))) << shownText(zhEarly).toStdString();
  EXPECT_TRUE(shownText(zhEarly).contains(QStringLiteral("價格已凍結於 14:03:07。")));
  EXPECT_TRUE(shownText(zhLate).startsWith(QStringLiteral("仍在重新連線 ·"))) << shownText(zhLate).toStdString();
  EXPECT_TRUE(shownText(zhLate).contains(QStringLiteral(" 秒")));
  EXPECT_TRUE(shownText(zhDelayed).startsWith(QStringLiteral("價格延遲。"))) << shownText(zhDelayed).toStdString();
  // No English sentence may be left over in the Chinese window.
  for (ConnectionBanner* b : {zhEarly, zhLate, zhDelayed})
    EXPECT_FALSE(shownText(b).contains(QStringLiteral("Prices"))) << shownText(b).toStdString();
  save(*zhWindow, "states-zh");
}

// Runs the test once in each theme. The name also ends the picture's file name through mode(), so
// the two runs do not overwrite each other.
INSTANTIATE_TEST_SUITE_P(Themes, ConnectionBannerScreenshots,
                         ::testing::Values(QkThemeMode::light, QkThemeMode::dark),
                         [](const auto& info) { return info.param == QkThemeMode::dark ? "dark" : "light"; });

}  // namespace
}  // namespace qk::test
