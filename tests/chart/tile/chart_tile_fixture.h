/*
 * Puts tiles into a shown window, gives them one connection, one subscription object and one
 * clock, and records the traffic on both sides of them. What a tile sends to the gateway is read
 * back through requests and subscriptionLog; what its bridge sends to the page is collected per
 * tile in commands. A test calls makeSubscriptions before addTile, since addTile passes on
 * whatever subs holds at that moment. Incoming history requests go to onBarsRequest, which a test
 * may swap at any time.
 */
#pragma once

// Chart tiles with their real pages against the local test gateway over the
// pinned socket, in virtual time.

#include "chart/chart_host.h"
#include "chart/in_app_chart_web_view.h"
#include "chart/tile/bars_subscriptions.h"
#include "chart/tile/chart_tile.h"
#include "core/connection/connection_fixture.h"

#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>

namespace qk::test {

// Echoes the id, symbol and timeframe of the request and fills all columns to the same length.
// Bars are one minute apart whatever the timeframe. With the defaults, bar 0 has open 108000, high
// 108005, low 107995 and close 108001, and bar 1 opens at 108001. A count of 0 gives a valid page
// without bars.
inline v0::ServerMessage barsAnswer(const v0::BarsRequest& r, int count, int64_t firstUs = 1'767'225'600'000'000LL,
                                    int64_t price = 108'000) {
  v0::ServerMessage m;
  auto* b = m.mutable_bars();
  b->set_request_id(r.request_id());
  b->set_symbol(r.symbol());
  b->set_timeframe(r.timeframe());
  for (int i = 0; i < count; ++i) {
    b->add_open_us(firstUs + int64_t(i) * 60'000'000);
    b->add_open(price + i);
    b->add_high(price + i + 5);
    b->add_low(price + i - 5);
    b->add_close(price + i + 1);
    b->add_tick_volume(10);
  }
  return m;
}

class ChartTileFixture : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    // Registered once; onBarsRequest is looked up on each message, and while it is empty the
    // request stays unanswered.
    gateway.on(v0::ClientMessage::kBarsRequest, [this](GatewayPeer& peer, const v0::ClientMessage& m) {
      if (onBarsRequest) onBarsRequest(peer, m);
    });
    window = std::make_unique<QWidget>();
    window->resize(1000, 500);
    window->show();
  }
  void TearDown() override {
    // Tiles go first: they hold a raw pointer to subs and are children of the window, which would
    // otherwise delete them before their unique_ptr does.
    tiles.clear();
    subs.reset();
    window.reset();
    ConnectionFixture::TearDown();
  }

  void makeSubscriptions(Connection& c) { subs = std::make_unique<BarsSubscriptions>(c); }

  ChartTile& addTile(const QString& symbol = "EURUSD", v0::Timeframe tf = v0::TIMEFRAME_M1, bool waitLoad = true) {
    ChartTileInputs in;
    in.tab.id = QStringLiteral("tab-%1").arg(tiles.size());
    in.tab.symbol = symbol;
    in.tab.timeframe = tf;
    in.connection = conn.get();
    in.subscriptions = subs.get();
    in.digitsFor = [](const QString&) { return 5; };
    in.clock = &clock;
    in.chordClock = &clock;
    auto tile = std::make_unique<ChartTile>(std::move(in), window.get());
    tile->setGeometry(0, 0, 500, 400);
    tile->show();
    ChartTile& t = *tile;
    // Connected before waiting for the page, so the commands of the first load are recorded.
    QObject::connect(&t.host().bridge(), &ChartBridge::commandSent, &t,
                     [this, p = &t](const QString& c) { commands[p] << nlohmann::json::parse(c.toStdString()); });
    tiles.push_back(std::move(tile));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a reference.
    if (waitLoad) EXPECT_TRUE(waitFor([&] { return t.pageLoads() >= 1; }, std::chrono::seconds(20)));
    return t;
  }

  QList<v0::BarsRequest> requests() const {
    QList<v0::BarsRequest> out;
    for (const auto& m : gateway.receivedOf(v0::ClientMessage::kBarsRequest)) out << m.bars_request();
    return out;
  }
  QStringList subscriptionLog() const {
    QStringList out;
    for (const auto& m : gateway.received()) {
      if (m.has_subscribe_bars())
        out << "+" + QString::fromStdString(m.subscribe_bars().symbol()) + "|" +
                   QString::number(m.subscribe_bars().timeframe());
      if (m.has_unsubscribe_bars())
        out << "-" + QString::fromStdString(m.unsubscribe_bars().symbol()) + "|" +
                   QString::number(m.unsubscribe_bars().timeframe());
    }
    return out;
  }
  // The bars commands the tile's bridge sent, by mode ("set" or "prepend").
  int barsCommands(ChartTile& t, const std::string& mode) {
    int n = 0;
    for (const auto& c : commands[&t]) n += c.value("t", "") == "bars" && c.value("mode", "") == mode;
    return n;
  }
  int updateCommands(ChartTile& t) {
    int n = 0;
    for (const auto& c : commands[&t]) n += c.value("t", "") == "update";
    return n;
  }

  std::function<void(GatewayPeer&, const v0::ClientMessage&)> onBarsRequest;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<BarsSubscriptions> subs;
  // Held by pointer, so references from addTile survive the vector growing.
  std::vector<std::unique_ptr<ChartTile>> tiles;
  std::map<ChartTile*, QList<nlohmann::json>> commands;
};

}  // namespace qk::test
