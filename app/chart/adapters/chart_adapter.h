/*
 * Declares the calls through which a workspace drives one chart without knowing its engine,
 * together with the style and engine enums. Commands go in through the virtual methods, grouped
 * into bars, view settings, drawings and indicators; the state of the tools comes back through the
 * observable that tools returns. load names the symbol and timeframe that the bars sent after it
 * belong to.
 */
#pragma once

#include "chart/chart_events.h"
#include "chart/chart_tools_state.h"
#include "chart/chart_trade_line.h"
#include "core/observable.h"
#include "qk/v0/market.pb.h"
#include "qk_ui/theme/qk_color_tokens.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace qk {

// chartStyleName has one case for each value and returns an empty text for anything else, so a new
// style needs a case there.
enum class ChartStyle { candles, bars, line };
QString chartStyleName(ChartStyle style);

// chartEngineName returns the same text whatever its argument, and parseChartEngine returns this
// one value, so a second engine means changing both.
enum class ChartEngine { klinechart };
QString chartEngineName(ChartEngine engine);
// The engine of this build.
ChartEngine parseChartEngine();

// The engine-neutral operations through which the chart workspace drives
// one chart.
class ChartAdapter {
 public:
  // Virtual so that deleting through a ChartAdapter pointer runs the destructor of the
  // implementing class.
  virtual ~ChartAdapter() = default;

  virtual Observable<ChartToolsState>& tools() = 0;

  // Series and bars. setBars, prependBars and updateBar throw
  // ChartArgumentError for columns of different lengths or values a double
  // does not hold exactly.
  virtual void load(const QString& symbol, v0::Timeframe timeframe, int digits) = 0;
  virtual void setBars(const v0::Bars& bars) = 0;
  virtual void prependBars(const v0::Bars& bars) = 0;
  virtual void updateBar(const v0::BarUpdate& update) = 0;

  // View settings.
  virtual void setTheme(const QkColorTokens& tokens, const QString& numberFont) = 0;
  virtual void setLegendLabels(const QList<std::pair<QString, QString>>& labels) = 0;
  virtual void setCovers(const QList<QRectF>& rects) = 0;
  virtual void setLeftInset(double px) = 0;
  virtual void setInfoBar(bool on) = 0;
  virtual void setStyle(ChartStyle style) = 0;
  virtual void setMagnet(bool on) = 0;
  virtual void setTradeLines(const QList<ChartTradeLine>& lines) = 0;
  virtual void scrollToLatest() = 0;
  virtual void cancelDrag() = 0;

  // Drawings.
  virtual void setDrawings(const QList<ChartDrawing>& drawings) = 0;
  virtual void updateDrawing(const ChartDrawing& drawing) = 0;
  virtual void moveDrawing(const QString& id, const QList<ChartDrawingPoint>& points) = 0;
  virtual void removeDrawing(const QString& id) = 0;
  virtual void removeDrawings() = 0;
  virtual void setDrawingsHidden(bool hidden) = 0;
  virtual void startDrawing(const QString& name, const std::optional<QString>& text) = 0;
  virtual void copyDrawing(const QString& id) = 0;
  virtual void cancelDrawing() = 0;

  // Indicators.
  virtual void setIndicators(const QList<ChartIndicator>& indicators) = 0;
  virtual void addIndicator(const QString& type, bool overPrice,
                            const std::optional<IndicatorSettings>& settings) = 0;
  virtual void removeIndicatorInstance(const QString& id) = 0;
  virtual void removeIndicators() = 0;
  virtual void setIndicatorHidden(const QString& id, bool hidden) = 0;
  virtual void previewIndicator(const IndicatorSettings& settings) = 0;
  virtual void commitIndicator(const IndicatorSettings& settings) = 0;
  virtual void cancelIndicatorPreview(const QString& id) = 0;
};

}  // namespace qk
