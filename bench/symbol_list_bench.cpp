// The real Market Watch panel offscreen with an account of 10,000 symbols,
// all of them on the list, signed in to the local test gateway on a thread
// of its own, which answers every symbol spec request.
// - search: typing a name that matches one row, then clearing the field:
//   the longest UI stall after each (the largest gap between runs of a 1 ms
//   timer), the row widgets that exist, resident memory before and after;
// - scrolling to the end of the list: the longest stall and the row widgets;
// - the symbol spec requests of the rows: the most that reached the
//   gateway within any 100 ms, the time until all were there, and an order
//   sent in the middle of them: from its send to its arrival at the gateway.
//
//   QT_QPA_PLATFORM=offscreen ./symbol_list_bench      (QK_SYMBOLS: another count)
//   QK_SLOW_EVENTS=MS: also prints each probe gap and each event longer than MS.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "bench_wait.h"
#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "gateway_thread.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/market_watch_screen.h"
#include "market/view/watchlist_parts.h"
#include "market/watchlist.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/net/pin_trust.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "slow_events.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"
#include "ui_bench_support.h"

namespace {

using namespace qk;
using namespace qk::bench;

int symbolCount() {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue("QK_SYMBOLS", &ok);
  return ok && n > 0 ? n : 10'000;
}

int64_t steadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double rssMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// The largest gap between runs of a 1 ms timer, less the millisecond.
class StallProbe {
 public:
  StallProbe() {
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      const int64_t now = steadyUs();
      _worstUs = std::max(_worstUs, now - _lastUs - 1000);
      if (_limitUs > 0 && now - _lastUs - 1000 > _limitUs)
        std::fprintf(stderr, "stall: %.1f ms, ending at %.1f ms\n", double(now - _lastUs - 1000) / 1000.0,
                     double(now % 100'000'000) / 1000.0);
      _lastUs = now;
    });
  }
  void start() {
    _worstUs = 0;
    _lastUs = steadyUs();
    _timer.start(1);
  }
  double stopMs() {
    _timer.stop();
    return double(std::max<int64_t>(0, _worstUs)) / 1000.0;
  }

 private:
  QTimer _timer;
  int64_t _lastUs = 0;
  int64_t _worstUs = 0;
  int64_t _limitUs = slowEventsLimitNs() / 1000;
};

std::vector<v0::SymbolBrief> symbols(int n) {
  std::vector<v0::SymbolBrief> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    v0::SymbolBrief b;
    b.set_name(QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')).toStdString());
    b.set_description(QStringLiteral("Symbol number %1").arg(i).toStdString());
    b.set_digits(5);
    b.set_min_volume(100);
    b.set_max_volume(1'000'000);
    b.set_volume_step(100);
    b.set_contract_size(100'000);
    out.push_back(b);
  }
  return out;
}

// What the gateway saw, written on its thread.
struct Seen {
  std::mutex lock;
  std::vector<int64_t> specUs;  // arrival of each symbol spec request
  std::atomic<int64_t> orderUs{0};
  std::atomic<int> specsBeforeOrder{0};
};

// With QK_SLOW_EVENTS, where each phase starts, on the same clock.
void phase(const char* name) {
  if (slowEventsLimitNs() > 0)
    std::fprintf(stderr, "-- %s at %.1f ms\n", name, double(steadyUs() % 100'000'000) / 1000.0);
}

int rowWidgets(QWidget* screen) { return int(screen->findChildren<DesktopQuoteRow*>().size()); }

// Runs the loop until `done` or `limitMs`, with the stall probe running.
double stalledWhile(const std::function<bool()>& done, int limitMs, int afterMs) {
  StallProbe probe;
  probe.start();
  waitUntil(done, std::chrono::milliseconds(limitMs));
  runLoop(afterMs);
  return probe.stopMs();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  SlowEventsApp app(argc, argv);
  QkFonts::ensureRegistered();
  QTemporaryDir dir;
  setAppSupportDirectory(dir.path());
  LogCapture quiet(true);
  const int n = symbolCount();
  const auto list = symbols(n);

  GatewayThread gw;
  QString url;
  bool listening = false;
  Seen seen;
  gw.run([&](test::TestGateway& g) {
    listening = g.listen();
    url = g.url();
    g.answer(v0::ClientMessage::kLogin, {test::loginAck({.accountId = 0})});
    g.on(v0::ClientMessage::kSymbolSpecRequest, [&seen](test::GatewayPeer& peer, const v0::ClientMessage& m) {
      {
        std::lock_guard<std::mutex> hold(seen.lock);
        seen.specUs.push_back(steadyUs());
      }
      peer.send(test::symbolSpecMessage(
          test::symbolSpecOf(QString::fromStdString(m.symbol_spec_request().symbol()), 5, {{0, 0, 1440}})));
    });
    g.on(v0::ClientMessage::kNewOrder, [&seen](test::GatewayPeer&, const v0::ClientMessage&) {
      std::lock_guard<std::mutex> hold(seen.lock);
      seen.specsBeforeOrder = int(seen.specUs.size());
      seen.orderUs = steadyUs();
    });
  });
  if (!listening) return 1;

  ConnectionInputs in;
  in.deviceId = QStringLiteral("bench");
  in.config.gatewayUrl = url;
  in.openSocket = pinnedWebSocketOpener(url, pinPolicyFor());
  Connection conn(std::move(in));
  conn.start();
  if (!waitUntil([&] { return conn.currentState().is(SessionState::Kind::connected); }, std::chrono::seconds(10))) {
    std::printf("could not sign in to the test gateway\n");
    return 1;
  }

  WatchlistInputs wi;
  wi.sessionState = &conn.state();
  wi.serverKey = [url] { return url; };
  Watchlist watchlist(std::move(wi));
  BenchWindow window;
  QkThemeHost::install(&window, AppTheme::dark(0xFF3B82F6));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  MarketWatchScreenInputs mi;
  mi.connection = &conn;
  mi.watchlist = &watchlist;
  auto* screen = new MarketWatchScreen(std::move(mi), &window);
  layout->addWidget(screen);
  window.resize(460, 1000);
  window.show();
  runLoop(200);
  const double rss0 = rssMiB();

  // The list arrives: the panel shows it and asks for the symbol specs.
  phase("list");
  const int64_t listUs = steadyUs();
  gw.run([&](test::TestGateway& g) {
    v0::ServerMessage m;
    for (const auto& s : list) *m.mutable_symbol_list()->add_symbols() = s;
    g.lastPeer()->send(m);
  });
  const QString lastName = QString::fromStdString(list.back().name());
  const double listStall = stalledWhile(
      [&] { return watchlist.ready() && watchlist.rows().size() == list.size() && screen->rowOf(QStringLiteral("S00000")); },
      60'000, 300);
  const double rssListed = rssMiB();

  // An order while the requests are going out.
  runLoop(500);
  v0::ClientMessage order;
  order.mutable_new_order()->set_symbol("S00001");
  order.mutable_new_order()->set_side(v0::SIDE_BUY);
  order.mutable_new_order()->set_type(v0::ORDER_TYPE_MARKET);
  order.mutable_new_order()->set_volume(100);
  order.mutable_new_order()->set_client_order_id("bench-1");
  const int64_t orderSentUs = steadyUs();
  conn.sendCommand(order);
  waitUntil([&] { return seen.orderUs.load() != 0; }, std::chrono::seconds(10));

  // Searching and clearing the search.
  auto* field = screen->findChild<WatchlistSearchField*>();
  if (!field) {
    std::printf("no search field\n");
    return 1;
  }
  const double rssBefore = rssMiB();
  phase("search");
  field->edit()->setText(QStringLiteral("S09999"));
  const double searchStall = stalledWhile([&] { return rowWidgets(screen) <= 2; }, 10'000, 300);
  const int searchRows = rowWidgets(screen);
  phase("clear");
  field->edit()->clear();
  const double clearStall = stalledWhile([&] { return rowWidgets(screen) > 2; }, 10'000, 500);
  const int clearRows = rowWidgets(screen);
  const double rssAfter = rssMiB();

  // Scrolling to the end.
  phase("scroll");
  QScrollBar* bar = screen->list()->verticalScrollBar();
  StallProbe scrollProbe;
  scrollProbe.start();
  for (int step = 1; step <= 20; ++step) {
    bar->setValue(bar->maximum() * step / 20);
    runLoop(20);
  }
  const double scrollStall = scrollProbe.stopMs();
  const bool lastShown = screen->rowOf(lastName) != nullptr;
  const int scrollRows = rowWidgets(screen);

  // All the requests in.
  waitUntil([&] {
    std::lock_guard<std::mutex> hold(seen.lock);
    return int(seen.specUs.size()) >= n;
  }, std::chrono::seconds(120));
  std::vector<int64_t> at;
  {
    std::lock_guard<std::mutex> hold(seen.lock);
    at = seen.specUs;
  }
  int most = 0;
  for (size_t i = 0, j = 0; i < at.size(); ++i) {
    while (at[i] - at[j] >= 100'000) ++j;
    most = std::max(most, int(i - j + 1));
  }
  const double allSpecsS = at.empty() ? 0 : double(at.back() - listUs) / 1e6;

  std::printf("symbols                     %d, all on the list\n", n);
  std::printf("list shown                  longest stall %.1f ms; resident memory %.0f -> %.0f MiB\n", listStall, rss0,
              rssListed);
  std::printf("search typed                longest stall %.1f ms, %d row widget(s)\n", searchStall, searchRows);
  std::printf("search cleared              longest stall %.1f ms, %d row widgets; resident memory %.0f -> %.0f MiB\n",
              clearStall, clearRows, rssBefore, rssAfter);
  std::printf("scrolled to the end         longest stall %.1f ms, %d row widgets, last row %s\n", scrollStall,
              scrollRows, lastShown ? "shown" : "NOT SHOWN");
  std::printf("symbol spec requests        %zu, at most %d within 100 ms, all in %.1f s after the list\n", at.size(),
              most, allSpecsS);
  std::printf("order among them            at the gateway %.2f ms after its send, %d requests before it\n",
              seen.orderUs.load() ? double(seen.orderUs.load() - orderSentUs) / 1000.0 : -1.0,
              seen.specsBeforeOrder.load());
  std::fflush(stdout);
  delete screen;
  watchlist.dispose();
  conn.dispose();
  return 0;
}
