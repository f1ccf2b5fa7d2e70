#pragma once

// A trade-lines chart with its real page, over the real positions and
// pending-orders stores and a real outbox file, connected to the local test
// gateway over the pinned socket. Drops come in as the page reports them.

#include "chart/in_app_chart_web_view.h"
#include "chart/trade_lines/trade_lines_chart.h"
#include "core/frame_clock.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/theme/qk_fonts.h"
#include "trade/changes/changes_fixture.h"
#include "trade/order_outbox.h"

#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>

namespace qk::test {

inline constexpr int64_t kLinesT0 = 1'767'225'600'000'000LL;

class TradeLinesFixture : public ChangesFixture {
 protected:
  using json = nlohmann::ordered_json;

  void TearDown() override {
    window.reset();
    pending.reset();
    positions.reset();
    ChangesFixture::TearDown();
    idle.reset();
  }

  // Connects, lists EURUSD and GBPUSD, sends the account with `list` and
  // opens the chart on EURUSD.
  void start(const std::vector<v0::Position>& list, bool outboxSession = true) {
    startStores(list, outboxSession);
    openChart();
  }

  void startStores(const std::vector<v0::Position>& list, bool outboxSession = true) {
    if (outboxSession) {
      openConnected();
    } else {
      // The outbox follows a connection that never signs in: no session account.
      make().start();
      ASSERT_TRUE(waitKind(Kind::connected));
      idle = std::make_unique<Connection>(inputs());
      db = OutboxDb::file(path());
      outbox = awaitTask(OrderOutbox::open(db, outboxLinkOf(*idle, server, &outboxClock)));
    }
    positions = std::make_unique<PositionsStore>(*conn, &frames);
    pending = std::make_unique<PendingOrdersStore>(*conn, &frames);
    pending->attachOutbox(*outbox);
    listSymbols({"EURUSD", "GBPUSD"});
    v0::ServerMessage snapshot;
    auto* account = snapshot.mutable_snapshot()->mutable_account();
    account->set_account_id(this->account);
    account->set_currency("USD");
    for (const auto& p : list) *snapshot.mutable_snapshot()->add_positions() = p;
    send(snapshot);
  }

  // A themed, localized window (not shown yet).
  void makeWindow() {
    QkFonts::ensureRegistered();
    window = std::make_unique<QWidget>();
    window->resize(900, 520);
    themeHost = QkThemeHost::install(window.get(), AppTheme::dark(kTestAccent));
    themeHost->follow(&theme, AppTheme::light(kTestAccent), AppTheme::dark(kTestAccent));
    scope = new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
  }

  void openChart() {
    makeWindow();
    ChartHostInputs h;
    h.symbol = "EURUSD";
    h.timeframe = v0::TIMEFRAME_H1;
    h.digits = 5;
    h.description = "Euro vs US Dollar";
    chart = new TradeLinesChart(
        h, [this](ChartBridge&, const QString&, v0::Timeframe) { ++loads; }, linesInputs(), clock, window.get());
    chart->setGeometry(0, 0, 900, 520);
    QObject::connect(&chart->host().bridge(), &ChartBridge::commandSent, chart, [this](const QString& c) {
      const json j = json::parse(c.toStdString());
      if (j["t"] == "lines") linesSent << j["lines"];
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitFor([&] { return loads >= 1; }, std::chrono::seconds(20)));
  }

  TradeLinesInputs linesInputs() {
    TradeLinesInputs in;
    in.trading = ChartTrading{pending.get(), outbox.get(), positions.get()};
    in.oneClick = [this] { return oneClick; };
    in.closePosition = [this](const v0::Position& p, std::optional<QRect> anchor) {
      closed << std::pair{p.position_id(), anchor};
    };
    in.editOrder = [this](const DisplayPendingOrder& o) { edited << o.orderId; };
    in.chipBottom = 36;
    return in;
  }

  TradeLinesController& lines() { return *chart->controller(); }

  // The page's report of a released (or moving) line.
  void report(const std::string& text) { chart->host().view().channelObject()->post(QString::fromStdString(text)); }
  void drop(const QString& id, int64_t price, bool lower = false) {
    const int before = linesSent.size();
    json r{{"t", "action"}, {"action", "line_drag"}, {"id", id.toStdString()}, {"price", price}, {"released", true}};
    if (lower) r["lower"] = true;
    report(r.dump());
    // Every released drop sends the full list again.
    ASSERT_TRUE(waitFor([&] { return linesSent.size() > before; }));
  }
  void dragging(const QString& id, int64_t price) {
    report(json{{"t", "action"}, {"action", "line_drag"}, {"id", id.toStdString()}, {"price", price}, {"released", false}}
               .dump());
    pump(50);
  }

  // The line of that id as last built, or none.
  std::optional<ChartTradeLine> line(const QString& id) {
    for (const auto& l : lines().lines())
      if (l.id == id) return l;
    return std::nullopt;
  }
  // Waits until the page has the list as the controller last built it
  // (lists go out at the next frame).
  bool pageCaughtUp() {
    return waitFor([&] {
      json now = json::array();
      for (const auto& l : lines().lines()) now.push_back(l.toJson());
      return !linesSent.isEmpty() && linesSent.last() == now;
    });
  }
  // The line of that id in the last list the page got.
  json sentLine(const QString& id) const {
    if (linesSent.isEmpty()) return nullptr;
    for (const auto& l : linesSent.last())
      if (l["id"] == id.toStdString()) return l;
    return nullptr;
  }

  // The modifications the gateway got, without their fresh keys.
  QStringList wire() const {
    QStringList out;
    for (const auto& m : gateway.received()) {
      if (m.has_modify_position()) {
        v0::ModifyPosition c = m.modify_position();
        c.clear_client_request_id();
        out << QString::fromStdString("position " + c.ShortDebugString());
      } else if (m.has_modify_order()) {
        v0::ModifyOrder c = m.modify_order();
        c.clear_client_request_id();
        out << QString::fromStdString("order " + c.ShortDebugString());
      }
    }
    return out;
  }

  static v0::NewOrder buyLimit(int64_t price, int64_t sl = 0, int64_t expirationUs = 0) {
    v0::NewOrder o;
    o.set_symbol("EURUSD");
    o.set_side(v0::SIDE_BUY);
    o.set_type(v0::ORDER_TYPE_BUY_LIMIT);
    o.set_volume(2'000);
    o.set_price(price);
    o.set_sl(sl);
    o.set_expiration_us(expirationUs);
    return o;
  }

  // Places a resting order through the outbox and waits until the store describes it.
  DisplayPendingOrder placeOrder(v0::NewOrder order) {
    const OutboxEntry e = submit(std::move(order));
    DisplayPendingOrder found;
    EXPECT_TRUE(waitFor([&] {
      for (const auto& o : *pending->orders().value())
        if (o->clientOrderId == e.key) {
          found = *o;
          return true;
        }
      return false;
    }));
    return found;
  }

  static v0::Position position(uint64_t id, v0::Side side, int64_t open, int64_t sl = 0, int64_t tp = 0,
                               uint32_t trailing = 0, const char* symbol = "EURUSD") {
    v0::Position p = positionOf(id, symbol, side, 1000, open, kLinesT0 + int64_t(id));
    p.set_sl(sl);
    p.set_tp(tp);
    p.set_trailing_points(trailing);
    return p;
  }

  void sendPosition(const v0::Position& p) {
    v0::ServerMessage m;
    *m.mutable_position_update()->mutable_position() = p;
    send(m);
  }

  // The newest outbox entry's key once the gateway has its command.
  QString newestKey() {
    EXPECT_TRUE(waitFor([&] { return outbox->entries().value() && !outbox->entries().value()->empty(); }));
    return outbox->entries().value()->back().key;
  }

  std::unique_ptr<Connection> idle;
  VirtualClock frameTime;
  FrameClock frames{frameTime, false};
  std::unique_ptr<PositionsStore> positions;
  std::unique_ptr<PendingOrdersStore> pending;
  QkThemeController theme;
  QkThemeHost* themeHost = nullptr;
  LocalizationScope* scope = nullptr;
  std::unique_ptr<QWidget> window;
  TradeLinesChart* chart = nullptr;
  int loads = 0;
  bool oneClick = false;
  QList<json> linesSent;
  QList<std::pair<uint64_t, std::optional<QRect>>> closed;
  QList<uint64_t> edited;
};

}  // namespace qk::test
