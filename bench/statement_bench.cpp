// Statements: the theme rewrite of a 5 MB statement against copying the same
// text in the same run (goal: at most 10 times the copy, under 50 ms), and
// one statement from the fetch over the pinned loopback socket to its
// document loaded in the offscreen statement view.
#include "web_bench_main.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "account/services/in_app_statement_view.h"
#include "account/services/statement_html.h"
#include "account/services/statements_api.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "qk_ui/net/pin_trust.h"
#include "test_gateway/gateway_account_services.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk {
namespace {

using Body = v0::ClientMessage::BodyCase;

// True once the view shows more than its background: the document's text
// has reached a painted frame of the view (not only its load's end).
bool painted(InAppStatementView& view) {
  QWidget* surface = view.webView() ? view.webView()->focusProxy() : nullptr;
  if (!surface || surface->width() < 10) return false;
  const QImage shot = surface->grab().toImage();
  if (shot.isNull()) return false;
  const QRgb first = shot.pixel(1, 1);
  for (int y = 0; y < shot.height(); y += 3)
    for (int x = 0; x < shot.width(); x += 3)
      if (shot.pixel(x, y) != first) return true;
  return false;
}

// Runs the event loop (no sleeping) and looks at every frame's time.
bool waitPainted(InAppStatementView& view, int limitMs = 30'000) {
  QEventLoop loop;
  QTimer look;
  look.setTimerType(Qt::PreciseTimer);
  bool done = false;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (view.loads() >= 1 && painted(view)) {
      done = true;
      loop.quit();
    }
  });
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  look.start(4);
  loop.exec();
  return done;
}

// Each iteration's time as a counter of its own, and the slowest.
void countEvery(benchmark::State& state, const std::vector<double>& ms) {
  double most = 0;
  for (size_t i = 0; i < ms.size(); ++i) {
    state.counters["iteration_" + std::to_string(i + 1) + "_ms"] = ms[i];
    most = std::max(most, ms[i]);
  }
  state.counters["slowest_ms"] = most;
}

// A statement of about `bytes`: the served document with its table grown.
QString statementOf(int bytes) {
  const QString base = test::GatewayAccountServices::statementHtml(7, "2024-06-01", "2024-06-30", "monthly");
  const QString row = QStringLiteral(
      "<tr><td>2024.06.03 09:05:00 EURUSD buy 1.00 at 1.08512</td><td>125.40 USD</td></tr>\n");
  QString rows;
  rows.reserve(bytes);
  while (rows.size() < bytes) rows += row;  // characters, about one byte each
  QString html = base;
  html.replace(QStringLiteral("</table>"), rows + QStringLiteral("</table>"));
  return html;
}

const QString& fiveMegabytes() {
  static const QString html = statementOf(5 * 1024 * 1024);
  return html;
}

void BM_ThemedStatementHtml5MB(benchmark::State& state) {
  const QString& html = fiveMegabytes();
  for (auto _ : state) {
    QString out = themedStatementHtml(html, true);
    benchmark::DoNotOptimize(out.constData());
  }
  state.counters["bytes"] = double(html.size() * 2);
}
BENCHMARK(BM_ThemedStatementHtml5MB)->Unit(benchmark::kMillisecond);

void BM_CopyText5MB(benchmark::State& state) {
  const QString& html = fiveMegabytes();
  for (auto _ : state) {
    QString out(html.constData(), html.size());
    benchmark::DoNotOptimize(out.constData());
  }
}
BENCHMARK(BM_CopyText5MB)->Unit(benchmark::kMillisecond);

// The ratio of the two in one run, reported as counters.
void BM_ThemedAgainstCopy(benchmark::State& state) {
  const QString& html = fiveMegabytes();
  double themedMs = 0, copyMs = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    QString copy(html.constData(), html.size());
    benchmark::DoNotOptimize(copy.constData());
    copyMs = t.nsecsElapsed() / 1e6;
    t.restart();
    QString themed = themedStatementHtml(html, false);
    benchmark::DoNotOptimize(themed.constData());
    themedMs = t.nsecsElapsed() / 1e6;
    state.SetIterationTime(themedMs / 1000.0);
  }
  state.counters["copy_ms"] = copyMs;
  state.counters["themed_ms"] = themedMs;
  state.counters["ratio"] = copyMs > 0 ? themedMs / copyMs : 0;
}
BENCHMARK(BM_ThemedAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Fetch over the pinned TLS loopback socket, then the themed document in a
// new statement view to the first painted frame that shows it.
void BM_FetchToFirstPaint(benchmark::State& state) {
  LogCapture quiet(true);
  test::TestGateway gateway;
  if (!gateway.listen()) {
    state.SkipWithError("no gateway");
    return;
  }
  const std::string html = statementOf(int(state.range(0))).toStdString();
  gateway.answer(Body::kLogin, {test::loginAck({})});
  gateway.on(Body::kHeartbeat, [](test::GatewayPeer& p, const v0::ClientMessage& m) {
    p.send(test::heartbeatEcho(0, m.heartbeat().ts_us()));
  });
  gateway.on(Body::kStatementFetch, [&](test::GatewayPeer& p, const v0::ClientMessage& m) {
    v0::ServerMessage s;
    s.mutable_statement()->set_id(m.statement_fetch().id());
    s.mutable_statement()->set_html(html);
    p.send(s);
  });
  ConnectionInputs in;
  in.deviceId = QStringLiteral("bench");
  in.openSocket = pinnedWebSocketOpener(gateway.url(), pinPolicyFor());
  Connection conn(std::move(in));
  conn.start();
  if (!QTest::qWaitFor([&] { return conn.currentState().is(SessionState::Kind::connected); }, 10000)) {
    state.SkipWithError("not connected");
    return;
  }
  ConnectionStatementsApi api(conn);
  QWidget window;
  window.resize(900, 700);
  window.show();
  std::vector<double> every;
  std::vector<std::unique_ptr<InAppStatementView>> kept;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    std::unique_ptr<InAppStatementView> view;
    bool fetched = false;
    [](ConnectionStatementsApi& a, QWidget& w, std::unique_ptr<InAppStatementView>& v, bool& done) -> QCoro::Task<> {
      auto fetch = a.fetch(7);
      const QString text = co_await std::move(fetch);
      v = std::make_unique<InAppStatementView>(text, false, &w);
      v->setGeometry(w.rect());
      v->show();
      done = true;
    }(api, window, view, fetched);
    if (!QTest::qWaitFor([&] { return fetched && view; }, 30000) || !waitPainted(*view)) {
      state.SkipWithError("the statement did not show");
      return;
    }
    every.push_back(t.nsecsElapsed() / 1e6);
    state.SetIterationTime(every.back() / 1e3);
    kept.push_back(std::move(view));
  }
  countEvery(state, every);
  state.counters["html_bytes"] = double(html.size());
  conn.dispose();
}
BENCHMARK(BM_FetchToFirstPaint)
    ->Arg(100 * 1024)
    ->Arg(1024 * 1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The view alone: a new statement view with the document, to the first
// painted frame that shows it; every view made stays open.
void BM_ViewToFirstPaint(benchmark::State& state) {
  const QString html = statementOf(int(state.range(0)));
  QWidget window;
  window.resize(900, 700);
  window.show();
  std::vector<double> every;
  std::vector<std::unique_ptr<InAppStatementView>> kept;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    auto view = std::make_unique<InAppStatementView>(html, false, &window);
    view->setGeometry(window.rect());
    view->show();
    view->raise();
    if (!waitPainted(*view)) {
      state.SkipWithError("the statement did not show");
      return;
    }
    every.push_back(t.nsecsElapsed() / 1e6);
    state.SetIterationTime(every.back() / 1e3);
    kept.push_back(std::move(view));
  }
  countEvery(state, every);
}
BENCHMARK(BM_ViewToFirstPaint)->Arg(100 * 1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qk

int main(int argc, char** argv) { return qk::bench::runWebBenchmarks(argc, argv); }
