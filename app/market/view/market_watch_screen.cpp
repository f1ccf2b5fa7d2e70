/*
 * Draws a live quote panel: a title line, search field and connection banner above a table of
 * symbol rows, with a message block in the table's place when there are no rows to show. State,
 * text and focus changes mostly end in _scheduleRebuild, which runs _rebuild in a later turn; that
 * measures the columns, syncs the row widgets and finishes in _layout. Scrolling and resizing go
 * straight to _syncShownRows, which works from the view last stored by _rebuildTable. Keys, focus
 * and row mouse events arrive through one event filter. A held press runs through beginDrag,
 * trackDrag and endDrag, and _dragOrigin is set for as long as the drag lasts.
 */
#include "market/view/market_watch_screen.h"
#include "market/view/market_accessibility.h"
#include "l10n/texts_at.h"

#include <algorithm>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/widgets/connection_banner.h"
#include "l10n/app_localizations.h"
#include "market/later_turn.h"
#include "market/quote_figures.h"
#include "market/quote_subscriptions.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/list_toast.h"
#include "market/view/market_icons.h"
#include "market/view/offer_rows.h"
#include "market/view/symbol_info_block.h"
#include "market/view/watchlist_parts.h"
#include "qk_ui/components/qk_shadow.h"
#include "core/widgets/clock_animation.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_density.h"
#include "qk_ui/theme/qk_style_context.h"
#include "shell/desktop_layout.h"
#include "shell/panel_divider.h"

namespace qk {

namespace {

// How long the left button must stay down on a row before a drag begins; a release before that
// stops the timer and leaves an ordinary click.
constexpr auto kHold = std::chrono::milliseconds(350);
constexpr double kInfoCollapsed = 29;
// The least height counted for the open information block in minimumPanelHeight. _layout may give
// the block more, or its natural height.
constexpr double kInfoOpenMin = 96;

QString nameOf(const v0::SymbolBrief& b) { return QString::fromStdString(b.name()); }

// A strip painted in one colour role (the drop line, its dot, the fades).
class DropLine : public QWidget {
 public:
  explicit DropLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("drop-line"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* dot = new QWidget(this);
    dot->setObjectName(QStringLiteral("drop-line-dot"));
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ring itself is drawn in paintEvent; this child marks its box. The 6 px ellipse at (3, 1)
    // with a 2 px pen reaches from 2 to 10 across and from 0 to 8 down, which is this rectangle.
    dot->setGeometry(2, 0, 8, 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    p.fillRect(QRectF(0, 3, width(), 2), t.color(QkColorRole::accent));
    p.setPen(QPen(t.color(QkColorRole::accent), 2));
    p.setBrush(t.color(QkColorRole::surface));
    p.drawEllipse(QRectF(3, 1, 6, 6));
  }
};

class SideFade : public QWidget {
 public:
  SideFade(bool left, QWidget* parent) : QWidget(parent), _left(left) {
    setObjectName(left ? QStringLiteral("sideways-fade-left") : QStringLiteral("sideways-fade-right"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor c = QkStyleContext::color(this, QkColorRole::surface);
    QLinearGradient g(0, 0, width(), 0);
    // The far stop is the same surface colour with alpha 0, so along the strip the opacity changes
    // and not the hue.
    QColor clear = c;
    clear.setAlpha(0);
    g.setColorAt(_left ? 0 : 1, c);
    g.setColorAt(_left ? 1 : 0, clear);
    p.fillRect(rect(), g);
  }

 private:
  bool _left;
};

// True when none of Ctrl, Meta, Alt and Shift is held. The keypad modifier is not tested, so Enter
// on the number pad passes as a plain key.
bool plainKey(const QKeyEvent* e) {
  return !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier));
}

}  // namespace

MarketWatchScreen::MarketWatchScreen(MarketWatchScreenInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("market-watch-screen"));
  // With no clock in the inputs the system clock is taken, so the hold timer, the rows and the
  // drag animation can use _clock without a null test.
  _clock = _in.clock ? _in.clock : &Clock::system();
  MarketWatchStateInputs s;
  s.connection = _in.connection;
  s.watchlist = _in.watchlist;
  s.columns = _in.columns;
  s.quoteCache = _in.quoteCache;
  s.lifecycle = _in.lifecycle;
  s.frames = _in.frames;
  s.clock = _clock;
  s.infoOpen = _in.infoOpen;
  // A function rather than a reference, so the state looks the texts up at each call and gets the
  // language in use at that moment.
  s.texts = [this]() -> const AppLocalizations& { return textsAt(this); };
  _state = std::make_unique<MarketWatchScreenState>(std::move(s));
  _holdTimer = _clock->createTimer(this);
  connect(_holdTimer.get(), &Timer::timeout, this, [this] { _onDragTimer(); });

  connect(_state.get(), &MarketWatchScreenState::rebuild, this, [this] { _scheduleRebuild(); });
  connect(_state.get(), &MarketWatchScreenState::symbolListChanged, this, [this] {
    // Rows stay by symbol and take the new list's inputs at the next
    // showing; those no longer listed go after the event being handled, so
    // a press on a row spans the new list.
    ++_listGeneration;
  });
  // The count is part of what _viewNow compares, so without this a changed watchlist would still
  // be shown from the cached view. It asks for no rebuild itself.
  connect(&_state->watchlist(), &Watchlist::changed, this, [this] { ++_listGeneration; });
  connect(_state.get(), &MarketWatchScreenState::undoDropped, this, [this] { _toast->dismiss(); });
  // The newest tick only moves the banner's "as of" time: once a frame, in place.
  _bannerUpdate = std::make_unique<QkFrameUpdate>(this, [this] { _refreshBanner(); }, _in.frames);
  connect(_state.get(), &MarketWatchScreenState::newestTickChanged, this, [this] {
    if (_banner) _bannerUpdate->markDirty();
  });
  connect(&_state->tickCache().widths(), &ObservableBase::changed, this, [this] { _scheduleRebuild(); });
  connect(&_state->infoCollapsed(), &ObservableBase::changed, this, [this] { _scheduleRebuild(); });
  // A theme change cancels a drag under way.
  qkOnThemeChange(this, [this] {
    if (_dragOrigin) cancelDrag();
  });
  _build();
  // Built once: a language or numbers-font change gives the same widgets
  // their texts and fonts, so typed text, focus, selection and scroll stay.
  qkBindTexts(this, [this](const AppLocalizations& l) { _applyTexts(l); });
}

MarketWatchScreen::~MarketWatchScreen() {
  if (_toast) _toast->dismiss(false);
  // After this, _rebuild, _applyTexts, _refreshBanner and the queued turn of _stepSymbolWidth see
  // isDisposed() and return without touching the state.
  _state->dispose();
}

// Takes over the callbacks and layout values. The connection, watchlist, columns, quote cache,
// lifecycle, frames and clock stay those of the constructor, because the state object and the
// signal connections were made on them; changing one of those needs a new screen.
void MarketWatchScreen::setInputs(MarketWatchScreenInputs inputs) {
  _in.widen = std::move(inputs.widen);
  _in.showChart = std::move(inputs.showChart);
  _in.openChart = std::move(inputs.openChart);
  _in.chartHasTab = std::move(inputs.chartHasTab);
  _in.positionSymbols = std::move(inputs.positionSymbols);
  _in.pendingOrderSymbols = std::move(inputs.pendingOrderSymbols);
  _in.journalListChange = std::move(inputs.journalListChange);
  _in.setInfoOpen = std::move(inputs.setInfoOpen);
  _in.setInfoHeight = std::move(inputs.setInfoHeight);
  _in.commitLayout = std::move(inputs.commitLayout);
  _in.showTicket = std::move(inputs.showTicket);
  _in.showTrade = std::move(inputs.showTrade);
  _in.infoHeight = inputs.infoHeight;
  _state->setInfoOpen(inputs.infoOpen);
  _in.infoOpen = inputs.infoOpen;
  _scheduleRebuild();
}

double MarketWatchScreen::rowHeight() const { return QkDensityScope::sizesOf(this).quoteRowHeight; }
double MarketWatchScreen::headerHeight() const { return QkDensityScope::sizesOf(this).headerHeight; }

// ---- building ----

void MarketWatchScreen::_build() {
  _toast = new ListToast(this);
  _stateKey.clear();

  // Three scroll areas nest here: _panelScroll moves the whole panel when it is too short,
  // _sideways moves the table when the columns are wider than the panel, and _list moves the rows
  // under a header that stays in place. Their contents are sized by hand in _layout, so
  // widgetResizable is off for them.
  _panelScroll = new QScrollArea(this);
  _panelScroll->setFocusPolicy(Qt::NoFocus);
  _panelScroll->setObjectName(QStringLiteral("market-watch-panel-scroll"));
  _panelScroll->setFrameShape(QFrame::NoFrame);
  _panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _panelBody = new QWidget;
  _panelBody->setObjectName(QStringLiteral("market-watch-panel"));
  _panelScroll->setWidget(_panelBody);
  _panelScroll->setWidgetResizable(false);

  _top = new QWidget(_panelBody);
  auto* top = new QVBoxLayout(_top);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  _headerLine = new QWidget(_top);
  _headerLine->setFixedHeight(34);
  top->addWidget(_headerLine);
  _buildHeaderLine();
  _searchLine = new QWidget(_top);
  top->addWidget(_searchLine);
  _banner = nullptr;

  _area = new QWidget(_panelBody);
  _sideways = new QScrollArea(_area);
  _sideways->setFocusPolicy(Qt::NoFocus);
  _sideways->setObjectName(QStringLiteral("sideways-scroll"));
  _sideways->setFrameShape(QFrame::NoFrame);
  _sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _sideways->setWidgetResizable(false);
  connect(_sideways->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _updateFades(); });
  _tableFocus = new QWidget;
  _tableFocus->setObjectName(QStringLiteral("market-watch-table"));
  installMarketAccessibility();
  _tableFocus->setProperty(kMarketTableMarker, true);
  // The table takes the focus as a unit, while the scroll areas around and inside it take none.
  // Arrow keys therefore reach eventFilter and move the selection instead of scrolling.
  _tableFocus->setFocusPolicy(Qt::StrongFocus);
  _tableFocus->installEventFilter(this);
  _sideways->setWidget(_tableFocus);
  _fadeLeft = new SideFade(true, _area);
  _fadeRight = new SideFade(false, _area);
  _header = new DesktopQuoteHeader({}, _tableFocus);
  _list = new QScrollArea(_tableFocus);
  _list->setObjectName(QStringLiteral("market-watch-list"));
  _list->setFrameShape(QFrame::NoFrame);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list->setWidgetResizable(false);
  _list->setFocusPolicy(Qt::NoFocus);
  _listBody = new QWidget;
  _listBody->setObjectName(QStringLiteral("market-watch-list-body"));
  _list->setWidget(_listBody);
  // The first callback makes a row for a symbol, the second gives a kept row fresh inputs. The
  // second leaves the row's actions alone: they are bound to the symbol, and the symbol is the key
  // the row is kept by.
  _quoteRows = std::make_unique<QkKeyedRows<ShownQuote, DesktopQuoteRow>>(
      _listBody,
      [this](const ShownQuote& q, QWidget* parent) {
        auto* row = new DesktopQuoteRow(q.in, _rowActions(nameOf(q.in.brief)), *_clock, parent);
        // Presses, moves and releases on the row reach eventFilter through this; without it a row
        // could not be held or dragged.
        row->installEventFilter(this);
        row->show();
        _placeRow(row, q.index);
        return row;
      },
      [this](DesktopQuoteRow* row, const ShownQuote& q) {
        row->setInputs(q.in);
        _placeRow(row, q.index);
      });
  _offerRows = std::make_unique<QkKeyedRows<ShownOffer, QWidget>>(
      _listBody,
      [this](const ShownOffer& o, QWidget* parent) -> QWidget* {
        const double h = rowHeight();
        QWidget* w = nullptr;
        if (!o.offer.symbol) {
          w = new WatchlistSectionHeader(o.offer.heading, h, parent);
        } else {
          // Copied into the callback, because the ShownOffer passed in belongs to one sync while
          // the row and its button live on.
          const QString name = nameOf(*o.offer.symbol);
          w = new AddSymbolRow(*o.offer.symbol, o.offer.hidden, h, [this, name] { addSymbol(name); }, parent);
        }
        w->show();
        w->setFixedHeight(int(h));
        _placeRow(w, o.index);
        return w;
      },
      [this](QWidget* w, const ShownOffer& o) {
        // The cast holds because headings and symbols have different keys: a widget kept for an
        // offer without a symbol was made above as a WatchlistSectionHeader.
        if (!o.offer.symbol) static_cast<WatchlistSectionHeader*>(w)->setTitle(o.offer.heading);
        w->setFixedHeight(int(rowHeight()));
        _placeRow(w, o.index);
      });
  connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    _updateDropLine();
    _syncShownRows();
  });
  _list->viewport()->installEventFilter(this);
  _dropLine = new DropLine(_list->viewport());
  _dropLine->hide();
  _footer = new AddSymbolFooter([this] { startAdding(); }, _area);
  // Called directly and not queued, so the panel already has its first content when _build
  // returns.
  _rebuildTop();
  _rebuild();
}

void MarketWatchScreen::_scheduleRebuild() {
  // Requests made before the queued turn runs collapse into one rebuild.
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  // In its own turn: the change that asked for it and the rebuild are two
  // short runs of the loop, not one long one.
  runInLaterTurn(this, [this] {
    // Cleared before the rebuild, because _rebuild itself may ask for another turn when it spreads
    // its work. Cleared afterwards, the flag would make _scheduleRebuild drop that request and the
    // table would stay half built.
    _rebuildQueued = false;
    _rebuild();
  });
}

// The title, the calm and cached labels and the menu button: made once per
// build, never on a tick.
void MarketWatchScreen::_buildHeaderLine() {
  const AppLocalizations& l = textsAt(this);
  Connection& c = *_in.connection;
  auto* row = new QHBoxLayout(_headerLine);
  row->setContentsMargins(12, 0, 10, 0);
  row->setSpacing(0);
  auto* title = new QkTextView(l.mwTitle(), QkText::ui(12.5, {.weight = 600}), QkColorRole::textPrimary, _headerLine);
  _title = title;
  title->setObjectName(QStringLiteral("market-watch-title"));
  title->setMode(QkTextView::Mode::elide);
  // An ignored width lets the layout shrink the title below its text, which is then elided instead
  // of pushing the labels and the menu button out of the line.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title, 1);
  row->addWidget(new CalmDisplayLabel(c.state(), c.pricesDelayed(), _headerLine));
  row->addWidget(new UpdatingLabel(_state->tickCache().cachedCount(), [this] { return _state->cachedRowShown(); },
                                   _headerLine));
  row->addStretch(0);
  auto* menu = new QkIconButton(market_icons::menu, l.mwMenuTooltip(), _headerLine);
  menu->setObjectName(QStringLiteral("market-watch-menu"));
  menu->setIconSize(15);
  menu->setToolTip(l.mwMenuTooltip());
  _menuButton = menu;
  QPointer<QkIconButton> guard(menu);
  menu->setOnPressed([this, guard] {
    if (guard) showPanelMenu(guard->mapToGlobal(QPoint(0, guard->height() + 4)));
  });
  row->addWidget(menu);
}

void MarketWatchScreen::_applyTexts(const AppLocalizations& l) {
  if (_state->isDisposed()) return;
  if (_title) _title->setText(l.mwTitle());
  if (_menuButton) {
    _menuButton->setSemanticLabel(l.mwMenuTooltip());
    _menuButton->setToolTip(l.mwMenuTooltip());
  }
  // Writes the new language into the message block on screen, if there is one, without remaking
  // it, so a Retry button keeps its focus.
  if (_stateTexts) _stateTexts(l);
  // The search hint and the banner, the closed-market texts, then the
  // columns measured for the new titles and fonts and the rows given them.
  _rebuildTop();
  _state->refreshMarketTexts();
  _scheduleRebuild();
}

ConnectionBannerParams MarketWatchScreen::_bannerParams() {
  Connection& c = *_in.connection;
  ConnectionBannerParams params;
  // These are addresses of the connection's own values and not copies, so the connection has to
  // live as long as the banner reads them. The retry callback below goes through a QPointer and
  // does nothing once the connection is gone.
  params.state = &c.state();
  params.pricesDelayed = &c.pricesDelayed();
  params.delayPolicy = &c.priceDelayPolicy();
  QPointer<Connection> conn(&c);
  params.onRetry = [conn] {
    if (conn) conn->retryNow();
  };
  if (auto t = _state->newestTickUs()) params.frozenAsOf = formatLocalTime(*t);
  params.padding = QMargins(12, 8, 12, 8);
  params.clock = _clock;
  return params;
}

void MarketWatchScreen::_refreshBanner() {
  if (!_banner || _state->isDisposed()) return;
  std::optional<QString> asOf;
  if (auto t = _state->newestTickUs()) asOf = formatLocalTime(*t);
  // The banner shows the time to the second: most ticks change nothing.
  if (asOf == _bannerAsOf) return;
  _bannerAsOf = asOf;
  _banner->setParams(_bannerParams());
}

void MarketWatchScreen::_rebuildTop() {
  const AppLocalizations& l = textsAt(this);
  // Search line, when the symbol list is not empty.
  const bool hasSymbols = !_state->symbols()->empty();
  // Made once, before any list arrives; shown while there is one.
  if (!_search) {
    auto* s = new QVBoxLayout(_searchLine);
    s->setContentsMargins(10, 0, 10, 8);
    _search = new WatchlistSearchField({}, _searchLine);
    _search->edit()->installEventFilter(this);
    s->addWidget(_search);
  }
  if (_search) {
    _search->setInputs({.hint = _adding ? l.mwAddHint() : l.mwSearchHint(),
                        .clearAlways = _adding,
                        .keyCap = QStringLiteral("/"),
                        .changed =
                            [this](const QString& t) {
                              _searchText = t;
                              _scheduleRebuild();
                            },
                        .cleared =
                            [this] {
                              closeSearch();
                              if (_search) _search->edit()->setFocus();
                            },
                        .submitted = [this](const QString& t) { submitSearch(t); }});
    // Setting the text of a line edit puts the cursor at the end and drops the selection and the
    // undo history, so it is done only when the field and _searchText differ. While the user types
    // they agree already.
    if (_search->edit()->text() != _searchText) _search->edit()->setText(_searchText);
  }
  _searchLine->setVisible(hasSymbols);
  // Remembered so that _rebuild can tell when the symbol list has gone from empty to filled or
  // back, and calls this method again only then.
  _searchShown = hasSymbols;

  // The connection banner.
  ConnectionBannerParams params = _bannerParams();
  // Kept in step with what the banner is given here, so that _refreshBanner compares the next tick
  // with the time really shown.
  _bannerAsOf = params.frozenAsOf;
  if (!_banner) {
    _banner = new ConnectionBanner(std::move(params), _top);
    _banner->setObjectName(QStringLiteral("market-watch-banner"));
    static_cast<QVBoxLayout*>(_top->layout())->addWidget(_banner);
  } else {
    _banner->setParams(std::move(params));
  }
  _layout();
}

// Brings _columns up to date. The result is true only when this call started measuring names for a
// new list or font, and _rebuild uses that to spread the work over turns. Lists are compared by
// pointer: the same contents in a new list are measured again.
bool MarketWatchScreen::_measure(const SymbolBriefsPtr& drawn) {
  // The symbol column over a long list: the likeliest widest names now, the
  // rest a slice at a time after this frame.
  bool started = false;
  if (_symbolWidth.rows() != drawn || _symbolWidth.fontKey() != SymbolColumnWidth::currentFontKey()) {
    _symbolWidth.start(drawn);
    _stepSymbolWidth();
    started = true;
  }
  // Holds what the column widths depend on: the list, the price widths, the chosen columns, the
  // language, the numbers font and the symbol width so far. Anything more that measure() comes to
  // use belongs in this key too, or the old columns would stay after it changed.
  MeasureKey key{drawn,
                 _state->tickCache().widths().value(),
                 _state->columnsStore().columns().value(),
                 textsAt(this).localeName(),
                 QkText::numberFamily(),
                 _symbolWidth.width()};
  if (_measured && *_measured == key) return started;
  _columns = DesktopQuoteColumns::measure(QuoteColumnTitles::of(textsAt(this)), key.chosen, *drawn,
                                          key.widths.price, key.symbolWidth);
  _measured = std::move(key);
  return started;
}

// Measures the remaining names in slices of 4000 microseconds, one slice a turn, and queues itself
// until done() is true. One turn at most is waiting. If the list changes meanwhile, _measure
// restarts _symbolWidth and the turn already queued carries on with the new list.
void MarketWatchScreen::_stepSymbolWidth() {
  if (_symbolWidthQueued || _symbolWidth.done()) return;
  _symbolWidthQueued = true;
  runInLaterTurn(this, [this] {
    _symbolWidthQueued = false;
    if (_state->isDisposed()) return;
    constexpr std::chrono::microseconds kSlice{4000};
    if (_symbolWidth.step(kSlice)) _scheduleRebuild();
    _stepSymbolWidth();
  });
}

// Publishes the width at which the table needs no sideways scrolling: columns of 300 with a 14 px
// scroll bar give 300 + 1 + 14 = 315. It is set from a zero timer because _layout calls this, and
// a listener that resized the panel at once would enter _layout again. A pending _widenOnce goes
// through even when the value has not changed.
void MarketWatchScreen::_publishFit() {
  const double value = _columns.minWidth() + 1 + _listBarWidth(_sideways ? _sideways->height() : 0);
  if (_fitWidth.value() == value && !_widenOnce) return;
  QTimer::singleShot(0, this, [this, value] {
    _fitWidth.set(value);
    if (_widenOnce) {
      // Cleared before the callback, so that of several timers already queued only the first
      // widens the panel.
      _widenOnce = false;
      if (_in.widen) _in.widen(value);
    }
  });
}

void MarketWatchScreen::_rebuild() {
  if (_state->isDisposed()) return;
  if (_searchShown != !_state->symbols()->empty()) _rebuildTop();
  const SymbolBriefsPtr drawn = _state->drawnSymbols();
  const bool measuring = _measure(drawn);
  _publishFit();
  // Taken once for a list: in the queued turn _measure finds the same list and font, returns
  // false, and the rebuild goes on to the table. The block on screen covers the wait. A list of
  // one symbol is not worth the extra turn.
  if (measuring && _stateBlock && drawn->size() > 1) {
    // A list replacing the skeleton: its measuring, its rows and their first
    // paint take a turn each.
    _scheduleRebuild();
    _layout();
    return;
  }
  _rebuildTable();
  _syncInfo();
  _layout();
}

// Decides what the list holds, in this order. Adding shows hidden and addable matches and no
// quotes; a search shows matching quotes, then hidden and addable matches; otherwise the
// watchlist's rows stand alone. Only the last case may be reordered, and only with two or more
// rows, because beginDrag takes the row's index in the view as its index in watchlist().rows().
MarketWatchScreen::ListView MarketWatchScreen::listView() {
  Watchlist& w = _state->watchlist();
  ListView v;
  const QString q = _searchText.trimmed();
  v.hidden = filterSymbols(_searchText, w.hiddenRows());
  if (_adding) {
    v.addable = filterSymbols(_searchText, w.addable());
    if (v.addable.empty() && v.hidden.empty()) v.none = q.isEmpty() ? ListView::None::nothingToAdd : ListView::None::noMatch;
    return v;
  }
  if (!q.isEmpty()) {
    v.rows = filterSymbols(_searchText, w.rows());
    v.addable = filterSymbols(_searchText, w.addable());
    if (v.rows.empty() && v.addable.empty() && v.hidden.empty()) v.none = ListView::None::noMatch;
    return v;
  }
  v.hidden.clear();
  v.rows = w.rowsPtr();
  if (v.rows.empty() && !_state->symbols()->empty()) v.none = ListView::None::emptyList;
  v.reorderable = v.rows.size() > 1;
  return v;
}

std::vector<MarketWatchScreen::Offer> MarketWatchScreen::offers(const ListView& view) const {
  const AppLocalizations& l = textsAt(this);
  std::vector<Offer> out;
  if (!view.hidden.empty()) {
    out.push_back({l.mwHiddenHeading(), true, std::nullopt});
    for (const auto& b : view.hidden) out.push_back({QString(), true, b});
  }
  if (!view.addable.empty()) {
    // The heading is needed only when something stands above the addable symbols. Two matching
    // quotes and three addable symbols give four offers, heading included; adding mode with three
    // addable and no hidden symbols gives just the three.
    if (!view.hidden.empty() || (!_adding && !view.rows.empty())) out.push_back({l.mwAddHeading(), false, std::nullopt});
    for (const auto& b : view.addable) out.push_back({QString(), false, b});
  }
  return out;
}

QuoteRowInputs MarketWatchScreen::_rowInputs(const v0::SymbolBrief& brief) const {
  const QString name = nameOf(brief);
  QuoteRowInputs in;
  in.brief = brief;
  in.notifier = &_state->tickCache().notifierFor(name);
  in.delayed = _state->pricesDelayed();
  in.closedText = _state->closedTextOf(name);
  in.session = _in.connection->state().value();
  in.columns = _columns;
  in.favourite = _state->watchlist().isFavourite(name);
  in.rowHeight = rowHeight();
  in.selected = _state->selected() == name;
  // The same test as focusRingShown(). The value travels in the row's inputs, so a change of focus
  // or highlight shows only after a rebuild.
  in.focusHighlight = _tableFocus && _tableFocus->hasFocus() && _keyboardHighlight;
  in.menuOpen = _rowMenuSymbol == name;
  return in;
}

// The actions capture the symbol and not the row or its index, since both can change while the
// list is scrolled or reordered. What they need is looked up at the click: a double click on a
// symbol that no longer has a brief does nothing.
QuoteRowActions MarketWatchScreen::_rowActions(const QString& symbol) {
  QuoteRowActions a;
  a.toggleFavourite = [this, symbol] { _state->watchlist().toggleFavourite(symbol); };
  a.select = [this, symbol] { select(symbol); };
  a.focusList = [this] { _tableFocus->setFocus(Qt::MouseFocusReason); };
  // The callback is read from _in at the tap, so one replaced through setInputs also serves rows
  // made earlier.
  if (_in.showChart) a.tap = [this, symbol] { _in.showChart(symbol); };
  a.doubleTap = [this, symbol] {
    if (const auto* b = _state->briefOf(symbol)) _openTicket(*b, std::nullopt, std::nullopt);
  };
  a.secondary = [this, symbol](QPoint global) {
    // With no widget for the symbol, the menu opens at the pointer and no bounds are passed. With
    // one, it opens at the pointer's x but at the row's lower edge, which leaves the row in sight.
    DesktopQuoteRow* row = rowOf(symbol);
    if (!row) {
      showRowMenu(global, symbol);
      return;
    }
    // The row's bounds across the panel's full width, for the confirmation
    // window to anchor at.
    const QPoint top = row->mapToGlobal(QPoint(0, 0));
    const QRect bounds(QPoint(mapToGlobal(QPoint(0, 0)).x(), top.y()), QSize(width(), row->height()));
    showRowMenu(QPoint(global.x(), top.y() + row->height()), symbol, bounds);
  };
  return a;
}

void MarketWatchScreen::_rebuildTable() {
  const AppLocalizations& l = textsAt(this);
  const SymbolBriefsPtr drawn = _state->drawnSymbols();
  const SessionState& s = _in.connection->currentState();
  // Names what stands in the table's place: empty for the rows themselves, otherwise loading,
  // failed, or the reason for an empty view with the search text. The block is remade only when
  // this key changes, so ordinary rebuilds leave a Retry button alone, while typing another letter
  // into a search without matches brings a new message.
  QString stateKey;
  std::shared_ptr<const ListView> viewNow = std::make_shared<const ListView>();
  if (drawn->empty()) {
    // An empty list counts as still loading while the session is connecting or connected; in the
    // other session states it is shown as failed, with the Retry button.
    stateKey = s.is(SessionState::Kind::connecting) || s.is(SessionState::Kind::connected) ? QStringLiteral("loading")
                                                                                             : QStringLiteral("failed");
  } else {
    viewNow = _viewNow();
    const ListView& view = *viewNow;
    if (view.none) stateKey = QStringLiteral("none:%1:%2").arg(int(*view.none)).arg(_searchText.trimmed());
  }
  // _tableStaged lets this branch run once. The next rebuild finds it set, goes past, releases the
  // block and shows the rows made here.
  if (stateKey.isEmpty() && _stateBlock && !_tableStaged) {
    // The rows are made under the hidden table first; the skeleton stays
    // until the next turn shows them.
    _tableStaged = true;
    _showHeader();
    _shownView = std::move(viewNow);
    _syncShownRows();
    // Styling the new rows now takes that cost out of the turn that first paints them.
    for (auto* r : _quoteRows->rows()) r->ensurePolished();
    _scheduleRebuild();
    return;
  }
  if (!_stateBlock) _tableStaged = false;
  if (stateKey != _stateKey) {
    _tableStaged = false;
    // Its Retry may be the button being released.
    if (_stateBlock) qkReleaseRow(_stateBlock);
    _stateBlock = nullptr;
    // The function holds plain pointers to widgets inside the block just released, so it has to go
    // with the block; otherwise the next language change would write to them.
    _stateTexts = nullptr;
    _stateKey = stateKey;
    if (stateKey == QLatin1String("loading")) {
      auto* box = new QWidget(_area);
      auto* col = new QVBoxLayout(box);
      col->setContentsMargins(16, 12, 16, 12);
      auto* skeleton = new QkSkeletonRows(8, l.mwLoadingSymbols(), box);
      col->addWidget(skeleton);
      col->addStretch();
      _stateBlock = box;
      _stateTexts = [skeleton](const AppLocalizations& t) { skeleton->setAccessibleName(t.mwLoadingSymbols()); };
    } else if (stateKey == QLatin1String("failed")) {
      auto* box = new QWidget(_area);
      box->setObjectName(QStringLiteral("watchlist-load-failed"));
      auto* col = new QVBoxLayout(box);
      col->setContentsMargins(16, 16, 16, 16);
      col->setSpacing(10);
      auto* tag =
          new QkTag({.text = l.mwLoadFailed(), .icon = market_icons::alert, .tone = QkTagTone::neutral}, box);
      col->addWidget(tag, 0, Qt::AlignLeft);
      auto* down = new QkTextView(l.mwConnectionDown(), QkText::ui(13), QkColorRole::textSecondary, box);
      col->addWidget(down);
      auto* retry = new QkButton(l.mwRetry(), QkButtonVariant::secondary, box);
      retry->setObjectName(QStringLiteral("watchlist-retry"));
      retry->setIcon(market_icons::retry);
      retry->setHeight(32);
      QPointer<Connection> conn(_in.connection);
      retry->setOnPressed([conn] {
        if (conn) conn->retryNow();
      });
      col->addWidget(retry, 0, Qt::AlignLeft);
      col->addStretch();
      _stateBlock = box;
      _stateTexts = [tag, down, retry](const AppLocalizations& t) {
        tag->setSpec({.text = t.mwLoadFailed(), .icon = market_icons::alert, .tone = QkTagTone::neutral});
        down->setText(t.mwConnectionDown());
        retry->setLabel(t.mwRetry());
      };
    } else if (!stateKey.isEmpty()) {
      // A key that is neither empty, loading nor failed was built from view.none above, so the
      // optional has a value here.
      const ListView::None none = *viewNow->none;
      const QString q = _searchText.trimmed();
      // Reason and search text are captured by value, so a later language change words the same
      // message anew, whatever has been typed since. The same function supplies the first texts
      // and the translated ones.
      const auto texts = [none, q](const AppLocalizations& t) -> std::pair<QString, QString> {
        switch (none) {
          case ListView::None::noMatch: return {t.mwNoMatch(q), QString()};
          case ListView::None::nothingToAdd: return {t.mwNothingToAdd(), QString()};
          case ListView::None::emptyList: return {t.mwNoSymbols(), t.mwNoSymbolsTip()};
        }
        return {};
      };
      const auto [text, tip] = texts(l);
      auto* message = new WatchlistMessage(text, 13, tip, _area);
      _stateBlock = message;
      _stateTexts = [message, texts](const AppLocalizations& t) {
        const auto [text, tip] = texts(t);
        message->setTexts(text, tip);
      };
    }
    if (_stateBlock) _stateBlock->show();
  }
  _sideways->setVisible(!_stateBlock);
  if (_stateBlock) {
    // Both row sets are emptied and the shown view dropped, so a scroll or resize behind the block
    // makes _syncShownRows return at once.
    _quoteRows->setItems(std::vector<ShownQuote>(), [](const ShownQuote& q) { return nameOf(q.in.brief); });
    _offerRows->setItems(std::vector<ShownOffer>(), [](const ShownOffer& o) { return o.key; });
    _shownView.reset();
    return;
  }
  _showHeader();
  _shownView = std::move(viewNow);
  _syncShownRows();
}

void MarketWatchScreen::_showHeader() {
  // Adding mode lists no quotes, so there are no columns to head; _layout then gives the header's
  // height to the list.
  _header->setVisible(!_adding);
  _header->setInputs({.columns = _columns,
                      .height = headerHeight(),
                      .menuOpen = _columnsMenuOpen,
                      .onSwap = [this] { swapDayAndSpread(); },
                      .onPickColumns = [this](QPoint at) { showColumnsMenu(at); }});
}

// The list view, made anew only when the list, the search or the mode
// changed (a long list is not copied for every answer and tick).
std::shared_ptr<const MarketWatchScreen::ListView> MarketWatchScreen::_viewNow() {
  // The generation count stands for the contents of the lists, which would be slow to compare.
  // Anything further that listView() comes to depend on has to be tested here as well. Callers
  // hold the shared pointer, so their view stays valid when the cache is replaced.
  if (!_cachedView || _cachedGeneration != _listGeneration || _cachedText != _searchText || _cachedAdding != _adding) {
    _cachedView = std::make_shared<const ListView>(listView());
    _cachedGeneration = _listGeneration;
    _cachedText = _searchText;
    _cachedAdding = _adding;
  }
  return _cachedView;
}

// Only the rows in view (and a few around them) exist as widgets, kept by
// key; the body keeps the whole list's height, so the scroll bar is the
// list's. The keyed rows keep an engaged row (pressed, under the pointer,
// holding the focus) while it is listed, and hide a gone one at once.
void MarketWatchScreen::_syncShownRows() {
  if (!_shownView || !_listBody) return;
  const ListView& view = *_shownView;
  const double h = rowHeight();
  const std::vector<Offer> now = offers(view);
  const int quoteCount = int(view.rows.size());
  const int total = quoteCount + int(now.size());
  constexpr int kMargin = 8;
  const int scroll = _list->verticalScrollBar()->value();
  // A hidden table has not laid out its viewport yet: the list's own height
  // is the viewport's (no frame, no bar below).
  const int viewH = _list->isVisible() ? _list->viewport()->height() : _list->height();
  // Ranges are half open. With rows of 24, a scroll of 240 and a viewport of 100, the rows seen
  // run from 10 up to 15, as 340 / 24 rounds up to 15. The margin widens that to 2 up to 23, cut
  // to the rows that exist.
  const int seenFirst = int(scroll / h);
  const int seenLast = int(std::ceil((scroll + viewH) / h));
  const int first = std::max(0, seenFirst - kMargin);
  const int last = std::min(total, seenLast + kMargin);

  // Rows that leave become the rows that come, so a jump through a long
  // list makes no new widgets; an engaged row is never made over, and none
  // is while a row is held or dragged.
  const bool reusing = !_holdIndex && !_dragOrigin;
  const int quotesTo = std::min(last, quoteCount);
  // Counts the row widgets that have fallen out of range and are not engaged. A symbol coming into
  // range below uses one up; when none is left, rows in view are still made, while those beside it
  // wait for the margin pass.
  int spare = 0;
  if (reusing) {
    QSet<QString> inView;
    for (int i = first; i < quotesTo; ++i) inView.insert(nameOf(view.rows[size_t(i)]));
    for (DesktopQuoteRow* r : _quoteRows->rows())
      if (!inView.contains(r->symbol()) && !qkRowEngaged(r)) ++spare;
  }
  std::vector<ShownQuote> shown;
  bool deferred = false;
  for (int i = first; i < quotesTo; ++i) {
    const v0::SymbolBrief& brief = view.rows[size_t(i)];
    // Rows beside the view wait for the turn after this frame unless a
    // widget is at hand: the first frame makes only what it shows.
    const bool beside = i < seenFirst || i >= seenLast;
    if (!_quoteRows->contains(nameOf(brief))) {
      if (spare == 0 && beside && !_marginPass) {
        deferred = true;
        continue;
      }
      if (spare > 0) --spare;
    }
    shown.push_back({i, _rowInputs(brief)});
  }
  _quoteRows->setRebind(reusing ? QkKeyedRows<ShownQuote, DesktopQuoteRow>::Set(
                                      [this](DesktopQuoteRow* row, const ShownQuote& q) {
                                        // A row made over stands for another symbol, so it needs
                                        // new actions as well as new inputs. A row that is merely
                                        // updated keeps its actions.
                                        row->rebind(q.in, _rowActions(nameOf(q.in.brief)));
                                        _placeRow(row, q.index);
                                      })
                                : nullptr);
  _quoteRows->setItems(
      shown, [](const ShownQuote& q) { return nameOf(q.in.brief); },
      [&view, this](const QString& name) -> std::optional<ShownQuote> {
        // Answers for an engaged row that has been scrolled out of range: its current place and
        // inputs while the symbol is still in the view, nothing once it has gone.
        for (size_t i = 0; i < view.rows.size(); ++i)
          if (nameOf(view.rows[i]) == name) return ShownQuote{int(i), _rowInputs(view.rows[i])};
        return std::nullopt;
      });
  // The focus follows the selected row for assistive technology.
  announceMarketRowFocus(_tableFocus, _state->selected() ? _quoteRows->row(*_state->selected()) : nullptr,
                         &_announcedRow);
  if (deferred && !_marginQueued) {
    _marginQueued = true;
    runInLaterTurn(this, [this] {
      _marginQueued = false;
      // Set around this one call. With it on, no row is deferred, so the margin pass makes what is
      // left and does not queue another.
      _marginPass = true;
      _syncShownRows();
      _marginPass = false;
    });
  }
  // Offer rows by key, kept while listed and in view, so a rebuild in the
  // middle of a click (a focus change, a tick) does not swallow it.
  // Headings by kind, so a language change keeps them.
  const auto offerKey = [](const Offer& o) {
    // The prefix keeps a hidden symbol's row apart from an add row of the same name, and both
    // apart from the headings: "h:X" and "a:X" are different rows.
    return o.symbol ? (o.hidden ? QStringLiteral("h:") : QStringLiteral("a:")) + nameOf(*o.symbol)
                    : (o.hidden ? QStringLiteral("t:h") : QStringLiteral("t:a"));
  };
  std::vector<ShownOffer> offered;
  for (int k = 0; k < int(now.size()); ++k) {
    // Offers continue the numbering of the quotes: after five quotes the first offer is row 5. One
    // range test and one placing method therefore serve both kinds.
    const int i = quoteCount + k;
    if (i < first || i >= last) continue;
    offered.push_back({i, offerKey(now[size_t(k)]), now[size_t(k)]});
  }
  _offerRows->setItems(
      offered, [](const ShownOffer& o) { return o.key; },
      [&](const QString& key) -> std::optional<ShownOffer> {
        for (int k = 0; k < int(now.size()); ++k)
          if (offerKey(now[size_t(k)]) == key) return ShownOffer{quoteCount + k, key, now[size_t(k)]};
        return std::nullopt;
      });
  _listBody->resize(_listBody->width(), int(total * h));
}

void MarketWatchScreen::_placeRow(QWidget* row, int index) const {
  // The place is worked out from the index and truncated once, not added up from truncated
  // heights. With a height of 24.5, row 100 lies at 2450; adding up whole pixels would put it at
  // 2400, away from where scrolling and dragging expect it.
  const double h = rowHeight();
  row->setGeometry(0, int(index * h), _listBody->width(), int(h));
}

DesktopQuoteRow* MarketWatchScreen::rowOf(const QString& symbol) const { return _quoteRows->row(symbol); }

// The top part, the header and three rows, with the footer and the information block when they
// apply. A top of 70, a header of 24 and rows of 24 make 166, and an open block for a selected
// symbol brings that to 262. isVisibleTo counts the footer even while the whole screen is hidden.
double MarketWatchScreen::minimumPanelHeight() const {
  double m = _topHeight + headerHeight() + 3 * rowHeight();
  if (_footer && _footer->isVisibleTo(const_cast<MarketWatchScreen*>(this))) m += _footerHeight;
  if (_state->selected()) m += _state->infoCollapsed().value() ? kInfoCollapsed : kInfoOpenMin;
  return m;
}

void MarketWatchScreen::_layout() {
  if (!_panelScroll) return;
  _panelScroll->setGeometry(rect());
  const int W = width();
  _top->setFixedWidth(W);
  _top->adjustSize();
  const double topH = _top->sizeHint().height();
  if (topH != _topHeight) _topHeight = topH;
  const bool footer = !_state->symbols()->empty() && !_adding;
  _footer->setVisible(footer);
  _footerHeight = footer ? _footer->sizeHint().height() : 0;
  // _topHeight, the footer's visibility and _footerHeight must be set by now, because
  // minimumPanelHeight reads them. A panel shorter than the result keeps its body at the minimum
  // height and scrolls.
  const double minH = minimumPanelHeight();
  const double H = std::max<double>(height(), minH);
  _panelScroll->setVerticalScrollBarPolicy(height() < minH ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  _panelBody->resize(W, int(H));
  _top->setGeometry(0, 0, W, int(topH));
  const double A = H - topH;
  _area->setGeometry(0, int(topH), W, int(A));
  // The information block under the table.
  double infoH = 0;
  if (_info) {
    // A height is imposed only on an open block, and only when one is stored or the content is
    // taller than allowed. With a maximum of 220, a stored 300 gives 220, and content of 260 with
    // nothing stored also gives 220 by way of the infinite default. Content of 150 with nothing
    // stored gives no value, and the block takes its natural height.
    const auto given = [&]() -> std::optional<double> {
      const PanelLimits lim = infoLimits();
      const auto stored = infoHeightStored();
      const bool open = !_state->infoCollapsed().value();
      if (open && (stored || (_infoContentHeight && *_infoContentHeight > lim.max)))
        return std::min(stored.value_or(std::numeric_limits<double>::infinity()), lim.max);
      return std::nullopt;
    }();
    _info->setGivenHeight(given);
    infoH = _state->infoCollapsed().value() ? kInfoCollapsed : given.value_or(_info->naturalHeight());
    _info->setGeometry(0, int(A - infoH), W, int(infoH));
    // The sync is put off until this pass is over and asked for only when the height has changed,
    // so a layout that follows from it does not start another round.
    if (_infoShownHeight != infoH) {
      _infoShownHeight = infoH;
      QTimer::singleShot(0, this, [this] { _syncInfo(); });
    }
  }
  if (_infoDivider) {
    // The divider is 6 px high and starts 3 px above the block, so its grip reaches equally far to
    // both sides of the border.
    _infoDivider->setGeometry(0, int(topH + A - infoH - 3), W, 6);
    _infoDivider->raise();
  }
  const double tableH = A - infoH - _footerHeight;
  _footer->setGeometry(0, int(tableH), W, int(_footerHeight));
  if (_stateBlock) _stateBlock->setGeometry(0, 0, W, int(tableH));
  _sideways->setGeometry(0, 0, W, int(tableH));
  // The rows lie beside the list's scroll bar when it shows: the table
  // needs the columns' width plus the bar's.
  const double minW = _columns.minWidth() + _listBarWidth(tableH);
  // The bar is switched on or off outright and not left to the scroll area, because the table's
  // height below has to leave room for it in this same pass. A needed width of 340.5 in a panel of
  // 300 gives a table 341 wide with the bar on.
  const bool sideways = minW > W;
  _sideways->setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int barH = sideways ? _sideways->horizontalScrollBar()->sizeHint().height() : 0;
  const int tableW = sideways ? int(std::ceil(minW)) : W;
  _tableFocus->resize(tableW, std::max(0, int(tableH) - barH));
  // isVisibleTo: the screen lays out while hidden too (under Settings).
  const int headH = _header->isVisibleTo(_tableFocus) ? int(headerHeight()) : 0;
  _list->setGeometry(0, headH, tableW, std::max(0, _tableFocus->height() - headH));
  // The heads line up with the rows, not with the bar beside them.
  _header->setGeometry(0, 0, tableW - _listBarWidth(tableH), headH);
  const int bodyW = _list->viewport()->width();
  // The viewport's height decides which rows are in range, so they are synced again when it
  // changes; a layout that changes only the width skips this.
  if (_list->viewport()->height() != _shownHeight) {
    _shownHeight = _list->viewport()->height();
    _syncShownRows();
  }
  // Comes after the sync, because rows made there took the body's old width from _placeRow and are
  // corrected here with the others.
  if (_listBody->width() != bodyW) {
    _listBody->resize(bodyW, _listBody->height());
    for (auto* r : _quoteRows->rows()) r->resize(bodyW, r->height());
    for (auto* w : _offerRows->rows()) w->resize(bodyW, w->height());
  }
  // The fades belong to _area and not to the scrolled table, so they stay at the panel's edges
  // while the columns move under them.
  _fadeLeft->setGeometry(0, 0, 28, _tableFocus->height());
  _fadeRight->setGeometry(W - 28, 0, 28, _tableFocus->height());
  _updateFades();
  _updateDropLine();
  if (_infoDivider) _infoDivider->raise();
  // The scroll bar beside the rows comes and goes with the height.
  if (_measured) _publishFit();
}

// Works out from the heights whether the list's bar will show, since _layout needs the answer
// before the list has its new size. With a table of 400 and a header of 24, a body of 376 fits and
// gives 0, while a body of 480 gives the bar's width.
int MarketWatchScreen::_listBarWidth(double tableHeight) const {
  if (!_list || !_listBody) return 0;
  const int headH = _header && _header->isVisibleTo(_tableFocus) ? int(headerHeight()) : 0;
  if (_listBody->height() <= int(tableHeight) - headH) return 0;
  return _list->verticalScrollBar()->sizeHint().width();
}

void MarketWatchScreen::_updateFades() {
  QScrollBar* bar = _sideways->horizontalScrollBar();
  const bool on = _sideways->isVisible() && _tableFocus->width() > width();
  // A fade marks a side where columns are cut off, so the left one is hidden at the start of the
  // scroll range and the right one at its end.
  _fadeLeft->setVisible(on && bar->value() > 0.5);
  _fadeRight->setVisible(on && bar->value() < bar->maximum() - 0.5);
  _fadeLeft->raise();
  _fadeRight->raise();
}

void MarketWatchScreen::resizeEvent(QResizeEvent*) { _layout(); }

void MarketWatchScreen::changeEvent(QEvent* e) { QWidget::changeEvent(e); }

// ---- selection and keys ----

void MarketWatchScreen::select(const QString& symbol) {
  _state->select(symbol);
  // This focus reason is not one that eventFilter acts on, so the keyboard highlight stays as it
  // was.
  _tableFocus->setFocus(Qt::OtherFocusReason);
}

void MarketWatchScreen::moveSelection(int step) {
  const std::shared_ptr<const ListView> shown = _viewNow();
  const ListView& view = *shown;
  if (view.rows.empty()) return;
  int i = -1;
  for (size_t k = 0; k < view.rows.size(); ++k)
    if (_state->selected() == nameOf(view.rows[k])) i = int(k);
  // When nothing is selected, or the selected symbol is not in the view, a step in either
  // direction picks the first row. Otherwise the selection stops at the ends and does not wrap: in
  // three rows, a step down from index 2 stays at 2.
  const int next = i < 0 ? 0 : std::clamp(i + step, 0, int(view.rows.size()) - 1);
  _state->select(nameOf(view.rows[size_t(next)]));
  reveal(next);
}

// Scrolls no further than needed to show the whole row. With rows of 24, a viewport of 100 and no
// scroll, row 10 ends at 264 and the bar goes to 164; a row already in full view moves nothing.
void MarketWatchScreen::reveal(int index) {
  QScrollBar* bar = _list->verticalScrollBar();
  const double h = rowHeight();
  const double top = index * h;
  const double viewport = _list->viewport()->height();
  if (bar->value() > top)
    bar->setValue(int(top));
  else if (top + h > bar->value() + viewport)
    bar->setValue(int(std::ceil(top + h - viewport)));
}

QPoint MarketWatchScreen::keyboardMenuPoint() {
  // Under the selected row among the rows shown, as the list and the panel
  // are scrolled now.
  int index = 0;
  const std::shared_ptr<const ListView> shown = _viewNow();
  const ListView& view = *shown;
  for (size_t k = 0; k < view.rows.size(); ++k)
    if (_state->selected() == nameOf(view.rows[k])) index = int(k);
  // Adding 1 to the index gives the row's lower edge, and both scroll offsets come off because the
  // list and the panel scroll separately. Under a top of 70 and a header of 24, row 2 at height 24
  // gives 70 + 24 + 72 = 166. If the selected symbol is not in the view, the index stays 0 and the
  // menu opens under the first row.
  const double y = _topHeight + headerHeight() + (index + 1) * rowHeight() - _list->verticalScrollBar()->value() -
                   _panelScroll->verticalScrollBar()->value();
  return mapToGlobal(QPoint(40, int(y)));
}

bool MarketWatchScreen::focusRingShown() const {
  return _tableFocus && _tableFocus->hasFocus() && _keyboardHighlight;
}

// True means the key is used up. On false, eventFilter marks the event as ignored, apart from Tab
// and Shift+Tab, so that the enclosing widgets can act on it.
bool MarketWatchScreen::_tableKey(QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Escape && _dragOrigin) {
    if (!e->isAutoRepeat()) cancelDrag();
    return true;
  }
  if (key == Qt::Key_Menu || (key == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
    if (e->isAutoRepeat() || !_state->selected()) return false;
    _keyboardHighlight = true;
    showRowMenu(keyboardMenuPoint(), *_state->selected());
    return true;
  }
  if (key == Qt::Key_Slash && !e->isAutoRepeat() && plainKey(e)) {
    focusSearch();
    return true;
  }
  if (key == Qt::Key_Down || key == Qt::Key_Up) {
    moveSelection(key == Qt::Key_Down ? 1 : -1);
    return true;
  }
  // Repeats are left out, so holding the key down does not go on opening tickets. The key counts
  // as used even when the selected symbol has no brief.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F9) && !e->isAutoRepeat() && plainKey(e) &&
      _state->selected()) {
    if (const auto* b = _state->briefOf(*_state->selected())) _openTicket(*b, std::nullopt, std::nullopt);
    return true;
  }
  return false;
}

void MarketWatchScreen::focusSearch() {
  if (!_search) return;
  _search->edit()->setFocus(Qt::ShortcutFocusReason);
  _search->edit()->selectAll();
}

// Serves the list's viewport, the table, the search field and the quote rows. Accepting a
// ShortcutOverride makes Qt send the key as an ordinary KeyPress instead of firing a shortcut, so
// those branches merely claim the key; the KeyPress branches do the work.
bool MarketWatchScreen::eventFilter(QObject* watched, QEvent* e) {
  if (_list && watched == _list->viewport() && e->type() == QEvent::Resize) {
    // The scroll bar came or went after the rows were placed (a table
    // shown after its rows were made): the rows take the viewport's width.
    const int w = _list->viewport()->width();
    if (_listBody->width() != w) {
      _listBody->resize(w, _listBody->height());
      for (auto* r : _quoteRows->rows()) r->resize(w, r->height());
      for (auto* o : _offerRows->rows()) o->resize(w, o->height());
    }
    return false;
  }
  if (watched == _tableFocus) {
    // Escape ends a drag before the shell's own Escape sees it.
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && _dragOrigin) {
      e->accept();
      return true;
    }
    // F9 on a selected row is the table's (the row's symbol), not the
    // shell's new-order key (the chart's symbol).
    if (e->type() == QEvent::ShortcutOverride) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_F9 && !k->isAutoRepeat() && plainKey(k) && _state->selected()) {
        e->accept();
        return true;
      }
    }
    if (e->type() == QEvent::FocusIn) {
      // The focus ring shows only in keyboard highlight mode: after keys,
      // never after a click.
      const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
      if (why == Qt::MouseFocusReason) _keyboardHighlight = false;
      else if (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason)
        _keyboardHighlight = true;
    }
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      // The rows carry the highlight in their inputs, so the first key after a click needs a
      // rebuild for the ring to appear. Escape alone does not turn it on.
      if (!_keyboardHighlight && k->key() != Qt::Key_Escape) {
        _keyboardHighlight = true;
        _scheduleRebuild();
      }
      if (_tableKey(k)) return true;
      // Left to the enclosing handlers; Tab and Shift+Tab stay with the
      // table, whose focus move takes them once (an ignored Tab would go on
      // to the parents and move the focus a second time).
      if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) k->ignore();
      return false;
    }
    // The ring and the rows' highlight depend on the focus, so gaining or losing it rebuilds. The
    // event is not consumed here and still reaches the table.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) _scheduleRebuild();
  }
  // Escape in the field is the field's (clear and leave adding), not the
  // shell's.
  if (_search && watched == _search->edit() && e->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    e->accept();
    return true;
  }
  if (_search && watched == _search->edit() && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape) {
      cancelSearch();
      return true;
    }
    if (k->key() == Qt::Key_Down) {
      _tableFocus->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  if (auto* row = qobject_cast<DesktopQuoteRow*>(watched)) {
    if (e->type() == QEvent::MouseButtonPress) _onRowPress(row, static_cast<QMouseEvent*>(e));
    if (e->type() == QEvent::MouseMove && (_dragOrigin || _holdIndex)) {
      auto* m = static_cast<QMouseEvent*>(e);
      const QPointF inList = row->mapTo(_list->viewport(), m->position().toPoint());
      // Stored during the hold as well, so that _onDragTimer starts from where the pointer is by
      // then and not from where it was pressed. Moving does not cancel the hold.
      _holdPoint = inList;
      if (_dragOrigin) {
        trackDrag(inList.y(), rowHeight());
        if (_proxy) _proxy->move(0, int(inList.y() - _grabOffset));
        return true;
      }
    }
    if (e->type() == QEvent::MouseButtonRelease && (_dragOrigin || _holdIndex)) {
      const bool dragging = bool(_dragOrigin);
      _holdTimer->stop();
      _holdIndex.reset();
      // A release that ends a drag is kept from the row, so it is not handled there as a click as
      // well. A release during the hold has stopped the timer and passes on to the row.
      if (dragging) {
        endDrag(true);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}

// ---- drag reordering ----

void MarketWatchScreen::_onRowPress(DesktopQuoteRow* row, QMouseEvent* e) {
  if (_keyboardHighlight) {
    _keyboardHighlight = false;
    _scheduleRebuild();
  }
  // A hold starts only when the left button is the one pressed and no other is down. A press on
  // the star is left to the favourite toggle.
  if (e->button() != Qt::LeftButton || e->buttons() != Qt::LeftButton) return;
  if (row->starBox().contains(e->position())) return;
  const std::shared_ptr<const ListView> shown = _viewNow();
  const ListView& view = *shown;
  if (!view.reorderable) return;
  int index = -1;
  for (size_t k = 0; k < view.rows.size(); ++k)
    if (nameOf(view.rows[k]) == row->symbol()) index = int(k);
  if (index < 0) return;
  const QPointF inList = row->mapTo(_list->viewport(), e->position().toPoint());
  const double h = rowHeight();
  // The distance from the row's top to the pointer, which keeps the lifted row under the same
  // point of the hand. At 50 in the viewport with a scroll of 30 and rows of 24, it is 80 mod 24 =
  // 8.
  _grabOffset = std::fmod(inList.y() + _list->verticalScrollBar()->value(), h);
  _holdIndex = index;
  _holdPoint = inList;
  _holdTimer->start(kHold);
}

// Turns a hold into a drag. The held index is cleared first, so from here on _dragOrigin marks
// what is going on. The last pointer position is tracked at once, so the drop line shows before
// the next mouse move.
void MarketWatchScreen::_onDragTimer() {
  if (!_holdIndex) return;
  const int index = *_holdIndex;
  _holdIndex.reset();
  beginDrag(index, _grabOffset);
  if (_holdPoint) {
    trackDrag(_holdPoint->y(), rowHeight());
    if (_proxy) _proxy->move(0, int(_holdPoint->y() - _grabOffset));
  }
}

namespace {

// The overlay shadow raised by `lift` (0..1): the dragged row rises from the
// list with it.
class LiftShadow : public QkOverlayShadowEffect {
 public:
  explicit LiftShadow(QWidget* owner) : QkOverlayShadowEffect(owner), _owner(owner) { setLift(0); }
  void setLift(double lift) {
    _lift = std::clamp(lift, 0.0, 1.0);
    sync();
  }

 protected:
  void draw(QPainter* painter) override {
    sync();
    QGraphicsDropShadowEffect::draw(painter);
  }

 private:
  // Scales the theme's shadow by the lift: at half lift a blur of 20 becomes 10, and the offset
  // and opacity are halved too. It also runs inside draw(), to follow a changed theme, so the
  // setters, which ask for a repaint, are called only when a value differs.
  void sync() {
    const QkShadow s = QkStyleContext::qk(_owner).overlayShadow().first();
    QColor c = QColor::fromRgba(s.color);
    c.setAlphaF(c.alphaF() * _lift);
    if (color() != c) setColor(c);
    if (blurRadius() != s.blurRadius * _lift) setBlurRadius(s.blurRadius * _lift);
    if (offset() != s.offset * _lift) setOffset(s.offset * _lift);
  }
  QWidget* _owner;
  double _lift = 0;
};

}  // namespace

// The index is a place in watchlist().rows(), and one out of range starts nothing. _dropIndex is
// still unset here, so no drop line shows until trackDrag has run.
void MarketWatchScreen::beginDrag(int index, double grabOffset) {
  const auto& rows = _state->watchlist().rows();
  if (index < 0 || size_t(index) >= rows.size()) return;
  _dragOrigin = index;
  _lastTarget = index;
  _grabOffset = grabOffset;
  QuoteRowInputs in = _rowInputs(rows[size_t(index)]);
  in.selected = false;
  in.focusHighlight = false;
  in.menuOpen = false;
  in.lifted = true;
  in.canToggleFavourite = false;
  qkReleaseRow(_proxy);
  // The lifted row is a second widget without actions. The pressed row stays in the list and goes
  // on receiving the mouse, which eventFilter relies on, so the proxy lets mouse events through.
  _proxy = new DesktopQuoteRow(std::move(in), {}, *_clock, _list->viewport());
  _proxy->setObjectName(QStringLiteral("drag-proxy"));
  _proxy->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Lifted over the list with the theme's overlay shadow, rising over 200 ms.
  auto* shadow = new LiftShadow(_proxy);
  _proxy->setGraphicsEffect(shadow);
  const auto rise = QkMotion::of(this, std::chrono::milliseconds(200));
  // A duration of zero means no motion is wanted, so the shadow is at full strength from the
  // start.
  if (rise.count() == 0) {
    shadow->setLift(1);
  } else {
    auto* lift = new ClockAnimation(*_clock, rise, _proxy);
    connect(lift, &ClockAnimation::ticked, shadow, [shadow, lift] { shadow->setLift(lift->value()); });
    connect(lift, &ClockAnimation::finished, shadow, [shadow] { shadow->setLift(1); });
    lift->forward();
  }
  _proxy->setGeometry(0, int(index * rowHeight() - _list->verticalScrollBar()->value()), _list->viewport()->width(),
                      int(rowHeight()));
  _proxy->show();
  _proxy->raise();
  _updateDropLine();
}

QWidget* MarketWatchScreen::dragProxy() const { return _proxy; }

// Finds the gap, from 0 to the row count, that the dragged row now points to. Here b is the row's
// own index, e the gap found last time and f the new one. The height h has to match the one the
// rows are laid out with.
void MarketWatchScreen::trackDrag(double y, double h) {
  if (!_dragOrigin) return;
  Watchlist& w = _state->watchlist();
  const int n = int(w.rows().size());
  const int c = w.favouriteCount();
  const int b = *_dragOrigin;
  // Favourites come first and the two groups do not mix. With three favourites among eight rows,
  // row 1 can land on 0 to 2 and row 5 on 3 to 7.
  const int lo = b < c ? 0 : c;
  const int hi = b < c ? c - 1 : n - 1;
  const double scroll = _list->verticalScrollBar()->value();
  const double top = y - _grabOffset + scroll;
  const double bottom = top + h;
  const int e = _lastTarget;
  int f = e;
  for (int i = 0; i < n; ++i) {
    // Rows are judged as if the dragged one had been taken out and the gap opened at the last
    // target. With rows of 20, origin 1 and last target 3, row 2 counts as lying at 20 and not at
    // 40. The shift keeps the target from flickering when the pointer rests near a border.
    double g = i * h;
    if (b < i && i < e) g -= h;
    if (e <= i && i < b) g += h;
    const double mid = g + h / 2;
    const double end = g + h;
    if (i == b) {
      if (mid <= bottom && bottom <= end) f = b;
      continue;
    }
    // The dragged row's top edge in the upper half of a row puts the gap before it; its bottom
    // edge in the lower half, tested next, puts the gap after it. With rows of 20 and row 0
    // dragged until its bottom is at 53, row 2 spans 40 to 60 with its middle at 50, so the gap is
    // 3 and the drop index 2.
    if (g <= top && top <= mid) {
      f = i;
      break;
    }
    if (mid <= bottom && bottom <= end) {
      f = i + 1;
      break;
    }
    // These last two cases handle a fast move that skips rows: a row already passed entirely pulls
    // the gap beyond it, and a row entirely below pulls the gap back before it.
    if (end < top && f < i + 1) {
      f = i + 1;
      continue;
    }
    if (bottom < g && f > i) {
      f = i;
      continue;
    }
  }
  _lastTarget = f;
  // Taking the row out moves those after it up by one, so a gap beyond the origin is one more than
  // the final index. The clamp keeps the row in its group, and max() keeps the bounds in the order
  // std::clamp requires.
  const int drop = std::clamp(f > b ? f - 1 : f, lo, std::max(lo, hi));
  if (_dropIndex != drop) {
    _dropIndex = drop;
    _updateDropLine();
  }
}

void MarketWatchScreen::endDrag(bool apply) {
  // Origin and target are copied and the drag state cleared before the move, so whatever the
  // watchlist's change sets off already sees no drag. Cancelling takes the same path without the
  // move. The rebuild at the end lets rows be reused again, which is off during a drag.
  const auto origin = _dragOrigin;
  const auto drop = _dropIndex;
  _dragOrigin.reset();
  _dropIndex.reset();
  _holdIndex.reset();
  _holdTimer->stop();
  qkReleaseRow(_proxy);
  _proxy = nullptr;
  _updateDropLine();
  if (apply && origin && drop) _state->watchlist().move(*origin, *drop);
  _scheduleRebuild();
}

void MarketWatchScreen::cancelDrag() { endDrag(false); }

void MarketWatchScreen::_updateDropLine() {
  if (!_dropLine) return;
  if (!_dropIndex) {
    _dropLine->hide();
    return;
  }
  // Where the row will land: above the row at the drop index when moving
  // up, below it when moving down (the rows between move up to fill).
  const int slot = _dragOrigin && *_dropIndex > *_dragOrigin ? *_dropIndex + 1 : *_dropIndex;
  // The 10 px strip starts 5 px above the border and its bar lies 3 px down, so the bar fills the
  // two pixels that end at the border. For slot 3 with rows of 24 and no scroll, the strip starts
  // at 67 and the bar covers 70 to 72.
  const double y = slot * rowHeight() - _list->verticalScrollBar()->value() - 1;
  _dropLine->setGeometry(0, int(y - 4), _list->viewport()->width(), 10);
  _dropLine->show();
  _dropLine->raise();
}

// ---- search and adding ----

void MarketWatchScreen::closeSearch() {
  // Text and mode are reset before _rebuildTop, which reads both for the hint, the clear button
  // and the field. The focus is left alone: the field's clear button puts it back in the field,
  // cancelSearch gives it to the table.
  _searchText.clear();
  _adding = false;
  if (_search) _search->edit()->clear();
  _rebuildTop();
  _scheduleRebuild();
}

void MarketWatchScreen::cancelSearch() {
  closeSearch();
  _tableFocus->setFocus(Qt::OtherFocusReason);
}

// Text already typed is kept and goes on filtering, now over the symbols that can be added. The
// mode also hides the footer and the column header and rules out dragging.
void MarketWatchScreen::startAdding() {
  _adding = true;
  _rebuildTop();
  _scheduleRebuild();
  if (_search) _search->edit()->setFocus(Qt::OtherFocusReason);
}

void MarketWatchScreen::addSymbol(const QString& symbol) { _state->watchlist().add(symbol); }

void MarketWatchScreen::submitSearch(const QString&) {
  // Worked out from _searchText and not from the text passed in. A hidden symbol comes before an
  // addable one, the order in which offers() lists them, so Enter takes the topmost symbol on
  // offer.
  const ListView view = listView();
  std::optional<QString> first;
  if (!view.hidden.empty())
    first = nameOf(view.hidden.front());
  else if (!view.addable.empty())
    first = nameOf(view.addable.front());
  if (!first) return;
  // Enter in an empty field adds something only in adding mode, where the first symbol on offer is
  // taken.
  if (!_adding && _searchText.trimmed().isEmpty()) return;
  addSymbol(*first);
}

}  // namespace qk
