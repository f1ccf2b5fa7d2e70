/*
 * Builds a tile's toolbar in a one-row or a two-row form, and the menus that offer related
 * actions. The toolbar shows the inputs it is given and reports clicks through its actions; a
 * button does not change its own look, but waits for the owner to send new inputs. Those go
 * through refresh(), which finds the controls by the object names that rebuild() gave them, so the
 * names in both must match. rebuild() replaces all controls and is queued when a resize or a theme
 * change asks for it. Menu entries run their actions from a zero timer, and the ones that remove
 * drawings ask first.
 */
#include "chart/tile/chart_tile_toolbar.h"
#include "chart/tile/selectable_button.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QApplication>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "chart/chart_names.h"
#include "chart/chart_texts.h"
#include "chart/tile/chart_bar_plan.h"
#include "chart/tile/drawing_labels.h"
#include "core/outside_text.h"
#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr char32_t kCandles = 0xF1E1;     // candlestick-chart
constexpr char32_t kBars = 0xF185;        // bar-chart
constexpr char32_t kLine = 0xF396;        // line-chart
constexpr char32_t kMagnet = 0xF3B3;      // magnet
constexpr char32_t kIndicators = 0xF101;  // activity
constexpr char32_t kDrawing = 0xF43C;     // pen-tool
constexpr char32_t kMore = 0xF3EE;        // more-vertical

QString styleName(const AppLocalizations& l, ChartStyle s) {
  switch (s) {
    case ChartStyle::candles: return l.chartStyleCandles();
    case ChartStyle::bars: return l.chartStyleBars();
    case ChartStyle::line: return l.chartStyleLine();
  }
  // Reached only for a value outside the three styles.
  return {};
}

// What every toolbar button shares: tooltip, label, cursor, no focus, action.
void prepareButton(QAbstractButton* b, ChartText tip, std::function<void()> action) {
  // The tip is a function of the texts, not a finished string, so it can be worked out again for
  // another language.
  bindChartTip(b, std::move(tip));
  b->setCursor(Qt::PointingHandCursor);
  // A click leaves the keyboard focus where it was, for example in the chart.
  b->setFocusPolicy(Qt::NoFocus);
  // An empty action is allowed; the "more" button relies on that and connects a handler of its
  // own.
  QObject::connect(b, &QAbstractButton::clicked, b, [action] { if (action) action(); });
}

// The selected look of a toolbar button: the surface colour behind it.
void paintSelected(QPainter& p, const QWidget* w, const QRectF& box) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QkStyleContext::color(w, QkColorRole::surface));
  p.drawRoundedRect(box, 6, 6);
}

// A text chip of the toolbar.
class ToolbarChip : public QAbstractButton {
 public:
  ToolbarChip(const QString& label, ChartText tip, bool selected, std::function<void()> action, QWidget* parent)
      : QAbstractButton(parent), _selected(selected) {
    markSelectable(this, selected);
    setText(label);
    prepareButton(this, std::move(tip), std::move(action));
  }
  bool selected() const { return _selected; }
  void setSelected(bool selected) {
    if (_selected == selected) return;
    _selected = selected;
    markSelectable(this, selected);
    // The selected text is drawn at weight 600 and not 400, so its width changes and the layout
    // has to ask again.
    updateGeometry();
    update();
  }
  QSize sizeHint() const override {
    // Rounded up so that a fraction of a pixel does not cut the text: 20.3 + 12 gives 33.
    return {int(std::ceil(style().width(text()) + 12)), 26};
  }
  // A minimum width of 0 lets a narrow row squeeze the chips below their text width.
  QSize minimumSizeHint() const override { return {0, 26}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& qk = QkStyleContext::qk(this);
    if (_selected) paintSelected(p, this, QRectF(rect()).adjusted(0, 2, 0, -2));
    style().drawIn(p, QRectF(rect()), text(), QColor::fromRgba(_selected ? qk.accentText : qk.textSecondary));
  }

 private:
  QkTextStyle style() const { return QkText::ui(12, {.weight = _selected ? 600 : 400}); }
  bool _selected;
};

// An icon button of the toolbar.
class ToolbarIcon : public QAbstractButton {
 public:
  ToolbarIcon(char32_t icon, ChartText tip, bool selected, std::function<void()> action, QWidget* parent)
      : QAbstractButton(parent), _icon(icon), _selected(selected) {
    markSelectable(this, selected);
    prepareButton(this, std::move(tip), std::move(action));
    setFixedSize(28, 28);
  }
  bool selected() const { return _selected; }
  // Unlike the text chip, the icon has a fixed size, so a repaint is enough.
  void setSelected(bool selected) {
    if (_selected == selected) return;
    _selected = selected;
    markSelectable(this, selected);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& qk = QkStyleContext::qk(this);
    if (_selected) paintSelected(p, this, QRectF(rect()).adjusted(2, 2, -2, -2));
    qkDrawIcon(p, QRectF(rect()), _icon, 16, QColor::fromRgba(_selected ? qk.accentText : qk.textSecondary));
  }

 private:
  char32_t _icon;
  bool _selected;
};

// The tab's symbol; a click opens the symbol picker.
class SymbolButton : public QAbstractButton {
 public:
  SymbolButton(const QString& symbol, ChartText label, std::function<void()> action, QWidget* parent)
      : QAbstractButton(parent) {
    setObjectName(QStringLiteral("chart-tools-symbol"));
    setText(neutralisedBidi(symbol));
    prepareButton(this, std::move(label), std::move(action));
  }
  QSize sizeHint() const override { return {int(std::ceil(style().width(text()) + 20)), 28}; }
  void setSymbol(const QString& symbol) {
    if (text() == symbol) return;
    setText(symbol);
    // Another symbol has another width, and the buttons beside it must move.
    updateGeometry();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    style().drawIn(p, QRectF(rect()), text(), QkStyleContext::color(this, QkColorRole::textPrimary));
  }

 private:
  static QkTextStyle style() { return QkText::ui(13, {.weight = 600}); }
};

}  // namespace

ChartTileToolbar::ChartTileToolbar(ChartToolbarInputs inputs, ChartToolbarActions actions, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("chart-tile-toolbar"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  // Some colours, such as the divider's, are fixed at build time, so a theme change needs new
  // controls. The rebuild is queued because it deletes widgets that may themselves be handling the
  // same change.
  qkOnThemeChange(this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); });
  rebuild();
}

void ChartTileToolbar::setInputs(ChartToolbarInputs inputs) {
  // Stored before anything else: refresh(), rebuild() and the click handlers all read _inputs.
  _inputs = std::move(inputs);
  // The same controls show the new tab and tools; only a change of form,
  // language or theme builds them again.
  if (_body) refresh();
  else rebuild();
}

void ChartTileToolbar::refresh() {
  // The controls by their keys; each key names one kind of control.
  auto find = [this](const QString& key) { return _body->findChild<QAbstractButton*>(key); };
  if (auto* sym = find(QStringLiteral("chart-tools-symbol"))) static_cast<SymbolButton*>(sym)->setSymbol(_inputs.symbol);
  // The keys use timeframeName in both forms, although the one-row form shows timeframeLabel as
  // its text.
  for (v0::Timeframe tf : chartTimeframes())
    if (auto* chip = find(QStringLiteral("chart-tools-timeframe-") + timeframeName(tf)))
      static_cast<ToolbarChip*>(chip)->setSelected(tf == _inputs.timeframe);
  // The two-row form has no style or magnet buttons; find() then gives null and they are skipped,
  // since that form shows them in its menu, built from _inputs each time it opens.
  for (ChartStyle st : {ChartStyle::candles, ChartStyle::bars, ChartStyle::line})
    if (auto* b = find(QStringLiteral("chart-tools-style-") + chartStyleName(st)))
      static_cast<ToolbarIcon*>(b)->setSelected(st == _inputs.style);
  if (auto* m = find(QStringLiteral("chart-tools-magnet"))) static_cast<ToolbarIcon*>(m)->setSelected(_inputs.magnet);
  if (auto* i = find(QStringLiteral("chart-tools-indicators")))
    static_cast<ToolbarIcon*>(i)->setSelected(!_inputs.tools.indicators.isEmpty());
  if (auto* d = find(QStringLiteral("chart-tools-drawings")))
    static_cast<ToolbarIcon*>(d)->setSelected(_inputs.stripShown);
}

// The 68 is the sum of the two rows, 36 and 32 px, that rebuild() makes.
QSize ChartTileToolbar::sizeHint() const { return {kWideFrom, _compact ? 68 : 34}; }

void ChartTileToolbar::resizeEvent(QResizeEvent*) {
  const bool compact = width() < kWideFrom;
  if (compact != _compact) {
    // Set at once although the rebuild comes later: sizeHint() already answers for the new form,
    // and further resizes on the same side of the threshold queue nothing more.
    _compact = compact;
    // Rebuilt after this layout pass, never inside it.
    QTimer::singleShot(0, this, [this] { rebuild(); });
  }
}

void ChartTileToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::surfaceRaised));
}

void ChartTileToolbar::runLater(std::function<void()> action) {
  // The timer is bound to the toolbar, so an action still waiting when the toolbar is deleted is
  // dropped.
  QTimer::singleShot(0, this, [a = std::move(action)] { if (a) a(); });
}

QWidget* ChartTileToolbar::symbolButton(QWidget* parent) {
  return new SymbolButton(_inputs.symbol, [](const AppLocalizations& l) { return l.chartChangeSymbol(); }, _actions.symbol, parent);
}

// Makes the pair of buttons common to both forms. The compact flag is handed on to the indicators
// action, so the list it opens can suit the form.
QWidget* ChartTileToolbar::tools(bool compact, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  auto* ind = new ToolbarIcon(kIndicators, [](const AppLocalizations& l) { return l.chartIndicators(); }, !_inputs.tools.indicators.isEmpty(),
                              [this, compact] { if (_actions.indicators) _actions.indicators(compact); }, box);
  ind->setObjectName(QStringLiteral("chart-tools-indicators"));
  row->addWidget(ind);
  auto* draw = new ToolbarIcon(kDrawing, [](const AppLocalizations& l) { return l.chartDrawingTools(); }, _inputs.stripShown, [this] {
    // Show or hide is chosen at the click from the current inputs, so the handler stays right
    // after refresh() without being connected again.
    auto& a = _inputs.stripShown ? _actions.hideDrawingStrip : _actions.showDrawingStrip;
    if (a) a();
  }, box);
  draw->setObjectName(QStringLiteral("chart-tools-drawings"));
  row->addWidget(draw);
  return box;
}

void ChartTileToolbar::rebuild() {
  // Before the first layout the width may be 0, which says nothing about the form, so the last
  // known one is kept.
  _compact = width() > 0 ? width() < kWideFrom : _compact;
  // Deletes each control at once, so this must not run from inside a handler of one of them; the
  // callers that could be inside an event queue it.
  delete _body;
  _body = new QWidget(this);
  layout()->addWidget(_body);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The label is captured by value because the tip is still used after the loop that made it has
  // ended.
  auto timeframeTip = [](const QString& label) -> ChartText {
    return [label](const AppLocalizations& l) { return l.chartTimeframeOf(label); };
  };
  if (!_compact) {
    auto* rowBox = new QWidget(_body);
    rowBox->setFixedHeight(34);
    auto* row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(2);
    row->addWidget(symbolButton(rowBox));
    auto* divider = new QWidget(rowBox);
    divider->setFixedSize(1, 16);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, QkStyleContext::color(this, QkColorRole::divider));
    divider->setPalette(pal);
    row->addWidget(divider);
    // The timeframes scroll when they do not fit, with both bars hidden so that none takes height
    // from the 30 px row. The viewport is left unfilled to let the toolbar's background through.
    auto* scroll = new QScrollArea(rowBox);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* chips = new QWidget(scroll);
    chips->setObjectName(QStringLiteral("chart-tools-timeframes"));
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(4, 0, 4, 0);
    chipRow->setSpacing(0);
    for (v0::Timeframe tf : chartTimeframes()) {
      const QString label = timeframeLabel(tf);
      auto* chip = new ToolbarChip(label, timeframeTip(label), tf == _inputs.timeframe,
                                   [this, tf] { if (_actions.timeframe) _actions.timeframe(tf); }, chips);
      chip->setObjectName(QStringLiteral("chart-tools-timeframe-") + timeframeName(tf));
      chipRow->addWidget(chip);
    }
    // Takes up spare width, so the chips stay at the left.
    chipRow->addStretch(1);
    scroll->setWidget(chips);
    // Must follow setWidget, which switches the widget's background filling on; set earlier, it
    // would be undone.
    chips->setAutoFillBackground(false);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(30);
    row->addWidget(scroll, 1);
    const std::pair<ChartStyle, char32_t> styles[] = {
        {ChartStyle::candles, kCandles}, {ChartStyle::bars, kBars}, {ChartStyle::line, kLine}};
    for (const auto& [s, icon] : styles) {
      // The init capture copies the style, because a structured binding could not be captured
      // directly before C++20.
      auto* b = new ToolbarIcon(icon, [s = s](const AppLocalizations& l) { return styleName(l, s); }, s == _inputs.style,
                                [this, s = s] { if (_actions.style) _actions.style(s); }, rowBox);
      b->setObjectName(QStringLiteral("chart-tools-style-") + chartStyleName(s));
      row->addWidget(b);
    }
    // Sends the opposite of the present input and leaves its own look alone; the button changes
    // when the owner passes the new value back through setInputs.
    auto* m = new ToolbarIcon(kMagnet, [](const AppLocalizations& l) { return l.chartMagnet(); }, _inputs.magnet,
                              [this] { if (_actions.magnet) _actions.magnet(!_inputs.magnet); }, rowBox);
    m->setObjectName(QStringLiteral("chart-tools-magnet"));
    row->addWidget(m);
    row->addWidget(tools(false, rowBox));
    // Made anew with each rebuild, and left out when the owner gives no such action.
    if (_actions.templatesMenu) row->addWidget(_actions.templatesMenu(rowBox));
    column->addWidget(rowBox);
  } else {
    auto* first = new QWidget(_body);
    first->setFixedHeight(36);
    auto* row = new QHBoxLayout(first);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(2);
    row->addWidget(symbolButton(first));
    row->addStretch(1);
    row->addWidget(tools(true, first));
    if (_actions.templatesMenu) row->addWidget(_actions.templatesMenu(first));
    // Gets no action here because its handler needs the button itself, to place the menu under it.
    auto* more = new ToolbarIcon(kMore, [](const AppLocalizations& l) { return l.chartMoreOptions(); }, false, nullptr, first);
    more->setObjectName(QStringLiteral("chart-tools-more"));
    connect(more, &QAbstractButton::clicked, this, [this, more] {
      // The toolbar is the menu's parent, not the button, so a rebuild that deletes the button
      // leaves an open menu alone.
      QMenu* menu = buildMoreMenu(this);
      // A new menu is built for each click, so each must free itself on closing or they would pile
      // up under the toolbar.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    row->addWidget(more);
    column->addWidget(first);
    auto* second = new QWidget(_body);
    second->setObjectName(QStringLiteral("chart-tools-timeframes"));
    second->setFixedHeight(32);
    auto* chips = new QHBoxLayout(second);
    chips->setContentsMargins(4, 0, 4, 0);
    chips->setSpacing(0);
    for (v0::Timeframe tf : chartTimeframes()) {
      const QString label = timeframeName(tf);
      auto* chip = new ToolbarChip(label, timeframeTip(label), tf == _inputs.timeframe,
                                   [this, tf] { if (_actions.timeframe) _actions.timeframe(tf); }, second);
      chip->setObjectName(QStringLiteral("chart-tools-timeframe-") + label);
      // With the text width ignored and equal stretch, the chips share the row evenly: in a row of
      // 360 px the margins leave 352, so eight chips would get 44 px each.
      chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      chips->addWidget(chip, 1);
    }
    column->addWidget(second);
  }
  _body->show();
  // The height may have changed between 34 and 68, so the parent's layout is told.
  updateGeometry();
}

// Holds what the two-row form has no buttons for. It is built from the inputs at the time of the
// click and is not updated while open.
QMenu* ChartTileToolbar::buildMoreMenu(QWidget* parent) {
  const AppLocalizations& l = textsAt(this);
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("chart-tools-more-menu"));
  useChartMenuRows(menu);
  // Each entry's action runs after the menu has closed.
  for (ChartStyle s : {ChartStyle::candles, ChartStyle::bars, ChartStyle::line}) {
    QAction* a = menu->addAction(styleName(l, s));
    a->setCheckable(true);
    // Qt toggles this mark by itself on a click, which does no harm: the menu is thrown away and
    // the next one reads _inputs again.
    a->setChecked(s == _inputs.style);
    connect(a, &QAction::triggered, this, [this, s] { runLater([this, s] { if (_actions.style) _actions.style(s); }); });
  }
  menu->addSeparator();
  QAction* magnet = menu->addAction(l.chartMagnet());
  magnet->setCheckable(true);
  magnet->setChecked(_inputs.magnet);
  // Taken when the menu is built, so the click flips the state the user saw in it, even if the
  // inputs have changed since.
  const bool on = _inputs.magnet;
  connect(magnet, &QAction::triggered, this, [this, on] { runLater([this, on] { if (_actions.magnet) _actions.magnet(!on); }); });
  menu->addSeparator();
  // A copy, because the entries run later, when setInputs may already have replaced _inputs.
  const ChartToolsState tools = _inputs.tools;
  if (anyDrawingHidden(tools)) {
    QAction* show = menu->addAction(l.chartShowAllDrawings());
    show->setObjectName(QStringLiteral("chart-tools-more-show-drawings"));
    connect(show, &QAction::triggered, this, [this, tools] {
      runLater([this, tools] { showAllDrawings(tools, _actions.setDrawingsHidden, _actions.updateDrawing); });
    });
  }
  QAction* remove = menu->addAction(l.chartRemoveAllDrawings());
  remove->setObjectName(QStringLiteral("chart-tools-more-remove-drawings"));
  // With no drawings the entry stays in place but is disabled, while the one for showing hidden
  // drawings above is left out altogether.
  remove->setEnabled(!tools.drawings.isEmpty());
  connect(remove, &QAction::triggered, this, [this, tools] {
    runLater([this, tools] { removeAllDrawingsAfterAsking(this, tools, _actions.removeDrawings); });
  });
  return menu;
}

void removeAllDrawingsAfterAsking(QWidget* context, const ChartToolsState& tools,
                                  const std::function<void()>& removeDrawings) {
  // With nothing to remove, or no widget to ask over, no question is shown and nothing is called.
  // The count goes into the title of the question.
  const int n = int(tools.drawings.size());
  if (n == 0 || !context) return;
  const AppLocalizations& l = textsAt(context);
  // The answer comes later. If the context has been deleted by then, the callback, which may
  // depend on it, is not run.
  QPointer<QWidget> alive(context);
  showQkConfirm(context, l.chartCancel(), l.chartRemove(), removeAllDrawingsTitle(l, n), {},
                [alive, removeDrawings](bool yes) {
                  if (yes && alive && removeDrawings) removeDrawings();
                });
}

namespace {

// Menu entries of the chart are 48 px high; separators keep their own size.
// An entry's check box and text are drawn at the height they were measured
// for, in the middle of the row: a style may size its check column by the
// row's height, which would push the text past the measured width and cut it.
class ChartMenuStyle : public QProxyStyle {
 public:
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_MenuItem) {
      const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      // Raises low rows only: a row of 22 px becomes 48, one of 60 stays 60.
      if (item && item->menuItemType != QStyleOptionMenuItem::Separator) out.setHeight(std::max(out.height(), 48));
    }
    return out;
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Separators and all other elements are drawn by the base style unchanged.
    if (element != CE_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator)
      return QProxyStyle::drawControl(element, option, painter, widget);
    // Asks the base class by name; the override above would answer 48 and hide the height the
    // style really wants.
    const int natural =
        QProxyStyle::sizeFromContents(CT_MenuItem, item, QSize(0, item->fontMetrics.height()), widget).height();
    // A row no higher than its natural height needs no second pass.
    if (natural <= 0 || natural >= item->rect.height())
      return QProxyStyle::drawControl(element, option, painter, widget);
    // The row's background and highlight over its whole height...
    QStyleOptionMenuItem row = *item;
    // Text, icon and check mark are taken out of this copy, but its state is kept, so a hovered
    // row is still highlighted from top to bottom.
    row.text.clear();
    row.icon = QIcon();
    row.checkType = QStyleOptionMenuItem::NotCheckable;
    row.menuItemType = QStyleOptionMenuItem::Normal;
    QProxyStyle::drawControl(element, &row, painter, widget);
    // ...and the entry itself at its measured height, with no second highlight.
    QStyleOptionMenuItem entry = *item;
    // For a 48 px row and a natural height of 22, the entry starts 13 px down.
    entry.rect = QRect(item->rect.x(), item->rect.y() + (item->rect.height() - natural) / 2, item->rect.width(), natural);
    // Otherwise the second pass would paint a narrower highlight band over the first.
    entry.palette.setBrush(QPalette::Highlight, Qt::transparent);
    QProxyStyle::drawControl(element, &entry, painter, widget);
  }
};

}  // namespace

void useChartMenuRows(QMenu* menu) {
  // One style serves all chart menus, because setStyle does not take ownership and a style for
  // each menu would need an owner. Its parent is the application, which deletes it at the end; the
  // guarded pointer then turns null, so a later call makes a new one.
  static QPointer<QProxyStyle> style;
  if (!style) {
    style = new ChartMenuStyle;
    style->setParent(qApp);
  }
  menu->setStyle(style);
}

// Returns at once with the menu already open. The menu deletes itself on closing, so a caller must
// not keep the plain pointer beyond that.
QMenu* showChartContextMenu(QWidget* context, const QPoint& global, const ChartToolsState& tools,
                            const ChartToolbarActions& actions, const std::optional<ChartStripOption>& strip) {
  const AppLocalizations& l = textsAt(context);
  auto* menu = new QMenu(context);
  menu->setObjectName(QStringLiteral("chart-context-menu"));
  useChartMenuRows(menu);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QWidget> alive(context);
  // The timer has no owner: bound to the menu, it would be lost when the menu deletes itself on
  // closing. The guarded context stands in for it, and the action is dropped if that widget is
  // gone.
  auto later = [alive](std::function<void()> f) {
    QTimer::singleShot(0, [alive, f] { if (alive && f) f(); });
  };
  // The entries capture copies of the actions and tools, since the references passed in need not
  // live as long as the menu. The false asks for the list in its non-compact form.
  QObject::connect(menu->addAction(l.chartIndicators()), &QAction::triggered, menu,
          [=] { later([actions] { if (actions.indicators) actions.indicators(false); }); });
  QObject::connect(menu->addAction(l.chartDrawingTools()), &QAction::triggered, menu,
          [=] { later(actions.showDrawingStrip); });
  menu->addSeparator();
  // Offered on every chart, with or without indicators; removes them at once.
  QObject::connect(menu->addAction(l.chartRemoveAllIndicators()), &QAction::triggered, menu,
          [=] { later(actions.removeIndicators); });
  // Offered only while something is hidden, and it works on the tools as they were when the menu
  // opened.
  if (anyDrawingHidden(tools)) {
    QAction* show = menu->addAction(l.chartShowAllDrawings());
    show->setObjectName(QStringLiteral("chart-menu-show-drawings"));
    QObject::connect(show, &QAction::triggered, menu, [=] {
      later([tools, actions] { showAllDrawings(tools, actions.setDrawingsHidden, actions.updateDrawing); });
    });
  }
  QAction* remove = menu->addAction(l.chartRemoveAllDrawings());
  remove->setObjectName(QStringLiteral("chart-menu-remove-drawings"));
  remove->setEnabled(!tools.drawings.isEmpty());
  QObject::connect(remove, &QAction::triggered, menu, [=] {
    later([alive, tools, actions] { removeAllDrawingsAfterAsking(alive, tools, actions.removeDrawings); });
  });
  // An empty option means the chart has no strip to switch, and then the separator is left out as
  // well.
  if (strip) {
    menu->addSeparator();
    QAction* s = menu->addAction(l.chartShowStrip());
    s->setObjectName(QStringLiteral("chart-menu-strip"));
    s->setCheckable(true);
    s->setChecked(strip->on);
    const ChartStripOption option = *strip;
    // Sends the opposite of the state the menu was opened with: a ticked entry sends false.
    QObject::connect(s, &QAction::triggered, menu, [=] { later([option] { if (option.set) option.set(!option.on); }); });
  }
  menu->popup(global);
  return menu;
}

}  // namespace qk
