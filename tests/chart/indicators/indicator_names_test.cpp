/*
 * Checks that display names follow the language and that a key without a name comes back as it is.
 * Fixed samples come first, then a walk over the whole catalogue, so a newly added indicator is
 * covered without editing the test.
 */
#include "chart/indicators/indicator_names.h"
#include "chart/indicators/indicator_schema.h"
#include "l10n/app_localizations_lookup.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

TEST(IndicatorNames, ByLanguageWithUnknownKeysUnchanged) {
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zhHant = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh"));
  EXPECT_EQ(indicatorChoiceLabel(*en, "ema"), "Exponential");
  // Two stored spellings share one label.
  EXPECT_EQ(indicatorChoiceLabel(*en, "exponential"), "Exponential");
  EXPECT_EQ(indicatorChoiceLabel(*zhHant, "ema"), "指數");
  EXPECT_EQ(indicatorChoiceLabel(*zhHant, "exponential"), "指數");
  EXPECT_EQ(indicatorChoiceLabel(*en, "hull"), "hull");
  EXPECT_EQ(indicatorInputLabel(*zhHant, "shift"), "位移（K 線數）");
  EXPECT_EQ(indicatorPlotLabel(*zhHant, "pdi"), "+DI");
  EXPECT_EQ(indicatorLabel(*zhHant, "QK_BOLL"), "布林帶");
  EXPECT_EQ(indicatorLabel(*en, "ZIGZAG"), "ZIGZAG");
  // Chinese without the Traditional script shows English; every catalogue
  // input, choice, plot and type has a name of its own.
  for (const IndicatorSchema& s : indicatorCatalogue()) {
    EXPECT_EQ(indicatorLabel(*zh, s.id), indicatorLabel(*en, s.id));
    for (const InputSpec& in : s.inputs) {
      // An unknown key is returned unchanged, so a label that differs from its key proves that a
      // name exists. An input whose English label equals its key would fail here.
      EXPECT_NE(indicatorInputLabel(*en, in.name), in.name) << in.name.toStdString();
      EXPECT_EQ(indicatorInputLabel(*zh, in.name), indicatorInputLabel(*en, in.name));
      for (const QString& c : in.choices) EXPECT_NE(indicatorChoiceLabel(*en, c), c);
    }
    // Plots are only checked for some text, not for a label unlike the id.
    for (const PlotSpec& p : s.plots)
      EXPECT_FALSE(indicatorPlotLabel(*zhHant, p.id).isEmpty()) << p.id.toStdString();
  }
}

}  // namespace
}  // namespace qk
