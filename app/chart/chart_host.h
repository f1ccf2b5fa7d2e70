#pragma once

#include "chart/chart_bridge.h"
#include "core/observable.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace qk {

class AppLocalizations;
class InAppChartWebView;

// The label texts of the chart page in one language.
QList<std::pair<QString, QString>> chartLegendLabels(const AppLocalizations& l10n, const QString& description);
// "Needs 1 candle" for one, else "Needs N candles", in the catalogue's language.
QString chartIndicatorNeedsCandles(const AppLocalizations& l10n, int count);

struct ChartHostInputs {
  QString symbol;
  v0::Timeframe timeframe = v0::TIMEFRAME_H1;
  int digits = 0;
  QString description;
  Observable<QList<QRectF>>* covers = nullptr;
  bool infoBar = false;
  double leftInset = 0;
};

// Shows one chart: owns its web view and bridge, feeds the bridge the theme,
// the legend texts and the tile's inputs, and shows "Chart unavailable"
// while the page has failed.
class ChartHost : public QWidget {
  Q_OBJECT
 public:
  using OnLoad = std::function<void(ChartBridge&, const QString& symbol, v0::Timeframe)>;

  ChartHost(const ChartHostInputs& inputs, OnLoad onLoad, Clock& clock = Clock::system(),
            QWidget* parent = nullptr);
  ~ChartHost() override;

  void setInputs(const ChartHostInputs& inputs);
  const ChartHostInputs& inputs() const { return _inputs; }

  ChartBridge& bridge() const { return *_bridge; }
  InAppChartWebView& view() const { return *_view; }
  // The failure shown as "Chart unavailable", or none.
  const std::optional<ChartFailed>& failure() const { return _failure; }
  QString unavailableText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _onStatus(const ChartBridgeStatus& status);
  void _sendTheme();
  void _sendLabels();
  void _listenToCovers(Observable<QList<QRectF>>* covers);
  void _showFailure(std::optional<ChartFailed> failure);

  ChartHostInputs _inputs;
  OnLoad _onLoad;
  InAppChartWebView* _view = nullptr;
  ChartBridge* _bridge = nullptr;
  QMetaObject::Connection _coversSub;
  std::optional<std::vector<std::pair<QkColorRole, QRgb>>> _lastTheme;
  QString _lastFont;
  std::optional<QList<std::pair<QString, QString>>> _lastLabels;
  std::optional<ChartFailed> _failure;
  QWidget* _overlay = nullptr;
};

}  // namespace qk
