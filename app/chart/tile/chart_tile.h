#pragma once

#include "chart/chart_bridge.h"
#include "chart/tabs/chart_tabs_controller.h"
#include "chart/tile/chart_bar_plan.h"
#include "chart/tile/chart_info_bar.h"
#include "chart/tile/chart_trading.h"
#include "chart/tile/drawing_history.h"
#include "core/connection/message_channel.h"
#include "core/observable.h"
#include "qk_ui/components/qk_lifetime.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qk {

class BarsSubscriptions;
class ChartChipRow;
class ChartHost;
class ChartTileToolbar;
class DrawingBar;
class DrawingStrip;
class QuickPanel;
class TradeLinesChart;
struct TradeLinesInputs;
struct ChartToolbarActions;
class Connection;
class IndicatorStore;
class QkToastHandle;
class TemplatesStore;
struct ChartTemplate;

// A catalogue row of the indicator list.
struct KlineChartItem {
  QString label;
  QString id;
  bool custom = true;
  bool overPrice = false;
};
// The 20 indicator types the list offers, in catalogue order.
const QList<KlineChartItem>& indicatorCatalogueItems();

// The tool operations of one chart tile and its tools state, shared with
// everything that drives the tile's chart (toolbars, menus, the shell).
struct ChartTileTools {
  Observable<ChartToolsState>* state = nullptr;
  std::function<void(const KlineChartItem&)> addIndicator;
  std::function<bool(const ChartTemplate&, const QString& symbol)> applyTemplateTools;
  std::function<void()> cancelDrawing;
  std::function<void(const QString&)> copyDrawing;
  std::function<void(const KlineChartItem&, const std::optional<QString>&)> draw;
  std::function<void()> hideDrawingStrip;
  std::function<void(const QString&)> openIndicatorSettings;
  std::function<void(const QString&)> removeDrawing;
  std::function<void()> removeDrawings;
  std::function<void(const QString&)> removeIndicatorInstance;
  std::function<void()> removeIndicators;
  std::function<void(bool)> setDrawingsHidden;
  std::function<void()> showDrawingStrip;
  std::function<void()> undoDrawing;
  std::function<void(const ChartDrawing&)> updateDrawing;
};

// What a tile offers the shell toolbar.
struct ChartTileHandle {
  ChartTileTools* tools = nullptr;
  Observable<bool>* stripOpen = nullptr;
  // The templates menu of the tile's tab, opened at `button`.
  std::function<void(QWidget* button)> templatesMenu;
};

struct ChartTileInputs {
  ChartTabState tab;
  Connection* connection = nullptr;
  BarsSubscriptions* subscriptions = nullptr;
  TemplatesStore* templates = nullptr;
  IndicatorStore* indicatorStore = nullptr;
  bool firstTab = false;
  std::function<int(const QString&)> digitsFor;
  std::function<void()> indicatorsChanged;
  std::function<void(const QString&)> setSymbol;
  std::function<void(v0::Timeframe)> setTimeframe;
  std::function<void(ChartStyle)> setStyle;
  std::function<void(bool)> setMagnet;
  std::function<void(bool)> setSellBuyStrip;
  // More than one tile shows: the tile carries its own toolbar.
  bool showToolbar = false;
  // None: no trade lines, no quick panel.
  std::optional<ChartTrading> trading;
  // None: no quick panel.
  std::optional<ChartQuickTrading> quickTrading;
  std::function<void(const ChartTileHandle*)> setHandle;
  std::function<void(const QString&)> typedLetter;
  Clock* clock = nullptr;  // snacks; null: the system clock
  const Clock* chordClock = nullptr;  // null: the program's one monotonic clock
};

// One chart of the chart panel: its chart page with the bars feed, the
// history-load views, the drawing undo history and the tool operations.
class ChartTile : public QWidget {
  Q_OBJECT
 public:
  enum class HistoryStatus { loading, loaded, empty, failed };

  explicit ChartTile(ChartTileInputs inputs, QWidget* parent = nullptr);
  ~ChartTile() override;

  // New inputs from the panel (the tab changed).
  void setTab(const ChartTabState& tab);
  const ChartTabState& tab() const { return _in.tab; }
  void setShowToolbar(bool on);
  void setTrading(std::optional<ChartTrading> trading, std::optional<ChartQuickTrading> quick);

  // The parts as composed now (null when not shown).
  ChartTileToolbar* toolbar() const { return _toolbar; }
  DrawingStrip* drawingStrip() const { return _strip; }
  ChartInfoBar* infoBar() const { return _infoBar; }
  QWidget* infoSpace() const { return _infoSpace; }
  ChartChipRow* chipRow() const { return _chipRow; }
  QuickPanel* quickPanel() const { return _quickPanel; }
  DrawingBar* drawingBar() const { return _drawingBar; }
  QWidget* body() const { return _body; }
  QWidget* chartArea() const { return _chartArea; }
  // Areas of the chart area the quick panel covers, in its coordinates.
  Observable<QList<QRectF>>& covers() { return _covers; }
  // The quick panel's offset below the legend lines of over-price indicators.
  double quickLegendOffset() const;
  ChartReadoutValue& readout() { return _readoutValue; }

  // The quick panel and the Sell/Buy strip can show for the tab's symbol.
  bool _canMountStrip() const;
  std::optional<v0::SymbolBrief> _listedSymbol() const;
  QString _descriptionOf(const QString& symbol) const;
  // The toolbar's symbol button: the symbol picker over the symbol list.
  void _pickSymbol();
  // The chart's context menu at a point of the chart page.
  void _openContextMenu(const QPointF& pagePoint);

  ChartHost& host() const { return *_host; }
  // The chart area's chart with the trade lines over the host.
  TradeLinesChart& tradeLines() const { return *_lines; }
  ChartTileTools& tools() { return _tools; }
  const ChartTileHandle& handle() const { return _handle; }
  Observable<ChartToolsState>& toolsState() { return _toolsState; }
  Observable<bool>& stripOpen() { return _stripOpen; }
  HistoryStatus status() const { return _status; }
  bool atLatest() const { return _atLatest; }
  const DrawingHistory& history() const { return _history; }
  QkToastHandle* currentSnack() const;
  // How often the chart page loaded (ready) in this tile.
  int pageLoads() const { return _pageLoads; }

  // Handles one key event as the tile's keyboard handling does; true when
  // it was an undo or redo chord that ran (or was dropped as a repeat).
  bool _onHistoryKey(QKeyEvent* event);
  void _retry();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class ChartTileStatusView;

  // Bars feed.
  void _onLoad(ChartBridge& bridge, const QString& symbol, v0::Timeframe timeframe);
  void _requestPage(const QString& symbol, v0::Timeframe timeframe, bool first, int64_t toUs);
  void _onMessage(const ServerMessagePtr& message);
  void _onConnectionState();
  void _setStatus(HistoryStatus status);
  // `symbol`: a refused live update is logged once per symbol (they come
  // several times a second).
  void _feedBridge(const char* what, const std::function<void()>& work, const QString& onceFor = {});
  QSet<QString> _updateRefusalLogged;

  // Composition.
  void _compose();
  QWidget* _makeChartArea();
  TradeLinesInputs _tradeLinesInputs();
  void _scheduleSync(bool forceBody = false);
  void _syncAll(bool forceBody);
  void _layout();
  void _placeBody();
  void _placeChartArea();
  void _centreDrawingBar();
  bool _composeEvent(QObject* watched, QEvent* event);
  ChartToolbarActions _toolbarActions();
  void _syncToolbar();
  void _syncStrip();
  void _syncChips();
  void _refreshBody(bool force = false);
  QWidget* _barTag(QWidget* parent) const;
  ChartBarLegend* _barLegend(const ChartBarPlan& plan, QWidget* parent);
  void _buildQuickPanel(const ChartBarPlan& plan, const v0::SymbolBrief& brief);
  void _onPanelRects(const QList<QRect>& rects);
  void _syncCovers();
  void _syncCoversLater();
  QList<QRectF> _intoChart(const QList<QRect>& rects) const;
  void _holdSymbol();

  // User actions and undo.
  void _onUserAction(const ChartUserAction& action);
  void _syncTools();
  bool _runHistoryKey(std::optional<HistoryKey> key, ChordSource source);
  void _stepThrough(bool undo);
  std::optional<DrawingStep> _applyStep(const DrawingStep& step, bool undo);
  void _restoreDrawing(const ChartDrawing& drawing, int index, const QString& symbol);
  void _updateDrawing(const ChartDrawing& drawing);
  void _deleteSelected();
  void _deleteDrawing(const QString& id);
  void _recordDelete(const ChartDrawing& drawing, int index, const QString& symbol);
  void _record(DrawingStep step);
  void _offerUndo(const DrawingDeleted& step);
  void _lockedTip();
  void _showSnack(const QString& text, const QString& key, std::chrono::milliseconds time,
                  const QString& action, std::function<void()> onAction);
  void _closeSnack();
  void _publishUndo();
  bool _applyTemplateTools(const ChartTemplate& t, const QString& symbol);
  void _buildTools();
  bool _typingInTextField() const;
  bool _escapeCancels(const QKeyEvent* key) const;
  QList<ChartDrawing> _drawings() const;

  ChartTileInputs _in;
  ChartHost* _host = nullptr;
  QWidget* _statusView = nullptr;
  QPointer<ChartBridge> _bridge;
  QList<QMetaObject::Connection> _bridgeSubs;
  std::optional<std::pair<QString, v0::Timeframe>> _chartKey;
  HistoryStatus _status = HistoryStatus::loading;
  QHash<uint64_t, QString> _outstanding;
  std::optional<QString> _firstPageId;
  bool _firstPagePending = false;
  bool _atLatest = true;
  MessageChannel::ListenerId _listener = 0;
  QMetaObject::Connection _stateSub;
  int _pageLoads = 0;

  Observable<ChartToolsState> _toolsState;
  Observable<bool> _stripOpen{false};
  ChartReadoutValue _readoutValue{std::nullopt};
  Observable<int> _pageActs{0};
  Observable<QList<QRectF>> _covers{{}};
  QList<QRect> _panelRects;
  bool _coversQueued = false;
  bool _syncQueued = false;
  bool _forceBodyQueued = false;

  QWidget* _body = nullptr;
  QWidget* _chartArea = nullptr;
  QWidget* _chartFill = nullptr;
  TradeLinesChart* _lines = nullptr;
  ChartTileToolbar* _toolbar = nullptr;
  DrawingStrip* _strip = nullptr;
  ChartInfoBar* _infoBar = nullptr;
  QWidget* _infoSpace = nullptr;
  ChartChipRow* _chipRow = nullptr;
  QuickPanel* _quickPanel = nullptr;
  DrawingBar* _drawingBar = nullptr;
  // What the body's bar was last built from.
  QString _bodyKey;
  QMetaObject::Connection _symbolsSub;
  DrawingHistory _history;
  ChordGuard _chords;
  std::optional<DrawingDeleted> _offered;
  QPointer<QkToastHandle> _snack;
  QList<ChartIndicator> _lastIndicators;
  bool _indicatorsReady = false;
  ChartTileTools _tools;
  ChartTileHandle _handle;
  bool _alive = true;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
