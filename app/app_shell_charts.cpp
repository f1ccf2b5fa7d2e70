// The shell's side of the chart area: the symbol search over the chart pane,
// the letters typed on it, and what the chart's quick panels need.
#include <QApplication>
#include <QKeyEvent>

#include "app_shell.h"
#include "chart/screen/chart_screen.h"
#include "chart/tile/symbol_search.h"
#include "core/connection/connection.h"
#include "market/market_watch_state.h"
#include "market/view/market_watch_screen.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "shell/shell_regions.h"
#include "shell/ticket_dock.h"
#include "trade/ticket/quick_volumes.h"

namespace qk {

SymbolSearch* AppShell::symbolSearch() const { return _searchPanel.data(); }

QWidget* AppShell::_makeChartArea(QWidget* parent) {
  return _in.makeChartScreen ? _in.makeChartScreen(*this, parent) : nullptr;
}

QString AppShell::_defaultChartSymbol() const {
  const auto list = _in.connection->symbols().value();
  if (!list || list->empty()) return QStringLiteral("EURUSD");
  return QString::fromStdString(list->front().name());
}

QString AppShell::_firstChartSymbol() {
  const QString symbol = _defaultChartSymbol();
  const auto list = _in.connection->symbols().value();
  if (!list || list->empty()) _placeholderChart = symbol;
  return symbol;
}

void AppShell::_followFirstSymbols() {
  if (!_placeholderChart) return;
  const auto list = _in.connection->symbols().value();
  if (!list || list->empty()) return;
  const QString placeholder = *_placeholderChart;
  _placeholderChart.reset();
  ChartScreen* charts = chartScreen();
  if (!charts) return;
  if (_in.connection->symbolDirectory().contains(placeholder)) return;
  // Still the one untouched tab on a symbol the server does not list.
  const auto tabs = charts->tabs().tabs();
  if (tabs.size() == 1 && tabs.front().symbol == placeholder) charts->showSymbol(_defaultChartSymbol());
}

void AppShell::_openSymbolSearch(const QString& text) {
  // Letters typed on the chart before the open search has the focus
  // continue its query, in order.
  if (!text.isEmpty() && _searchText && _searchPanel && _searchPanelRound == _searchRound) {
    _searchPanel->typeText(text);
    _searchText = _searchPanel->text();
    return;
  }
  _searchText = text;
  ++_searchRound;
  _notificationsOpen = false;
  if (_settingsSection) _closeSettings();
  _placeOverlays();
  _refreshTitleRow();
}

void AppShell::_closeSearch() {
  _searchText.reset();
  _placeOverlays();
  if (QWidget* chart = chartFocus()) chart->setFocus(Qt::OtherFocusReason);
}

void AppShell::_syncSearchPanel() {
  if (!_search) return;
  if (!_searchText) {
    if (_searchPanel) {
      // Closing may come from inside the panel's own key handling.
      _searchPanel->hide();
      _searchPanel->deleteLater();
      _searchPanel = nullptr;
    }
    return;
  }
  if (!_searchPanel || _searchPanelRound != _searchRound) {
    // A fresh panel for every opening, so it starts from the given text.
    if (_searchPanel) {
      _searchPanel->hide();
      _searchPanel->deleteLater();
    }
    const auto list = _in.connection->symbols().value();
    _searchPanel = new SymbolSearch(
        list ? *list : std::vector<v0::SymbolBrief>{},
        _life.guard([this](const QString& symbol) { _pickSymbol(symbol); }),
        _life.guard([this] { _closeSearch(); }), *_searchText, _search);
    _searchPanelRound = _searchRound;
    _searchPanel->show();
  }
  _searchPanel->adjustSize();
  _searchPanel->move(std::max(0, (_search->width() - _searchPanel->width()) / 2), 48);
  _searchPanel->raise();
}

void AppShell::_pickSymbol(const QString& symbol) {
  if (hasChartTabs()) {
    ChartTabsController& tabs = chartScreen()->tabs();
    tabs.setSymbol(tabs.activeId(), symbol);
  }
  _closeSearch();
}

bool AppShell::_onChartKey(QKeyEvent* event) {
  const std::optional<QString> letter = typedLetter(event);
  if (!letter) return false;
  _openSymbolSearch(*letter);
  return true;
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
  // While the shell is being deleted its regions go first, and their
  // children's removals still pass through here.
  if (!_disposed && _regions && watched == _regions->chartPane() && event->type() == QEvent::KeyPress) {
    // Keys typed in the search itself are the search's.
    QWidget* focus = QApplication::focusWidget();
    const bool inSearch = _search && focus && _search->isAncestorOf(focus);
    if (!inSearch && _onChartKey(static_cast<QKeyEvent*>(event))) return true;
  }
  return QWidget::eventFilter(watched, event);
}

ChartQuickTrading AppShell::chartQuickTrading() {
  ChartQuickTrading quick;
  if (SettingsScope::maybeOf(this) || _in.orderEntry.settings)
    quick.orderSettings = _life.guard([this] { _openOrderSettings(); });
  quick.openTicket = _life.guard([this](const QString& symbol, std::optional<v0::Side> side,
                                        std::optional<int64_t> volume) { _openTicketFromChart(symbol, side, volume); });
  quick.volumes = &QuickVolumes::shared();
  // The quotes come from the Market Watch's tick cache while it exists.
  quick.freshQuote = _life.guard([this](const QString& symbol) -> QuotePtr {
    MarketWatchScreen* mw = marketWatch();
    return mw ? mw->state().tickCache().freshQuote(symbol) : nullptr;
  });
  quick.quoteChanged = _life.guard([this](const QString& symbol) -> ObservableBase* {
    MarketWatchScreen* mw = marketWatch();
    return mw ? &mw->state().tickCache().notifierFor(symbol) : nullptr;
  });
  return quick;
}

}  // namespace qk
