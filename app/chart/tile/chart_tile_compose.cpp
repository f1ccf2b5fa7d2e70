// The tile's composition, top to bottom: its toolbar, the drawing strip, the
// info bar (or the quick panel over the whole body), the indicator chips and
// the chart area with the chart, the history views and the drawing bar.
#include "chart/chart_host.h"
#include "chart/trade_lines/trade_lines_chart.h"
#include "chart/tile/chart_chip_row.h"
#include "chart/tile/chart_tile.h"
#include "chart/tile/chart_tile_status_view.h"
#include "chart/tile/chart_tile_toolbar.h"
#include "chart/tile/drawing_bar.h"
#include "chart/tile/drawing_strip.h"
#include "chart/tile/indicator_list.h"
#include "chart/tile/symbol_picker.h"
#include "core/connection/connection.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "market/price_origin.h"
#include "market/symbol_holds.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "settings/settings_controller.h"
#include "trade/changes/close_position_flow.h"
#include "settings/settings_scope.h"
#include "trade/server_messages.h"
#include "trade/ticket/order_formats.h"
#include "trade/ticket/quick_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

namespace qk {

namespace {

// Both _placeBody, which gives the chip row this height, and _buildQuickPanel, which starts the
// panel's content below the row, use this value, so the two stay in step.
constexpr int kChipRowHeight = 30;

// InfoBarSpace takes its fixed height from here and the quick panel its content top, so the blank
// strip and what the panel draws below it agree on one number.
int infoBarHeight(const ChartBarPlan& plan) { return plan.twoRows ? QuickPanel::kTwoRows : QuickPanel::kOneRow; }

// The room of the info bar that the quick panel draws its own bar over.
class InfoBarSpace : public QWidget {
 public:
  InfoBarSpace(int height, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart-info-bar-space"));
    // _placeBody reads the height back from the widget, so a fixed height here is what moves the
    // chips and the chart down.
    setFixedHeight(height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& qk = QkStyleContext::qk(this);
    p.fillRect(rect(), QColor::fromRgba(qk.surface));
    // The divider takes the last pixel row inside the widget: for a height of 40 it is drawn at y
    // 39.
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(qk.divider));
  }
};

// The legend and the price-origin tag on one line, for the quick panel's bar.
class LegendLine : public QWidget {
 public:
  // Takes over both widgets by making itself their parent, so they are deleted with the line. The
  // tag may be null, when the symbol's origin has no label; the legend must not be.
  LegendLine(ChartBarLegend* legend, QWidget* tag, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart-quick-legend"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(10);
    legend->setParent(this);
    // The legend has the stretch, so it gets the room that the capped tag leaves.
    row->addWidget(legend, 1, Qt::AlignVCenter);
    if (tag) {
      tag->setParent(this);
      tag->setMaximumWidth(int(chartBarTagMaxWidthIn(1.0)));
      row->addWidget(tag, 0, Qt::AlignVCenter);
    }
  }
};

// Passes false for the wording that is shown, while _refreshBody measures with true to leave room
// for the longer one.
std::optional<QString> originLabel(const QWidget* place, v0::PriceOrigin origin) {
  return priceOriginLabel(textsAt(place), origin, false);
}

}  // namespace

// ---- the symbol ----

std::optional<v0::SymbolBrief> ChartTile::_listedSymbol() const {
  // Empty without a connection or for a symbol the directory does not have; _canMountStrip and
  // _refreshBody both build on that.
  if (!_in.connection) return std::nullopt;
  return _in.connection->symbolDirectory().brief(_in.tab.symbol);
}

QString ChartTile::_descriptionOf(const QString& symbol) const {
  // An unknown symbol and a lacking connection both give an empty string. The listener on the
  // symbol list in _compose asks again when the list changes.
  if (!_in.connection) return {};
  const v0::SymbolBrief* s = _in.connection->symbolDirectory().find(symbol);
  return s ? QString::fromStdString(s->description()) : QString();
}

bool ChartTile::_canMountStrip() const {
  // This is the precondition of _buildQuickPanel, which dereferences the connection, the quick
  // trading inputs and the trading inputs without checks of its own; a listed symbol implies a
  // connection. Whether the user has the strip switched on is not part of it: that is
  // _in.tab.sellBuyStrip, tested separately.
  return _in.quickTrading && _in.trading && _in.trading->outbox && _listedSymbol();
}

void ChartTile::_holdSymbol() {
  if (_in.connection) SymbolHolds::of(*_in.connection).hold(this, {_in.tab.symbol});
}

void ChartTile::_pickSymbol() {
  if (!_in.connection) return;
  const auto list = _in.connection->symbols().value();
  // The choice arrives later, when the tile may be gone, so the callback tests the life token
  // before it touches a member.
  const QkLifeToken life = _life.token();
  // The picker opens even when there is no list yet, with an empty one in its place.
  showSymbolPicker(this, list ? *list : std::vector<v0::SymbolBrief>{}, [this, life](const QString& name) {
    if (life && _in.setSymbol) _in.setSymbol(name);
  });
}

// Starts at 34 and adds 19.5 for each indicator drawn over the price: with two of them among three
// indicators the offset is 34 + 39 = 73. The result is part of the body key while the quick panel
// can be mounted, so adding such an indicator builds the panel again.
double ChartTile::quickLegendOffset() const {
  int over = 0;
  for (const ChartIndicator& i : _toolsState.value().indicators) over += i.overPrice ? 1 : 0;
  return 34 + 19.5 * over;
}

// ---- new inputs ----

void ChartTile::setShowToolbar(bool on) {
  if (_in.showToolbar == on) return;
  _in.showToolbar = on;
  _scheduleSync();
}

void ChartTile::setTrading(std::optional<ChartTrading> trading, std::optional<ChartQuickTrading> quick) {
  _in.trading = trading;
  _in.quickTrading = std::move(quick);
  // The trade lines get the new inputs at once, while the body waits for the queued sync. That
  // sync is forced because the panel copies its callbacks when it is built and the body key
  // compares just the outbox and volumes addresses: a new openTicket alone would leave the key
  // unchanged.
  _lines->setLines(_tradeLinesInputs());
  _scheduleSync(true);
}

// ---- composition ----

QWidget* ChartTile::_makeChartArea() {
  ChartHostInputs h;
  h.symbol = _in.tab.symbol;
  h.timeframe = _in.tab.timeframe;
  // Without a digitsFor callback the chart starts with 0 digits.
  h.digits = _in.digitsFor ? _in.digitsFor(_in.tab.symbol) : 0;
  h.description = _descriptionOf(_in.tab.symbol);
  // The host gets the address of the tile's own cover list, which _onPanelRects and _syncCovers
  // fill later.
  h.covers = &_covers;
  h.infoBar = true;
  h.leftInset = 0;
  const QkLifeToken life = _life.token();
  _lines = new TradeLinesChart(
      h,
      [this, life](ChartBridge& bridge, const QString& symbol, v0::Timeframe tf) {
        if (life) _onLoad(bridge, symbol, tf);
      },
      _tradeLinesInputs(), _in.clock ? *_in.clock : Clock::system(), _chartArea);
  // Points at the host that _lines gives out. Code here reads through _host but sends new inputs
  // through _lines.
  _host = &_lines->host();
  return _lines;
}

// Used for the first build and again by setTrading. Just in.trading is a snapshot; the callbacks
// read _in when they are called, so they see the inputs of that moment.
TradeLinesInputs ChartTile::_tradeLinesInputs() {
  TradeLinesInputs in;
  in.trading = _in.trading;
  const QkLifeToken life = _life.token();
  in.oneClick = [this, life] {
    // The order style is looked up on each call, so a changed setting counts from the next click.
    // Without a settings scope the answer is false, which means no one-click trading.
    SettingsController* s = life ? SettingsScope::maybeOf(this) : nullptr;
    return s && s->orderStyle() == OrderStyle::oneClick;
  };
  in.closePosition = [this, life](const v0::Position& p, std::optional<QRect> anchor) {
    // Each pointer that the call below dereferences is tested here, at click time, since trading
    // may have been taken away after the line was drawn. Editing an order needs no positions and
    // so tests one fewer.
    if (!life || !_in.connection || !_in.trading || !_in.trading->positions ||
        !_in.trading->outbox)
      return;
    openPositionClose(this, anchor, *_in.connection, _in.trading->positions->view(),
                      *_in.trading->outbox, p);
  };
  in.editOrder = [this, life](const DisplayPendingOrder& o) {
    if (!life || !_in.connection || !_in.trading || !_in.trading->outbox) return;
    openPendingOrderEdit(this, *_in.connection, o, *_in.trading->outbox);
  };
  in.chipBottom = 36;
  return in;
}

// Needs the body, the chart area, _lines, _host and the status view in place, because the _syncAll
// at the end reaches the layout of them all. The drawing bar is made first here, as _syncAll uses
// it without a null check.
void ChartTile::_compose() {
  DrawingBarActions bar;
  bar.updateDrawing = _tools.updateDrawing;
  bar.removeDrawing = _tools.removeDrawing;
  bar.copyDrawing = _tools.copyDrawing;
  _drawingBar = new DrawingBar(_toolsState.value(), std::move(bar), _chartArea);
  // The filter lets _composeEvent centre the bar again whenever its own width changes.
  _drawingBar->installEventFilter(this);
  connect(&_stripOpen, &ObservableBase::changed, this, [this] { _scheduleSync(); });
  connect(&_toolsState, &ObservableBase::changed, this, [this] { _scheduleSync(); });
  if (_in.connection)
    _symbolsSub = connect(&_in.connection->symbols(), &ObservableBase::changed, this, [this] {
      // Copies the host's present inputs and replaces the description alone, so the symbol,
      // timeframe and the rest stay as they are. The body is forced because the panel keeps a copy
      // of the whole brief, of which the key holds just a few fields.
      ChartHostInputs h = _host->inputs();
      h.description = _descriptionOf(_in.tab.symbol);
      _lines->setInputs(h);
      _scheduleSync(true);
    });
  // The parts follow the language in place; the body is made again only when
  // the new texts need another plan (its key holds the plan and the tag's words).
  qkFollowTexts(this, [this] { _scheduleSync(); });
  _syncAll(true);
}

void ChartTile::_scheduleSync(bool forceBody) {
  // Requests within one event merge into one pass, and a forced one wins: setShowToolbar followed
  // by setTrading gives a single _syncAll(true).
  _forceBodyQueued = _forceBodyQueued || forceBody;
  if (_syncQueued) return;
  _syncQueued = true;
  // After the current event: a click that changed the tab or the tools
  // never sees its own button rebuilt under it.
  QTimer::singleShot(0, this, [this] {
    if (!_alive) return;
    // Both flags are cleared before the pass runs, so a request raised during _syncAll queues
    // another pass and is not lost.
    _syncQueued = false;
    const bool force = _forceBodyQueued;
    _forceBodyQueued = false;
    _syncAll(force);
  });
}

// The order matters. The chips come before the body, because _refreshBody puts the presence of
// _chipRow in its key and in the panel's content top. The toolbar and the strip come before
// _layout, which starts the body below whichever of them exist.
void ChartTile::_syncAll(bool forceBody) {
  _syncToolbar();
  _syncStrip();
  _drawingBar->setState(_toolsState.value());
  _syncChips();
  _refreshBody(forceBody);
  _layout();
}

void ChartTile::_layout() {
  const int w = width();
  int y = 0;
  if (_toolbar) {
    // The same threshold and heights as in the toolbar's own sizeHint, so the space given here
    // fits the form it builds. A wide 600 px tile without the strip leaves a body of 566 px at y
    // 34.
    const int h = w < ChartTileToolbar::kWideFrom ? 68 : 34;
    _toolbar->setGeometry(0, y, w, h);
    y += h;
  }
  if (_strip) {
    const int h = _strip->sizeHint().height();
    _strip->setGeometry(0, y, w, h);
    y += h;
  }
  // A tile shorter than its bars gets a body of height 0, never a negative one.
  const QRect body(0, y, w, std::max(0, height() - y));
  // Setting an unchanged geometry sends no resize event, so the parts are placed directly;
  // otherwise a chip row that has just appeared would stay unplaced.
  if (_body->geometry() == body) _placeBody();
  else _body->setGeometry(body);  // the body's resize places its parts
}

void ChartTile::_placeBody() {
  const int w = _body->width();
  int y = 0;
  // _refreshBody makes one of the two and deletes the other, so at most one exists; with neither
  // the stack starts at 0.
  if (QWidget* bar = _infoBar ? static_cast<QWidget*>(_infoBar) : _infoSpace) {
    bar->setGeometry(0, 0, w, bar->height());
    y = bar->height();
  }
  if (_chipRow) {
    _chipRow->setGeometry(0, y, w, kChipRowHeight);
    y += kChipRowHeight;
  }
  const QRect area(0, y, w, std::max(0, _body->height() - y));
  if (_chartArea->geometry() == area) _placeChartArea();
  else _chartArea->setGeometry(area);
  // The panel covers the whole body and must lie above the chart area and the chips; its own bar
  // then falls on the space kept for it.
  if (_quickPanel) {
    _quickPanel->setGeometry(_body->rect());
    _quickPanel->raise();
  }
  // The covers are expressed relative to the chart area, which may just have moved.
  _syncCoversLater();
}

void ChartTile::_placeChartArea() {
  _chartFill->setGeometry(_chartArea->rect());
  static_cast<ChartTileStatusView*>(_statusView)->sync();
  // Comes last because the status view raises its box and chip; the drawing bar then ends up above
  // them.
  _centreDrawingBar();
}

void ChartTile::_centreDrawingBar() {
  // Centred over the span from the area's left edge to 72 px before its
  // right edge, 8 px down.
  const int span = std::max(0, _chartArea->width() - 72);
  // In an area 872 px wide the span is 800, so a bar of 300 px goes to x 250. A bar wider than the
  // span starts at 0.
  _drawingBar->move(std::max(0, (span - _drawingBar->width()) / 2), 8);
  _drawingBar->raise();
}

// Returns false on every path, so the widgets still receive the events this watches.
bool ChartTile::_composeEvent(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Resize) return false;
  if (watched == _body) {
    // The body's width decides the bar plan, so the parts are refreshed before they are placed.
    // When the key has not changed _refreshBody returns without placing anything, which is why
    // _placeBody follows.
    _refreshBody();
    _placeBody();
  } else if (watched == _chartArea) {
    _placeChartArea();
  } else if (watched == _drawingBar) {
    _centreDrawingBar();
  }
  return false;
}

// ---- toolbar and strip ----

ChartToolbarActions ChartTile::_toolbarActions() {
  // One set of actions serves both the toolbar and the context menu. The lambdas made here test
  // the life token before they use the tile, and look up the _in callbacks when called; the _tools
  // callbacks are copied as they stand.
  const QkLifeToken life = _life.token();
  ChartToolbarActions a;
  a.symbol = [this, life] { if (life) _pickSymbol(); };
  a.timeframe = [this, life](v0::Timeframe tf) { if (life && _in.setTimeframe) _in.setTimeframe(tf); };
  a.style = [this, life](ChartStyle s) { if (life && _in.setStyle) _in.setStyle(s); };
  a.magnet = [this, life](bool on) { if (life && _in.setMagnet) _in.setMagnet(on); };
  a.indicators = [this, life](bool compact) { if (life) showIndicatorList(this, _tools, compact); };
  a.showDrawingStrip = _tools.showDrawingStrip;
  a.hideDrawingStrip = _tools.hideDrawingStrip;
  a.removeIndicators = _tools.removeIndicators;
  a.setDrawingsHidden = _tools.setDrawingsHidden;
  a.updateDrawing = _tools.updateDrawing;
  a.removeDrawings = _tools.removeDrawings;
  a.templatesMenu = [this, life](QWidget* parent) -> QWidget* {
    auto* b = new QkIconButton(0xF1BD, textsAt(parent).chartTemplates(), parent);
    b->setObjectName(QStringLiteral("chart-tile-templates"));
    qkBindTexts(b, [b](const AppLocalizations& l) {
      b->setSemanticLabel(l.chartTemplates());
      b->setToolTip(l.chartTemplates());
    });
    b->setIconSize(16);
    b->setFixedSize(28, 28);
    // The handler keeps a guarded pointer, which turns null if the toolbar is rebuilt and the
    // button deleted.
    QPointer<QkIconButton> button(b);
    b->setOnPressed([this, life, button] {
      // _handle.templatesMenu is looked up at the click, so it may be set after the button was
      // made.
      if (life && button && _handle.templatesMenu) _handle.templatesMenu(button);
    });
    return b;
  };
  return a;
}

void ChartTile::_syncToolbar() {
  // A hidden toolbar is deleted, not hidden, and the null pointer is what tells _layout to give it
  // no room.
  if (!_in.showToolbar) {
    delete _toolbar;
    _toolbar = nullptr;
    return;
  }
  ChartToolbarInputs in;
  in.symbol = _in.tab.symbol;
  in.timeframe = _in.tab.timeframe;
  in.style = _in.tab.style;
  in.magnet = _in.tab.magnet;
  in.tools = _toolsState.value();
  in.stripShown = _stripOpen.value();
  if (!_toolbar) {
    _toolbar = new ChartTileToolbar(std::move(in), _toolbarActions(), this);
    // A child created under a visible parent stays hidden until it is shown, and no layout manages
    // this one.
    _toolbar->show();
    return;
  }
  // The sync also runs for changes that have nothing to do with the toolbar, so equal inputs stop
  // here.
  const ChartToolbarInputs& was = _toolbar->inputs();
  if (was.symbol == in.symbol && was.timeframe == in.timeframe && was.style == in.style && was.magnet == in.magnet &&
      was.tools == in.tools && was.stripShown == in.stripShown)
    return;
  _toolbar->setInputs(std::move(in));
}

void ChartTile::_syncStrip() {
  // The strip exists just while _stripOpen is true; _layout reads the pointer to decide on its
  // room.
  if (!_stripOpen.value()) {
    delete _strip;
    _strip = nullptr;
    return;
  }
  if (_strip) {
    _strip->setState(_toolsState.value());
    return;
  }
  DrawingStripActions a;
  auto draw = _tools.draw;
  // The strip reports a tool by its name, while _tools.draw takes a chart item, so the name fills
  // both text fields and both flags are false.
  a.draw = [draw](const QString& tool, const std::optional<QString>& text) {
    if (draw) draw(KlineChartItem{tool, tool, false, false}, text);
  };
  a.cancelDrawing = _tools.cancelDrawing;
  a.removeDrawing = _tools.removeDrawing;
  a.setDrawingsHidden = _tools.setDrawingsHidden;
  a.undoDrawing = _tools.undoDrawing;
  a.hideDrawingStrip = _tools.hideDrawingStrip;
  _strip = new DrawingStrip(_toolsState.value(), std::move(a), this);
  _strip->show();
}

// ---- chips ----

void ChartTile::_syncChips() {
  const QList<ChartIndicator>& indicators = _toolsState.value().indicators;
  // Without indicators there is no row at all, and the body key notices its coming and going.
  if (indicators.isEmpty()) {
    delete _chipRow;
    _chipRow = nullptr;
    return;
  }
  if (_chipRow) {
    _chipRow->setIndicators(indicators);
    return;
  }
  const QkLifeToken life = _life.token();
  ChartChipActions a;
  a.setHidden = [this, life](const QString& id, bool hidden) {
    // The bridge is tested at the click, as it may be null then. The row is not touched here; it
    // takes its contents from _toolsState on the next sync.
    if (life && _bridge) _bridge->setIndicatorHidden(id, hidden);
  };
  a.openSettings = [this, life](const QString& id) {
    if (life && _tools.openIndicatorSettings) _tools.openIndicatorSettings(id);
  };
  a.remove = [this, life](const QString& id) {
    if (life && _bridge) _bridge->removeIndicatorInstance(id);
  };
  // The row gets the addresses of the tile's readout and page actions, so these members must
  // outlive it.
  _chipRow = new ChartChipRow(indicators, &_readoutValue, &_pageActs, std::move(a), _body);
  _chipRow->show();
}

// ---- info bar and quick panel ----

QWidget* ChartTile::_barTag(QWidget* parent) const {
  const v0::SymbolBrief* listed = _in.connection ? _in.connection->symbolDirectory().find(_in.tab.symbol) : nullptr;
  // An unlisted symbol counts as having an unspecified origin.
  const v0::PriceOrigin origin = listed ? listed->price_origin() : v0::PRICE_ORIGIN_UNSPECIFIED;
  const std::optional<QString> label = originLabel(this, origin);
  // Null stands for no tag, and LegendLine leaves the tag out then.
  if (!label) return nullptr;
  auto* tag = new ChartBarTag(*label, parent);
  tag->setObjectName(QStringLiteral("quick-price-origin-text"));
  return tag;
}

ChartBarLegend* ChartTile::_barLegend(const ChartBarPlan& plan, QWidget* parent) {
  return new ChartBarLegend(_descriptionOf(_in.tab.symbol), &_readoutValue, plan, parent);
}

// Builds the bar and the panel again only when the key below differs from the last one or force is
// set. This lets each sync and each resize call it freely.
void ChartTile::_refreshBody(bool force) {
  const std::optional<v0::SymbolBrief> listed = _listedSymbol();
  const bool canMount = _canMountStrip();
  const QString description = listed ? QString::fromStdString(listed->description()) : QString();
  const int digits = listed ? int(listed->digits()) : 0;
  const v0::PriceOrigin origin = listed ? listed->price_origin() : v0::PRICE_ORIGIN_UNSPECIFIED;
  const bool strip = canMount && _in.tab.sellBuyStrip;
  // The plan keeps room for the origin's wording for live prices, the longer one.
  const std::optional<QString> label = priceOriginLabel(textsAt(this), origin, true);
  const ChartBarPlan plan = chartBarPlanFor(this, description, digits, strip, label, _body->width());
  // The key must hold each value that should cause a rebuild; a value left out shows up only with
  // a forced refresh.
  QStringList parts{plan.toString(), description, QString::number(digits), label.value_or(QString()),
                    QString::number(canMount), QString::number(strip)};
  if (canMount) {
    // The panel receives these once, at its build. When a first indicator over the price arrives,
    // the offset goes from 34 to 53.5, the key changes and the panel is made again.
    parts << QString::number(quickLegendOffset()) << QString::number(_chipRow != nullptr)
          << QString::number(quintptr(_in.trading->outbox)) << QString::number(quintptr(_in.quickTrading->volumes));
  }
  // The separator keeps neighbouring parts apart: without it "1" and "23" would give the same key
  // as "12" and "3".
  const QString key = parts.join(QChar(0x1f));
  if (!force && key == _bodyKey) return;
  _bodyKey = key;
  // The pointers are cleared together with the deletion because _placeBody tests them to decide
  // what to lay out.
  delete _infoBar;
  _infoBar = nullptr;
  delete _infoSpace;
  _infoSpace = nullptr;
  delete _quickPanel;
  _quickPanel = nullptr;
  if (canMount) {
    // The space is an empty bar of the planned height; it keeps the chart below the bar that the
    // panel draws over it.
    _infoSpace = new InfoBarSpace(infoBarHeight(plan), _body);
    _infoSpace->show();
    _buildQuickPanel(plan, *listed);
  } else {
    _infoBar = new ChartInfoBar(plan, _barLegend(plan, nullptr), _barTag(nullptr), nullptr, _body);
    _infoBar->show();
    // With no panel its last rectangles mean nothing; _syncCovers then clears the chart's covers
    // too.
    _panelRects.clear();
  }
  // The new widgets have no place in the body until this runs.
  _placeBody();
}

// Call it only when _canMountStrip() holds, since the connection, quick trading and trading inputs
// are dereferenced unchecked.
void ChartTile::_buildQuickPanel(const ChartBarPlan& plan, const v0::SymbolBrief& brief) {
  Connection& c = *_in.connection;
  const ChartQuickTrading& quick = *_in.quickTrading;
  // The callbacks below keep this name, so a ticket or quote request from this panel concerns the
  // symbol it was built for, whatever the tab shows by then.
  const QString symbol = QString::fromStdString(brief.name());
  const QkLifeToken life = _life.token();
  QuickPanelInputs in;
  in.brief = brief;
  in.messages = serverMessagesOf(c);
  in.session = &c.state();
  in.pricesDelayed = &c.pricesDelayed();
  in.policy = &c.priceDelayPolicy();
  in.symbols = &c.symbols();
  in.outbox = _in.trading->outbox;
  in.volumes = quick.volumes;
  in.settings = SettingsScope::maybeOf(this);
  in.macOS = true;
  in.phone = false;
  // Without an openTicket callback in.ticket stays empty and is not a function that would fail
  // when called.
  if (auto open = quick.openTicket)
    in.ticket = [open, symbol](v0::Side side, int64_t volume) { open(symbol, side, volume); };
  in.orderSettings = quick.orderSettings;
  in.rectangles = [this, life](const QList<QRect>& rects) {
    if (life) _onPanelRects(rects);
  };
  in.legendOffset = quickLegendOffset();
  // The plan is captured by value because the panel may ask for its bar after this method has
  // returned. A tile that is gone gives null.
  in.infoBar = [this, life, plan](QWidget* parent) -> QWidget* {
    if (!life) return nullptr;
    return new LegendLine(_barLegend(plan, nullptr), _barTag(nullptr), parent);
  };
  in.plan = QuickBarPlan{plan.twoRows, plan.strip == ChartBarStrip::full};
  // Content begins 6 px below the bar and the chips: a 40 px bar with chips gives 40 + 30 + 6 =
  // 76, without chips 46.
  in.contentTop = infoBarHeight(plan) + (_chipRow ? kChipRowHeight : 0) + 6;
  in.strip = _in.tab.sellBuyStrip;
  if (auto fresh = quick.freshQuote) in.freshQuote = [fresh, symbol] { return fresh(symbol); };
  if (quick.quoteChanged) in.quoteChanged = quick.quoteChanged(symbol);
  in.clock = _in.clock;
  _quickPanel = new QuickPanel(std::move(in), _body);
  _quickPanel->setGeometry(_body->rect());
  _quickPanel->show();
}

// ---- covers ----

void ChartTile::_onPanelRects(const QList<QRect>& rects) {
  // The rectangles are kept in the body's coordinates, so they can be converted again when the
  // chart area moves without the panel reporting anew.
  _panelRects = rects;
  _covers.set(_intoChart(rects));
}

// The panel fills the body from its origin, so taking away the chart area's position is enough:
// with the area at y 70, a rectangle at y 76 becomes y 6.
QList<QRectF> ChartTile::_intoChart(const QList<QRect>& rects) const {
  QList<QRectF> out;
  // Not laid out yet: unchanged, the next frame corrects them.
  const bool laidOut = _chartArea->testAttribute(Qt::WA_Resized) && _body->testAttribute(Qt::WA_Resized);
  const QPoint offset = laidOut ? _chartArea->pos() : QPoint();
  for (const QRect& r : rects) out << QRectF(r.translated(-offset));
  return out;
}

void ChartTile::_syncCoversLater() {
  // Several placements in one event end in one update, after the geometry has settled.
  if (_coversQueued) return;
  _coversQueued = true;
  QTimer::singleShot(0, this, [this] {
    if (!_alive) return;
    _coversQueued = false;
    _syncCovers();
  });
}

void ChartTile::_syncCovers() {
  if (_canMountStrip()) {
    // An empty list leaves the present covers alone; _onPanelRects sets the covers itself when the
    // panel reports.
    if (_panelRects.isEmpty()) return;
    _covers.set(_intoChart(_panelRects));  // set() tells only when they differ
    return;
  }
  _panelRects.clear();
  if (!_covers.value().isEmpty()) _covers.set({});
}

// ---- context menu ----

void ChartTile::_openContextMenu(const QPointF& pagePoint) {
  std::optional<ChartStripOption> strip;
  // The menu offers the strip entry just where a quick panel can be mounted; otherwise strip stays
  // empty and the entry is left out.
  if (_canMountStrip()) {
    const QkLifeToken life = _life.token();
    strip = ChartStripOption{[this, life](bool on) {
                               if (life && _in.setSellBuyStrip) _in.setSellBuyStrip(on);
                             },
                             _in.tab.sellBuyStrip};
  }
  // The point is in the chart page's coordinates, so it is mapped through the host to the screen.
  showChartContextMenu(this, _host->mapToGlobal(pagePoint.toPoint()), _toolsState.value(), _toolbarActions(), strip);
}

}  // namespace qk
