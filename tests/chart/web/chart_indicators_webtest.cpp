/*
 * Checks the indicator values, labels, drawing and command traffic of the chart page, mostly
 * against reference values worked out here in C++. The helpers at the top build series in which a
 * missing value is an empty optional, and expectedLast() combines them into the last-bar values of
 * one indicator type. The tests feed bars through the bridge, wait until the page reports a draw,
 * and read the chips out of the recorded readouts. The page answers asynchronously, so a test
 * notes the size of a recorded list and then looks at entries from that index on. One test instead
 * runs two JavaScript implementations against each other inside the page.
 */
#include "chart_page_fixture.h"

#include <QFile>
#include <QTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>
#include <vector>

namespace qk::test {
namespace {

// Reference values from the written formulas, computed here on the same bars.
using Series = std::vector<std::optional<double>>;
// Prices are in real units here, while the bridge takes integer points: 108013 points become
// 1.08013.
struct Bar {
  double open, high, low, close, volume;
};

// An applyTo that matches no branch falls to the close. Each bar gives a value, so gaps in later
// series come from the formulas alone. The weighted price counts the close twice: high 12, low 8,
// close 11 gives (12 + 8 + 22) / 4 = 10.5.
Series sourceOf(const std::vector<Bar>& bars, const std::string& applyTo) {
  Series s;
  for (const Bar& b : bars) {
    if (applyTo == "open") s.push_back(b.open);
    else if (applyTo == "high") s.push_back(b.high);
    else if (applyTo == "low") s.push_back(b.low);
    else if (applyTo == "median") s.push_back((b.high + b.low) / 2);
    else if (applyTo == "typical") s.push_back((b.high + b.low + b.close) / 3);
    else if (applyTo == "weighted") s.push_back((b.high + b.low + 2 * b.close) / 4);
    else s.push_back(b.close);
  }
  return s;
}

// Sums each window afresh, so no rounding carries over from one bar to the next. The result is as
// long as the input, with empty entries where no full window exists.
Series sma(const Series& x, int n) {
  Series out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    // Without this the unsigned i + 1 - n below would wrap around. With n = 3 the first value
    // stands at index 2.
    if (i + 1 < size_t(n)) continue;
    double sum = 0;
    bool ok = true;
    for (size_t k = i + 1 - n; k <= i; ++k) {
      if (!x[k]) ok = false;
      else sum += *x[k];
    }
    // One undefined value in the window leaves the bar empty; the mean is not taken over the rest.
    if (ok) out[i] = sum / n;
  }
  return out;
}

// Seeded with the SMA of the first n defined values, then prev + a(x − prev).
Series recursive(const Series& x, int n, double a) {
  // With n = 3, a = 0.5 and the values 1, 2, 3, 5 the seed is 2 at index 2, and index 3 gets 2 +
  // 0.5 * (5 - 2) = 3.5.
  Series out(x.size());
  std::optional<double> prev;
  int seen = 0;
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    // Undefined inputs are passed over without resetting the state, so a series that starts late,
    // such as one built from bar-to-bar changes, is seeded from its own first n values.
    if (!x[i]) continue;
    if (!prev) {
      sum += *x[i];
      // The seed is itself the first output; prev is set here, so later values take the other
      // branch.
      if (++seen == n) out[i] = prev = sum / n;
    } else {
      prev = *prev + a * (*x[i] - *prev);
      out[i] = prev;
    }
  }
  return out;
}

// The newest value has weight n and the oldest weight 1. With n = 3 the values 1, 2, 3 give (3 * 3
// + 2 * 2 + 1 * 1) / 6 = 2.33. n must be at least 1, as the loop starts at n - 1.
Series lwma(const Series& x, int n) {
  Series out(x.size());
  for (size_t i = n - 1; i < x.size(); ++i) {
    double s = 0;
    bool ok = true;
    for (int k = 0; k < n; ++k) {
      if (!x[i - k]) ok = false;
      else s += *x[i - k] * (n - k);
    }
    // The divisor is the sum of the weights, n(n + 1) / 2, so a constant series keeps its value.
    if (ok) out[i] = s / (n * (n + 1) / 2.0);
  }
  return out;
}

// "ema" and "smma" share one recursion and differ in the factor: for n = 10 it is 2 / 11 against 1
// / 10. An unknown method gives the simple mean.
Series ma(const Series& x, int n, const std::string& method) {
  if (method == "ema") return recursive(x, n, 2.0 / (n + 1));
  if (method == "smma" || method == "wilder") return recursive(x, n, 1.0 / n);
  if (method == "lwma") return lwma(x, n);
  return sma(x, n);
}

// A positive s moves the line right: index i shows the value computed s bars earlier, and the
// first s entries stay empty. The length does not change, so values pushed past either end are
// dropped.
Series shifted(const Series& x, int s) {
  Series out(x.size());
  for (int i = 0; i < int(x.size()); ++i)
    if (i - s >= 0 && i - s < int(x.size())) out[i] = x[i - s];
  return out;
}

// Highest high of the n bars that end at i. The caller must make sure that i is at least n - 1, as
// the index is not checked; the same holds for ll().
double hh(const std::vector<Bar>& b, int n, int i) {
  double m = -1e300;
  for (int k = i - n + 1; k <= i; ++k) m = std::max(m, b[k].high);
  return m;
}
double ll(const std::vector<Bar>& b, int n, int i) {
  double m = 1e300;
  for (int k = i - n + 1; k <= i; ++k) m = std::min(m, b[k].low);
  return m;
}

// The first bar has no close before it, so its range is just high less low. Later bars also count
// a gap: high 12, low 11 after a close of 9 gives 3, not 1.
Series trueRange(const std::vector<Bar>& b) {
  Series out;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 0) out.push_back(b[i].high - b[i].low);
    else {
      const double pc = b[i - 1].close;
      out.push_back(std::max({b[i].high - b[i].low, std::fabs(b[i].high - pc), std::fabs(b[i].low - pc)}));
    }
  }
  return out;
}

// The expected last-bar value of each plot of a type with standard inputs.
std::vector<std::optional<double>> expectedLast(const QString& type, const std::vector<Bar>& b) {
  // The values come back in the order of the chip's plots, since the test compares them by index.
  // The longest reach back is that of ICHIMOKU, 52 bars ending 26 before the last, so b needs at
  // least 78 bars.
  const int last = int(b.size()) - 1;
  auto at = [&](const Series& s) { return s[last]; };
  const Series close = sourceOf(b, "close");
  if (type == "QK_MA") return {at(ma(close, 10, "sma"))};
  if (type == "QK_EMA") return {at(ma(close, 10, "ema"))};
  if (type == "QK_BOLL") {
    const Series m = sma(close, 20);
    double s = 0;
    for (int k = last - 19; k <= last; ++k) s += std::pow(*close[k] - *m[last], 2);
    // The squares are divided by 20, the whole window, not by 19 as for a sample.
    const double sd = std::sqrt(s / 20);
    return {m[last], *m[last] + 2 * sd, *m[last] - 2 * sd};
  }
  if (type == "ENVELOPES") {
    // The band is 0.1 percent to each side: a mean of 1.08 gives 1.08108 and 1.07892.
    const double m = *sma(close, 14)[last];
    return {m * (1 + 0.1 / 100), m * (1 - 0.1 / 100)};
  }
  if (type == "ICHIMOKU") {
    auto mid = [&](int n, int i) { return (hh(b, n, i) + ll(b, n, i)) / 2; };
    // The third and fourth lines are drawn 26 bars ahead, so what stands at the last bar was
    // computed 26 bars before it. With 150 bars, last is 149 and back is 123, and the window of 52
    // covers bars 72 to 123.
    const int back = last - 26;
    return {mid(9, last), mid(26, last), (mid(9, back) + mid(26, back)) / 2, mid(52, back),
            std::nullopt /* chikou leads past the last bar */};
  }
  if (type == "QK_SAR") {
    // The first two closes choose the starting side, with equal closes counting as up. sar starts
    // at one end of the first bar and ep, the extreme reached so far, at the other.
    bool up = b[1].close >= b[0].close;
    double sar = up ? b[0].low : b[0].high, ep = up ? b[0].high : b[0].low, af = 0.02;
    for (int i = 1; i <= last; ++i) {
      // The step uses ep and af as the bar before left them; this bar's extreme takes effect from
      // the next bar on.
      sar = sar + af * (ep - sar);
      if (up) {
        // A rising sar may not pass the lows of the two bars before. At i = 1 there is just one
        // such bar, so its low is used twice.
        sar = std::min({sar, b[i - 1].low, i > 1 ? b[i - 2].low : b[i - 1].low});
        // The touch is tested after the limit above. On a turn sar jumps to the extreme of the
        // ended run and af starts again at 0.02; otherwise each new extreme adds 0.02, reaching
        // the cap of 0.2 after nine of them.
        if (b[i].low < sar) { up = false; sar = ep; ep = b[i].low; af = 0.02; }
        else if (b[i].high > ep) { ep = b[i].high; af = std::min(af + 0.02, 0.2); }
      } else {
        sar = std::max({sar, b[i - 1].high, i > 1 ? b[i - 2].high : b[i - 1].high});
        if (b[i].high > sar) { up = true; sar = ep; ep = b[i].high; af = 0.02; }
        else if (b[i].low < ep) { ep = b[i].low; af = std::min(af + 0.02, 0.2); }
      }
    }
    return {sar};
  }
  if (type == "QK_ADX") {
    // The smoothing factor is 2 / (14 + 1), that of "ema", not the 1 / 14 that QK_RSI uses below.
    const double a = 2.0 / 15;
    Series tr = trueRange(b), pdm{std::nullopt}, mdm{std::nullopt};
    // The moves need a bar before them, so they start at bar 1. Dropping the first range makes all
    // three series start there too, and they are seeded over the same 14 bars.
    tr[0].reset();
    for (int i = 1; i <= last; ++i) {
      const double upMove = b[i].high - b[i - 1].high, downMove = b[i - 1].low - b[i].low;
      // At most one side counts per bar: an upMove of 5 with a downMove of 3 gives 5 and 0, and
      // equal moves give 0 and 0.
      pdm.push_back(upMove > downMove && upMove > 0 ? upMove : 0);
      mdm.push_back(downMove > upMove && downMove > 0 ? downMove : 0);
    }
    const Series st = recursive(tr, 14, a), sp = recursive(pdm, 14, a), sm = recursive(mdm, 14, a);
    Series pdi(b.size()), mdi(b.size()), dx(b.size());
    for (int i = 0; i <= last; ++i) {
      // st, sp and sm become defined at the same bar, index 14, so this one test covers the three
      // dereferences below.
      if (!st[i]) continue;
      pdi[i] = 100 * *sp[i] / *st[i];
      mdi[i] = 100 * *sm[i] / *st[i];
      dx[i] = 100 * std::fabs(*pdi[i] - *mdi[i]) / (*pdi[i] + *mdi[i]);
    }
    // dx begins at index 14, so its own smoothing has a first value at index 27, where 14 values
    // have been seen.
    return {at(recursive(dx, 14, a)), pdi[last], mdi[last]};
  }
  if (type == "QK_RSI") {
    // Bar 0 has no change and is left undefined rather than 0; a zero there would enter the seed
    // and shift it by one bar.
    Series g{std::nullopt}, l{std::nullopt};
    for (int i = 1; i <= last; ++i) {
      const double d = *close[i] - *close[i - 1];
      g.push_back(d > 0 ? d : 0);
      // Losses are stored as positive amounts, so ag / al is a ratio of sizes.
      l.push_back(d < 0 ? -d : 0);
    }
    const double ag = *recursive(g, 14, 1.0 / 14)[last], al = *recursive(l, 14, 1.0 / 14)[last];
    // Average gains of 3 against losses of 1 give 100 - 100 / 4 = 75.
    return {100 - 100 / (1 + ag / al)};
  }
  if (type == "QK_MACD") {
    // The slower average starts at bar 25, so the difference exists from there on.
    const Series f = ma(close, 12, "ema"), s = ma(close, 26, "ema");
    Series m(b.size());
    for (int i = 0; i <= last; ++i)
      if (f[i] && s[i]) m[i] = *f[i] - *s[i];
    // The second line is a simple mean of nine differences, not another "ema"; it has its first
    // value at bar 33.
    return {m[last], at(sma(m, 9))};
  }
  if (type == "STOCH") {
    Series k(b.size());
    // The sum takes three bars and each looks back over five, so the first full one is bar 6: j
    // starts at 4 and its window at 0.
    for (int i = 5 + 3 - 2; i <= last; ++i) {
      double num = 0, den = 0;
      for (int j = i - 2; j <= i; ++j) {
        num += b[j].close - ll(b, 5, j);
        den += hh(b, 5, j) - ll(b, 5, j);
      }
      // Divides the sum of the distances by the sum of the ranges, which is not the mean of three
      // ratios: 5, 10, 30 over 10, 20, 30 gives 75, while the mean of the ratios would be 66.7.
      k[i] = 100 * num / den;
    }
    return {k[last], at(sma(k, 3))};
  }
  if (type == "QK_CCI") {
    const Series tp = sourceOf(b, "typical");
    const double m = *sma(tp, 14)[last];
    double md = 0;
    for (int k = last - 13; k <= last; ++k) md += std::fabs(*tp[k] - m);
    // md is still a sum, so md / 14 is the mean absolute distance from m, and that is scaled by
    // 0.015.
    return {(*tp[last] - m) / (0.015 * md / 14)};
  }
  // A percentage of the close 14 bars back, so an unchanged price gives 100 and not 0.
  if (type == "QK_MOMENTUM") return {100 * *close[last] / *close[last - 14]};
  // Runs from 0, when the close is the highest high of the 14 bars, down to -100, when it is the
  // lowest low.
  if (type == "QK_WPR") return {-100 * (hh(b, 14, last) - b[last].close) / (hh(b, 14, last) - ll(b, 14, last))};
  if (type == "ATR") return {at(sma(trueRange(b), 14))};
  if (type == "QK_OBV") {
    // The running total starts at 0 and skips the first bar's volume, as that bar has no close to
    // compare with; equal closes add nothing.
    double v = 0;
    for (int i = 1; i <= last; ++i)
      v += b[i].close > b[i - 1].close ? b[i].volume : (b[i].close < b[i - 1].close ? -b[i].volume : 0);
    return {v};
  }
  if (type == "MFI") {
    const Series tp = sourceOf(b, "typical");
    double pos = 0, neg = 0;
    for (int k = last - 13; k <= last; ++k) {
      const double mf = *tp[k] * b[k].volume;
      // A typical price equal to the one before goes to neither side. The first bar of the window
      // is compared with the bar before it, so 15 bars are read for 14 flows.
      if (*tp[k] > *tp[k - 1]) pos += mf;
      else if (*tp[k] < *tp[k - 1]) neg += mf;
    }
    return {100 - 100 / (1 + pos / neg)};
  }
  if (type == "QK_AO") {
    const Series m = sourceOf(b, "median");
    return {*sma(m, 5)[last] - *sma(m, 34)[last]};
  }
  if (type == "FRACTALS") {
    std::optional<double> up, down;
    // Walks back from the newest bar that has two bars on each side, and stops once both kinds are
    // found, so each value is the latest of its kind. If none is found the optional stays empty,
    // which the test reads as an empty chip text.
    for (int i = last - 2; i >= 2 && (!up || !down); --i) {
      bool isUp = true, isDown = true;
      for (int k = i - 2; k <= i + 2; ++k) {
        if (k == i) continue;
        // The comparison is strict: a neighbour with the same high rules the bar out, and likewise
        // for the low.
        if (b[k].high >= b[i].high) isUp = false;
        if (b[k].low <= b[i].low) isDown = false;
      }
      if (isUp && !up) up = b[i].high;
      if (isDown && !down) down = b[i].low;
    }
    return {up, down};
  }
  if (type == "ALLIGATOR") {
    const Series m = sourceOf(b, "median");
    // Reading the shifted line at the last bar gives the average as it stood 8, 5 and 3 bars
    // earlier.
    return {at(shifted(ma(m, 13, "smma"), 8)), at(shifted(ma(m, 8, "smma"), 5)),
            at(shifted(ma(m, 5, "smma"), 3))};
  }
  if (type == "QK_VOLUMES") return {b[last].volume};
  // A type with no branch above yields an empty list, so the size check in the test fails as soon
  // as its chip has a value.
  return {};
}

using ChartIndicatorsPage = ChartPageFixture;

TEST_F(ChartIndicatorsPage, EveryTypeMatchesItsWrittenFormula) {
  ChartBridge& b = bridge();
  const v0::Bars page = makeBars(150);
  // The same page of bars goes to the bridge and, scaled from points to prices, into the formulas.
  std::vector<Bar> bars;
  for (int i = 0; i < page.open_us_size(); ++i)
    bars.push_back({page.open(i) / 1e5, page.high(i) / 1e5, page.low(i) / 1e5, page.close(i) / 1e5,
                    double(page.tick_volume(i))});
  b.setBars(page);
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));

  const QList<IndicatorSchema>& all = indicatorCatalogue();
  // The chart holds at most kMaxIndicators, so the catalogue is run in batches, each on a chart
  // cleared first.
  for (int start = 0; start < all.size(); start += ChartBridge::kMaxIndicators) {
    b.removeIndicators();
    QStringList ids;
    for (int i = start; i < std::min<int>(start + ChartBridge::kMaxIndicators, all.size()); ++i) {
      IndicatorSettings s = *IndicatorSettings::standardOf(all[i].id, all[i].id);
      // Precision 8 gives the chip text enough digits for the tolerance below; with 5 decimals the
      // rounding alone could be off by 5e-6.
      b.addIndicator(all[i].id, all[i].overPrice, s.copyWith({.precision = 8}));
      ids << all[i].id;
    }
    // Taken after the last add, so readouts recorded before this point are ignored. The chip count
    // also skips those sent while part of the batch was still missing.
    const int from = int(actions.size());
    std::optional<ChartReadout> readout;
    ASSERT_TRUE(waitFor([&] {
      for (int i = int(actions.size()) - 1; i >= from; --i)
        if (auto* r = std::get_if<ChartReadout>(&actions[i]); r && r->chips.size() == ids.size()) {
          readout = *r;
          return true;
        }
      return false;
    })) << ids.join(',').toStdString();
    for (const QString& id : ids) {
      const ChartChipReadout* chip = nullptr;
      // Looked up by id, since the order of the chips is not what this test is about.
      for (const auto& [k, c] : readout->chips)
        if (k == id) chip = &c;
      ASSERT_NE(chip, nullptr) << id.toStdString();
      const auto expected = expectedLast(id, bars);
      ASSERT_EQ(int(expected.size()), int(chip->values.size())) << id.toStdString();
      for (size_t p = 0; p < expected.size(); ++p) {
        const QString text = chip->values[int(p)].text;
        // No value at the last bar must show as empty text, not as 0 or a stale number.
        if (!expected[p]) {
          EXPECT_TRUE(text.isEmpty()) << id.toStdString() << " plot " << p;
          continue;
        }
        bool ok = false;
        const double got = text.toDouble(&ok);
        ASSERT_TRUE(ok) << id.toStdString() << " plot " << p << " '" << text.toStdString() << "'";
        // The relative part matters for large values: at 5000 it allows 5e-6 more, while near 1
        // the fixed 1e-7 dominates.
        EXPECT_NEAR(got, *expected[p], 1e-7 + 1e-9 * std::fabs(*expected[p]))
            << id.toStdString() << " plot " << p;
      }
    }
  }
}

// Each chip carries its instance's label from the page, the same name the
// indicator list gives it ("RSI 21", "BOLL 20, 2.5"): two instances of a type
// are told apart, standard and changed inputs alike, for every type.
TEST_F(ChartIndicatorsPage, EachChipIsNamedWithItsInstancesLabel) {
  ChartBridge& b = bridge();
  b.setBars(makeBars(80));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  QList<IndicatorSettings> all;
  // One standard instance for each type comes first; the changed ones follow with ids ending in
  // "#2".
  for (const IndicatorSchema& sc : indicatorCatalogue()) all << *IndicatorSettings::standardOf(sc.id, sc.id);
  struct Change {
    const char* type;
    const char* input;
    IndicatorValue value;
  };
  // Integer and fractional inputs are both covered, as a label has to write 21 as well as 2.5.
  for (const Change& c : {Change{"QK_RSI", "period", 21}, Change{"QK_BOLL", "deviation", 2.5},
                          Change{"STOCH", "dPeriod", 4}, Change{"QK_SAR", "step", 0.05},
                          Change{"ALLIGATOR", "teethPeriod", 9}, Change{"QK_MACD", "signal", 7}})
    all << IndicatorSettings::standardOf(c.type, QString::fromLatin1(c.type) + "#2")->withInput(c.input, c.value);
  for (int start = 0; start < all.size(); start += ChartBridge::kMaxIndicators) {
    b.removeIndicators();
    QList<IndicatorSettings> batch = all.mid(start, ChartBridge::kMaxIndicators);
    for (const IndicatorSettings& s : batch) b.addIndicator(s.type, s.schema().overPrice, s);
    const int from = int(actions.size());
    std::optional<ChartReadout> readout;
    ASSERT_TRUE(waitFor([&] {
      // Searches from the newest readout back, and accepts it once it has as many chips as the
      // batch.
      for (int i = int(actions.size()) - 1; i >= from; --i)
        if (auto* r = std::get_if<ChartReadout>(&actions[i]); r && r->chips.size() == batch.size()) {
          readout = *r;
          return true;
        }
      return false;
    }));
    // The chips come in the chart's order; the chart names the instances itself.
    ASSERT_EQ(readout->chips.size(), batch.size());
    // Compared by position and by label: the id given here need not be the one the chart chose, as
    // a "#2" instance may be alone on its chart.
    for (int i = 0; i < batch.size(); ++i)
      EXPECT_EQ(readout->chips[i].second.label.toStdString(), batch[i].label().toStdString()) << batch[i].id.toStdString();
  }
}

// The page slides its windows (highest and lowest, LWMA, deviations and the
// sums of STOCH and MFI) instead of scanning each one afresh. On a table of
// series (a long walk, flat stretches where a range or a flow is exactly
// zero, large prices with jumps, fewer bars than a window) and of inputs
// (standard, periods 1 and 2, every averaging method) every line must match
// the direct formulas: the same bars without a value, extremes to the bit,
// sums within rounding.
TEST_F(ChartIndicatorsPage, SlidingWindowsMatchTheDirectFormulas) {
  // The file is evaluated in the live page, so that both implementations run in the same
  // JavaScript engine on the same numbers. The check after it stops the test if either object is
  // missing.
  QFile direct(QStringLiteral(QK_CHART_WEB_DATA "/direct_indicator_formulas.js"));
  ASSERT_TRUE(direct.open(QIODevice::ReadOnly));
  evalPage(QString::fromUtf8(direct.readAll()));
  ASSERT_TRUE(evalPage("!!window.qkIndicatorsDirect && !!window.qkIndicators").toBool());

  const QStringList methods{"sma", "ema", "smma", "lwma"};
  json cases = json::array();
  for (const IndicatorSchema& schema : indicatorCatalogue()) {
    // The parameters are taken in the form sent to the engine, so each case is what the page would
    // be given for that type.
    const json standard = IndicatorSettings::standardOf(schema.id, schema.id)->toEngine()["calcParams"];
    cases.push_back({schema.id.toStdString(), standard});
    // Periods 1 and 2 replace the first parameter alone, and only if it is an integer; a type
    // without parameters keeps its single standard case.
    for (int period : {1, 2})
      if (!standard.empty() && standard[0].is_number_integer()) {
        json p = standard;
        p[0] = period;
        cases.push_back({schema.id.toStdString(), p});
      }
    // Each parameter that names an averaging method is tried with all four, the standard one
    // included, so that case runs twice.
    for (size_t i = 0; i < standard.size(); ++i)
      if (standard[i].is_string() && methods.contains(QString::fromStdString(standard[i].get<std::string>())))
        for (const QString& m : methods) {
          json p = standard;
          p[i] = m.toStdString();
          cases.push_back({schema.id.toStdString(), p});
        }
  }
  // The random numbers start from a fixed seed, so each run sees the same tables. One table goes
  // from prices near 1 straight to 30000, where a running sum could keep a remainder. A value
  // present on one side only counts under nulls, as does the whole length of a missing line.
  // Object.is compares exactly and tells 0 from -0. rel divides by at least 1, so small values are
  // judged by absolute difference. %1 takes the cases; the other percent sign is followed by a
  // space, so arg() leaves it alone.
  const QString script = QStringLiteral(R"((function (cases) {
    var seed = 7;
    function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; }
    function walk(n, start, step, scale, out) {
      var p = start;
      for (var i = 0; i < n; i++) {
        var c = p + Math.round((rnd() - 0.5) * step), hi = Math.max(p, c) + Math.round(rnd() * step / 2);
        var lo = Math.min(p, c) - Math.round(rnd() * step / 2);
        out.push({ open: p / scale, high: hi / scale, low: lo / scale, close: c / scale,
          volume: rnd() < 0.05 ? 0 : Math.round(rnd() * 500) });
        p = c;
      }
      return out;
    }
    function flat(n, price, out) {
      for (var i = 0; i < n; i++) out.push({ open: price, high: price, low: price, close: price, volume: 50 });
      return out;
    }
    var tables = {
      walk: walk(3000, 108000, 40, 1e5, []),
      flatStretches: flat(300, 1.1, walk(500, 110000, 30, 1e5, flat(200, 1.1, []))),
      largeWithJumps: walk(1500, 3000000, 90000, 1e2, walk(500, 100, 50, 1e2, [])),
      fewBars: walk(3, 108000, 40, 1e5, [])
    };
    var out = [];
    cases.forEach(function (c) {
      for (var name in tables) {
        var a = qkIndicatorsDirect.compute(c[0], c[1], tables[name]);
        var b = qkIndicators.compute(c[0], c[1], tables[name]);
        var r = { type: c[0], params: JSON.stringify(c[1]), table: name, lines: 0, nulls: 0, differ: 0, rel: 0 };
        for (var k in a) {
          r.lines++;
          var x = a[k], y = b[k];
          if (!y || y.length !== x.length) { r.nulls += x.length; continue; }
          for (var i = 0; i < x.length; i++) {
            if ((x[i] === null) !== (y[i] === null)) { r.nulls++; continue; }
            if (x[i] === null || Object.is(x[i], y[i])) continue;
            r.differ++;
            r.rel = Math.max(r.rel, isFinite(x[i]) ? Math.abs(x[i] - y[i]) / Math.max(1, Math.abs(x[i])) : Infinity);
          }
        }
        out.push(r);
      }
    });
    return JSON.stringify(out);
  })(%1))")
                             .arg(QString::fromStdString(cases.dump()));
  const QJsonArray results = QJsonDocument::fromJson(evalPage(script).toString().toUtf8()).array();
  // Four tables per case. A script that throws returns nothing, which ends up as an empty array
  // and stops the test here.
  ASSERT_EQ(results.size(), int(cases.size()) * 4);
  for (const QJsonValue& v : results) {
    const QJsonObject r = v.toObject();
    const QString type = r["type"].toString(), params = r["params"].toString();
    const std::string what = (type + ' ' + params + " on " + r["table"].toString()).toStdString();
    // With no lines the counts below would be 0 and pass without having compared anything.
    EXPECT_GT(r["lines"].toInt(), 0) << what;
    EXPECT_EQ(r["nulls"].toInt(), 0) << what;
    // Only the sliding sums may round differently; extremes are exact.
    const bool sums = type == "STOCH" || type == "MFI" || type == "QK_BOLL" || params.contains("lwma");
    // At a value of 30000 this bound still allows a difference of 3e-7.
    if (sums) EXPECT_LE(r["rel"].toDouble(), 1e-11) << what;
    else EXPECT_EQ(r["differ"].toInt(), 0) << what;
  }
}

// A full set fills the bars of the series it replaces, and a series after a
// load fills those of the series before: each time the page shows and
// computes only the new bars (fewer than before, then more, then another
// symbol's after a load).
TEST_F(ChartIndicatorsPage, EachNewSeriesShowsAndComputesOnlyItsOwnBars) {
  ChartBridge& b = bridge();
  b.setBars(makeBars(150));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  b.addIndicator("QK_MA", true, IndicatorSettings::standardOf("QK_MA", "QK_MA")->copyWith({.precision = 8}));
  struct Step {
    const char* symbol;
    int n;
    int64_t startUs;
    int seed;
    bool load;
  };
  // Starting from 150 bars, the series shrinks to 60, grows to 200, and then changes symbol with
  // 90. The start times and seeds differ, so bars left over from an earlier series would show up
  // in the values.
  const Step steps[] = {{"EURUSD", 60, 1'700'100'000'000'000LL, 5, false},
                        {"EURUSD", 200, 1'700'200'000'000'000LL, 9, false},
                        {"GBPUSD", 90, 1'700'300'000'000'000LL, 3, true}};
  for (const Step& step : steps) {
    // The load comes before the bars of the new symbol; the other steps replace the set without
    // one.
    if (step.load) b.load(QString::fromLatin1(step.symbol), v0::TIMEFRAME_H1, 5);
    v0::Bars page = makeBars(step.n, step.startUs, step.seed);
    // makeBars() writes "EURUSD" into each page, so the symbol has to be set afterwards.
    page.set_symbol(step.symbol);
    // The mean of the last ten closes is what the standard QK_MA, of period 10, must show at the
    // last bar.
    double sum = 0;
    for (int i = step.n - 10; i < step.n; ++i) sum += page.close(i) / 1e5;
    const QString close = QString::number(page.close(step.n - 1) / 1e5, 'f', 5);
    // Both counts are read before setBars(), so a draw or readout of the earlier series cannot
    // satisfy the waits.
    const int from = int(actions.size()), drawn = statusCount<ChartPageDrawn>();
    b.setBars(page);
    ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() > drawn; })) << step.n;
    std::optional<ChartReadout> shown;
    ASSERT_TRUE(waitFor([&] {
      // A readout for the old bars may still arrive after the count, so the one wanted is
      // recognised by the new last close.
      for (int i = int(actions.size()) - 1; i >= from; --i)
        if (auto* r = std::get_if<ChartReadout>(&actions[i]); r && r->bar && r->bar->c == close && !r->chips.isEmpty()) {
          shown = *r;
          return true;
        }
      return false;
    })) << step.n;
    EXPECT_EQ(shown->bar->o, QString::number(page.open(step.n - 1) / 1e5, 'f', 5)) << step.n;
    EXPECT_EQ(shown->bar->h, QString::number(page.high(step.n - 1) / 1e5, 'f', 5)) << step.n;
    EXPECT_EQ(shown->bar->l, QString::number(page.low(step.n - 1) / 1e5, 'f', 5)) << step.n;
    ASSERT_EQ(shown->chips.size(), 1);
    // Half a unit in the eighth decimal is 5e-9, so 1e-8 leaves room for the text's rounding and
    // little else.
    EXPECT_NEAR(shown->chips[0].second.values[0].text.toDouble(), sum / 10, 1e-8) << step.n;
  }
}

// The engine scales an indicator's own pane from the values it reads bar by
// bar: an OBV in the thousands fills its pane from side to side instead of
// running off a pane scaled for nothing.
TEST_F(ChartIndicatorsPage, AnIndicatorPaneIsScaledToTheValuesItShows) {
  ChartBridge& b = bridge();
  b.setBars(makeBars(120));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  b.addIndicator("QK_OBV", false, std::nullopt);
  settle();
  // Gives the page further time to lay out and paint the new pane before its layout and pixels are
  // read.
  QTest::qWait(300);
  const QJsonObject layout =
      QJsonDocument::fromJson(evalPage(QStringLiteral("qkChart.inspect()")).toString().toUtf8()).object();
  const QJsonArray panes = layout[QStringLiteral("panes")].toArray();
  // The price pane comes first and the indicator's own pane second; the height of the first
  // therefore serves as the top of the second.
  ASSERT_EQ(panes.size(), 2);
  const int top = panes[0].toObject()[QStringLiteral("height")].toInt();
  const int height = panes[1].toObject()[QStringLiteral("height")].toInt();
  ASSERT_GT(height, 40);
  // The line colour is read from the last theme sent, as "#rrggbb" with two hex digits per
  // channel, so the test follows a change of palette.
  const QString css = QString::fromStdString(commandsOf("theme").last()["indicators"][0].get<std::string>());
  const QRgb line = qRgb(css.mid(1, 2).toInt(nullptr, 16), css.mid(3, 2).toInt(nullptr, 16), css.mid(5, 2).toInt(nullptr, 16));
  const QImage shot = grabImage(host);
  // The columns of the plot area (left of the price scale) that hold a
  // pixel of the line within the pane.
  const int plotWidth = shot.width() - 80;
  int columns = 0;
  for (int x = 0; x < plotWidth; ++x)
    for (int y = top + 2; y < top + height - 2 && y < shot.height(); ++y)
      if (near(shot.pixel(x, y), line, 48)) {
        ++columns;
        // One hit is enough, so a steep line is not counted more than once per column.
        break;
      }
  EXPECT_GT(columns, plotWidth * 6 / 10) << columns << " of " << plotWidth;
}

// A preview stays with the page until the page reports it drawn: a page
// that paints no frames (its window hidden) has run the command but holds
// the next preview back; the newest waiting one goes once it draws.
TEST_F(ChartIndicatorsPage, ThePreviewAfterWaitsUntilThePageHasDrawnTheOneBefore) {
  ChartBridge& b = bridge();
  b.setBars(makeBars(80));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  const IndicatorSettings ma = IndicatorSettings::standardOf("QK_MA", "QK_MA")->copyWith({.precision = 8});
  b.addIndicator("QK_MA", true, ma);
  settle();
  // Noted after the indicator has settled, so the commands counted below belong to the previews.
  const int from = int(commands.size());
  // The pump lets the hiding take effect before the first preview goes out.
  window->hide();
  pump(100);
  b.previewIndicator(ma.withInput("period", 3));
  settle();  // the page has run it
  b.previewIndicator(ma.withInput("period", 4));
  // Takes the place of the waiting period 4, which must never reach the page.
  b.previewIndicator(ma.withInput("period", 5));
  settle();
  pump(300);
  ASSERT_EQ(commandsOf("indicator_update", from).size(), 1) << "nothing more while the first is not drawn";
  EXPECT_TRUE(reports.filter(QStringLiteral("\"t\":\"drawn\",\"indicator\"")).isEmpty()) << "a hidden page draws nothing";
  window->show();
  // Showing the window lets the page paint; its report of the first draw releases the waiting
  // preview.
  ASSERT_TRUE(waitFor([&] { return commandsOf("indicator_update", from).size() == 2; }));
  const auto updates = commandsOf("indicator_update", from);
  EXPECT_EQ(updates[0]["calcParams"][0], 3);
  EXPECT_EQ(updates[1]["calcParams"][0], 5) << "the newest waiting one";
  ASSERT_TRUE(waitFor([&] { return reports.filter(QStringLiteral("\"t\":\"drawn\",\"indicator\"")).size() >= 2; }));
  // A late command for period 4 would arrive in this time and make the count 3.
  pump(100);
  EXPECT_EQ(commandsOf("indicator_update", from).size(), 2);
}

TEST_F(ChartIndicatorsPage, ShiftHideRemoveCapPreviewCommitAndCancel) {
  LogCapture log;
  ChartBridge& b = bridge();
  b.setBars(makeBars(80));
  ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
  // The newest readout that holds a chip with this id, without waiting; empty if none was
  // recorded.
  auto lastChip = [&](const QString& id) -> std::optional<ChartChipReadout> {
    for (int i = int(actions.size()) - 1; i >= 0; --i)
      if (auto* r = std::get_if<ChartReadout>(&actions[i]))
        for (const auto& [k, c] : r->chips)
          if (k == id) return c;
    return std::nullopt;
  };
  // Waits for a readout at or after from and returns the chip's first value as text. If none comes
  // in time the result is an empty string, since the outcome of the wait is dropped.
  auto chipValueAfter = [&](int from, const QString& id) -> QString {
    QString v;
    waitFor([&] {
      for (int i = int(actions.size()) - 1; i >= from; --i)
        if (auto* r = std::get_if<ChartReadout>(&actions[i]))
          for (const auto& [k, c] : r->chips)
            if (k == id) {
              v = c.values[0].text;
              return true;
            }
      return false;
    });
    return v;
  };

  // Two MAs: the second gets a free id even with given settings.
  const IndicatorSettings ma = IndicatorSettings::standardOf("QK_MA", "QK_MA")->copyWith({.precision = 8});
  b.addIndicator("QK_MA", true, ma);
  b.addIndicator("QK_MA", true, ma.withInput("shift", 3));
  ASSERT_EQ(b.tools().value().indicators.size(), 2);
  EXPECT_EQ(b.tools().value().indicators[1].id(), "QK_MA#2");
  int from = int(actions.size());
  // The value is not needed; the call waits until the page shows the second instance, so
  // lastChip() below has something to find.
  chipValueAfter(from, "QK_MA#2");
  // A shift of 3 moves the line right (its values are checked against the
  // formula with the alligator's shifts).
  const QString unshifted = chipValueAfter(from, "QK_MA");
  ASSERT_FALSE(unshifted.isEmpty());
  EXPECT_NE(lastChip("QK_MA#2")->values[0].text, unshifted);

  // Preview changes what the page shows but not the tools state; cancel undoes it.
  const ChartToolsState kept = b.tools().value();
  // Both marks are taken before the preview: cmdFrom to count the commands of preview and cancel
  // together, from to find the new chip.
  const int cmdFrom = int(commands.size());
  from = int(actions.size());
  b.previewIndicator(ma.withInput("period", 3));
  const QString previewed = chipValueAfter(from, "QK_MA");
  EXPECT_NE(previewed, unshifted);
  EXPECT_EQ(b.tools().value(), kept);
  from = int(actions.size());
  b.cancelIndicatorPreview("QK_MA");
  // Lets the page answer the cancel first, so that the newest readout is the restored one and not
  // a late one of the preview.
  settle();
  EXPECT_EQ(chipValueAfter(from, "QK_MA"), unshifted);
  const auto updates = commandsOf("indicator_update", cmdFrom);
  // One update for the preview with period 3 and one for the cancel, which sends the kept settings
  // with period 10 again.
  ASSERT_EQ(updates.size(), 2);
  EXPECT_EQ(updates[0]["calcParams"][0], 3);
  EXPECT_EQ(updates[1]["calcParams"][0], 10);

  // Commit keeps the new settings.
  b.commitIndicator(ma.withInput("period", 3));
  EXPECT_EQ(*findIn(b.tools().value().indicators[0].settings->inputs, "period"), IndicatorValue(3));
  from = int(actions.size());
  // The commit must show exactly the text that the preview showed for the same period.
  EXPECT_EQ(chipValueAfter(from, "QK_MA"), previewed);

  // Hiding sends only "indicator_visible"; setIndicators with the current list sends nothing.
  int c0 = int(commands.size());
  b.setIndicatorHidden("QK_MA#2", true);
  // Read at once without waiting, so the command has to be sent within the call itself.
  EXPECT_EQ(commandTypes(c0), QStringList{"indicator_visible"});
  c0 = int(commands.size());
  b.setIndicators(b.tools().value().indicators);
  EXPECT_TRUE(commandTypes(c0).isEmpty());
  // Changes a copy of the current list in one flag of one entry, so a bridge that compares the
  // lists finds just that difference to send.
  QList<ChartIndicator> flipped = b.tools().value().indicators;
  flipped[1] = flipped[1].withHidden(false);
  b.setIndicators(flipped);
  EXPECT_EQ(commandTypes(c0), QStringList{"indicator_visible"});

  // Remove one instance; then the cap: seven given, five kept, noted once.
  c0 = int(commands.size());
  b.removeIndicatorInstance("QK_MA#2");
  EXPECT_EQ(commandsOf("remove_indicator", c0)[0]["id"], "QK_MA#2");
  QList<ChartIndicator> seven;
  for (const char* t : {"QK_RSI", "QK_RSI", "QK_ADX", "QK_CCI", "ATR", "MFI", "QK_AO", "QK_OBV"})
    seven << ChartIndicator{t, false, std::nullopt, false};
  // Eight entries go in, with QK_RSI twice. The fifth one kept is MFI, the sixth given, so the
  // second QK_RSI takes no place; the log counts 8 - 5 = 3 left out.
  b.setIndicators(seven);
  ASSERT_EQ(b.tools().value().indicators.size(), 5);
  EXPECT_EQ(b.tools().value().indicators[4].name, "MFI");
  EXPECT_TRUE(log.contains("chart bridge: at most 5 indicators per chart; 3 left out"));
  // An add on a full chart is refused, and the check below requires that it does not log the limit
  // a second time.
  b.addIndicator("QK_MA", true, std::nullopt);
  EXPECT_EQ(b.tools().value().indicators.size(), 5);
  EXPECT_EQ(log.lines().filter("at most").size(), 1);
  // The page shows the five.
  from = int(actions.size());
  // The newest readout after the mark decides: while it still has another number of chips, the
  // wait goes on.
  ASSERT_TRUE(waitFor([&] {
    for (int i = int(actions.size()) - 1; i >= from; --i)
      if (auto* r = std::get_if<ChartReadout>(&actions[i])) return r->chips.size() == 5;
    return false;
  }));
  // An unknown type goes in once, as its name only.
  b.removeIndicators();
  b.addIndicator("ZIGZAG", true, std::nullopt);
  b.addIndicator("ZIGZAG", true, std::nullopt);
  EXPECT_EQ(b.tools().value().indicators.size(), 1);
  // Compared as text. The ordered json type keeps the keys as they were sent, so this pins their
  // order and the absence of any settings.
  EXPECT_EQ(commands.last().dump(), R"({"t":"indicator","name":"ZIGZAG","overPrice":true})");
}

}  // namespace
}  // namespace qk::test
