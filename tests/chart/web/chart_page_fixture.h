/*
 * Gives each test a chart host with a live web page and records what passes between them. SetUp()
 * builds the host and waits for the page to be ready; from then on signal handlers append to the
 * lists at the bottom, which the helpers filter by type or from an index. Nothing clears those
 * lists, so a test notes a size and reads on from there. makeBars() supplies the prices.
 */
#pragma once

#include "chart/chart_host.h"
#include "chart/in_app_chart_web_view.h"
#include "core/clock.h"
#include "core/log.h"
#include "support/qt_wait.h"
#include "qk_ui/components/kit_fixture.h"

#include <QWebEnginePage>
#include <QWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace qk::test {

using json = nlohmann::ordered_json;

// One chart host with its real page in a real web view, offscreen, recording
// every command the bridge sends and every report and event it gets.
class ChartPageFixture : public ::testing::Test {
 protected:
  void SetUp() override { makeHost(); }

  // Returns void because the ASSERT at its end needs that. A failure there during SetUp() keeps
  // the test body from running. Pass false for waitForReady to watch the page before it is ready.
  void makeHost(ChartHostInputs inputs = defaultInputs(), bool waitForReady = true) {
    window = std::make_unique<QWidget>();
    window->resize(900, 520);
    host = new ChartHost(
        inputs, [this](ChartBridge&, const QString&, v0::Timeframe) { ++loads; }, clock,
        window.get());
    host->setGeometry(0, 0, 900, 520);
    // The handlers are connected before the window is shown, so what follows from showing it is
    // recorded.
    QObject::connect(&host->bridge(), &ChartBridge::commandSent, host,
                     [this](const QString& c) { commands << json::parse(c.toStdString()); });
    QObject::connect(&host->view(), &InAppChartWebView::reportReceived, host,
                     [this](const QString& r) { reports << r; });
    QObject::connect(&host->bridge(), &ChartBridge::status, host,
                     [this](const ChartBridgeStatus& s) { statuses << s; });
    QObject::connect(&host->bridge(), &ChartBridge::userAction, host,
                     [this](const ChartUserAction& a) { actions << a; });
    window->show();
    if (waitForReady) ASSERT_TRUE(waitReady());
  }

  static ChartHostInputs defaultInputs() {
    ChartHostInputs in;
    in.symbol = "EURUSD";
    in.timeframe = v0::TIMEFRAME_H1;
    // Matches makeBars(), whose integer prices are in units of 1e-5.
    in.digits = 5;
    in.description = "Euro vs US Dollar";
    return in;
  }

  ChartBridge& bridge() { return host->bridge(); }

  int readyCount() const {
    int n = 0;
    for (const auto& s : statuses) n += std::holds_alternative<ChartReady>(s);
    return n;
  }
  bool waitReady(int count = 1) {
    return waitFor([&] { return readyCount() >= count; }, std::chrono::seconds(20));
  }

  template <typename T>
  QList<T> eventsOf() const {
    QList<T> out;
    for (const auto& a : actions)
      if (auto* v = std::get_if<T>(&a)) out << *v;
    return out;
  }
  template <typename T>
  int statusCount() const {
    int n = 0;
    for (const auto& s : statuses) n += std::holds_alternative<T>(s);
    return n;
  }

  // from is an index into commands, so a size noted earlier leaves out what was sent before.
  QStringList commandTypes(int from = 0) const {
    QStringList out;
    for (int i = from; i < commands.size(); ++i)
      out << QString::fromStdString(commands[i]["t"].get<std::string>());
    return out;
  }
  QList<json> commandsOf(const char* t, int from = 0) const {
    QList<json> out;
    for (int i = from; i < commands.size(); ++i)
      if (commands[i]["t"] == t) out << commands[i];
    return out;
  }

  // Runs a script in the page and gives back its value (test-side only).
  QVariant evalPage(const QString& script) {
    QVariant result;
    bool done = false;
    // The result comes later through the callback, so events are pumped until it has arrived.
    host->view().page()->runJavaScript(script, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    waitFor([&] { return done; });
    return result;
  }

  // Lets the page answer everything sent so far.
  void settle() {
    // Counted before the script, so a report that arrives during it also ends the wait below. That
    // wait is short and its outcome ignored, as the page may have nothing to report.
    const int before = reports.size();
    evalPage("1");
    pump(50);
    waitFor([&] { return reports.size() > before; }, std::chrono::milliseconds(300));
  }

  // A bars page with deterministic prices: `n` hourly bars from `startUs`.
  static v0::Bars makeBars(int n, int64_t startUs = 1'700'000'000'000'000LL, int seed = 1) {
    v0::Bars b;
    b.set_symbol("EURUSD");
    b.set_timeframe(v0::TIMEFRAME_H1);
    int64_t price = 108'000 + seed * 13;
    for (int i = 0; i < n; ++i) {
      // Runs from -11 to 11. As 7 and 23 share no factor, 23 bars in a row take each value once
      // and sum to 0, so the price returns to its start instead of drifting off.
      const int64_t drift = ((i * 7 + seed * 3) % 23) - 11;
      const int64_t open = price;
      const int64_t close = open + drift * 9;
      // The high lies at least 5 points above the body and the low at least 4 below. With seed 1,
      // bar 0 opens at 108013, closes at 107941, and has high 108018 and low 107937.
      const int64_t high = std::max(open, close) + 5 + (i * 5) % 17;
      const int64_t low = std::min(open, close) - 4 - (i * 3) % 13;
      b.add_open_us(startUs + int64_t(i) * 3'600'000'000LL);
      b.add_open(open);
      b.add_high(high);
      b.add_low(low);
      b.add_close(close);
      b.add_tick_volume(100 + (i * 37) % 91);
      price = close;
    }
    return b;
  }

  // Declared before the window and so destroyed after it; the host is built with this clock.
  VirtualClock clock;
  std::unique_ptr<QWidget> window;
  ChartHost* host = nullptr;
  QList<json> commands;
  QStringList reports;
  QList<ChartBridgeStatus> statuses;
  QList<ChartUserAction> actions;
  int loads = 0;
};

}  // namespace qk::test
