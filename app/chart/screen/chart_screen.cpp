/*
 * Loads the chart stores behind a spinner, then builds the connection banner, the tab bar and the
 * area of tiles, and keeps the tiles in step with the tabs. The tabs controller holds the state: a
 * change of tabs or of the symbol list runs _rebuildTiles, which deletes, makes or updates tiles
 * and then lays them out. Tiles report back through callbacks bound to their tab's id, which write
 * to the controller, keep the first tab's indicators or register the tile's handle. Tiles wait for
 * the stores, as they take pointers to both.
 */
#include "chart/screen/chart_screen.h"

#include "chart/chart_host.h"
#include "chart/indicators/indicator_store.h"
#include "chart/tabs/chart_tab_bar.h"
#include "chart/templates/templates_db.h"
#include "chart/tile/bars_subscriptions.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/widgets/connection_banner.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/theme/qk_style_context.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qk {

namespace {

// A 1-px line between tiles.
class TileDivider : public QWidget {
 public:
  explicit TileDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart-tile-divider"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::divider));
  }
};

struct LoadedStores {
  std::shared_ptr<TemplatesDb> db;
  std::unique_ptr<TemplatesStore> templates;
  std::unique_ptr<IndicatorStore> indicators;
};

// Opens the chart database and reads both stores. A database that cannot be
// opened or read gives empty stores that never write to it.
QCoro::Task<LoadedStores> loadStores() {
  LoadedStores out;
  // The handler only keeps the error: a coroutine may not co_await inside a catch block, so the
  // recovery runs after it.
  std::exception_ptr failure;
  try {
    out.db = co_await TemplatesDb::openDefault();
    out.templates = std::make_unique<TemplatesStore>(out.db);
    co_await out.templates->load();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logLine(QStringLiteral("chart templates: could not open the chart database (") + describeError(failure) +
            QLatin1Char(')'));
    // Also reached when the database opened but load() threw: without the reset the indicator
    // store below would still receive it.
    out.db.reset();
    out.templates = std::make_unique<TemplatesStore>(nullptr);
  }
  out.indicators = co_await IndicatorStore::open(out.db);
  co_return out;
}

}  // namespace

// The tabs exist from here on, so symbols can be opened or shown while the stores still load; the
// tiles for them are made later in one go.
ChartScreen::ChartScreen(ChartScreenInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("chart-screen"));
  _tabs = std::make_unique<ChartTabsController>(_in.firstSymbol);
  _firstTabId = _tabs->active().id;
  _subscriptions = std::make_unique<BarsSubscriptions>(*_in.connection);
  _spinner = new QkSpinner(24, this);
  _spinner->setObjectName(QStringLiteral("chart-screen-loading"));
  _loadTemplates();
}

// With _alive off, a _setHandle call made while the tiles are deleted changes the map but posts no
// announcement.
ChartScreen::~ChartScreen() {
  _alive = false;
  // Tiles first: they release their bar keys while the set still exists.
  for (ChartTile* t : std::as_const(_tiles)) delete t;
  _tiles.clear();
  _subscriptions->dispose();
}

void ChartScreen::_loadTemplates() {
  // The screen may be destroyed while the stores load; the token then ends the callback before it
  // touches a member.
  loadStores().then([this, life = _life.token()](LoadedStores stores) {
    if (!life) return;
    // The Qt parent takes over from the unique_ptr, so the templates go with the screen's child
    // objects, after its members.
    _templates = stores.templates.release();
    _templates->setParent(this);
    _indicatorStore = std::move(stores.indicators);
    _onStoresLoaded();
  });
}

// Runs once. The area must exist before _rebuildTiles, and loaded() comes last so that its
// receivers find a tile for each tab.
void ChartScreen::_onStoresLoaded() {
  _loaded = true;
  delete _spinner;
  _spinner = nullptr;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  ConnectionBannerParams params;
  Connection* c = _in.connection;
  params.state = &c->state();
  params.pricesDelayed = &c->pricesDelayed();
  params.delayPolicy = &c->priceDelayPolicy();
  QPointer<Connection> guard(c);
  params.onRetry = [guard] {
    if (guard) guard->retryNow();
  };
  params.padding = QMargins(12, 8, 12, 8);
  params.clock = _in.clock;
  _banner = new ConnectionBanner(params, this);
  _banner->setObjectName(QStringLiteral("chart-connection-banner"));
  column->addWidget(_banner);
  _tabBar = new ChartTabBar(*_tabs, false, this);
  column->addWidget(_tabBar);
  _area = new QWidget(this);
  _area->setObjectName(QStringLiteral("chart-tile-area"));
  // The area's own resize places the tiles, since the column layout sizes it apart from the
  // screen.
  _area->installEventFilter(this);
  column->addWidget(_area, 1);
  connect(_tabs.get(), &ChartTabsController::changed, this, [this] { _rebuildTiles(); });
  // The digits of a symbol arrive with the symbol list: the tiles load again.
  connect(&c->symbols(), &ObservableBase::changed, this, [this] { _rebuildTiles(); });
  _rebuildTiles();
  emit loaded();
}

// Example: with 4 cached digits and a list that later says 5, a tile starts with 4; the list's
// change runs _rebuildTiles, where _tileFor sees 4 differ from 5 and calls setTab. A symbol
// unknown in both places gets 0.
int ChartScreen::_digitsFor(const QString& symbol) const {
  if (const auto digits = _in.connection->symbolDirectory().digitsOf(symbol)) return int(*digits);
  // Prices are scaled by the digits: the cached ones stand in until the
  // list gives them.
  const auto cached = _in.cachedDigitsOf ? _in.cachedDigitsOf(symbol) : std::nullopt;
  return cached.value_or(0);
}

ChartTile* ChartScreen::_tileFor(const ChartTabState& tab) {
  if (ChartTile* t = _tiles.value(tab.id)) {
    // Unchanged tabs (most of them on a switch) leave their tiles alone,
    // but for digits that arrived with the symbol list.
    if (!(t->tab() == tab) || t->host().inputs().digits != _digitsFor(tab.symbol)) t->setTab(tab);
    return t;
  }
  ChartTileInputs in;
  in.tab = tab;
  in.connection = _in.connection;
  in.subscriptions = _subscriptions.get();
  in.templates = _templates;
  in.indicatorStore = _indicatorStore.get();
  in.firstTab = tab.id == _firstTabId;
  in.clock = _in.clock;
  // Copied for the callbacks: tab refers to an entry of the caller's list, which is gone when they
  // run.
  const QString id = tab.id;
  in.digitsFor = _life.guard([this](const QString& symbol) { return _digitsFor(symbol); });
  in.indicatorsChanged = _life.guard([this, id] { _persistIndicators(id); });
  // These setters change the controller, not the tile; the tile gets the new state by setTab when
  // changed reaches _tileFor.
  in.setSymbol = _life.guard([this, id](const QString& s) { _tabs->setSymbol(id, s); });
  in.setTimeframe = _life.guard([this, id](v0::Timeframe tf) { _tabs->setTimeframe(id, tf); });
  in.setSellBuyStrip = _life.guard([this, id](bool on) { _tabs->setSellBuyStrip(id, on); });
  in.showToolbar = _tabs->visibleTabs().size() > 1;
  in.trading = _in.trading;
  if (_in.trading) in.quickTrading = _in.quickTrading;
  in.setStyle = _life.guard([this, id](ChartStyle s) { _tabs->setStyle(id, s); });
  in.setMagnet = _life.guard([this, id](bool on) { _tabs->setMagnet(id, on); });
  in.setHandle = _life.guard([this, id](const ChartTileHandle* h) { _setHandle(id, h); });
  in.typedLetter = _in.typedLetter;
  auto* tile = new ChartTile(std::move(in), _area);
  _tiles.insert(tab.id, tile);
  return tile;
}

// Closed tabs lose their tiles before the remaining tabs get or keep theirs; hidden tabs get one
// as well.
void ChartScreen::_rebuildTiles() {
  if (!_area) return;
  const QList<ChartTabState> tabs = _tabs->tabs();
  QSet<QString> ids;
  for (const auto& t : tabs) ids.insert(t.id);
  for (auto it = _tiles.begin(); it != _tiles.end();) {
    if (!ids.contains(it.key())) {
      delete it.value();
      it = _tiles.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& t : tabs) _tileFor(t);
  _layoutTiles();
}

void ChartScreen::_layoutTiles() {
  if (!_area) return;
  const QList<ChartTabState> visible = _tabs->visibleTabs();
  QSet<QString> shown;
  for (const auto& t : visible) shown.insert(t.id);
  const int w = _area->width(), h = _area->height();
  QList<QRect> cells;
  QList<QRect> lines;
  const int n = int(visible.size());
  // One pixel goes to the line and an odd one to the right or bottom cell: a width of 800 gives
  // 399 + 1 + 400.
  const int half = (w - 1) / 2, rest = w - 1 - half;
  const int top = (h - 1) / 2, bottom = h - 1 - top;
  if (n == 1) {
    cells << QRect(0, 0, w, h);
  } else if (n == 2) {
    cells << QRect(0, 0, half, h) << QRect(half + 1, 0, rest, h);
    lines << QRect(half, 0, 1, h);
  } else if (n == 3) {
    cells << QRect(0, 0, half, top) << QRect(half + 1, 0, rest, top) << QRect(0, top + 1, w, bottom);
    lines << QRect(half, 0, 1, top) << QRect(0, top, w, 1);
  } else if (n >= 4) {
    cells << QRect(0, 0, half, top) << QRect(half + 1, 0, rest, top) << QRect(0, top + 1, half, bottom)
          << QRect(half + 1, top + 1, rest, bottom);
    lines << QRect(half, 0, 1, h) << QRect(0, top, w, 1);
  }
  for (int i = 0; i < n && i < cells.size(); ++i) {
    ChartTile* tile = _tiles.value(visible[i].id);
    if (!tile) continue;
    // With one tile the shell toolbar serves it.
    tile->setShowToolbar(n > 1);
    tile->setGeometry(cells[i]);
    tile->show();
  }
  // The other tiles stay alive out of sight.
  for (auto it = _tiles.cbegin(); it != _tiles.cend(); ++it)
    if (!shown.contains(it.key())) it.value()->hide();
  while (_dividers.size() < lines.size()) _dividers << new TileDivider(_area);
  // Dividers are reused, and surplus ones only hidden. Raising them keeps them above tiles that
  // were added to the area later.
  for (int i = 0; i < _dividers.size(); ++i) {
    _dividers[i]->setVisible(i < lines.size());
    if (i < lines.size()) {
      _dividers[i]->setGeometry(lines[i]);
      _dividers[i]->raise();
    }
  }
}

void ChartScreen::setTrading(std::optional<ChartTrading> trading, std::optional<ChartQuickTrading> quick) {
  _in.trading = trading;
  _in.quickTrading = trading ? std::move(quick) : std::nullopt;
  for (ChartTile* t : std::as_const(_tiles)) t->setTrading(_in.trading, _in.quickTrading);
}

void ChartScreen::_setHandle(const QString& tabId, const ChartTileHandle* handle) {
  if (handle) _handles.insert(tabId, handle);
  else _handles.remove(tabId);
  // Several handle changes before the timer fires share one announcement.
  if (!_alive || _handleChangePending) return;
  // Announced after the current event, never while the panel is being built.
  _handleChangePending = true;
  QTimer::singleShot(0, this, [this] {
    if (!_alive) return;
    _handleChangePending = false;
    // A counter, so the value differs at each announcement; it carries no tab id, and the toolbar
    // looks the handle up again.
    _handleChanges.set(_handleChanges.value() + 1);
  });
}

void ChartScreen::_persistIndicators(const QString& tabId) {
  if (!_indicatorStore) return;
  const QList<ChartTabState> tabs = _tabs->tabs();
  // Only the tab now first in the list is kept, so a change in another tab ends here.
  if (tabs.isEmpty() || tabs.first().id != tabId) return;
  const ChartTileHandle* h = handleFor(tabId);
  if (!h || !h->tools || !h->tools->state) return;
  // Not awaited: a QCoro task starts at once, and the store logs a failed write itself.
  _indicatorStore->saveChart(h->tools->state->value().indicators);
}

void ChartScreen::resizeEvent(QResizeEvent*) {
  if (_spinner) _spinner->move(width() / 2 - _spinner->width() / 2, height() / 2 - _spinner->height() / 2);
}

bool ChartScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _area && event->type() == QEvent::Resize) _layoutTiles();
  return QWidget::eventFilter(watched, event);
}

void ChartScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::bg));
}

}  // namespace qk
