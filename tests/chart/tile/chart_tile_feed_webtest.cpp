/*
 * Runs chart tiles with live pages against the test gateway and checks when they subscribe to
 * bars, which history pages they ask for and what reaches the chart. Each test creates the shared
 * subscriptions first, then sets onBarsRequest, the gateway's answer to history requests, and only
 * then adds tiles, because a tile asks for its first page as it loads. The results are read from
 * three places: the tile's status, the messages the gateway received and the commands the tile's
 * bridge sent. Waits poll for things that must happen, while a settle call comes before checks
 * that something did not happen.
 */
#include "chart/tile/chart_tile_status_view.h"
#include "chart_tile_fixture.h"
#include "qk_ui/components/qk_button.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace qk {
namespace {

using test::barsAnswer;

// A tile finds its status view and its labels by type or object name, so renaming
// "chart-history-text" in the view makes statusText dereference null.
class ChartTileFeedTest : public test::ChartTileFixture {
 protected:
  // Answers every first page (toUs 0) with `count` bars.
  void answerFirstPages(int count) {
    // The count is captured by value because the handler outlives this call. Requests with any
    // other to_us get no answer, so older pages stay pending unless a test answers them.
    onBarsRequest = [count](test::GatewayPeer& peer, const v0::ClientMessage& m) {
      if (m.bars_request().to_us() == 0) peer.send(barsAnswer(m.bars_request(), count));
    };
  }
  ChartTileStatusView* statusOf(ChartTile& t) { return t.findChild<ChartTileStatusView*>(); }
  QString statusText(ChartTile& t) { return t.findChild<QLabel*>("chart-history-text")->text(); }
};

// Two tiles on the same symbol and timeframe hold one key with a count of 2, so the gateway sees
// one subscribe, and one unsubscribe only when the second tile is gone.
TEST_F(ChartTileFeedTest, TilesShareOneSubscriptionAndTakeEachOthersPagesAsOlder) {
  makeSubscriptions(connected());
  answerFirstPages(30);
  ChartTile& a = addTile();
  ASSERT_TRUE(test::waitFor([&] { return a.status() == ChartTile::HistoryStatus::loaded; }));
  ChartTile& b = addTile();
  ASSERT_TRUE(test::waitFor([&] { return b.status() == ChartTile::HistoryStatus::loaded; }));
  // Leaves time for a stray second subscribe or a prepend to arrive. Without it the checks below
  // could pass too early.
  settle(100);
  EXPECT_EQ(subscriptionLog(), QStringList({"+EURUSD|1"}));
  EXPECT_EQ(subs->count("EURUSD", v0::TIMEFRAME_M1), 2);
  // A's chart got B's first page as an older page: nothing older, so no prepend.
  EXPECT_EQ(barsCommands(a, "set"), 1);
  EXPECT_EQ(barsCommands(a, "prepend"), 0);
  // The UUID v4 request ids, no limit.
  // (The page may also ask for older bars on its own.)
  QList<v0::BarsRequest> reqs;
  for (const auto& r : requests())
    if (r.to_us() == 0) reqs << r;
  // Sharing covers the subscription only: each tile still sends its own first-page request, with
  // its own id.
  ASSERT_EQ(reqs.size(), 2);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                  .match(QString::fromStdString(reqs[0].request_id()))
                  .hasMatch());
  EXPECT_EQ(reqs[0].limit(), 0u);
  EXPECT_NE(reqs[0].request_id(), reqs[1].request_id());

  // Another tile's older page goes to prepend when it is older.
  v0::BarsRequest other = reqs[1];
  // The copy keeps the symbol and timeframe of B's request, but neither tile sent this id. The
  // five bars open 10 to 6 minutes before the first page's first bar, so both charts have to take
  // them as older.
  other.set_request_id("someone-else");
  peer().send(barsAnswer(other, 5, 1'767'225'600'000'000LL - 10 * 60'000'000));
  ASSERT_TRUE(test::waitFor([&] { return barsCommands(a, "prepend") == 1 && barsCommands(b, "prepend") == 1; }));

  // Destroys the tile behind a, which must not be used from here on; b stays valid. The count
  // drops from 2 to 1, so no unsubscribe may follow until the clear below.
  tiles.erase(tiles.begin());
  settle(100);
  EXPECT_EQ(subscriptionLog(), QStringList({"+EURUSD|1"}));
  tiles.clear();
  ASSERT_TRUE(test::waitFor([&] { return subscriptionLog().size() == 2; }));
  EXPECT_EQ(subscriptionLog(), QStringList({"+EURUSD|1", "-EURUSD|1"}));
}

// Changing the timeframe must release the old key and take the new one, in that order: "-EURUSD|1"
// comes before "+EURUSD|5" in the log.
TEST_F(ChartTileFeedTest, TimeframeChangeMovesTheReferenceAndAsksForANewFirstPage) {
  makeSubscriptions(connected());
  answerFirstPages(10);
  ChartTile& t = addTile();
  ASSERT_TRUE(test::waitFor([&] { return t.status() == ChartTile::HistoryStatus::loaded; }));
  ChartTabState tab = t.tab();
  tab.timeframe = v0::TIMEFRAME_H1;
  t.setTab(tab);
  // Keeps the last request with to_us 0, skipping older-page requests the page may send on its
  // own. With no match it returns a default message.
  auto lastFirstPage = [this] {
    v0::BarsRequest last;
    for (const auto& r : requests())
      if (r.to_us() == 0) last = r;
    return last;
  };
  ASSERT_TRUE(test::waitFor(
      [&] { return subscriptionLog().size() == 3 && lastFirstPage().timeframe() == v0::TIMEFRAME_H1; }));
  EXPECT_EQ(subscriptionLog(), QStringList({"+EURUSD|1", "-EURUSD|1", "+EURUSD|5"}));
  // Held keys, reloads with the same key keep one reference.
  t.host().view().reload();
  ASSERT_TRUE(test::waitFor([&] { return t.pageLoads() >= 3; }, std::chrono::seconds(20)));
  // A reload that took a second reference would show 2 here, and clearing the tiles would then
  // leave the key subscribed.
  EXPECT_EQ(subs->count("EURUSD", v0::TIMEFRAME_H1), 1);
  tiles.clear();
  ASSERT_TRUE(test::waitFor([&] { return subscriptionLog().size() == 4; }));
  EXPECT_EQ(subscriptionLog().last(), "-EURUSD|5");
}

// Three keys are held, but two tiles still wait for their first page when the connection drops.
// The log must grow from 3 to 6 entries and the first-page requests by exactly 2, as USDJPY
// already has its bars.
TEST_F(ChartTileFeedTest, ReconnectResendsHeldKeysInOrderAndAsksPendingFirstPagesAgain) {
  makeSubscriptions(connected());
  // Only USDJPY's first page is answered.
  onBarsRequest = [](test::GatewayPeer& peer, const v0::ClientMessage& m) {
    if (m.bars_request().symbol() == "USDJPY") peer.send(barsAnswer(m.bars_request(), 3));
  };
  addTile("GBPUSD", v0::TIMEFRAME_H4);
  addTile("EURUSD");
  ChartTile& answered = addTile("USDJPY", v0::TIMEFRAME_D1);
  ASSERT_TRUE(test::waitFor([&] { return answered.status() == ChartTile::HistoryStatus::loaded; }));
  ASSERT_TRUE(test::waitFor([&] { return subscriptionLog().size() == 3; }));
  auto firstPages = [this] {
    QList<v0::BarsRequest> out;
    for (const auto& r : requests())
      if (r.to_us() == 0) out << r;
    return out;
  };
  const int before = int(firstPages().size());
  peer().abort();
  expectReconnectOnBackoff();
  ASSERT_TRUE(test::waitFor([&] { return subscriptionLog().size() == 6 && int(firstPages().size()) == before + 2; }));
  // The order is the one the tiles were added in. It is not alphabetical, so a resend from a
  // sorted container would fail here.
  EXPECT_EQ(subscriptionLog().mid(3), QStringList({"+GBPUSD|6", "+EURUSD|1", "+USDJPY|7"}));
  QStringList again;
  for (const auto& r : firstPages().mid(before)) again << QString::fromStdString(r.symbol());
  // Sorted because the order in which pending pages are asked again is not part of this check.
  again.sort();
  EXPECT_EQ(again, QStringList({"EURUSD", "GBPUSD"}));
}

TEST_F(ChartTileFeedTest, OfflineLoadFailsAtOnceThenLoadsOnConnectAndRetryUsesANewId) {
  answerLogins();
  make();  // not started: offline
  makeSubscriptions(*conn);
  ChartTile& t = addTile();
  EXPECT_EQ(t.status(), ChartTile::HistoryStatus::failed);
  EXPECT_EQ(statusText(t), "Couldn't load chart history");
  EXPECT_TRUE(t.findChild<QkButton*>("chart-history-retry")->isVisible());
  // Refused first page, then the connection comes: asked again without any action.
  onBarsRequest = [this](test::GatewayPeer& peer, const v0::ClientMessage& m) {
    // The request being handled is already counted, so the first one sees a size of 1 and is
    // refused. Later ones get a page without bars.
    if (requests().size() == 1)
      peer.send(test::errorMessage(v0::ERROR_CODE_UNKNOWN_SYMBOL, "unknown", m.client_seq()));
    else
      peer.send(barsAnswer(m.bars_request(), 0));
  };
  conn->start();
  ASSERT_TRUE(waitKind(test::Kind::connected));
  // The status was already failed while offline, so the request count is needed to tell that the
  // refusal came from the gateway.
  ASSERT_TRUE(test::waitFor([&] { return requests().size() == 1 && t.status() == ChartTile::HistoryStatus::failed; }));
  EXPECT_EQ(subscriptionLog(), QStringList({"+EURUSD|1"}));
  QTest::mouseClick(t.findChild<QkButton*>("chart-history-retry"), Qt::LeftButton);
  // A valid answer with no bars ends as empty, not as loaded or failed.
  ASSERT_TRUE(test::waitFor([&] { return t.status() == ChartTile::HistoryStatus::empty; }));
  EXPECT_NE(requests()[0].request_id(), requests()[1].request_id());
  EXPECT_EQ(statusText(t), "No data for this period");
}

TEST_F(ChartTileFeedTest, OlderPagesErrorsAndMalformedBarsKeepTheChartAsItIs) {
  makeSubscriptions(connected());
  // The test's own older-page requests; the page may ask for others itself.
  constexpr int64_t kRefused = 1'700'000'000'000'000LL, kHuge = 1'700'000'060'000'000LL;
  onBarsRequest = [&](test::GatewayPeer& peer, const v0::ClientMessage& m) {
    const auto& r = m.bars_request();
    if (r.to_us() == 0) {
      // A first page with one column short.
      v0::ServerMessage bad = barsAnswer(r, 4);
      // Leaves four opens but three closes.
      bad.mutable_bars()->mutable_close()->RemoveLast();
      peer.send(bad);
    } else if (r.to_us() == kRefused) {
      peer.send(test::errorMessage(v0::ERROR_CODE_INTERNAL, "busy", m.client_seq()));
    } else if (r.to_us() == kHuge) {
      // The bars open one second after the epoch, far older than the chart's, so only the high can
      // get them refused. 2^60 lies above 2^53, up to which a double holds each integer exactly.
      v0::ServerMessage huge = barsAnswer(r, 2, 1'000'000);
      huge.mutable_bars()->set_high(0, int64_t(1) << 60);
      peer.send(huge);
    }
  };
  ChartTile& t = addTile();
  ASSERT_TRUE(test::waitFor([&] { return t.status() == ChartTile::HistoryStatus::failed; }));
  EXPECT_TRUE(logs.containsPrefix("chart bridge: bars refused (Bars EURUSD: columns have different lengths"));
  // A good first page through Retry, then older pages: an error shows nothing,
  // values beyond the exact range are dropped.
  onBarsRequest = [inner = onBarsRequest](test::GatewayPeer& peer, const v0::ClientMessage& m) {
    if (m.bars_request().to_us() == 0) peer.send(barsAnswer(m.bars_request(), 4));
    else inner(peer, m);
  };
  t._retry();
  ASSERT_TRUE(test::waitFor([&] { return t.status() == ChartTile::HistoryStatus::loaded; }));
  for (int64_t to : {kRefused, kHuge}) {
    // Emits the bridge's signal as if the page had asked. The request is then looked up by its
    // to_us, since the page may send others in between.
    emit t.host().bridge().userAction(ChartNeedOlderBars{to});
    ASSERT_TRUE(test::waitFor([&] {
      for (const auto& r : requests())
        if (r.to_us() == to) return true;
      return false;
    }));
    settle(100);
  }
  EXPECT_EQ(t.status(), ChartTile::HistoryStatus::loaded);
  EXPECT_EQ(barsCommands(t, "prepend"), 0);
  EXPECT_TRUE(logs.containsPrefix("chart bridge: older bars refused ("));
  // A live update beyond the range is dropped the same way; a good one goes through.
  v0::ServerMessage u;
  u.mutable_bar_update()->set_symbol("EURUSD");
  u.mutable_bar_update()->set_timeframe(v0::TIMEFRAME_M1);
  // This is the open time of the fourth and last bar of the loaded page, at minute 3. Open and
  // close match that bar too, so the high alone is out of range.
  u.mutable_bar_update()->set_open_us(1'767'225'600'000'000LL + 3 * 60'000'000);
  u.mutable_bar_update()->set_open(108'003);
  u.mutable_bar_update()->set_high(int64_t(1) << 62);
  u.mutable_bar_update()->set_low(108'000);
  u.mutable_bar_update()->set_close(108'004);
  peer().send(u);
  ASSERT_TRUE(test::waitFor([&] { return logs.containsPrefix("chart bridge: bar update refused ("); }));
  // Refused updates keep coming several times a second: one line per symbol.
  peer().send(u);
  peer().send(u);
  settle(100);
  EXPECT_EQ(logs.lines().filter(QStringLiteral("chart bridge: bar update refused (")).size(), 1);
  u.mutable_bar_update()->set_high(108'010);
  peer().send(u);
  // The tile runs on the fixture's clock, so the test moves it forward itself instead of sleeping.
  clock.advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(test::waitFor([&] { return updateCommands(t) >= 1; }));
}

}  // namespace
}  // namespace qk
