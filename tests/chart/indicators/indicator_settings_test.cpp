/*
 * Checks the indicator model from catalogue to storage: schemas give standard settings, these are
 * changed through copying calls, validated, and written either as stored JSON or in the engine's
 * form. Reading back is strict, and one bad field gives the standard settings for the whole
 * indicator. Golden texts pin key order and number form, while the equality and hash tests pin
 * what counts as the same settings.
 */
#include "chart/chart_tools_state.h"
#include "chart/indicators/indicator_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qk {
namespace {

using json = nlohmann::ordered_json;

// Dereferences the result unchecked, so the type has to be a catalogue id. Without an id the type
// name serves as the id, as for the first indicator of its type; tests pass "QK_RSI#2" and the
// like to tell the two apart.
IndicatorSettings standardOf(const char* type, const char* id = nullptr) {
  return *IndicatorSettings::standardOf(QString::fromLatin1(type),
                                        QString::fromLatin1(id ? id : type));
}

TEST(IndicatorCatalogue, HoldsTwentyTypesInOrderAndLooksUpOnlyTheirIds) {
  QStringList ids;
  for (const IndicatorSchema& s : indicatorCatalogue()) ids << s.id;
  EXPECT_EQ(ids, (QStringList{"QK_MA", "QK_EMA", "QK_BOLL", "ENVELOPES", "ICHIMOKU", "QK_SAR",
                              "QK_ADX", "QK_RSI", "QK_MACD", "STOCH", "QK_CCI", "QK_MOMENTUM",
                              "QK_WPR", "ATR", "QK_OBV", "MFI", "QK_AO", "FRACTALS", "ALLIGATOR",
                              "QK_VOLUMES"}));
  // The lookup takes full ids only: "MA" is the short name of QK_MA and finds nothing.
  EXPECT_EQ(indicatorSchemaFor("MA"), nullptr);
  EXPECT_EQ(indicatorSchemaFor(""), nullptr);
  ASSERT_NE(indicatorSchemaFor("QK_MA"), nullptr);
  EXPECT_EQ(indicatorSchemaFor("QK_MA")->shortName, "MA");
  EXPECT_EQ(indicatorSchemaFor("ICHIMOKU")->input("shift"), nullptr);
  EXPECT_EQ(*indicatorSchemaFor("QK_WPR")->levels, (QList<double>{-20, -80}));
  EXPECT_EQ(indicatorSchemaFor("ENVELOPES")->calcOrder,
            (QStringList{"period", "deviationPct", "method", "shift", "applyTo"}));
}

TEST(IndicatorCatalogue, OfferedIndicatorsDropUnknownTypesKeepingOrder) {
  EXPECT_TRUE(offeredIndicators({}).isEmpty());
  // "MA" is dropped here and not mapped to QK_MA. Renaming older names happens when an indicator
  // is read from JSON, not in this filter.
  const QList<ChartIndicator> given = {{"QK_RSI", false, {}, false}, {"MA", true, {}, false},
                                       {"QK_MA", true, {}, true}, {"ZIGZAG", true, {}, false}};
  const QList<ChartIndicator> offered = offeredIndicators(given);
  ASSERT_EQ(offered.size(), 2);
  EXPECT_EQ(offered[0].name, "QK_RSI");
  EXPECT_EQ(offered[1].name, "QK_MA");
}

TEST(IndicatorSettings, LabelsOfStandardSettings) {
  // A label shows only some inputs: BOLL also has a shift and a price source, which stay out.
  // Decimals lose trailing zeros, so a deviation of 2.0 reads "2".
  const std::pair<const char*, const char*> cases[] = {
      {"QK_BOLL", "BOLL 20, 2"},     {"QK_SAR", "SAR 0.02, 0.2"}, {"QK_VOLUMES", "Volumes"},
      {"QK_MACD", "MACD 12, 26, 9"}, {"QK_OBV", "OBV"},           {"ENVELOPES", "Envelopes 14, 0.1"},
      {"STOCH", "Stochastic 5, 3, 3"}, {"ALLIGATOR", "Alligator 13, 8, 5"}};
  for (const auto& [type, label] : cases) EXPECT_EQ(standardOf(type).label(), label) << type;
  EXPECT_EQ(standardOf("QK_MA").withInput("period", 2.0).label(), "MA 2");
}

TEST(IndicatorSettings, StandardSettingsGoldenJson) {
  const json expected = json::parse(R"({"version":1,"id":"QK_BOLL#2","type":"QK_BOLL",
    "inputs":{"period":20,"shift":0,"deviation":2.0,"applyTo":"close"},
    "plots":{"base":{"color":null,"colorDown":null,"opacity":1.0,"width":1,"line":"solid"},
             "upper":{"color":null,"colorDown":null,"opacity":1.0,"width":1,"line":"solid"},
             "lower":{"color":null,"colorDown":null,"opacity":1.0,"width":1,"line":"solid"}},
    "fills":{"band":{"on":false,"color":null,"colorDown":null,"opacity":0.15}},
    "levels":null,"timeframes":["M1","M5","M15","M30","H1","H4","D1","W1","MN1"],
    "precision":null,"scaleLabel":false,"legendValues":true})");
  const json got = standardOf("QK_BOLL", "QK_BOLL#2").toJson();
  // Compares the text, not the values: as JSON values 2 and 2.0 are equal and would hide a changed
  // number type. The ordered JSON type keeps keys as inserted, so the text also pins their order.
  EXPECT_EQ(got.dump(), expected.dump());
  EXPECT_TRUE(got["inputs"]["deviation"].is_number_float());
  EXPECT_TRUE(got["inputs"]["period"].is_number_integer());
}

TEST(IndicatorSettings, EngineFormGolden) {
  // The colour is held with alpha first, 0xFFE59724, and reaches the engine with alpha last,
  // "#e59724ff". The opacity of 0.5 travels in its own field and is not mixed into that alpha.
  IndicatorSettings s = standardOf("QK_MACD").withPlot(
      "signal", PlotStyle{0xFFE59724, std::nullopt, 0.5, 2, PlotLine::dotted});
  s = s.copyWith({.precision = 4});
  const json expected = json::parse(R"({"id":"QK_MACD","name":"QK_MACD","overPrice":false,
    "calcParams":[12,26,9,"close","sma"],
    "plots":[{"id":"macd","kind":"histogram","role":null,"slot":0,"color":null,"colorDown":null,
              "opacity":1.0,"width":1,"style":"solid"},
             {"id":"signal","kind":"line","role":null,"slot":0,"color":"#e59724ff","colorDown":null,
              "opacity":0.5,"width":2,"style":"dotted"}],
    "fills":[],"levels":null,"timeframes":["M1","M5","M15","M30","H1","H4","D1","W1","MN1"],
    "precision":4,"scaleLabel":false,"legendValues":true})");
  EXPECT_EQ(s.toEngine().dump(), expected.dump());
  const json rsi = standardOf("QK_RSI").toEngine();
  // Levels are sent as decimals even when they are whole.
  EXPECT_EQ(rsi["levels"].dump(), "[30.0,70.0]");
  EXPECT_EQ(standardOf("FRACTALS").toEngine()["plots"][0]["role"], "fractalUp");
}

TEST(IndicatorSettings, JsonRoundTripKeepsOpaqueColours) {
  IndicatorSettings s = standardOf("ICHIMOKU", "ICHIMOKU#3")
                            .withInput("kijun", 30)
                            .withFill("cloud", FillStyle{true, 0xFF112233, 0xFF445566, 0.4})
                            .withPlot("chikou", PlotStyle{0xFFABCDEF, 0xFF000000, 0.25, 4,
                                                          PlotLine::dashed})
                            .copyWith({.precision = 3, .scaleLabel = true});
  // The fallback id "x" and type "y" must not show up in the result, since the JSON carries both
  // itself.
  auto back = IndicatorSettings::fromJson(s.toJson(), "x", "y");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  EXPECT_EQ(back->hash(), s.hash());
  // A colour with alpha is stored without it and comes back opaque.
  IndicatorSettings half = s.withPlot("tenkan", PlotStyle{0x80FF0000, {}, 1, 1, PlotLine::solid});
  // Only the low 24 bits are stored, so 0x80FF0000 becomes 0xFF0000 and reads back as 0xFFFF0000.
  // Settings with a translucent colour therefore do not survive a round trip unchanged;
  // translucency belongs in the opacity.
  EXPECT_EQ(half.toJson()["plots"]["tenkan"]["color"], 0xFF0000);
  EXPECT_EQ(*findIn(IndicatorSettings::fromJson(half.toJson(), "", "")->plots, "tenkan")->color,
            0xFFFF0000u);
}

TEST(IndicatorSettings, FromJsonFallsBackToStandardSettings) {
  const json good = standardOf("QK_RSI", "QK_RSI#2").toJson();
  // Edits a fresh copy for each case, so faults do not add up.
  auto with = [&](const std::function<void(json&)>& edit) {
    json j = good;
    edit(j);
    return j;
  };
  struct Case {
    const char* what;
    json value;
  };
  // 16777216 is 0x1000000, one above the largest 24-bit colour. The version must be an integer, so
  // 1.0 is refused although it equals 1. 1e300 and -1e20 fit no integer type; converting them
  // before a range check would be undefined behaviour.
  const Case cases[] = {
      {"version 2", with([](json& j) { j["version"] = 2; })},
      {"no version", with([](json& j) { j.erase("version"); })},
      {"version 1.0", with([](json& j) { j["version"] = 1.0; })},
      {"colour too large", with([](json& j) { j["plots"]["rsi"]["color"] = 16777216; })},
      {"negative colour", with([](json& j) { j["plots"]["rsi"]["color"] = -1; })},
      {"colour as text", with([](json& j) { j["plots"]["rsi"]["color"] = "#ff0000"; })},
      {"missing plot", with([](json& j) { j["plots"].erase("rsi"); })},
      {"missing input", with([](json& j) { j["inputs"].erase("applyTo"); })},
      {"unknown line", with([](json& j) { j["plots"]["rsi"]["line"] = "wavy"; })},
      {"period 0", with([](json& j) { j["inputs"]["period"] = 0; })},
      {"levels missing", with([](json& j) { j.erase("levels"); })},
      {"huge width", with([](json& j) { j["plots"]["rsi"]["width"] = 1e300; })},
      {"huge precision", with([](json& j) { j["precision"] = -1e20; })},
      {"width 5", with([](json& j) { j["plots"]["rsi"]["width"] = 5; })},
      {"opacity above 1", with([](json& j) { j["plots"]["rsi"]["opacity"] = 2.5; })},
      {"unknown timeframe", with([](json& j) { j["timeframes"] = {"M1", "M2"}; })},
      {"no timeframe", with([](json& j) { j["timeframes"] = json::array(); })},
      {"not an object", json::array({1, 2})},
      // Only null or an integer passes for a colour or the precision; a
      // missing key is no null (a changed period shows the read fell back).
      {"missing colour", with([](json& j) { j["inputs"]["period"] = 21; j["plots"]["rsi"].erase("color"); })},
      {"missing colorDown", with([](json& j) { j["inputs"]["period"] = 21; j["plots"]["rsi"].erase("colorDown"); })},
      {"missing precision", with([](json& j) { j["inputs"]["period"] = 21; j.erase("precision"); })},
  };
  for (const Case& c : cases) {
    auto got = IndicatorSettings::fromJson(c.value, "QK_RSI#2", "QK_RSI");
    ASSERT_TRUE(got) << c.what;
    // Most faulty cases differ from the standard settings only in the fault, so equality shows
    // that the bad value was not kept. The known type still gives usable settings instead of
    // nothing.
    EXPECT_EQ(*got, standardOf("QK_RSI", "QK_RSI#2")) << c.what;
  }
  // A real change reads back, so the cases above fell back for their fault alone.
  auto changed = IndicatorSettings::fromJson(with([](json& j) { j["inputs"]["period"] = 21.0; }),
                                             "", "");
  // For an input, unlike the version, a decimal with a whole value is accepted and turned into an
  // integer: 21.0 becomes 21.
  EXPECT_EQ(*findIn(changed->inputs, "period"), IndicatorValue(21));
  EXPECT_TRUE(findIn(changed->inputs, "period")->isInteger());
  // Empty id keeps the default id; an unknown type gives none.
  auto emptyId = IndicatorSettings::fromJson(with([](json& j) { j["id"] = ""; }), "dflt", "QK_RSI");
  EXPECT_EQ(emptyId->id, "dflt");
  EXPECT_FALSE(IndicatorSettings::fromJson(with([](json& j) { j["type"] = "ZIG"; }), "", ""));
  // With no object to read, the passed type decides. "MA" is no catalogue id, so nothing comes
  // back, whereas the array case above passed QK_RSI and got its standard settings.
  EXPECT_FALSE(IndicatorSettings::fromJson(json(3), "a", "MA"));
  // Levels stored on a type without levels are ignored.
  json ma = standardOf("QK_MA").toJson();
  ma["levels"] = {1, 2};
  EXPECT_FALSE(IndicatorSettings::fromJson(ma, "", "")->levels);
}

TEST(IndicatorSettings, ValidationIssueKeys) {
  // NaN compares false with every number, so a check written as "below the minimum or above the
  // maximum" would let it pass.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    IndicatorSettings settings;
    QString key;
    IndicatorIssue issue;
  };
  const IndicatorSettings rsi = standardOf("QK_RSI");
  // Each case breaks one rule, and the key names the place of the fault. "notWhole" covers range
  // too: a width of 5 is whole but lies outside 1 to 4. Level keys count from 0, so of {30, nan}
  // it is "level:1" that fails.
  const Case cases[] = {
      {standardOf("QK_MA").withInput("period", 14.5), "input:period",
       {IndicatorIssueKind::notWhole, 1.0, 1000.0}},
      {standardOf("QK_MA").withInput("period", "abc"), "input:period",
       {IndicatorIssueKind::notWhole, 1.0, 1000.0}},
      {standardOf("QK_BOLL").withInput("deviation", 25), "input:deviation",
       {IndicatorIssueKind::outOfRange, 0.1, 20.0}},
      {standardOf("QK_MA").withInput("method", "hull"), "input:method",
       {IndicatorIssueKind::notListed, {}, {}}},
      {rsi.withPlot("rsi", PlotStyle{{}, {}, nan, 1, PlotLine::solid}), "plot:rsi.opacity",
       {IndicatorIssueKind::outOfRange, 0.0, 1.0}},
      {rsi.withPlot("rsi", PlotStyle{{}, {}, 1, 5, PlotLine::solid}), "plot:rsi.width",
       {IndicatorIssueKind::notWhole, 1.0, 4.0}},
      {standardOf("QK_BOLL").withFill("band", FillStyle{true, {}, {}, 1.5}), "fill:band.opacity",
       {IndicatorIssueKind::outOfRange, 0.0, 1.0}},
      {rsi.copyWith({.levels = QList<double>{30, nan}}), "level:1",
       {IndicatorIssueKind::badLevel, {}, {}}},
      {rsi.copyWith({.timeframes = QStringList{"H1", "M1", "X", "M1"}}), "timeframes",
       {IndicatorIssueKind::noTimeframe, {}, {}}},
      {rsi.copyWith({.precision = 9}), "precision", {IndicatorIssueKind::outOfRange, 0.0, 8.0}},
  };
  for (const Case& c : cases) {
    const TextMap<IndicatorIssue> issues = c.settings.validate();
    // Fatal, because the next lines read the first entry; exactly one issue also shows that the
    // valid fields raise none.
    ASSERT_EQ(issues.size(), 1) << c.key.toStdString();
    EXPECT_EQ(issues[0].first, c.key);
    EXPECT_EQ(issues[0].second, c.issue) << issues[0].second.debugText().toStdString();
  }
  // Histograms and dots take any width.
  EXPECT_TRUE(standardOf("QK_AO")
                  .withPlot("ao", PlotStyle{{}, {}, 1, 5, PlotLine::solid})
                  .validate()
                  .isEmpty());
  // The copy itself sorts the timeframes and drops the second "M1", but keeps the unknown "X" at
  // the end, where validation can report it.
  EXPECT_EQ(rsi.copyWith({.timeframes = QStringList{"H1", "M1", "X", "M1"}}).timeframes,
            (QStringList{"M1", "H1", "X"}));
  EXPECT_EQ(IndicatorIssue({IndicatorIssueKind::notWhole, 1.0, 4.0}).debugText(),
            "IndicatorIssue(notWhole, 1..4)");
}

TEST(IndicatorSettings, InputValuesCompareAndHashByNumber) {
  EXPECT_EQ(IndicatorValue(2), IndicatorValue(2.0));
  // Values that compare equal must hash equal. 0.0 and -0.0 are equal but differ in their bits, so
  // hashing the raw bits would break this.
  EXPECT_EQ(IndicatorValue(2).hash(), IndicatorValue(2.0).hash());
  EXPECT_EQ(IndicatorValue(0.0).hash(), IndicatorValue(-0.0).hash());
  EXPECT_NE(IndicatorValue(2), IndicatorValue("2"));
  const IndicatorSettings a = standardOf("QK_BOLL");
  IndicatorSettings b = a;
  b.inputs[2].second = IndicatorValue(2);  // the deviation as a whole number
  // Swaps period and shift: the order of inputs counts neither for equality nor for the hash. A
  // hash that chained the entries in sequence would fail below.
  std::swap(b.inputs[0], b.inputs[1]);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // The schema's input type decides how a number is held, so the integer 3 becomes a decimal for
  // the deviation.
  EXPECT_TRUE(standardOf("QK_BOLL").withInput("deviation", 3).inputs[2].second.isDecimal());
  EXPECT_NE(a, a.withId("QK_BOLL#2"));
}

TEST(ChartIndicatorJson, ReadsOlderNamesAndRefusesBadShapes) {
  ChartIndicator dmi = ChartIndicator::fromJson(json::parse(R"({"name":"DMI","overPrice":false})"));
  EXPECT_EQ(dmi.name, "QK_ADX");
  EXPECT_FALSE(dmi.settings);
  // An indicator without settings equals one that carries the standard settings of its type.
  EXPECT_EQ(dmi, (ChartIndicator{"QK_ADX", false, standardOf("QK_ADX"), false}));
  // Caught by hand instead of with a throw macro, because both the message and the kept source
  // text are checked.
  try {
    ChartIndicator::fromJson(json::parse(R"({"name":3})"));
    FAIL() << "read a bad indicator";
  } catch (const ChartFormatError& e) {
    EXPECT_STREQ(e.what(), "not an indicator");
    EXPECT_EQ(e.source(), R"({"name":3})");
  }
  ChartIndicator ma{"QK_MA", true, standardOf("QK_MA", "QK_MA#2"), true};
  const json j = ma.toJson();
  EXPECT_EQ(j["hidden"], true);
  EXPECT_EQ(ChartIndicator::fromJson(j), ma);
  const ChartIndicator unknown{"ZIG", true, std::nullopt, false};
  // Without settings, and with a type the catalogue lacks, the engine gets just the name and the
  // placement.
  EXPECT_EQ(unknown.engineMessage().dump(), R"({"name":"ZIG","overPrice":true})");
}

}  // namespace
}  // namespace qk
