#pragma once

#include "chart/tabs/chart_tabs_controller.h"
#include "chart/tile/chart_tile.h"
#include "core/observable.h"
#include "qk_ui/components/qk_lifetime.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qk {

class BarsSubscriptions;
class ChartTabBar;
class Clock;
class Connection;
class ConnectionBanner;
class IndicatorStore;
class QkSpinner;
class TemplatesStore;

struct ChartScreenInputs {
  Connection* connection = nullptr;
  QString firstSymbol = QStringLiteral("EURUSD");
  // Opens the shell's symbol search with a letter typed on a chart.
  std::function<void(const QString&)> typedLetter;
  // None: no trade lines and no quick panel.
  std::optional<ChartTrading> trading;
  // The order settings, the ticket and the quick volumes; only with trading.
  std::optional<ChartQuickTrading> quickTrading;
  // A symbol's digits from the cached list, used while the symbol list
  // does not give them.
  std::function<std::optional<int>(const QString&)> cachedDigitsOf;
  Clock* clock = nullptr;  // null: the system clock
};

// The chart panel: the connection banner, the chart tab bar and one tile
// per tab. The tiles of the visible tabs fill a grid of one to four; every
// other tile lives on out of sight in the same container, so its chart and
// history survive tab switches (only geometry and visibility change).
class ChartScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ChartScreen(ChartScreenInputs inputs, QWidget* parent = nullptr);
  ~ChartScreen() override;

  ChartTabsController& tabs() { return *_tabs; }
  void openSymbolTab(const QString& symbol) { _tabs->openSymbol(symbol); }
  void showSymbol(const QString& symbol) { _tabs->showSymbol(symbol); }
  bool hasTabFor(const QString& symbol) const { return _tabs->hasSymbol(symbol); }
  const ChartTileHandle* handleFor(const QString& tabId) const { return _handles.value(tabId, nullptr); }
  Observable<int>& handleChanges() { return _handleChanges; }
  // The trading sources changed (the order outbox opened or went).
  void setTrading(std::optional<ChartTrading> trading, std::optional<ChartQuickTrading> quick);

  // Both stores are there (the tiles exist from then on).
  bool isLoaded() const { return _loaded; }
  TemplatesStore* templates() const { return _templates; }
  IndicatorStore* indicatorStore() const { return _indicatorStore.get(); }
  BarsSubscriptions& subscriptions() const { return *_subscriptions; }
  ChartTile* tileFor(const QString& tabId) const { return _tiles.value(tabId); }
  const QString& firstTabId() const { return _firstTabId; }
  int _digitsFor(const QString& symbol) const;

 signals:
  void loaded();

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _loadTemplates();
  void _onStoresLoaded();
  void _rebuildTiles();
  void _layoutTiles();
  void _setHandle(const QString& tabId, const ChartTileHandle* handle);
  void _persistIndicators(const QString& tabId);
  ChartTile* _tileFor(const ChartTabState& tab);

  ChartScreenInputs _in;
  std::unique_ptr<ChartTabsController> _tabs;
  QString _firstTabId;
  std::unique_ptr<BarsSubscriptions> _subscriptions;
  TemplatesStore* _templates = nullptr;
  std::unique_ptr<IndicatorStore> _indicatorStore;
  bool _loaded = false;
  QHash<QString, ChartTile*> _tiles;
  QHash<QString, const ChartTileHandle*> _handles;
  Observable<int> _handleChanges{0};
  bool _handleChangePending = false;
  QkSpinner* _spinner = nullptr;
  ConnectionBanner* _banner = nullptr;
  ChartTabBar* _tabBar = nullptr;
  QWidget* _area = nullptr;
  QList<QWidget*> _dividers;
  bool _alive = true;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
