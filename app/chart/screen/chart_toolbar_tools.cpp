/*
 * Shows the chart controls of the toolbar and makes them act on whichever chart tab is active. The
 * widgets are made once; a press looks up the active tab or its tile's handle at that moment and
 * changes the tabs controller, opens a menu or calls the tile's tools. No press sets a button's
 * own look: the controller, the handles and the tile's observables signal the change, _frame is
 * marked dirty, and _update reads the whole state again and sets each button from it. The small
 * widgets at the top only paint, report presses and hold their selected flag.
 */
#include "l10n/texts_at.h"

#include <QKeyEvent>

#include "qk_ui/components/qk_focus_follow.h"
#include "qk_ui/components/qk_accessibility.h"
#include "chart/screen/chart_toolbar_tools.h"

#include "chart/chart_names.h"
#include "chart/screen/chart_screen.h"
#include "chart/screen/overlay_menu.h"
#include "chart/templates/templates_menu.h"
#include "chart/tile/indicator_list.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace qk {

namespace {

// The rounded fill behind a selected button or chip.
void fillPill(QPainter& p, const QRect& r, const QColor& colour, double radius) {
  // Without this the painter's current pen would outline the shape.
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(r, radius, radius);
}

// True for Return, Enter or Space without modifiers. The keypad flag is masked out because the
// keypad's Enter carries it; Ctrl+Space or Shift+Enter give false and go on to the base class.
bool activateKey(const QKeyEvent* e) {
  const int k = e->key();
  return (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && !(e->modifiers() & ~Qt::KeypadModifier);
}

// A 28-px tool button: an icon, an optional visible text, a selected state.
class ToolButton : public QWidget {
 public:
  ToolButton(const QString& key, char32_t icon, const QString& label, bool selected, std::function<void(QWidget*)> press,
             const QString& visibleText, QWidget* parent)
      : QWidget(parent), _icon(icon), _selected(selected), _press(std::move(press)), _text(visibleText) {
    // Before anything could ask for its accessible interface.
    qkInstallAccessibility();
    // Mirrors _selected for readers outside the class; setSelected has to change both together.
    setProperty(kQkSelected, selected);
    setObjectName(key);
    setToolTip(label);
    setAccessibleName(label);
    setFixedHeight(28);
    setVisibleText(visibleText);
    // Tests _press, as press has been moved from by now. A button without an action gets a plain
    // arrow and is no Tab stop.
    setCursor(_press ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A Tab stop of the toolbar: Enter and Space press it.
    setFocusPolicy(_press ? Qt::StrongFocus : Qt::NoFocus);
    qkRingOnFocus(this, 7, -1);
  }
  void setVisibleText(const QString& text) {
    _text = text;
    // Sums the parts paintEvent draws: 6 margin, 16 icon, 5 gap, text, 6 margin. A text 40.3 wide
    // gives 73.3, rounded up to 74 so the last letter is not cut; no text gives the 28-px square.
    // The font and the offsets must stay the same as in paintEvent.
    const double textWidth = _text.isEmpty() ? 0 : 5 + QFontMetricsF(QkText::ui(12).font).horizontalAdvance(_text);
    setFixedWidth(int(std::ceil(_text.isEmpty() ? 28 : 6 + 16 + textWidth + 6)));
    update();
  }
  bool selected() const { return _selected; }
  void setSelected(bool selected) {
    // _update calls this for every style, magnet and tool state on each run, so an unchanged value
    // must cost no repaint.
    if (_selected == selected) return;
    _selected = selected;
    setProperty(kQkSelected, selected);
    update();
  }
  // An icon-only button has no other words, so the tooltip and the accessible name carry its
  // meaning. The visible text is set apart, by setVisibleText.
  void setLabel(const QString& label) {
    setToolTip(label);
    setAccessibleName(label);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    if (_selected) fillPill(p, rect(), t.color(QkColorRole::surfaceRaised), 7);
    const QColor fg = t.color(_selected ? QkColorRole::textPrimary : QkColorRole::textSecondary);
    const double left = 6;
    // Centred in the fixed height: (28 - 16) / 2 = 6 above and below the icon.
    qkDrawIcon(p, QRectF(left, 6, 16, 16), _icon, 16, fg);
    if (!_text.isEmpty()) {
      p.setPen(fg);
      p.setFont(QkText::ui(12).font);
      p.drawText(QRectF(left + 16 + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release and only inside the button, so dragging off before letting go cancels the
    // press.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _press) _press(this);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (activateKey(e)) {
      e->accept();
      // A held key presses once: its repeats are accepted, so they do not travel on to the parent,
      // but they do nothing.
      if (!e->isAutoRepeat() && _press) _press(this);
      return;
    }
    QWidget::keyPressEvent(e);
  }

 private:
  char32_t _icon;
  bool _selected;
  std::function<void(QWidget*)> _press;
  QString _text;
};

// A timeframe chip of the strip.
class TimeframeChip : public QWidget {
 public:
  TimeframeChip(const QString& key, const QString& label, bool selected, std::function<void()> press, QWidget* parent)
      : QWidget(parent), _label(label), _selected(selected), _press(std::move(press)) {
    // Before anything could ask for its accessible interface: a button, selected or not.
    qkInstallAccessibility();
    setProperty(kQkSelected, selected);
    setObjectName(key);
    setAccessibleName(label);
    setFixedHeight(24);
    // Measured with the font paintEvent uses, plus 9 on each side: a label 14.2 wide gives 32.2,
    // rounded up to 33. Changing the font in one place only would leave the label cramped or off
    // its margins.
    setFixedWidth(int(std::ceil(9 + QFontMetricsF(QkText::num(12, {.weight = 500}).font).horizontalAdvance(label) + 9)));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    qkRingOnFocus(this, 12, -1);
  }
  bool selected() const { return _selected; }
  void setSelected(bool selected) {
    if (_selected == selected) return;
    _selected = selected;
    setProperty(kQkSelected, selected);
    // This state names the flags that changed, not their new values, so selected is set to true
    // here on a deselect as well. A screen reader asks the interface for the value, which is why
    // the property is written before the event is sent.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
    if (parentWidget()) parentWidget()->update();  // its shadow
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    // The chip shadow lies outside the chip: the pill paints it.
    if (_selected) fillPill(p, rect(), t.color(QkColorRole::bg), 12);
    p.setPen(t.color(_selected ? QkColorRole::textPrimary : QkColorRole::textSecondary));
    p.setFont(QkText::num(12, {.weight = 500}).font);
    p.drawText(rect(), Qt::AlignCenter, _label);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _press) _press();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (activateKey(e)) {
      e->accept();
      // As in ToolButton, repeats of a held key are swallowed, so the timeframe is set once per
      // key press.
      if (!e->isAutoRepeat() && _press) _press();
      return;
    }
    QWidget::keyPressEvent(e);
  }

 private:
  QString _label;
  bool _selected;
  std::function<void()> _press;
};

// The raised pill that holds the timeframe chips.
class Pill : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QkStyleContext::color(this, QkColorRole::surfaceRaised));
    // A radius of half the height makes the two ends full half circles at whatever height the
    // layout gives.
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    // Under the selected chip, its shadow.
    const QList<QkShadow> shadow = QkStyleContext::qk(this).chipShadow();
    // The shadow is painted here because a child cannot paint outside its own rectangle. A parent
    // paints before its children, so the chip then covers the middle of it. children() also holds
    // the pill's layout, which the cast leaves out.
    for (QObject* o : children())
      if (auto* chip = dynamic_cast<TimeframeChip*>(o); chip && chip->selected() && chip->isVisible())
        qkPaintBoxShadows(p, QRectF(chip->geometry()), chip->height() / 2.0, shadow);
  }
};

// A hairline between groups of the row; its fixed size keeps the row layout from stretching it.
class Separator : public QWidget {
 public:
  Separator(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(key);
    setFixedSize(1, 22);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::divider));
  }
};

}  // namespace

// The widgets _update has to reach again. They belong to their Qt parents, so this struct never
// deletes them. The two lists are read by index: timeframes runs parallel to chartTimeframes() and
// styles to kStyles, and an entry added to one needs its partner at the same place.
struct ChartToolbarTools::Parts {
  QList<TimeframeChip*> timeframes;
  QList<ToolButton*> styles;
  Pill* pill = nullptr;
  ToolButton* indicators = nullptr;
  ToolButton* draw = nullptr;
  ToolButton* magnet = nullptr;
  ToolButton* layout = nullptr;
  ToolButton* templates = nullptr;
};

namespace {

// The order here is the order of the buttons. The name is a pointer to a member function, not a
// text, so that _update can ask for it again in the language then in use.
constexpr struct {
  ChartStyle style;
  const char* key;
  char32_t icon;
  QString (AppLocalizations::*name)() const;
} kStyles[] = {{ChartStyle::candles, "toolbar-style-candles", 0xF1E1, &AppLocalizations::chartStyleCandles},
               {ChartStyle::bars, "toolbar-style-bars", 0xF186, &AppLocalizations::chartStyleBars},
               {ChartStyle::line, "toolbar-style-line", 0xF396, &AppLocalizations::chartStyleLine}};

}  // namespace

ChartToolbarTools::ChartToolbarTools(ChartScreen& charts, LayoutMenuActions actions, QWidget* parent)
    : QWidget(parent), _charts(&charts), _actions(std::move(actions)), _parts(std::make_unique<Parts>()) {
  setObjectName(QStringLiteral("toolbar-chart-tools"));
  _row = new QHBoxLayout(this);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(10);
  // Made once; a change of tabs, tiles or tools only sets their state. Every
  // press reads the active tab and its tile's handle at that moment.
  const QkLifeToken life = _life.token();
  // Null once the lifetime has ended or the screen is absent, so each press tests the result
  // before using it.
  const auto activeTabs = [this, life]() -> ChartTabsController* { return life && _charts ? &_charts->tabs() : nullptr; };
  const auto activeTools = [this, life]() -> ChartTileTools* {
    if (!life || !_charts) return nullptr;
    // A tab has no handle until its tile registers one, for instance while the stores still load;
    // the press then does nothing.
    const ChartTileHandle* h = _charts->handleFor(_charts->tabs().activeId());
    return h ? h->tools : nullptr;
  };

  _row->addWidget(new Separator(QStringLiteral("toolbar-divider-timeframes"), this));
  _parts->pill = new Pill(this);
  _parts->pill->setObjectName(QStringLiteral("toolbar-timeframes"));
  auto* chips = new QHBoxLayout(_parts->pill);
  chips->setContentsMargins(2, 2, 2, 2);
  chips->setSpacing(2);
  // All chips start unselected; the _update at the end of the constructor marks the one that fits
  // the active tab.
  for (v0::Timeframe tf : chartTimeframes()) {
    auto* chip = new TimeframeChip(QStringLiteral("toolbar-timeframe-") + timeframeName(tf), timeframeLabel(tf), false,
                                   [activeTabs, tf] {
                                     if (ChartTabsController* t = activeTabs()) t->setTimeframe(t->activeId(), tf);
                                   },
                                   _parts->pill);
    chips->addWidget(chip);
    _parts->timeframes << chip;
  }
  _row->addWidget(_parts->pill);

  _row->addWidget(new Separator(QStringLiteral("toolbar-divider-styles"), this));
  auto* styleRow = new QWidget(this);
  auto* sr = new QHBoxLayout(styleRow);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->setSpacing(2);
  for (const auto& st : kStyles) {
    const ChartStyle style = st.style;
    // Made without a label: _update gives it the tooltip and the accessible name in the current
    // language.
    auto* b = new ToolButton(QString::fromLatin1(st.key), st.icon, QString(), false,
                             [activeTabs, style](QWidget*) {
                               if (ChartTabsController* t = activeTabs()) t->setStyle(t->activeId(), style);
                             },
                             QString(), styleRow);
    sr->addWidget(b);
    _parts->styles << b;
  }
  _row->addWidget(styleRow);

  // The one button with visible words beside its icon. _update sets them anew after a change of
  // language, which also changes its width.
  _parts->indicators = new ToolButton(QStringLiteral("toolbar-indicators"), 0xF101, QString(), false,
                                      [this, activeTools](QWidget*) {
                                        if (ChartTileTools* tools = activeTools()) showIndicatorList(this, *tools, false);
                                      },
                                      textsAt(parent).chartIndicators(), this);
  _row->addWidget(_parts->indicators);
  _parts->draw = new ToolButton(QStringLiteral("toolbar-draw"), 0xF292, QString(), false,
                                [this, life, activeTools](QWidget*) {
                                  ChartTileTools* tools = activeTools();
                                  if (!life || !tools) return;
                                  const ChartTileHandle* h = _charts->handleFor(_charts->tabs().activeId());
                                  // Read once, before either call: testing the flag again after
                                  // hiding would find the strip closed and show it straight away.
                                  // A handle without the flag counts as closed, so the press shows
                                  // the strip.
                                  const bool open = h && h->stripOpen && h->stripOpen->value();
                                  if (open && tools->hideDrawingStrip) tools->hideDrawingStrip();
                                  if (!open && tools->showDrawingStrip) tools->showDrawingStrip();
                                },
                                QString(), this);
  _row->addWidget(_parts->draw);
  _parts->magnet = new ToolButton(QStringLiteral("toolbar-magnet"), 0xF268, QString(), false,
                                  [activeTabs](QWidget*) {
                                    // Inverts the flag of the tab active at the press, not the
                                    // look of the button, which may lag behind until the next
                                    // _update.
                                    if (ChartTabsController* t = activeTabs()) t->setMagnet(t->activeId(), !t->active().magnet);
                                  },
                                  QString(), this);
  _row->addWidget(_parts->magnet);
  _parts->layout = new ToolButton(QStringLiteral("toolbar-layout"), 0xF388, QString(), false,
                                  [this, life](QWidget* button) { if (life) _openLayoutMenu(button); }, QString(), this);
  _row->addWidget(_parts->layout);
  _parts->templates = new ToolButton(QStringLiteral("toolbar-templates"), 0xF1BD, QString(), false,
                                     [this, life](QWidget* button) {
                                       if (!life || !_charts) return;
                                       const ChartTileHandle* h = _charts->handleFor(_charts->tabs().activeId());
                                       if (h && h->templatesMenu) {
                                         auto open = h->templatesMenu;  // a copy: the handle may go meanwhile
                                         open(button);
                                       }
                                     },
                                     QString(), this);
  _row->addWidget(_parts->templates);

  // Has to exist before the connections below, whose slots use it. They only mark it dirty, so a
  // signal does not run _update from inside the sender's change; the first state is set by the
  // direct call at the end.
  _frame = std::make_unique<QkFrameUpdate>(this, [this] { _update(); });
  connect(&charts.tabs(), &ChartTabsController::changed, this, [this] { _frame->markDirty(); });
  connect(&charts.handleChanges(), &ObservableBase::changed, this, [this] { _frame->markDirty(); });
  qkFollowTexts(this, [this] { _update(); });
  _update();
}

// Defined here because the unique_ptr needs the full type of Parts to delete it, and only this
// file has that.
ChartToolbarTools::~ChartToolbarTools() = default;

// Safe to run at any time and as often as needed: it keeps no earlier state to compare with, but
// derives every label, selection and visibility from the active tab and its handle.
void ChartToolbarTools::_update() {
  if (!_charts) return;
  const AppLocalizations& l = textsAt(this);
  const ChartTabState tab = _charts->tabs().active();  // a copy
  _parts->pill->setAccessibleName(l.chartTimeframe());
  const QList<v0::Timeframe>& tfs = chartTimeframes();
  // Chip i was made from entry i of the same list, so the index pairs them. Comparing each one
  // also clears the chip selected before.
  for (int i = 0; i < _parts->timeframes.size(); ++i) _parts->timeframes[i]->setSelected(tfs[i] == tab.timeframe);
  for (int i = 0; i < _parts->styles.size(); ++i) {
    _parts->styles[i]->setLabel((l.*kStyles[i].name)());
    _parts->styles[i]->setSelected(kStyles[i].style == tab.style);
  }
  _parts->magnet->setLabel(l.chartMagnet());
  _parts->magnet->setSelected(tab.magnet);
  _parts->layout->setLabel(l.chartLayout());
  _parts->templates->setLabel(l.chartTemplates());
  _parts->indicators->setLabel(l.chartIndicators());
  _parts->indicators->setVisibleText(l.chartIndicators());
  _parts->draw->setLabel(l.chartDrawingTools());

  const ChartTileHandle* handle = _charts->handleFor(tab.id);
  ChartTileTools* tools = handle ? handle->tools : nullptr;
  // Follow the active tile's tools state and strip flag; the old ones let go.
  disconnect(_toolsSub);
  disconnect(_stripSub);
  if (tools && tools->state)
    _toolsSub = connect(tools->state, &ObservableBase::changed, this, [this] { _frame->markDirty(); });
  if (handle && handle->stripOpen)
    _stripSub = connect(handle->stripOpen, &ObservableBase::changed, this, [this] { _frame->markDirty(); });
  // Without a handle the indicator, drawing and template buttons disappear, while timeframes,
  // styles, magnet and layout stay, as those need only the tabs controller.
  _parts->indicators->setVisible(tools != nullptr);
  _parts->draw->setVisible(tools != nullptr);
  // Lit while the active chart has at least one indicator, not while the list is open.
  _parts->indicators->setSelected(tools && tools->state && !tools->state->value().indicators.isEmpty());
  _parts->draw->setSelected(handle && handle->stripOpen && handle->stripOpen->value());
  _parts->templates->setVisible(handle && handle->templatesMenu);
}

// The rows are built at each opening, so the words, the checked layout and the show or hide
// wording fit that moment; an open menu does not follow later changes.
void ChartToolbarTools::_openLayoutMenu(QWidget* button) {
  if (!_charts) return;
  const AppLocalizations& l = textsAt(this);
  // A row may be chosen after the screen is gone; the guarded pointer then turns the choice into
  // nothing.
  QPointer<ChartScreen> charts(_charts);
  const ChartTileLayout current = _charts->tabs().layout();
  using Kind = OverlayMenuRow::Kind;
  QList<OverlayMenuRow> rows;
  const struct {
    ChartTileLayout layout;
    QString text;
  } entries[] = {{ChartTileLayout::one, l.chartShowOneChart()},
                 {ChartTileLayout::two, l.chartShowTwoCharts()},
                 {ChartTileLayout::four, l.chartShowFourCharts()}};
  for (const auto& e : entries) {
    // Copied because entries is a local table that no longer exists when the row is chosen.
    const ChartTileLayout layout = e.layout;
    rows << OverlayMenuRow{.kind = Kind::choice,
                          .key = QStringLiteral("toolbar-layout-") + chartTileLayoutName(layout),
                          .text = e.text,
                          .checked = layout == current,
                          .onSelected = [charts, layout] {
                            if (charts) charts->tabs().setLayout(layout);
                          }};
  }
  rows << OverlayMenuRow{.kind = Kind::separator};
  rows << OverlayMenuRow{.key = QStringLiteral("toolbar-layout-reset"),
                        .text = l.chartResetLayout(),
                        .icon = 0xF558,
                        .onSelected = _actions.reset};
  rows << OverlayMenuRow{.kind = Kind::separator};
  // The query may be unset; the panel then counts as closed and the row offers to show it. The
  // toolbox row below works alike.
  const bool mwOpen = _actions.marketWatchOpen && _actions.marketWatchOpen();
  rows << OverlayMenuRow{.key = QStringLiteral("toolbar-layout-market-watch"),
                        .text = mwOpen ? l.chartHideMarketWatch() : l.chartShowMarketWatch(),
                        .icon = 0xF425,
                        .keyCap = _actions.marketWatchKeyCap,
                        .onSelected = _actions.toggleMarketWatch};
  const bool tbOpen = _actions.toolboxOpen && _actions.toolboxOpen();
  rows << OverlayMenuRow{.key = QStringLiteral("toolbar-layout-toolbox"),
                        .text = tbOpen ? l.chartHideToolbox() : l.chartShowToolbox(),
                        .icon = 0xF421,
                        .keyCap = _actions.toolboxKeyCap,
                        .onSelected = _actions.toggleToolbox};
  rows << OverlayMenuRow{.kind = Kind::separator};
  // Has no action: a line of text that tells the user the sizes are remembered.
  rows << OverlayMenuRow{.kind = Kind::note,
                        .key = QStringLiteral("toolbar-layout-note"),
                        .text = l.chartSizesRemembered()};
  openOverlayMenu(button, rows, QStringLiteral("toolbar-layout-menu"));
}

}  // namespace qk
