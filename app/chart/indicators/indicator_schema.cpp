/*
 * Holds the fixed catalogue of indicator types, with their inputs, plots, fills and levels, and
 * answers lookups by type id. Small helper functions produce the input and plot entries,
 * buildCatalogue() puts them together once, and the public functions hand out references and
 * pointers into that single list. The list is never changed after it is built, so those pointers
 * stay valid while the program runs. The names used here are also the keys of the label tables.
 */
#include "chart/indicators/indicator_schema.h"

#include "chart/chart_tools_state.h"

#include <QHash>

namespace qk {

namespace {

// The order is the one in which the settings window offers the choices. These lists are
// initialised at program start, so the catalogue must not be requested from a static initialiser
// in another file, which could run before them.
const QStringList kApplyTo = {"close", "open", "high", "low", "median", "typical", "weighted"};
const QStringList kMethod = {"sma", "ema", "smma", "lwma"};

// Unless told otherwise, an integer input runs from 1 to 1000 in steps of 1, which rules out a
// period of 0.
InputSpec integer(const QString& name, int def, double min = 1, double max = 1000) {
  return {name, InputKind::integer, IndicatorValue(def), min, max, 1.0, {}};
}
InputSpec period(int def) { return integer(QStringLiteral("period"), def); }
// Overrides the usual lower bound of 1, since a shift may be zero or negative.
InputSpec shift() { return integer(QStringLiteral("shift"), 0, -1000, 1000); }
InputSpec decimal(const QString& name, double def, double min, double max, double step) {
  return {name, InputKind::decimal, IndicatorValue(def), min, max, step, {}};
}
// The default is not checked against the choices, so the caller has to pass one that is in the
// list. Bounds and step stay unset, as they have no meaning for text.
InputSpec choice(const QString& name, const QString& def, const QStringList& choices) {
  return {name, InputKind::choice, IndicatorValue(def), std::nullopt, std::nullopt, std::nullopt,
          choices};
}
InputSpec applyTo(const QString& def = QStringLiteral("close")) {
  return choice(QStringLiteral("applyTo"), def, kApplyTo);
}
InputSpec method(const QString& def) { return choice(QStringLiteral("method"), def, kMethod); }

// The slot numbers the lines within one indicator from 0, as in QK_BOLL with 0, 1 and 2. It need
// not be unique: in QK_MACD the histogram and the signal line both have slot 0.
PlotSpec line(const QString& id, int slot, PlotLine l = PlotLine::solid) {
  return {id, PlotKind::line, slot, l, std::nullopt};
}
PlotSpec histogram(const QString& id) { return {id, PlotKind::histogram, 0, PlotLine::solid, {}}; }
// The role is optional; only the two plots of FRACTALS pass one, and the dots of QK_SAR leave it
// unset.
PlotSpec dots(const QString& id, std::optional<QString> role = std::nullopt) {
  return {id, PlotKind::dots, 0, PlotLine::solid, role};
}

// Entries are filled by position, so the order of the items has to follow the fields of
// IndicatorSchema. The two name lists after the inputs refer to them by name: the first holds all
// inputs, at times in another order, as in STOCH where "slowing" precedes "dPeriod"; the second
// holds a selection. Nothing checks these names, so renaming an input means changing them too. The
// last item is the list of levels, or nullopt for a type without any.
QList<IndicatorSchema> buildCatalogue() {
  using L = QStringList;
  // One fill shared by QK_BOLL and ENVELOPES, so a change here affects both.
  const auto band = FillSpec{QStringLiteral("band"), false, 0.15, false};
  return {
      {"QK_MA", "MA", true, {period(10), shift(), method("sma"), applyTo()},
       L{"period", "shift", "method", "applyTo"}, L{"period"}, {line("ma", 0)}, {}, std::nullopt},
      {"QK_EMA", "EMA", true, {period(10), shift(), method("ema"), applyTo()},
       L{"period", "shift", "method", "applyTo"}, L{"period"}, {line("ma", 0)}, {}, std::nullopt},
      {"QK_BOLL", "BOLL", true,
       {period(20), shift(), decimal("deviation", 2.0, 0.1, 20.0, 0.1), applyTo()},
       L{"period", "shift", "deviation", "applyTo"}, L{"period", "deviation"},
       {line("base", 0), line("upper", 1), line("lower", 2)}, {band}, std::nullopt},
      {"ENVELOPES", "Envelopes", true,
       {period(14), shift(), method("sma"), applyTo(), decimal("deviationPct", 0.1, 0.01, 100.0, 0.01)},
       L{"period", "deviationPct", "method", "shift", "applyTo"}, L{"period", "deviationPct"},
       {line("upper", 0), line("lower", 1)}, {band}, std::nullopt},
      {"ICHIMOKU", "Ichimoku", true,
       {integer("tenkan", 9), integer("kijun", 26), integer("senkouB", 52)},
       L{"tenkan", "kijun", "senkouB"}, L{"tenkan", "kijun", "senkouB"},
       {line("tenkan", 0), line("kijun", 1), line("senkouA", 2), line("senkouB", 3), line("chikou", 4)},
       {FillSpec{"cloud", true, 0.18, true}}, std::nullopt},
      {"QK_SAR", "SAR", true,
       {decimal("step", 0.02, 0.001, 1.0, 0.01), decimal("maximum", 0.2, 0.01, 1.0, 0.01)},
       L{"step", "maximum"}, L{"step", "maximum"}, {dots("sar")}, {}, std::nullopt},
      {"QK_ADX", "ADX", false,
       {period(14), choice("smoothing", "exponential", {"exponential", "wilder"})},
       L{"period", "smoothing"}, L{"period"}, {line("adx", 0), line("pdi", 1), line("mdi", 2)}, {},
       std::nullopt},
      {"QK_RSI", "RSI", false, {period(14), applyTo()}, L{"period", "applyTo"}, L{"period"},
       {line("rsi", 0)}, {}, QList<double>{30, 70}},
      {"QK_MACD", "MACD", false,
       {integer("fast", 12), integer("slow", 26), integer("signal", 9), applyTo(),
        choice("signalMethod", "sma", {"sma", "ema"})},
       L{"fast", "slow", "signal", "applyTo", "signalMethod"}, L{"fast", "slow", "signal"},
       {histogram("macd"), line("signal", 0, PlotLine::dashed)}, {}, std::nullopt},
      {"STOCH", "Stochastic", false,
       {integer("kPeriod", 5), integer("dPeriod", 3), integer("slowing", 3), method("sma"),
        choice("priceField", "lowhigh", {"lowhigh", "closeclose"})},
       L{"kPeriod", "slowing", "dPeriod", "method", "priceField"}, L{"kPeriod", "dPeriod", "slowing"},
       {line("k", 0), line("d", 1, PlotLine::dashed)}, {}, QList<double>{20, 80}},
      {"QK_CCI", "CCI", false, {period(14), applyTo("typical")}, L{"period", "applyTo"}, L{"period"},
       {line("cci", 0)}, {}, QList<double>{-100, 100}},
      {"QK_MOMENTUM", "Momentum", false,
       {period(14), applyTo(), choice("mode", "ratio", {"ratio", "difference"})},
       L{"period", "applyTo", "mode"}, L{"period"}, {line("mtm", 0)}, {}, std::nullopt},
      {"QK_WPR", "Williams %R", false, {period(14)}, L{"period"}, L{"period"}, {line("wpr", 0)}, {},
       QList<double>{-20, -80}},
      {"ATR", "ATR", false,
       {period(14), choice("smoothing", "sma", {"sma", "wilder", "ema", "lwma"})},
       L{"period", "smoothing"}, L{"period"}, {line("atr", 0)}, {}, std::nullopt},
      {"QK_OBV", "OBV", false, {}, {}, {}, {line("obv", 0)}, {}, std::nullopt},
      {"MFI", "MFI", false, {period(14)}, L{"period"}, L{"period"}, {line("mfi", 0)}, {},
       QList<double>{20, 80}},
      {"QK_AO", "AO", false, {}, {}, {}, {histogram("ao")}, {}, std::nullopt},
      {"FRACTALS", "Fractals", true, {}, {}, {},
       {dots("up", QStringLiteral("fractalUp")), dots("down", QStringLiteral("fractalDown"))}, {},
       std::nullopt},
      {"ALLIGATOR", "Alligator", true,
       {integer("jawPeriod", 13), integer("jawShift", 8, -1000, 1000), integer("teethPeriod", 8),
        integer("teethShift", 5, -1000, 1000), integer("lipsPeriod", 5),
        integer("lipsShift", 3, -1000, 1000), method("smma"), applyTo("median")},
       L{"jawPeriod", "jawShift", "teethPeriod", "teethShift", "lipsPeriod", "lipsShift", "method",
         "applyTo"},
       L{"jawPeriod", "teethPeriod", "lipsPeriod"},
       {line("jaw", 0), line("teeth", 1), line("lips", 2)}, {}, std::nullopt},
      {"QK_VOLUMES", "Volumes", false, {}, {}, {}, {histogram("volume")}, {}, std::nullopt},
  };
}

}  // namespace

QString plotKindName(PlotKind kind) {
  switch (kind) {
    case PlotKind::line: return QStringLiteral("line");
    case PlotKind::histogram: return QStringLiteral("histogram");
    case PlotKind::dots: return QStringLiteral("dots");
  }
  // Reached only by a value outside the cases above, which gives an empty string.
  return {};
}

QString plotLineName(PlotLine line) {
  switch (line) {
    case PlotLine::solid: return QStringLiteral("solid");
    case PlotLine::dashed: return QStringLiteral("dashed");
    case PlotLine::dotted: return QStringLiteral("dotted");
  }
  return {};
}

// Reverses plotLineName() by comparing against its results, so the spellings exist in one place. A
// new line style must be added to this list as well as to that switch. The match is exact:
// "dashed" is found, "Dashed" gives nullopt.
std::optional<PlotLine> plotLineFromName(const QString& name) {
  for (PlotLine l : {PlotLine::solid, PlotLine::dashed, PlotLine::dotted})
    if (plotLineName(l) == name) return l;
  return std::nullopt;
}

// Returns a pointer into this schema's own list, valid as long as the schema is, or null for an
// unknown name. A linear search suffices, as the longest list has eight inputs.
const InputSpec* IndicatorSchema::input(const QString& name) const {
  for (const InputSpec& s : inputs)
    if (s.name == name) return &s;
  return nullptr;
}

// Built on the first call and then shared. The reference may be kept, because the static list
// lives until the program ends.
const QList<IndicatorSchema>& indicatorCatalogue() {
  static const QList<IndicatorSchema> list = buildCatalogue();
  return list;
}

const IndicatorSchema* indicatorSchemaFor(const QString& typeId) {
  static const QHash<QString, const IndicatorSchema*> byId = [] {
    QHash<QString, const IndicatorSchema*> h;
    // The addresses point into the static list, so iterating over a copy of it would leave them
    // dangling. Ids have to be unique: for a repeated id, insert() keeps the later schema.
    for (const IndicatorSchema& s : indicatorCatalogue()) h.insert(s.id, &s);
    return h;
  }();
  return byId.value(typeId, nullptr);
}

// Keeps the indicators whose name is a catalogue type id and drops the others. Order and repeats
// are preserved, so two instances of QK_MA both remain.
QList<ChartIndicator> offeredIndicators(const QList<ChartIndicator>& indicators) {
  QList<ChartIndicator> out;
  for (const ChartIndicator& i : indicators)
    if (indicatorSchemaFor(i.name)) out << i;
  return out;
}

}  // namespace qk
