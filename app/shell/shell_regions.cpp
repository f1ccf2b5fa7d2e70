/*
 * Lays out the working area by hand and passes the user's actions to ShellHost, whose current
 * layout every pass reads back. relayout() is the full pass: it works out sizes and limits, gives
 * the two slides their targets, updates dividers, toolbox tabs and ticket panels, and ends with
 * _place(). _place() sets geometry from the slides' present values, so a slide tick needs nothing
 * more. The _inPass flag keeps both from running in the middle of a pass.
 */
#include "shell/shell_regions.h"
#include "l10n/texts_at.h"

#include "qk_ui/components/qk_toast_host.h"

#include "shell/journal_log.h"

#include "market/view/market_watch_screen.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "chart/screen/chart_screen.h"
#include "core/widgets/panel_slide.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_text.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "shell/panel_divider.h"
#include "shell/shell_host.h"
#include "shell/shell_order_entry.h"
#include "shell/shell_texts.h"
#include "shell/shell_toolbox_header.h"
#include "shell/ticket_dock.h"
#include "shell/toolbox_fit.h"
#include "trade/shared_outbox.h"
#include "trade/ticket/outbox_opening.h"

namespace qk {

namespace {

using namespace std::chrono_literals;
namespace ls = layout_sizes;

// A box in one colour role with an optional one-pixel edge in the divider
// colour; its children are clipped to it.
class RegionBox : public QWidget {
 public:
  // The constructor takes a definite edge; a box that wants none clears it afterwards with
  // setEdge(std::nullopt).
  RegionBox(const QString& key, QkColorRole fill, Qt::Edge edge, QWidget* parent)
      : QWidget(parent), _fill(fill), _edge(edge) {
    setObjectName(key);
  }
  void setEdge(std::optional<Qt::Edge> edge) { _edge = edge; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QkColorTokens& c = QkStyleContext::qk(this);
    // The fill covers the whole box first, so the edge line painted after it stays visible.
    p.fillRect(rect(), c.color(_fill));
    if (!_edge) return;
    const QColor line = c.color(QkColorRole::divider);
    switch (*_edge) {
      case Qt::RightEdge: p.fillRect(QRect(width() - 1, 0, 1, height()), line); break;
      case Qt::TopEdge: p.fillRect(QRect(0, 0, width(), 1), line); break;
      case Qt::LeftEdge: p.fillRect(QRect(0, 0, 1, height()), line); break;
      case Qt::BottomEdge: p.fillRect(QRect(0, height() - 1, width(), 1), line); break;
    }
  }

 private:
  QkColorRole _fill;
  std::optional<Qt::Edge> _edge;
};

// A plain stand-in naming what comes in a slot.
QWidget* placeholder(const QString& key, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(key);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(12, 12, 12, 12);
  auto* text = new QkTextView(QString(), QkText::ui(13), QkColorRole::textSecondary, box);
  text->setObjectName(key + QStringLiteral("-text"));
  text->setAlignment(Qt::AlignHCenter);
  layout->addStretch(1);
  layout->addWidget(text);
  layout->addStretch(1);
  return box;
}

// Does nothing when the box holds no text view.
void setPlaceholderText(QWidget* box, const QString& text) {
  if (auto* e = box->findChild<QkTextView*>()) e->setText(text);
}

// Rounds to whole pixels before formatting, so a width of 316.4 is told as 316.
QString pixels(const QWidget* place, double size) { return textsAt(place).shellPixels(int(std::lround(size))); }

// The order is shared with _tabViews: view i belongs to kTabs[i], so both must change together.
const ToolboxTab kTabs[] = {ToolboxTab::trade, ToolboxTab::history, ToolboxTab::alerts, ToolboxTab::journal};

}  // namespace

// Builds the lasting children and wires their callbacks; the ticket panels come and go later. No
// region is placed here: sizes come with the first resize event or relayout() call.
ShellRegions::ShellRegions(ShellHost& shell, QWidget* parent) : QWidget(parent), _shell(shell) {
  setObjectName(QStringLiteral("shell-regions"));
  _mwPanel = new RegionBox(QStringLiteral("market-watch-panel"), QkColorRole::surface, Qt::RightEdge, this);
  // The panel must exist before this line, since both the screen and its placeholder are created
  // as its children.
  _mwContent = _shell.panelInputs().watchlist ? _marketWatch() : placeholder(QStringLiteral("market-watch-screen"), _mwPanel);
  _rail = new MarketWatchRail([this] { _shell._slideMarketWatch(); }, this);
  _chartPane = new RegionBox(QStringLiteral("chart-pane"), QkColorRole::bg, Qt::RightEdge, this);
  static_cast<RegionBox*>(_chartPane)->setEdge(std::nullopt);
  _chartPane->setFocusPolicy(Qt::ClickFocus);
  _chartPane->installEventFilter(this);
  QWidget* chart = _shell._makeChartArea(_chartPane);
  if (!chart) chart = placeholder(QStringLiteral("chart-area"), _chartPane);
  auto* chartLayout = new QVBoxLayout(_chartPane);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  chartLayout->addWidget(chart);

  _tbPanel = new RegionBox(QStringLiteral("toolbox-panel"), QkColorRole::surface, Qt::TopEdge, this);
  _tbHeader = new ShellToolboxHeader(_tbPanel);
  _tbHeader->setOnSelect([this](ToolboxTab tab) { _shell._selectToolboxTab(tab); });
  _tbHeader->setOnToggle([this] { _shell._toggleToolbox(); });
  _tbLine = new RegionBox(QStringLiteral("toolbox-line"), QkColorRole::divider, Qt::TopEdge, _tbPanel);
  static_cast<RegionBox*>(_tbLine)->setEdge(std::nullopt);
  _tbBody = new QWidget(_tbPanel);
  _tbBody->setObjectName(QStringLiteral("toolbox-body"));
  // Creates empty, hidden pages only. _showToolboxTab() fills each one once its tab has been
  // opened.
  for (ToolboxTab tab : kTabs) {
    auto* view = new QWidget(_tbBody);
    view->setObjectName(QStringLiteral("toolbox-view-") + toolboxTabName(tab));
    view->hide();
    _tabViews << view;
  }

  PanelDividerParams mw;
  mw.axis = Qt::Vertical;
  // The Market Watch lies left of its divider and grows as that moves right. The toolbox lies
  // below its divider and grows as that moves up, hence the -1 further down.
  mw.direction = 1;
  mw.collapsedSize = ls::marketWatchRail;
  mw.onResize = [this](const PanelResize& r) { _shell._resizeMarketWatch(r); };
  mw.onReset = [this] { _shell._resetMarketWatch(); };
  mw.onToggle = [this] { _shell._slideMarketWatch(); };
  mw.onCommit = [this] { _shell._commitLayout(); };
  _mwDivider = new PanelDivider(mw, &_shell.clock(), this);
  _mwDivider->setObjectName(QStringLiteral("market-watch-divider"));
  PanelDividerParams tb;
  tb.axis = Qt::Horizontal;
  tb.direction = -1;
  tb.collapsedSize = ls::toolboxHeader;
  tb.onResize = [this](const PanelResize& r) { _shell._resizeToolbox(r); };
  tb.onReset = [this] { _shell._resetToolbox(); };
  tb.onToggle = [this] { _shell._slideToolbox(); };
  tb.onCommit = [this] { _shell._commitLayout(); };
  _tbDivider = new PanelDivider(tb, &_shell.clock(), this);
  _tbDivider->setObjectName(QStringLiteral("toolbox-divider"));

  const DesktopLayout& l = _shell.currentLayout();
  // Each slide starts at the size of the stored state, with the rail or the header standing for a
  // closed panel, so neither starts from zero.
  _mwSlide = new PanelSlide(_shell.clock(), l.marketWatchOpen ? l.marketWatchWidth : ls::marketWatchRail, this);
  _tbSlide = new PanelSlide(_shell.clock(), l.toolboxOpen ? l.toolboxHeight : ls::toolboxHeader, this);
  for (PanelSlide* s : {_mwSlide, _tbSlide}) {
    // A tick only moves geometry. The limits, divider parameters and tabs do not depend on the
    // slide's value, so the full pass is not repeated for each step.
    connect(s, &PanelSlide::ticked, this, [this] { _place(); });
    connect(s, &PanelSlide::finished, this, [this] { _shell._panelsSettled(); });
  }
  _retranslate();
  // A change of texts needs the full pass too, because the divider labels and the tabs are handed
  // over there.
  followShellTexts(this, [this] {
    _retranslate();
    relayout();
  });
}

ShellRegions::~ShellRegions() = default;

// Builds the Market Watch screen with its callbacks into the shell. The information block's state
// given here is only the starting value; relayout() passes on later changes through
// followLayoutInfo().
QWidget* ShellRegions::_marketWatch() {
  const ShellPanelInputs in = _shell.panelInputs();
  const DesktopLayout& l = _shell.currentLayout();
  ShellHost* shell = &_shell;
  MarketWatchScreenInputs mw;
  mw.connection = in.connection;
  mw.watchlist = in.watchlist;
  mw.columns = in.marketWatchColumns;
  mw.quoteCache = in.quoteCache;
  mw.clock = in.clock;
  mw.widen = [shell](double w) { shell->_widenMarketWatch(w); };
  mw.infoOpen = l.infoOpen;
  mw.infoHeight = l.infoHeight;
  mw.setInfoOpen = [shell](bool open) { shell->_setInfoOpen(open); };
  mw.setInfoHeight = [shell](std::optional<double> h) { shell->_setInfoHeight(h); };
  mw.commitLayout = [shell] { shell->_commitLayout(); };
  // Without a journal the callback stays unset. With one, the guarded pointer lets the screen
  // outlive the journal.
  if (JournalLog* journal = in.journal) {
    QPointer<JournalLog> j(journal);
    mw.journalListChange = [j](const QString& kind, const QString& target) {
      if (!j) return;
      // Only these three kinds are written, any other is dropped without an entry, and a reset is
      // logged without its target.
      if (kind == u"listHidden") j->listChange(JournalEvent::listHidden, target);
      else if (kind == u"listSorted") j->listChange(JournalEvent::listSorted, target);
      else if (kind == u"listReset") j->listChange(JournalEvent::listReset);
    };
  }
  // The callbacks below ask this guard before they touch the plain shell pointer; once the host
  // widget is gone they give an empty set, false or no action.
  QPointer<QWidget> guard(&shell->hostWidget());
  mw.positionSymbols = [guard, shell] { return guard ? shell->_positionSymbols() : std::set<QString>(); };
  mw.pendingOrderSymbols = [guard, shell] { return guard ? shell->_pendingOrderSymbols() : std::set<QString>(); };
  mw.showChart = [guard, shell](const QString& symbol) {
    if (guard) shell->_showChart(symbol);
  };
  mw.openChart = [guard, shell](const QString& symbol) {
    if (guard) shell->_openChart(symbol);
  };
  mw.chartHasTab = [guard, shell](const QString& symbol) { return guard && shell->_chartHasTab(symbol); };
  mw.showTrade = [guard, shell] {
    if (guard) shell->_showTrade();
  };
  // The ticket callback is moved into the inputs before the screen exists. It therefore shares
  // this holder, which is filled right after construction and turns null if the screen is
  // destroyed.
  auto screenAt = std::make_shared<QPointer<MarketWatchScreen>>();
  mw.showTicket = [shell, screenAt](const v0::SymbolBrief& brief, std::optional<v0::Side> side,
                                    std::optional<int64_t> volume) { showShellTicket(*shell, *screenAt, brief, side, volume); };
  if (SharedOutbox* outbox = in.orderEntry.outbox) {
    QPointer<SharedOutbox> o(outbox);
    mw.outbox = [o] { return openSharedOutbox(o); };
  }
  mw.settings = in.orderEntry.settings;
  auto* screen = new MarketWatchScreen(std::move(mw), _mwPanel);
  *screenAt = screen;
  // The fit width feeds the divider's limits, so a change of it calls for the full pass and not
  // just new geometry.
  connect(&screen->fitWidth(), &ObservableBase::changed, this, [this] { relayout(); });
  return screen;
}

void ShellRegions::_retranslate() {
  const AppLocalizations& l = textsAt(this);
  // A real screen is left alone; only the placeholder takes the text.
  if (!qobject_cast<MarketWatchScreen*>(_mwContent)) setPlaceholderText(_mwContent, l.shellComingMarketWatch());
  if (QWidget* chart = _chartPane->findChild<QWidget*>(QStringLiteral("chart-area")))
    setPlaceholderText(chart, l.shellComingChart());
}

void ShellRegions::resizeEvent(QResizeEvent*) { relayout(); }

void ShellRegions::relayout() {
  // Setting parameters and tabs can lead back here, and such a nested call is dropped. The same
  // flag holds back _place(), so a slide that ticks during the pass cannot place half-updated
  // sizes.
  if (_inPass) return;
  _inPass = true;
  const DesktopLayout& l = _shell.currentLayout();
  const double w = width();
  const double h = height();
  TicketDockController& dock = _shell.ticketDock();
  // Docking is decided first because the Market Watch width and its limits both depend on it.
  const bool docked = ticketDocks(dock.holdsTicket(), l, w);
  _shell._noteLayoutPass(w, docked);
  // A ticket still held by a closed dock is let go once it no longer docks. The release waits for
  // the next turn of the event loop so that the dock does not change in the middle of this pass;
  // the timer's context and the guarded pointer cover either object going away before then.
  if (dock.holdsTicket() && !dock.isOpen() && !docked) {
    QPointer<TicketDockController> d(&dock);
    QTimer::singleShot(0, this, [d] {
      if (d) d->release();
    });
  }
  // A reset or its undo replaces the layout: the information block follows.
  if (auto* screen = qobject_cast<MarketWatchScreen*>(_mwContent)) screen->followLayoutInfo(l.infoOpen, l.infoHeight);
  // The stored width as the limits allow, the default 316 after a first run
  // or a reset too; the fit width is a snap point of the divider only.
  const std::optional<double> mwFit = _shell.marketWatchFitWidth();
  _mwShown = marketWatchShownWidth(docked, l.marketWatchWidth, w);
  _mwLimits = qk::marketWatchLimits(docked, w, mwFit);

  const ToolboxFitSink* sink = _shell.fitSink(_shell.toolboxTab());
  // The selected tab's fit is first worked out against the plain limits, then built into the
  // limits the divider receives. A tab without a sink has no fit.
  const std::optional<double> fit = toolboxFitHeight(sink ? sink->fit() : std::nullopt, qk::toolboxLimits(h));
  _tbLimits = qk::toolboxLimits(h, fit);
  _tbShown = toolboxShownHeight(l.toolboxHeight, h);

  const bool animate = _shell.animatePanels();
  // Opening takes 240 ms and closing 200 ms. With animation off the duration is zero, yet the
  // target still goes through the slide, which stays the one source of the size in _place().
  const auto mwDuration = animate ? QkMotion::of(this, l.marketWatchOpen ? 240ms : 200ms) : 0ms;
  const auto tbDuration = animate ? QkMotion::of(this, l.toolboxOpen ? 240ms : 200ms) : 0ms;
  _mwSlide->moveTo(l.marketWatchOpen ? _mwShown : ls::marketWatchRail, mwDuration,
                   l.marketWatchOpen ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
  _tbSlide->moveTo(l.toolboxOpen ? _tbShown : ls::toolboxHeader, tbDuration,
                   l.toolboxOpen ? QEasingCurve::OutCubic : QEasingCurve::InCubic);

  const AppLocalizations& texts = textsAt(this);
  // Starts from the divider's present parameters so that the axis, direction and callbacks set in
  // the constructor are kept; only the values that vary are replaced.
  PanelDividerParams mw = _mwDivider->params();
  mw.size = _mwShown;
  mw.closed = !l.marketWatchOpen;
  mw.limits = _mwLimits;
  mw.label = texts.shellMarketWatchWidth();
  mw.closedText = texts.shellPanelHidden();
  mw.valueText = [this](double s) { return pixels(this, s); };
  _mwDivider->setParams(mw);
  PanelDividerParams tb = _tbDivider->params();
  tb.size = _tbShown;
  tb.closed = !l.toolboxOpen;
  tb.limits = _tbLimits;
  tb.label = texts.shellToolboxHeight();
  tb.closedText = texts.shellPanelHidden();
  tb.valueText = [this](double s) { return pixels(this, s); };
  _tbDivider->setParams(tb);

  const QList<ShellToolboxTab> tabs = _shell._toolboxTabs(true);
  _tbHeader->setTabs(tabs, _shell.toolboxTab());
  _tbHeader->setOpen(l.toolboxOpen);
  _showToolboxTab();

  // Must come before _place(), which takes the docked panel's width off the other regions.
  _placeTicketPanels(docked);
  // Cleared before the call below, as _place() returns at once while the flag is set.
  _inPass = false;
  _place();
}

// Fills opened tabs that have no content yet, refreshes the built ones and shows exactly one view.
void ShellRegions::_showToolboxTab() {
  const AppLocalizations& texts = textsAt(this);
  // A selected tab that is not offered (Alerts without its scope) shows the Trade view.
  bool offered = false;
  for (const ShellToolboxTab& t : _shell._toolboxTabs(false)) offered = offered || t.tab == _shell.toolboxTab();
  // The fallback affects only what is shown; the shell's own selection is left as it is.
  const ToolboxTab shown = offered ? _shell.toolboxTab() : ToolboxTab::trade;
  for (int i = 0; i < _tabViews.size(); ++i) {
    QWidget* view = _tabViews[i];
    const ToolboxTab tab = kTabs[i];
    const bool selected = tab == shown;
    // The view's layout doubles as the mark that it has been built, so the content is created
    // once, and a tab that was never opened creates none.
    if (_shell.tabOpened(tab) && !view->layout()) {
      // Built on first selection and kept afterwards.
      new ToolboxFitScope(view, _shell.fitSink(tab), _tbShown);
      auto* layout = new QVBoxLayout(view);
      layout->setContentsMargins(0, 0, 0, 0);
      QWidget* content = _shell._tabContent(tab, view);
      if (!content) content = placeholder(QStringLiteral("toolbox-coming-") + toolboxTabName(tab), view);
      layout->addWidget(content);
    }
    // The sink and the shown height are handed on in every pass. The search stops at direct
    // children so that it finds the view's own scope and not one deeper in the content.
    if (auto* scope = view->findChild<ToolboxFitScope*>(QString(), Qt::FindDirectChildrenOnly)) {
      scope->update(_shell.fitSink(tab), _tbShown);
    }
    // Set on every pass, so a placeholder also follows a change of language.
    if (auto* coming = view->findChild<QWidget*>(QStringLiteral("toolbox-coming-") + toolboxTabName(tab))) {
      setPlaceholderText(coming, texts.shellComingToolbox());
    }
    view->setVisible(selected);
  }
}

// Brings the ticket panels in line with the dock: the docked one while docking, the floating one
// while the dock is open without docking, otherwise neither.
void ShellRegions::_placeTicketPanels(bool docked) {
  TicketDockController& dock = _shell.ticketDock();
  if (!docked && dock.isOpen() && !_floating) _floating = new FloatingTicketPanel(dock, _chartPane);
  if ((docked || !dock.isOpen()) && _floating) {
    // When a floating ticket docks, the new panel is created before the old one is deleted, so the
    // dock is not left without a panel in between. Its width signal is connected by the second
    // branch below.
    if (docked && !_docked) _docked = new DockedTicketPanel(dock, &_shell.clock(), this);
    delete _floating;
  }
  if (docked && !_docked) {
    _docked = new DockedTicketPanel(dock, &_shell.clock(), this);
    connect(_docked, &DockedTicketPanel::shownWidthChanged, this, [this] { _place(); });
  } else if (docked && _docked) {
    // Disconnecting first keeps a single connection however many passes run. Without it, ten
    // passes would make one width change call _place() ten times.
    disconnect(_docked, &DockedTicketPanel::shownWidthChanged, this, nullptr);
    connect(_docked, &DockedTicketPanel::shownWidthChanged, this, [this] { _place(); });
  }
  // The guarded pointer turns null with the deletion, so the check below and the width lookup in
  // _place() see no panel.
  if (!docked && _docked) delete _docked;
  if (_docked) _docked->show();
  // The floating panel shares the chart pane with the chart, so it is raised to stay on top.
  if (_floating) _floating->raise();
}

// Sets geometry from the slides' present values and the sizes stored by the last relayout(). It
// runs at the end of each pass, on slide ticks and when the docked ticket changes width.
void ShellRegions::_place() {
  if (_inPass) return;
  const DesktopLayout& l = _shell.currentLayout();
  const int w = width();
  const int h = height();
  const double m = _mwSlide->value();
  const double t = _tbSlide->value();
  // A closing panel stays visible until its slide is within half a pixel of the rail; only then
  // does the rail take over. An opening one shows at once, since the layout already says open.
  const bool mwPresent = l.marketWatchOpen || m > ls::marketWatchRail + 0.5;
  const bool tbBodyPresent = l.toolboxOpen || t > ls::toolboxHeader + 0.5;
  const int panelWidth = int(std::lround(mwPresent ? m : ls::marketWatchRail));
  const int ticketWidth = _docked ? _docked->shownWidth() : 0;
  // The docked ticket takes its width off everything else. In a window 1200 wide with a ticket of
  // 320, the regions get 880, and a Market Watch of 316 leaves 564 for the chart.
  const int regionsWidth = std::max(0, w - ticketWidth);
  const int tb = int(std::lround(t));
  const int top = std::max(0, h - tb);

  _mwPanel->setGeometry(0, 0, panelWidth, top);
  _mwPanel->setVisible(mwPresent);
  // Laid out at its final size and clipped by the panel: a slide uncovers
  // the list without laying it out anew.
  const int contentWidth = int(std::lround(std::max(0.0, _mwShown - 1)));
  // Uses the toolbox's final height, not the slide's, so the list keeps its height while the
  // toolbox moves.
  const int contentHeight = std::max(0, h - int(std::lround(l.toolboxOpen ? _tbShown : ls::toolboxHeader)));
  if (_mwContent->size() != QSize(contentWidth, contentHeight)) _mwContent->setGeometry(0, 0, contentWidth, contentHeight);
  _rail->setGeometry(0, 0, int(ls::marketWatchRail), top);
  _rail->setVisible(!mwPresent);
  _chartPane->setGeometry(panelWidth, 0, std::max(0, regionsWidth - panelWidth), top);

  _tbPanel->setGeometry(0, top, regionsWidth, tb);
  // Toasts over the window keep above the toolbox's rows and their buttons.
  if (QWidget* win = window())
    qkSetToastFloor(win, tbBodyPresent ? std::optional<int>(_tbPanel->mapTo(win, QPoint(0, 0)).y()) : std::nullopt);
  // Starts one pixel down, below the edge line the panel paints along its top.
  _tbHeader->setGeometry(0, 1, regionsWidth, ShellToolboxHeader::kHeight);
  _tbLine->setVisible(tbBodyPresent);
  _tbBody->setVisible(tbBodyPresent);
  // Taken from the open toolbox's height less the header and the line, not from the slide, so the
  // rows are uncovered rather than resized while it moves.
  const int bodyHeight = std::max(0, int(std::lround(_tbShown)) - int(ls::toolboxHeader) - 1);
  _tbLine->setGeometry(0, int(ls::toolboxHeader), regionsWidth, 1);
  // The tab views are resized only together with the body, so a slide tick that leaves the body's
  // rectangle unchanged does not lay out their contents again.
  if (_tbBody->geometry() != QRect(0, int(ls::toolboxHeader) + 1, regionsWidth, bodyHeight)) {
    _tbBody->setGeometry(0, int(ls::toolboxHeader) + 1, regionsWidth, bodyHeight);
    for (QWidget* v : _tabViews) v->setGeometry(_tbBody->rect());
  }

  const int grip = int(kGrip);
  // The grip straddles the border: with a grip of 6 and a panel 316 wide it starts at 313 and
  // covers three pixels on each side. It overlaps both neighbours, so the dividers are raised
  // above them.
  _mwDivider->setGeometry(panelWidth - grip / 2, 0, grip, top);
  _tbDivider->setGeometry(0, top - grip / 2, regionsWidth, grip);
  _mwDivider->raise();
  _tbDivider->raise();
  if (_docked) {
    _docked->setGeometry(regionsWidth, 0, ticketWidth, h);
    _docked->raise();
  }
  // Focus order through the regions.
  QWidget* first = mwPresent ? _mwPanel : static_cast<QWidget*>(_rail);
  // Each call puts its second widget right after its first, so the chain is built from front to
  // back. A hidden panel is replaced by its rail at the start, and a floating ticket comes between
  // the chart and the toolbox.
  setTabOrder(first, _mwDivider);
  setTabOrder(_mwDivider, _chartPane);
  if (_floating) {
    setTabOrder(_chartPane, _floating);
    setTabOrder(_floating, _tbPanel);
  } else {
    setTabOrder(_chartPane, _tbPanel);
  }
  setTabOrder(_tbPanel, _tbDivider);
}

bool ShellRegions::eventFilter(QObject* watched, QEvent* event) {
  // A pointer going down anywhere in the chart pane gives it the focus and
  // still reaches the chart.
  if (watched == _chartPane && event->type() == QEvent::MouseButtonPress) _chartPane->setFocus(Qt::MouseFocusReason);
  return QWidget::eventFilter(watched, event);
}

}  // namespace qk
