/*
 * Gives chart styles and the single chart engine the names that the bridge puts into its commands
 * to the page.
 */
#include "chart/adapters/chart_adapter.h"

namespace qk {

QString chartStyleName(ChartStyle style) {
  switch (style) {
    case ChartStyle::candles: return QStringLiteral("candles");
    case ChartStyle::bars: return QStringLiteral("bars");
    case ChartStyle::line: return QStringLiteral("line");
  }
  return {};
}

QString chartEngineName(ChartEngine) { return QStringLiteral("klinechart"); }

ChartEngine parseChartEngine() { return ChartEngine::klinechart; }

}  // namespace qk
