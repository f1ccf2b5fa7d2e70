#pragma once

#include "chart/adapters/chart_adapter.h"
#include "chart/chart_names.h"
#include "core/clock.h"
#include "qk_ui/components/qk_lifetime.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace qk {

class InAppChartWebView;

// The program's side of one chart page: keeps what the page must show,
// sends it as commands while the page is ready and again on every "ready",
// and turns the page's reports into status events and user actions.
class ChartBridge : public QObject, public ChartAdapter {
  Q_OBJECT
 public:
  static constexpr int kMaxIndicators = 5;

  ChartBridge(InAppChartWebView* view, ChartEngine engine, Clock& clock = Clock::system(),
              QObject* parent = nullptr);
  ~ChartBridge() override;

  Observable<ChartToolsState>& tools() override { return _tools; }
  bool isReady() const { return _ready; }
  // Ends the bridge: no more events, no running cooldown.
  void dispose();

  void load(const QString& symbol, v0::Timeframe timeframe, int digits) override;
  void setBars(const v0::Bars& bars) override;
  void prependBars(const v0::Bars& bars) override;
  void updateBar(const v0::BarUpdate& update) override;

  void setTheme(const QkColorTokens& tokens, const QString& numberFont) override;
  void setLegendLabels(const QList<std::pair<QString, QString>>& labels) override;
  void setCovers(const QList<QRectF>& rects) override;
  void setLeftInset(double px) override;
  void setInfoBar(bool on) override;
  void setStyle(ChartStyle style) override;
  void setMagnet(bool on) override;
  void setTradeLines(const QList<ChartTradeLine>& lines) override;
  void scrollToLatest() override;
  void cancelDrag() override;

  void setDrawings(const QList<ChartDrawing>& drawings) override;
  void updateDrawing(const ChartDrawing& drawing) override;
  void moveDrawing(const QString& id, const QList<ChartDrawingPoint>& points) override;
  void removeDrawing(const QString& id) override;
  void removeDrawings() override;
  void setDrawingsHidden(bool hidden) override;
  void startDrawing(const QString& name, const std::optional<QString>& text) override;
  void copyDrawing(const QString& id) override;
  void cancelDrawing() override;

  void setIndicators(const QList<ChartIndicator>& indicators) override;
  void addIndicator(const QString& type, bool overPrice,
                    const std::optional<IndicatorSettings>& settings) override;
  void removeIndicatorInstance(const QString& id) override;
  void removeIndicators() override;
  void setIndicatorHidden(const QString& id, bool hidden) override;
  void previewIndicator(const IndicatorSettings& settings) override;
  void commitIndicator(const IndicatorSettings& settings) override;
  void cancelIndicatorPreview(const QString& id) override;

 signals:
  void status(const qk::ChartBridgeStatus& event);
  void userAction(const qk::ChartUserAction& action);
  // Every command text sent to the page, in order (diagnostics and tests).
  void commandSent(const QString& json);

 private:
  using json = nlohmann::ordered_json;
  struct LoadedChart {
    QString symbol;
    v0::Timeframe timeframe;
    int digits;
  };
  using Row = std::array<int64_t, 7>;

  void _post(const json& command);
  // Posts and runs settled once the page has run the command (ok) or failed to.
  using Settled = std::function<void(bool ok)>;
  void _postThen(const json& command, Settled settled);
  // Runs an already wrapped script in the view, logging a failure.
  void _evaluate(const QString& script, Settled settled);

  // Commands leave in the order they were made. A large bars command is
  // written on a worker, in the text the view takes, and holds the commands
  // made after it until it is ready; they then go in order.
  struct BarsBuild;
  struct Outgoing {
    QString script;  // the wrapped script; empty while `build` runs
    qsizetype jsonFrom = 0, jsonLength = 0;  // the command's JSON text within it
    Settled settled;
    std::shared_ptr<BarsBuild> build;
    bool series = false;  // bars or live rows: moot once a newer set or load follows
  };
  void _send(Outgoing entry);
  void _dispatch(Outgoing& entry);
  void _flushOutgoing();
  void _onBarsBuilt(const std::shared_ptr<BarsBuild>& build);
  // Drops what waits to go: everything, or only the series' bars and rows.
  void _dropOutgoing(bool seriesOnly);
  void _onPageLoaded();
  void _onMessage(const QString& text);
  void _handleReport(const json& report, const QString& text);
  void _resendAll();
  std::optional<ChartUserAction> _parseAction(const json& report) const;
  std::optional<ChartReadout> _parseReadout(const json& report) const;
  bool _accepts(const std::string& symbol, v0::Timeframe timeframe) const;
  void _postBars(const char* mode, const v0::Bars& bars, int count);
  void _flushUpdates();
  void _onCooldownEnd();
  void _guarded(const char* what, const std::function<void()>& work);

  // Drawings and indicators.
  void _setDrawingList(const QList<ChartDrawing>& list, bool endPlacing = true,
                       bool keepSelection = false);
  void _onDrawingReport(const std::string& kind, const json& report);
  void _noteCapped(int left);
  QString _freeId(const QString& type) const;
  json _indicatorCommand(const char* t, const ChartIndicator& indicator) const;
  json _visibleCommand(const ChartIndicator& indicator) const;
  void _setTools(ChartToolsState next) { _tools.set(std::move(next)); }
  void _sendPreview(const QString& id, const json& command);
  void _dropQueuedPreview(const QString& id);
  void _onPreviewDrawn(const QString& id);
  void _previewDone(const QString& id);

  QPointer<InAppChartWebView> _view;
  ChartEngine _engine;
  Clock& _clock;
  QList<QMetaObject::Connection> _subs;
  bool _ready = false;
  bool _disposed = false;
  std::optional<LoadedChart> _loaded;
  std::optional<json> _themeCommand;
  std::optional<json> _labelsCommand;
  QList<QRectF> _covers;
  QList<ChartTradeLine> _tradeLines;
  ChartStyle _style = ChartStyle::candles;
  bool _magnet = false;
  bool _infoBar = false;
  double _leftInset = 0.0;
  std::optional<int64_t> _oldestSent;
  int64_t _barsSequence = 0;
  std::map<int64_t, Row> _pendingRows;
  std::unique_ptr<Timer> _cooldown;
  bool _cooling = false;
  Observable<ChartToolsState> _tools;
  QHash<QString, QList<ChartDrawing>> _drawingsBySymbol;
  bool _cappedNoted = false;
  // Previews: at most one per instance is with the page until the page has
  // drawn it; a newer one waits here, replacing the older, so a held key
  // never queues stale redraws. The page reports each "indicator_update" it
  // drew, in order, so a preview is done once the count reaches its number.
  struct PreviewInFlight {
    int64_t number = 0;
    std::optional<json> next;
  };
  QHash<QString, PreviewInFlight> _previewsInFlight;
  QHash<QString, int64_t> _updatesSent;
  QHash<QString, int64_t> _updatesDrawn;
  int64_t _pageGeneration = 0;
  std::deque<Outgoing> _outgoing;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
