/*
 * Holds the open chart tabs, which of them is active and how many tiles are shown. Two rules hold
 * throughout: the list has at least one tab, and the active id names a tab in it. Each mutator
 * finishes its state change before it emits changed(), so a listener can read everything back at
 * once. Tabs are addressed by id, since positions shift as tabs come and go.
 */
#include "chart/tabs/chart_tabs_controller.h"

#include <algorithm>
#include <atomic>

namespace qk {

// Fields left unset keep their value, while a field set to false does switch its option off. The
// id is always carried over, so the tab stays the same tab.
ChartTabState ChartTabState::copyWith(const Changes& c) const {
  ChartTabState next = *this;
  if (c.symbol) next.symbol = *c.symbol;
  if (c.timeframe) next.timeframe = *c.timeframe;
  if (c.style) next.style = *c.style;
  if (c.magnet) next.magnet = *c.magnet;
  if (c.sellBuyStrip) next.sellBuyStrip = *c.sellBuyStrip;
  return next;
}

int chartTileCount(ChartTileLayout layout) {
  switch (layout) {
    case ChartTileLayout::one: return 1;
    case ChartTileLayout::two: return 2;
    case ChartTileLayout::four: return 4;
  }
  // Reached only by a value outside the enum; a single tile is the fallback.
  return 1;
}

QString chartTileLayoutName(ChartTileLayout layout) {
  switch (layout) {
    case ChartTileLayout::one: return QStringLiteral("one");
    case ChartTileLayout::two: return QStringLiteral("two");
    case ChartTileLayout::four: return QStringLiteral("four");
  }
  return {};
}

// Gives "chart-tab-1", "chart-tab-2" and so on.
QString ChartTabsController::_nextId() {
  // One counter for every controller of the process: ids are never reused.
  static std::atomic<int64_t> counter{1};
  return QStringLiteral("chart-tab-") + QString::number(counter++);
}

ChartTabsController::ChartTabsController(const QString& symbol, QObject* parent) : QObject(parent) {
  ChartTabState first;
  first.id = _nextId();
  first.symbol = symbol;
  _tabs = {first};
  _activeId = first.id;
}

int ChartTabsController::_indexOf(const QString& id) const {
  for (int i = 0; i < _tabs.size(); ++i)
    if (_tabs[i].id == id) return i;
  return -1;
}

// Refers into the list, so the reference must not be kept across a change; addTab() takes a copy
// for that reason.
const ChartTabState& ChartTabsController::active() const {
  const int i = _indexOf(_activeId);
  return _tabs[std::max(0, i)];
}

// Starts at the active tab and wraps around the end, without showing a tab twice. With three tabs,
// the third active and four tiles wanted, wanted is 3 and the indices are 2, 0, 1.
QList<ChartTabState> ChartTabsController::visibleTabs() const {
  const int n = int(_tabs.size());
  const int wanted = std::clamp(chartTileCount(_layout), 1, n);
  const int start = std::max(0, _indexOf(_activeId));
  QList<ChartTabState> out;
  for (int i = 0; i < wanted; ++i) out << _tabs[(start + i) % n];
  return out;
}

bool ChartTabsController::hasSymbol(const QString& symbol) const {
  return std::any_of(_tabs.begin(), _tabs.end(), [&](const ChartTabState& t) { return t.symbol == symbol; });
}

// Selects the first tab with this symbol, or adds a new one; showSymbol() differs only in changing
// the active tab instead of adding.
void ChartTabsController::openSymbol(const QString& symbol) {
  for (const auto& t : _tabs) {
    if (t.symbol == symbol) {
      selectTab(t.id);
      return;
    }
  }
  addTab(symbol);
}

void ChartTabsController::showSymbol(const QString& symbol) {
  for (const auto& t : _tabs) {
    if (t.symbol == symbol) {
      selectTab(t.id);
      return;
    }
  }
  setSymbol(_activeId, symbol);
}

// The new tab goes right after the active one and becomes active. Without a symbol it takes the
// active tab's; the timeframe is taken over too, while style, magnet and strip start from their
// defaults.
QString ChartTabsController::addTab(const std::optional<QString>& symbol) {
  const ChartTabState from = active();
  ChartTabState tab;
  tab.id = _nextId();
  tab.symbol = symbol.value_or(from.symbol);
  tab.timeframe = from.timeframe;
  QList<ChartTabState> next = _tabs;
  next.insert(_indexOf(_activeId) + 1, tab);
  _tabs = next;
  _activeId = tab.id;
  emit changed();
  return tab.id;
}

void ChartTabsController::selectTab(const QString& id) {
  if (id == _activeId || _indexOf(id) < 0) return;
  _activeId = id;
  emit changed();
}

// An unknown id is ignored without a signal. A known one emits changed() even if the new value
// equals the old.
void ChartTabsController::_replace(const QString& id, const ChartTabState::Changes& change) {
  const int i = _indexOf(id);
  if (i < 0) return;
  QList<ChartTabState> next = _tabs;
  next[i] = next[i].copyWith(change);
  _tabs = next;
  emit changed();
}

void ChartTabsController::setSymbol(const QString& id, const QString& symbol) { _replace(id, {.symbol = symbol}); }
void ChartTabsController::setTimeframe(const QString& id, v0::Timeframe tf) { _replace(id, {.timeframe = tf}); }
void ChartTabsController::setStyle(const QString& id, ChartStyle style) { _replace(id, {.style = style}); }
void ChartTabsController::setMagnet(const QString& id, bool on) { _replace(id, {.magnet = on}); }
void ChartTabsController::setSellBuyStrip(const QString& id, bool on) { _replace(id, {.sellBuyStrip = on}); }

void ChartTabsController::closeTab(const QString& id) {
  if (_tabs.size() <= 1) return;
  const int i = _indexOf(id);
  if (i < 0) return;
  QList<ChartTabState> next = _tabs;
  next.removeAt(i);
  _tabs = next;
  // The index now names the right-hand neighbour, or the new last tab if the end was closed.
  // Closing active B in A, B, C selects C; closing active C gives clamp(2, 0, 1) = 1, which is B.
  if (id == _activeId) _activeId = _tabs[std::clamp(i, 0, int(_tabs.size()) - 1)].id;
  emit changed();
}

void ChartTabsController::setLayout(ChartTileLayout layout) {
  if (layout == _layout) return;
  _layout = layout;
  emit changed();
}

}  // namespace qk
