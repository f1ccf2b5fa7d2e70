// The Market Watch panel's menus, list changes with undo, row actions and
// the information area.

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "core/connection/connection.h"
#include "l10n/texts_at.h"
#include "core/log.h"
#include "l10n/app_localizations.h"
#include "market/quote_figures.h"
#include "market/quote_subscriptions.h"
#include "market/symbol_spec_loader.h"
#include "trade/confirm/show_confirm_window.h"
#include "market/view/columns_picker.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/list_toast.h"
#include "market/view/market_icons.h"
#include "market/view/market_watch_screen.h"
#include "market/view/menu_line.h"
#include "market/view/symbol_info_block.h"
#include "market/view/symbol_spec_screen.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_popup.h"
#include "qk_ui/theme/qk_style_context.h"
#include "shell/desktop_layout.h"
#include "settings/settings_controller.h"
#include "shell/panel_divider.h"
#include "trade/ticket/order_styles.h"
#include "trade/ticket/quick_orders.h"
#include "trade/ticket/quick_volumes.h"

namespace qk {

namespace {

// Both enums start at 0, so a value has meaning only in the callback of the menu it was made for:
// 0 is Columns in the panel menu and the quick sell in a row's menu.
enum PanelChoice { kColumns, kSort, kHidden, kReset };
enum RowChoice { kQuickSell, kQuickBuy, kOrder, kChart, kSpecification, kHide, kFavourite, kRowColumns, kRowSort };

QString nameOf(const v0::SymbolBrief& b) { return QString::fromStdString(b.name()); }

// An unaccepted mouse event goes on to the parent widget, here the QMenu; accepting it stops that.
class InertMenuEntry : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

}  // namespace

// ---- the pop-up ----

void MarketWatchScreen::_popup(QPoint at, std::vector<MenuEntry> entries, std::function<void(int)> chosen,
                               std::function<void()> closed, std::optional<int> flipBottom) {
  if (_menu) _menu->close();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("market-watch-popup"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  styleMarketMenu(menu);
  // Shared because a line's tap writes it and the queued callback reads it when the menu and its
  // lines may be gone. It stays empty when the menu closes without a choice.
  auto choice = std::make_shared<std::optional<int>>();
  // WA_DeleteOnClose ends the menu once it closes, so callbacks that may run later hold this guard
  // and not the raw pointer.
  QPointer<QMenu> guard(menu);
  for (const MenuEntry& e : compactMenuEntries(std::move(entries))) {
    auto* action = new QWidgetAction(menu);
    QWidget* content = nullptr;
    if (e.kind == MenuEntry::Kind::widget) {
      // A press the content leaves (its title, a tip's room) stays with it:
      // the menu never takes a panel entry for a choice and closes.
      auto* entry = new InertMenuEntry(menu);
      auto* box = new QVBoxLayout(entry);
      box->setContentsMargins(0, 0, 0, 0);
      box->addWidget(e.build(entry, [guard] {
        if (guard) guard->close();
      }));
      content = entry;
    } else {
      auto* line = new MenuLineWidget(e, menu);
      if (e.kind == MenuEntry::Kind::item && e.enabled) {
        const int value = e.value;
        line->onTap = [guard, choice, value] {
          *choice = value;
          if (guard) guard->close();
        };
      }
      content = line;
    }
    action->setDefaultWidget(content);
    // What assistive technology reads for the entry (the widget draws it).
    if (e.kind != MenuEntry::Kind::divider) {
      const QString said = e.detail.isEmpty() ? e.label : e.label + QStringLiteral(", ") + e.detail;
      // "A&B" becomes "A&&B", because QAction reads a single & as a mnemonic mark.
      action->setText(QString(said).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    action->setEnabled(e.kind == MenuEntry::Kind::widget || (e.kind == MenuEntry::Kind::item && e.enabled));
    menu->addAction(action);
  }
  connect(menu, &QMenu::aboutToHide, this, [this, choice, chosen, closed] {
    // After the menu has gone: the choice acts only while the panel lives.
    QTimer::singleShot(0, this, [choice, chosen, closed] {
      // The clean-up comes first because the choice may open the next menu. Choosing Columns in a
      // row's menu clears the row's mark here before showColumnsMenu() sets its own flag.
      if (closed) closed();
      if (*choice && chosen) chosen(**choice);
    });
  });
  _menu = menu;
  // Inside the window: above the row it opened under when there is no room
  // below, shifted left at the right edge.
  menu->ensurePolished();
  // The style must be applied before sizeHint() is read, or the place is worked out from the wrong
  // size. Without flipBottom the menu flips about at.y() itself.
  const QSize size = menu->sizeHint();
  menu->popup(qkMenuInside(this, at, size, flipBottom.value_or(at.y())));
}

// Columns, Sort and Hidden are not QMenu submenus: this menu closes and the chosen one opens as a
// new pop-up at the same point. Reset acts directly.
void MarketWatchScreen::showPanelMenu(QPoint at) {
  const AppLocalizations& l = textsAt(this);
  // With no hidden rows the entry stays in the menu but is disabled, and its detail says that
  // there are none.
  const bool anyHidden = !_state->watchlist().hiddenRows().empty();
  std::vector<MenuEntry> entries{
      {.value = kColumns, .key = QStringLiteral("panel-menu-columns"), .label = l.mwMenuColumns(),
       .icon = market_icons::columns, .chevron = true},
      {.value = kSort, .key = QStringLiteral("panel-menu-sort"), .label = l.mwMenuSort(), .icon = market_icons::sort,
       .chevron = true},
      {.value = kHidden, .key = QStringLiteral("panel-menu-hidden"), .label = l.mwMenuHidden(),
       .icon = market_icons::hidden, .detail = anyHidden ? QString() : l.mwMenuNoneHidden(), .chevron = anyHidden,
       .enabled = anyHidden},
      {.kind = MenuEntry::Kind::divider},
      {.value = kReset, .key = QStringLiteral("panel-menu-reset"), .label = l.mwMenuReset(),
       .icon = market_icons::reset},
  };
  _popup(at, std::move(entries), [this, at](int v) {
    switch (v) {
      case kColumns: showColumnsMenu(at); break;
      case kSort: showSortMenu(at); break;
      case kHidden: showHiddenMenu(at); break;
      case kReset: resetList(); break;
    }
  });
}

void MarketWatchScreen::showHiddenMenu(QPoint at) {
  const AppLocalizations& l = textsAt(this);
  std::vector<MenuEntry> entries;
  // A copy taken at the opening and captured by the callback, so index 1 still means the second
  // symbol listed then, even if the watchlist has changed meanwhile.
  const SymbolBriefs hidden = _state->watchlist().hiddenRows();
  for (size_t i = 0; i < hidden.size(); ++i)
    entries.push_back({.value = int(i), .key = QStringLiteral("hidden-show-") + nameOf(hidden[i]),
                       .label = nameOf(hidden[i]), .accentHint = l.mwMenuShow()});
  _popup(at, std::move(entries), [this, hidden](int i) {
    if (i >= 0 && size_t(i) < hidden.size()) _state->watchlist().show(nameOf(hidden[size_t(i)]));
  });
}

// The sort entries carry the WatchlistSort value itself, which the callback casts back. The last
// entry is a widget with a tip; it has no value and ignores the close function, so it can neither
// choose nor close.
void MarketWatchScreen::showSortMenu(QPoint at, std::optional<int> flipBottom) {
  const AppLocalizations& l = textsAt(this);
  std::vector<MenuEntry> entries{
      {.value = int(WatchlistSort::symbol), .key = QStringLiteral("sort-symbol"), .label = l.mwSortSymbol()},
      {.value = int(WatchlistSort::dayDesc), .key = QStringLiteral("sort-day-desc"), .label = l.mwSortDayDesc()},
      {.value = int(WatchlistSort::dayAsc), .key = QStringLiteral("sort-day-asc"), .label = l.mwSortDayAsc()},
      {.value = int(WatchlistSort::spreadAsc), .key = QStringLiteral("sort-spread"), .label = l.mwSortSpread()},
      {.kind = MenuEntry::Kind::widget,
       .build =
           [label = l.mwMenuSort(), tip = l.mwSortTip()](QWidget* parent, std::function<void()>) -> QWidget* {
         auto* box = new QWidget(parent);
         auto* col = new QHBoxLayout(box);
         col->setContentsMargins(10, 4, 10, 4);
         col->addWidget(new AppTip(label, tip, box));
         col->addStretch();
         return box;
       }},
  };
  _popup(at, std::move(entries), [this](int v) { sortList(WatchlistSort(v)); }, {}, flipBottom);
}

// The flag is set here and cleared in the closed callback, which runs however the menu is closed;
// both changes schedule a rebuild.
void MarketWatchScreen::showColumnsMenu(QPoint at, std::optional<int> flipBottom) {
  _columnsMenuOpen = true;
  _scheduleRebuild();
  const QkLifeToken life = _life.token();
  std::vector<MenuEntry> entries{
      {.kind = MenuEntry::Kind::widget,
       .build = [this, life](QWidget* parent, std::function<void()> close) -> QWidget* {
         auto* picker = new ColumnsPickerEntry(
             _state->columnsStore().columns(),
             [this, life](MwColumn c) {
               // Toggling leaves the menu open, so several columns can be changed in one visit;
               // the reset below closes it.
               if (life) toggleColumn(c);
             },
             [this, life, close] {
               if (life) resetColumns();
               close();
             },
             parent);
         picker->setObjectName(QStringLiteral("columns-menu"));
         return picker;
       }},
  };
  _popup(
      at, std::move(entries), {},
      [this] {
        _columnsMenuOpen = false;
        _scheduleRebuild();
      },
      flipBottom);
}

// ---- list changes with undo ----

void MarketWatchScreen::resetList() {
  Watchlist& w = _state->watchlist();
  // Both old states are read before reset() changes anything, as the undo needs them. The saved
  // list may be null, which stands for the default list.
  const SavedWatchlistPtr before = w.saved();
  const MwColumns columns = _state->columnsStore().columns().value();
  const bool columnsDiffered = columns != MwColumns{MwColumn::day};
  const bool changed = w.reset();
  // Resetting an unchanged list that shows just the day column writes no journal line, shows no
  // toast and leaves an earlier undo offer standing.
  if (!changed && !columnsDiffered) return;
  _state->setUndoColumns(MwColumns{MwColumn::day});
  if (columnsDiffered) _state->columnsStore().save({MwColumn::day});
  if (_in.journalListChange) _in.journalListChange(QStringLiteral("listReset"), QString());
  // After a reset the default list is in force: no list to watch.
  _state->setUndoList(w.saved() ? std::optional<SavedWatchlistPtr>(w.saved()) : std::nullopt);
  const QkLifeToken life = _life.token();
  _toast->show(textsAt(this).mwListReset(), [this, life, before, columns, columnsDiffered] {
    if (!life) return;
    // Both marks are cleared before the old state goes back, so the restoring does not run with
    // them set. The columns are saved only if the reset had changed them.
    _state->setUndoList(std::nullopt);
    _state->setUndoColumns(std::nullopt);
    _state->watchlist().restore(before);
    if (columnsDiffered) _state->columnsStore().save(columns);
  });
}

void MarketWatchScreen::sortList(WatchlistSort sort) {
  Watchlist& w = _state->watchlist();
  const SavedWatchlistPtr before = w.saved();
  std::vector<QString> names;
  for (const auto& r : w.rows()) names.push_back(nameOf(r));
  TickCache& cache = _state->tickCache();
  const auto order =
      sortedNames(names, dayFigureIn(cache), [&w](const QString& s) { return w.isFavourite(s); }, sort,
                  spreadFigureIn(cache));
  // When setOrder() returns false nothing is journalled, and an earlier toast stays with its undo.
  if (!w.setOrder(order)) return;
  if (_in.journalListChange) _in.journalListChange(QStringLiteral("listSorted"), watchlistSortKey(sort));
  // Sorting leaves the columns alone, so a column mark left by a reset is dropped. The list mark
  // is read after setOrder() and so holds the sorted list.
  _state->setUndoColumns(std::nullopt);
  _state->setUndoList(w.saved());
  const AppLocalizations& l = textsAt(this);
  const QString word = sort == WatchlistSort::symbol      ? l.mwSortWordSymbol()
                       : sort == WatchlistSort::spreadAsc ? l.mwSortWordSpread()
                                                          : l.mwSortWordDay();
  const QkLifeToken life = _life.token();
  _toast->show(l.mwSorted(word), [this, life, before] {
    if (!life) return;
    _state->setUndoList(std::nullopt);
    _state->watchlist().restore(before);
  });
}

void MarketWatchScreen::toggleColumn(MwColumn column) {
  MwColumns next = _state->columnsStore().columns().value();
  if (!next.count(column)) {
    // Set only when a column is added, and before save(), so it is already in place for whatever
    // the save sets off.
    _widenOnce = true;
    next.insert(column);
  } else {
    next.erase(column);
  }
  _state->columnsStore().save(next);
}

void MarketWatchScreen::resetColumns() { _state->columnsStore().save({MwColumn::day}); }

void MarketWatchScreen::swapDayAndSpread() {
  MwColumns next = _state->columnsStore().columns().value();
  const bool day = next.count(MwColumn::day);
  // Acts only when exactly one of the two is on: {day} becomes {spread} and the reverse, while
  // both or neither leave the set alone. Other columns stay.
  if (day == bool(next.count(MwColumn::spread))) return;
  next.erase(MwColumn::day);
  next.erase(MwColumn::spread);
  next.insert(day ? MwColumn::spread : MwColumn::day);
  _state->columnsStore().save(next);
}

// ---- row actions ----

std::optional<QString> MarketWatchScreen::hideReason(const QString& symbol) const {
  // A callback that is not set counts as no such symbols. _showRowMenu() shows the reason as the
  // detail of the Hide entry and disables it.
  const bool p = _in.positionSymbols && _in.positionSymbols().count(symbol);
  const bool o = _in.pendingOrderSymbols && _in.pendingOrderSymbols().count(symbol);
  const AppLocalizations& l = textsAt(this);
  if (p && o) return l.mwHideBoth(symbol);
  if (p) return l.mwHidePosition(symbol);
  if (o) return l.mwHidePending(symbol);
  return std::nullopt;
}

void MarketWatchScreen::hideSymbol(const QString& symbol) {
  Watchlist& w = _state->watchlist();
  w.hide(symbol);
  bool hidden = false;
  // hide() may leave the symbol in place, so the hidden rows are asked; only a symbol found there
  // is journalled and gets a toast.
  for (const auto& b : w.hiddenRows()) hidden = hidden || nameOf(b) == symbol;
  if (!hidden) return;
  if (_in.journalListChange) _in.journalListChange(QStringLiteral("listHidden"), symbol);
  _state->setUndoColumns(std::nullopt);
  const QkLifeToken life = _life.token();
  _toast->show(textsAt(this).mwHidden(symbol), [this, life, symbol] {
    // Shows this one symbol again instead of restoring a saved list, so other list changes made
    // since then stay.
    if (life) _state->watchlist().show(symbol);
  });
}

namespace {

// Waits for the outbox opener; a failure gives none (the opening logs it).
QCoro::Task<OrderOutbox*> awaitOutbox(std::function<QCoro::Task<OrderOutbox*>()> opener, bool* failed) {
  // An exception becomes null with the flag set, so callers need no try of their own. `failed`
  // points at a local of the calling coroutine, which must outlive this task; both callers await
  // it straight away.
  try {
    auto opening = opener();
    OrderOutbox* outbox = co_await std::move(opening);
    co_return outbox;
  } catch (...) {
    *failed = true;
    co_return nullptr;
  }
}

AccountSettingsValue orderSettingsOf(const SettingsController* settings) {
  return settings && settings->accountSettings() ? *settings->accountSettings() : AccountSettingsValue();
}

}  // namespace

QuickVolumes& MarketWatchScreen::_quickVolumes() const {
  return _in.quickVolumes ? *_in.quickVolumes : QuickVolumes::shared();
}

// Marks the row at once, then opens the menu when the outbox and the quick volumes are there.
// Without an outbox opener the menu opens immediately and has no quick entries; a failed opening
// gives a null outbox and the same shorter menu.
void MarketWatchScreen::showRowMenu(QPoint at, const QString& symbol, std::optional<QRect> row) {
  if (!_state->briefOf(symbol)) return;
  _rowMenuSymbol = symbol;
  _scheduleRebuild();
  if (!_in.outbox) {
    _showRowMenu(at, symbol, nullptr, row);
    return;
  }
  // The quick entries wait for the stored quick volumes (read once, at
  // sign-in or by whoever asks first) as they wait for the outbox.
  QuickVolumes& volumes = _quickVolumes();
  if (!volumes.ready()) volumes.load();
  // The lambda captures nothing because the coroutine outlives the temporary closure it is called
  // on, so captures would dangle after the first suspension. Parameters are copied into the
  // coroutine's frame and last as long as it does.
  [](MarketWatchScreen* self, QkLifeToken life, QPoint at, QString symbol, std::optional<QRect> row,
     std::function<QCoro::Task<OrderOutbox*>()> opener, QPointer<QuickVolumes> volumes) -> QCoro::Task<void> {
    bool failed = false;
    auto waiting = awaitOutbox(std::move(opener), &failed);
    OrderOutbox* outbox = co_await std::move(waiting);
    if (volumes && !volumes->ready()) {
      auto reading = volumes->load();
      co_await std::move(reading);
    }
    // The panel may have gone during the waits, so `life` is tested before `self` is touched.
    if (!life) co_return;
    // During the wait the symbol may have left, or another row's menu may have been asked for. If
    // B was asked for after A, A's wait ends here and leaves B's mark alone; the mark is cleared
    // only while it is still A's.
    if (!self->_state->briefOf(symbol) || self->_rowMenuSymbol != symbol) {
      if (self->_rowMenuSymbol == symbol) {
        self->_rowMenuSymbol.reset();
        self->_scheduleRebuild();
      }
      co_return;
    }
    self->_showRowMenu(at, symbol, outbox, row);
  }(this, _life.token(), at, symbol, row, _in.outbox, QPointer<QuickVolumes>(&volumes));
}

void MarketWatchScreen::_showRowMenu(QPoint at, const QString& symbol, OrderOutbox* outbox, std::optional<QRect> row) {
  const v0::SymbolBrief* brief = _state->briefOf(symbol);
  if (!brief) return;
  const AppLocalizations& l = textsAt(this);
  const bool favourite = _state->watchlist().isFavourite(symbol);
  const auto reason = hideReason(symbol);
  const bool tab = _in.chartHasTab && _in.chartHasTab(symbol);
  std::vector<MenuEntry> entries{
      {.kind = MenuEntry::Kind::title, .key = QStringLiteral("quote-menu-title"), .label = symbol}};
  if (outbox)
    for (MenuEntry& e : _quickEntries(*brief, outbox)) entries.push_back(std::move(e));
  entries.insert(entries.end(), {
      {.value = kOrder, .key = QStringLiteral("quote-menu-new-order"), .label = l.mwNewOrder(),
       .icon = market_icons::newOrder, .hint = l.mwDoubleClick()},
      {.value = kChart, .key = QStringLiteral("quote-menu-open-chart"), .label = l.mwOpenChart(),
       .icon = market_icons::chart, .hint = tab ? l.mwGoToTab() : l.mwNewTab()},
      {.value = kSpecification, .key = QStringLiteral("quote-menu-specification"), .label = l.mwSymbolDetails(),
       .icon = market_icons::info},
      {.value = kHide, .key = QStringLiteral("quote-menu-hide"), .label = l.mwHideSymbol(),
       .icon = market_icons::hidden, .detail = reason.value_or(QString()), .enabled = !reason},
      {.kind = MenuEntry::Kind::divider},
      {.value = kFavourite, .key = QStringLiteral("quote-menu-favourite"),
       .label = favourite ? l.mwRemoveFavourite() : l.mwAddFavourite(), .icon = market_icons::star},
      {.value = kRowColumns, .key = QStringLiteral("quote-menu-columns"), .label = l.mwMenuColumns(),
       .icon = market_icons::columns, .chevron = true},
      {.value = kRowSort, .key = QStringLiteral("quote-menu-sort"), .label = l.mwMenuSort(),
       .icon = market_icons::sort, .chevron = true},
  });
  // Flipped above the row when the window has no room below it.
  const int flip = at.y() - int(rowHeight());
  _popup(
      at, std::move(entries),
      [this, at, symbol, outbox, row, flip](int v) {
        // Looked up again because the symbols may have changed while the menu was open. The ticket
        // and the quick orders do nothing without a brief; the other entries go by the name.
        const v0::SymbolBrief* b = _state->briefOf(symbol);
        switch (v) {
          case kChart:
            if (_in.openChart) _in.openChart(symbol);
            break;
          case kOrder:
            if (b) _openTicket(*b, std::nullopt, std::nullopt);
            break;
          case kQuickSell:
          case kQuickBuy:
            if (b && outbox) _quickPress(*b, v == kQuickSell ? v0::SIDE_SELL : v0::SIDE_BUY, row, outbox);
            break;
          case kSpecification: openSpecification(symbol); break;
          case kFavourite: _state->watchlist().toggleFavourite(symbol); break;
          case kHide: hideSymbol(symbol); break;
          case kRowColumns: showColumnsMenu(at, flip); break;
          case kRowSort: showSortMenu(at, flip); break;
        }
      },
      [this] {
        _rowMenuSymbol.reset();
        _scheduleRebuild();
      },
      flip);
  if (!outbox || !_menu) return;
  // The quick entries follow the quick volumes (their first read may end
  // while the menu is open).
  QPointer<QMenu> menu = _menu;
  const QkLifeToken life = _life.token();
  // The menu is the connection's context, so the connection ends with it.
  connect(&_quickVolumes(), &QuickVolumes::changed, menu, [this, life, menu, symbol, outbox] {
    const v0::SymbolBrief* b = life ? _state->briefOf(symbol) : nullptr;
    if (!b || !menu) return;
    // The entries are worked out afresh and matched by key to the lines already in the menu; lines
    // are neither added nor removed. findChild() searches by object name, so a line must be named
    // after its key to be found.
    for (const MenuEntry& e : _quickEntries(*b, outbox)) {
      if (e.kind != MenuEntry::Kind::item) continue;
      auto* line = menu->findChild<MenuLineWidget*>(e.key);
      if (!line) continue;
      line->setEntry(e);
      // Tells the menu to measure its entries again.
      for (QAction* a : menu->actions())
        if (auto* wa = qobject_cast<QWidgetAction*>(a); wa && wa->defaultWidget() == line) wa->setData(e.label);
    }
  });
}

void MarketWatchScreen::_openTicket(const v0::SymbolBrief& brief, std::optional<v0::Side> side,
                                    std::optional<int64_t> volume) {
  // While the watchlist is provisional no ticket opens and no note is shown. This covers the menu,
  // the quick orders and openTicketFor(), which all come through here.
  if (_state->watchlist().showingProvisional()) return;
  if (!_in.outbox) {
    if (_in.showTicket) _in.showTicket(brief, side, volume);
    return;
  }
  // The ticket opens with the outbox open, so it can always send.
  [](MarketWatchScreen* self, QkLifeToken life, v0::SymbolBrief brief, std::optional<v0::Side> side,
     std::optional<int64_t> volume, std::function<QCoro::Task<OrderOutbox*>()> opener) -> QCoro::Task<void> {
    bool failed = false;
    auto waiting = awaitOutbox(std::move(opener), &failed);
    // `brief` is a copy, since the one in the state may be replaced during this wait.
    OrderOutbox* outbox = co_await std::move(waiting);
    if (!life) co_return;
    if (failed || !outbox) {
      showQuickNote(self, textsAt(self).mwStoreFailed(), true, self->_clock);
      co_return;
    }
    if (self->_in.showTicket) self->_in.showTicket(brief, side, volume);
  }(this, _life.token(), brief, side, volume, _in.outbox);
}

std::vector<MenuEntry> MarketWatchScreen::_quickEntries(const v0::SymbolBrief& brief, OrderOutbox* outbox) {
  QuickVolumes& volumes = _quickVolumes();
  const QString symbol = nameOf(brief);
  Connection& c = _state->connection();
  const AppLocalizations& l = textsAt(this);
  // The reason is worked out from the present prices, session and outbox at each call, so entries
  // rebuilt after a volume change carry the present reason too.
  const auto reason = quickBlockReason(l, _state->pricesDelayed(), outbox, c.priceDelayPolicy().value(),
                                       _state->tickCache().freshQuote(symbol), *c.state().value(), symbol);
  const AccountSettingsValue settings = orderSettingsOf(_in.settings);
  std::vector<MenuEntry> entries;
  for (const QuickMenuEntry& q : quickMenuEntries(
           l, symbol, reason, [&](int64_t v) { return effectiveStyle(settings, v); },
           [&] { return volumes.unitsFor(symbol, brief.min_volume()); })) {
    if (q.divider) {
      entries.push_back({.kind = MenuEntry::Kind::divider, .dividerHeight = q.height});
      continue;
    }
    entries.push_back({.value = q.action == QuickAction::sell ? kQuickSell : kQuickBuy,
                       .key = q.key,
                       .label = q.label,
                       .icon = q.icon,
                       .iconRole = q.iconRole,
                       .hint = q.styleName,
                       .detail = q.detail,
                       .enabled = q.enabled});
  }
  return entries;
}

void MarketWatchScreen::_quickPress(const v0::SymbolBrief& brief, v0::Side side, std::optional<QRect> row,
                                    OrderOutbox* opened) {
  Connection& c = _state->connection();
  const QString symbol = nameOf(brief);
  QuickPress p;
  p.side = side;
  p.brief = brief;
  // Volume, quote and session are read at the press and not taken from the menu's labels, so a
  // change made while the menu was open counts.
  p.volumeUnits = _quickVolumes().unitsFor(symbol, brief.min_volume());
  p.settings = orderSettingsOf(_in.settings);
  p.outbox = opened;
  p.session = c.state().value();
  p.pricesDelayed = _state->pricesDelayed();
  p.policy = c.priceDelayPolicy().value();
  p.freshQuote = _state->tickCache().freshQuote(symbol);
  const QkLifeToken life = _life.token();
  // The callbacks may run after this method has returned, so they capture copies and test `life`
  // before they use the panel.
  p.ticket = [this, life, brief](v0::Side s, int64_t volume) {
    if (life) _openTicket(brief, s, volume);
  };
  OrderOutbox* outbox = p.outbox;
  Connection* conn = &c;
  const QuotePtr quote = p.freshQuote;
  // The confirmation window, anchored at the row (none from the keyboard),
  // with the stored symbol spec and the shell's show-trade action.
  std::optional<v0::SymbolSpec> spec;
  // Copied because the stored spec may be gone or replaced by the time the confirmation opens.
  if (const v0::SymbolSpec* stored = _state->specOf(symbol)) spec = *stored;
  p.confirm = [this, life, brief, row, spec, outbox, conn, quote](v0::Side s, int64_t volume) {
    if (!life || !outbox) return;
    ConfirmArgs a;
    a.context = this;
    a.anchor = row;
    a.spec = spec;
    a.onShowTrade = _in.showTrade;
    a.messages = serverMessagesOf(*conn);
    a.outbox = outbox;
    // The window gets pointers to the connection's policy, delay and session values and can follow
    // them, whereas the quote is the one held at the press.
    a.policy = &conn->priceDelayPolicy();
    a.pricesDelayed = &conn->pricesDelayed();
    a.session = &conn->state();
    a.side = s;
    a.brief = brief;
    a.volume = volume;
    a.quote = quote;
    a.specLoader = ConnectionSymbolSpecLoader(*conn).asLoader();
    a.clock = _clock;
    showConfirmWindow(std::move(a));
  };
  p.clock = _clock;
  quickMenuPress(this, p);
}

bool MarketWatchScreen::openTicketFor(const QString& symbol, std::optional<v0::Side> side,
                                      std::optional<int64_t> volumeUnits) {
  // Searches symbols() and not the rows of the watchlist. True means the symbol was found, not
  // that a ticket is on screen: _openTicket() may still be waiting for the outbox or may decline.
  const auto& list = *_state->symbols();
  for (const auto& b : list) {
    if (nameOf(b) != symbol) continue;
    _openTicket(b, side, volumeUnits);
    return true;
  }
  return false;
}

void MarketWatchScreen::openSpecification(const QString& symbol) {
  const v0::SymbolBrief* brief = _state->briefOf(symbol);
  if (!brief) return;
  Connection& c = _state->connection();
  SymbolSpecDialogInputs in;
  in.symbol = symbol;
  if (!brief->description().empty()) in.description = QString::fromStdString(brief->description());
  if (const v0::SymbolSpec* spec = _state->specOf(symbol)) in.spec = *spec;
  in.loader = ConnectionSymbolSpecLoader(c).asLoader();
  in.serverNowUs = c.serverClock().nowUs();
  in.makeFeed = [conn = QPointer<Connection>(&c), state = QPointer<MarketWatchScreenState>(_state.get()),
                 origin = brief->price_origin(), symbol]() -> std::unique_ptr<PriceSourceFeed> {
    // The feed may be asked for after the connection or the state has gone, and is then null.
    // Origin and symbol are copies, so the brief is not needed any more.
    if (!conn || !state || state->isDisposed()) return nullptr;
    return priceSourceFeed(conn->pricesDelayed(), origin, state->tickCache().notifierFor(symbol), conn->state(),
                           symbol, conn->symbols());
  };
  showSymbolSpec(this, std::move(in));
}

// ---- information area ----

std::optional<double> MarketWatchScreen::infoHeightStored() const {
  // With a setInfoHeight callback the height lives in the inputs, otherwise in the panel itself;
  // setInfoHeight() chooses where to write by the same test.
  return _in.setInfoHeight ? _in.infoHeight : _ownInfoHeight;
}

PanelLimits MarketWatchScreen::infoLimits() const {
  // With a height of 700 above the minimum, _topHeight 40 and _footerHeight 30, A is 660 and L is
  // 630. Until the content has been measured, F falls back to the height last shown, then to L.
  // The last argument is the height of the header and three rows.
  const double A = std::max<double>(height(), minimumPanelHeight()) - _topHeight;
  const double L = A - _footerHeight;
  const double F = _infoContentHeight.value_or(_infoShownHeight.value_or(L));
  return qk::infoLimits(L, F, headerHeight() + 3 * rowHeight());
}

void MarketWatchScreen::followLayoutInfo(bool open, std::optional<double> height) {
  if (!_in.setInfoOpen) return;
  const bool heightChanged = _in.infoHeight != height;
  _in.infoOpen = open;
  _in.infoHeight = height;
  _state->setInfoOpen(open);
  // Collapsed is the inverse of open, so equal values mean that the two disagree: open true with
  // collapsed true sets collapsed to false. It is set directly and not through setInfoCollapsed(),
  // so the layout is not told its own change.
  if (_state->infoCollapsed().value() == open) {
    _state->infoCollapsed().set(!open);
  } else if (heightChanged) {
    _scheduleRebuild();
  }
}

void MarketWatchScreen::setInfoCollapsed(bool collapsed) {
  if (_state->infoCollapsed().value() == collapsed) return;
  _state->infoCollapsed().set(collapsed);
  if (_in.setInfoOpen) _in.setInfoOpen(!collapsed);
}

void MarketWatchScreen::setInfoHeight(std::optional<double> height) {
  if (_in.setInfoHeight) {
    // Stored before the callback runs, so a followLayoutInfo() that brings back the same height
    // sees no change.
    _in.infoHeight = height;
    _in.setInfoHeight(height);
  } else {
    _ownInfoHeight = height;
  }
  _scheduleRebuild();
}

void MarketWatchScreen::_onInfoResize(const PanelResize& resize) {
  // A collapse leaves the stored height alone, so it is still there when the area opens again.
  if (resize.collapse) {
    setInfoCollapsed(true);
    return;
  }
  setInfoCollapsed(false);
  const PanelLimits lim = infoLimits();
  // At the preferred height or above nothing is stored, which leaves the height automatic. With
  // 220 preferred, a drag to 240 stores none and a drag to 180 stores 180.
  setInfoHeight(resize.size >= lim.preferred ? std::nullopt : std::optional<double>(resize.size));
}

void MarketWatchScreen::_syncInfo() {
  const auto selected = _state->selected();
  const v0::SymbolBrief* brief = selected ? _state->briefOf(*selected) : nullptr;
  // Without a selected symbol that has a brief, the block, the divider and the gate all go. The
  // pointers are nulled because the next call tests them before it makes new ones.
  if (!brief) {
    delete _info;
    _info = nullptr;
    delete _infoDivider;
    _infoDivider = nullptr;
    _infoGate.reset();
    _infoSymbol.clear();
    return;
  }
  if (!_info) {
    _info = new SymbolInfoBlock(_area);
    _info->show();
  }
  Connection& c = _state->connection();
  const QString name = *selected;
  const QkLifeToken life = _life.token();
  // The block follows its symbol's quote through the display-rate gate, so
  // a calm display calms it too.
  if (_infoSymbol != name || !_infoGate) {
    // The gate is replaced only when the symbol changes, so updates of the same symbol keep its
    // pacing. The name test in the slot below ignores a signal for a symbol no longer selected.
    if (_infoGate) _infoGate->dispose();
    _infoSymbol = name;
    _infoGate = std::make_unique<DisplayRateGate<QuotePtr>>(&_state->tickCache().notifierFor(name),
                                                            &DisplayRateScope::of(this), &quoteShownAtOnce, *_clock,
                                                            QStringLiteral("info-quote:") + name);
    connect(_infoGate.get(), &DisplayRateGateBase::painted, _info, [this, life, name] {
      if (life && _state->selected() == name) _syncInfo();
    });
  }
  SymbolInfoInputs in;
  in.brief = *brief;
  in.quote = _infoGate->value();
  if (const v0::SymbolSpec* s = _state->specOf(name)) in.spec = *s;
  in.collapsed = _state->infoCollapsed().value();
  in.onToggle = [this, life] {
    if (!life) return;
    setInfoCollapsed(!_state->infoCollapsed().value());
    if (_in.commitLayout) _in.commitLayout();
  };
  in.onSpec = [this, life, name] {
    if (life) openSpecification(name);
  };
  in.serverNowUs = c.serverClock().nowUs();
  in.live = in.quote && c.currentState().is(SessionState::Kind::connected) && !in.quote->stale &&
            !_state->pricesDelayed();
  // Carries over the block's present limit, since setInputs() would otherwise replace it with the
  // default of the new inputs.
  in.maxHeight = _info->inputs().maxHeight;
  in.onContentHeight = [this, life](double h) {
    // Only a changed height schedules a rebuild; otherwise a rebuild that reports the same height
    // again could set off the next one.
    if (life && _infoContentHeight != h) {
      _infoContentHeight = h;
      _scheduleRebuild();
    }
  };
  _info->setInputs(std::move(in));

  // The divider needs the shown height as its size, so it is neither made nor updated until that
  // is known.
  if (!_infoShownHeight) return;
  const AppLocalizations& l = textsAt(this);
  PanelDividerParams p;
  p.axis = Qt::Horizontal;
  p.direction = -1;
  p.size = *_infoShownHeight;
  p.closed = _state->infoCollapsed().value();
  p.collapsedSize = 29;
  p.limits = infoLimits();
  p.label = l.mwInfoHeight();
  p.closedText = l.mwInfoHidden();
  p.valueText = [this, life](double v) { return life ? textsAt(this).shellPixels(int(std::lround(v))) : QString(); };
  // A drag changes the height as it goes without committing the layout; onCommit does that.
  p.onResize = [this, life](const PanelResize& r) {
    if (life) _onInfoResize(r);
  };
  p.onReset = [this, life] {
    if (!life) return;
    setInfoCollapsed(false);
    setInfoHeight(std::nullopt);
    if (_in.commitLayout) _in.commitLayout();
  };
  p.onToggle = [this, life] {
    if (!life) return;
    setInfoCollapsed(!_state->infoCollapsed().value());
    if (_in.commitLayout) _in.commitLayout();
  };
  p.onCommit = [this, life] {
    if (life && _in.commitLayout) _in.commitLayout();
  };
  // Once made, the divider is kept and given new parameters, so a drag under way is not cut off by
  // the updates it causes.
  if (!_infoDivider) {
    _infoDivider = new PanelDivider(p, _clock, _panelBody);
    _infoDivider->setObjectName(QStringLiteral("info-divider"));
    _infoDivider->show();
  } else {
    _infoDivider->setParams(p);
  }
}

}  // namespace qk
