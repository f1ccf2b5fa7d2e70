#pragma once

#include "chart/chart_bridge.h"
#include "chart/tabs/chart_tabs_controller.h"
#include "chart/tile/chart_trading.h"
#include "chart/tile/drawing_history.h"
#include "core/connection/message_channel.h"
#include "core/observable.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qk {

class BarsSubscriptions;
class ChartHost;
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
  std::function<void(ChartStyle)> setStyle;
  std::function<void(bool)> setMagnet;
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

  ChartHost& host() const { return *_host; }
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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class ChartTileStatusView;

  // Bars feed.
  void _onLoad(ChartBridge& bridge, const QString& symbol, v0::Timeframe timeframe);
  void _requestPage(const QString& symbol, v0::Timeframe timeframe, bool first, int64_t toUs);
  void _onMessage(const ServerMessagePtr& message);
  void _onConnectionState();
  void _setStatus(HistoryStatus status);
  void _feedBridge(const char* what, const std::function<void()>& work);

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
  bool _zh() const;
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
  std::optional<ChartReadout> _readout;
  int _pageActs = 0;
  DrawingHistory _history;
  ChordGuard _chords;
  std::optional<DrawingDeleted> _offered;
  QPointer<QkToastHandle> _snack;
  QList<ChartIndicator> _lastIndicators;
  bool _indicatorsReady = false;
  ChartTileTools _tools;
  ChartTileHandle _handle;
  bool _alive = true;
};

}  // namespace qk
