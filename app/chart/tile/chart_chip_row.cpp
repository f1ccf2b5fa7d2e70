/*
 * Builds a sideways-scrolling row of indicator chips and keeps it in step with the latest readout.
 * The row joins its indicator list with that readout into one item per indicator, and the keyed
 * rows hand each item to the chip with the same id, so a pin or focus outlives an update. A chip
 * measures itself in relayout() when its inputs, texts, hover, focus or pin change, and painting
 * reuses those widths. Button clicks leave through the callbacks given to the row; a chip does not
 * alter its own indicator but waits for new inputs that show the result.
 */
#include "chart/tile/chart_chip_row.h"

#include "qk_ui/components/qk_keyed_rows.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "chart/indicators/indicator_names.h"
#include "chart/tile/chart_bar_plan.h"
#include "chart/tile/plain_text.h"
#include "l10n/texts_at.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr char32_t kEye = 0xF29C;      // eye
constexpr char32_t kEyeOff = 0xF29D;   // eye-off
constexpr char32_t kGear = 0xF4B9;     // settings
// A bare chip is kPad, an 8 px swatch, 6 px of space, the label and kPad again, so a 60 px label
// makes it 90 wide. kGap comes before each value and each button.
constexpr double kPad = 8, kGap = 6, kHeight = 22;

// An absent colour and one that does not parse end the same way, in the fallback.
QColor colourOr(const std::optional<QString>& text, QRgb fallback) {
  if (auto c = parseCssColor(text)) return *c;
  return QColor::fromRgba(fallback);
}

}  // namespace

// ---- ChartChipButton ----

ChartChipButton::ChartChipButton(char32_t icon, QWidget* parent) : QAbstractButton(parent), _icon(icon) {
  setCursor(Qt::PointingHandCursor);
  // A button must not take the focus from its chip: the chip's focusOutEvent would drop the pin.
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(20, 22);
}

void ChartChipButton::setLabel(const QString& label) {
  setAccessibleName(label);
  setToolTip(plainToolTip(label));
}

void ChartChipButton::setIcon(char32_t icon) {
  _icon = icon;
  update();
}

void ChartChipButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& qk = QkStyleContext::qk(this);
  if (isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(qkMix(qk.surfaceRaised, qk.textSecondary, 0.18)));
    // The radius of 10 fills the button's fixed width of 20.
    p.drawEllipse(QRectF(rect()).center(), 10, 10);
  }
  qkDrawIcon(p, QRectF(rect()), _icon, 13, QColor::fromRgba(qk.textSecondary));
}

// ---- ChartChip ----

namespace {

// A chip for assistive technology: a button with its label, selected while
// pinned open; pressing it toggles the pin as a click does.
class ChipAccessible : public QAccessibleWidget {
 public:
  explicit ChipAccessible(ChartChip* chip) : QAccessibleWidget(chip, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return chip()->label();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    // The base state is kept and only extended, so focus and visibility are still reported as for
    // any widget.
    QAccessible::State st = QAccessibleWidget::state();
    st.selectable = true;
    st.selected = chip()->pinned();
    st.expanded = chip()->expanded();
    return st;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Goes through the public _togglePin because togglePin is private to the chip.
    if (name == pressAction()) chip()->_togglePin();
  }

 private:
  // The cast holds because the constructor accepts only a ChartChip.
  ChartChip* chip() const { return static_cast<ChartChip*>(widget()); }
};

// The event names the flag that changed, not its new value; a client reads that from state(). Call
// this after _pinned has been set.
void announceSelected(ChartChip* chip) {
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent event(chip, changed);
  QAccessible::updateAccessibility(&event);
}

// Returning null for any other object lets Qt go on to its other factories.
QAccessibleInterface* chipAccessibleFactory(const QString&, QObject* object) {
  if (auto* chip = qobject_cast<ChartChip*>(object)) return new ChipAccessible(chip);
  return nullptr;
}

}  // namespace

ChartChip::ChartChip(const ChartIndicator& indicator, ObservableBase* pageActs,
                     std::optional<ChartChipReadout> readout, bool crosshair, ChartChipActions actions,
                     QWidget* parent)
    : QWidget(parent), _indicator(indicator), _readout(std::move(readout)), _crosshair(crosshair),
      _actions(std::move(actions)) {
  // A static initialiser runs once per process, so the factory is installed once however many
  // chips are built.
  static const bool installed = (QAccessible::installFactory(chipAccessibleFactory), true);
  (void)installed;
  setObjectName(QStringLiteral("chart-chip-") + indicator.id());
  // Without this attribute Qt sends no HoverEnter or HoverLeave, and event() could not expand the
  // chip.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  _eye = new ChartChipButton(kEye, this);
  _eye->setObjectName(QStringLiteral("chart-chip-eye"));
  _gear = new ChartChipButton(kGear, this);
  _gear->setObjectName(QStringLiteral("chart-chip-gear"));
  _remove = new ChartChipButton(QkGlyph::close, this);
  _remove->setObjectName(QStringLiteral("chart-chip-remove"));
  // Draws nothing and lets every pointer event through: the values are
  // painted by the chip.
  _valuesMark = new QWidget(this);
  _valuesMark->setObjectName(QStringLiteral("chart-chip-values"));
  _valuesMark->setAttribute(Qt::WA_TransparentForMouseEvents);
  _valuesMark->hide();
  // Each action reads the chip's present indicator, so a rebuilt chip acts on it.
  connect(_eye, &QAbstractButton::clicked, this, [this] {
    // Asks for the opposite of the present state; the eye changes only when setInputs brings the
    // new flag.
    if (_actions.setHidden) _actions.setHidden(_indicator.id(), !_indicator.hidden);
  });
  connect(_gear, &QAbstractButton::clicked, this, [this] {
    if (_actions.openSettings) _actions.openSettings(_indicator.id());
  });
  connect(_remove, &QAbstractButton::clicked, this, [this] {
    if (_actions.remove) _actions.remove(_indicator.id());
  });
  listenTo(pageActs);
  qkFollowTexts(this, [this] { relayout(); });
  // Comes last because relayout uses all three buttons and the values mark.
  relayout();
}

ChartChip::~ChartChip() {
  // The application-wide filter is installed only while the chip is pinned.
  if (_pinned) qApp->removeEventFilter(this);
}

void ChartChip::setInputs(const ChartIndicator& indicator, ObservableBase* pageActs,
                          std::optional<ChartChipReadout> readout, bool crosshair) {
  // A readout that leaves this chip as it is costs it nothing.
  if (indicator == _indicator && pageActs == _pageActs && readout == _readout && crosshair == _crosshair) return;
  _indicator = indicator;
  _readout = std::move(readout);
  _crosshair = crosshair;
  // Subscribes again only when the source differs; hover, pin and focus are not touched by new
  // inputs.
  if (pageActs != _pageActs) listenTo(pageActs);
  relayout();
}

void ChartChip::listenTo(ObservableBase* pageActs) {
  // Dropping the old connection first keeps the chip on one source at most; a null source leaves
  // it with none.
  disconnect(_pageActsSub);
  _pageActs = pageActs;
  if (pageActs) _pageActsSub = connect(pageActs, &ObservableBase::changed, this, [this] {
    // A chip that is open only through hover stays open.
    if (_pinned || hasFocus()) close();
  });
}

// The readout's label wins unless it is empty, then the localized name, then the raw name when no
// texts are found.
QString ChartChip::label() const {
  if (_readout && !_readout->label.isEmpty()) return _readout->label;
  const AppLocalizations* l10n = AppLocalizations::of(this);
  return l10n ? indicatorLabel(*l10n, _indicator.name) : _indicator.name;
}

// Hiding the indicator overrides everything else. With the crosshair on, a collapsed chip shows
// its values too, but a hidden one shows none even when expanded.
bool ChartChip::showsValues() const {
  return (expanded() || _crosshair) && !_indicator.hidden && _readout && !_readout->values.isEmpty();
}

QStringList ChartChip::shownValues() const {
  QStringList out;
  if (showsValues())
    for (const auto& v : _readout->values) out << v.text;
  return out;
}

// Walks from left to right, placing the parts and fixing the chip's width from the sum. With a 60
// px label, values of 30 and 40 and the chip open, the label ends at 82 and the values at 164; the
// buttons go to 170, 196 and 222, and the chip is 250 wide.
void ChartChip::relayout() {
  const AppLocalizations& l = textsAt(this);
  const QString name = label();
  setAccessibleName(name);
  const QkTextStyle labelStyle = QkText::ui(11.5);
  const QkTextStyle valueStyle = QkText::num(11.5);
  _labelWidth = labelStyle.width(name);
  double x = kPad + 8 + 6 + _labelWidth;
  _valueWidths.clear();
  // The mark starts after the first gap, at the first value's left edge; in the example above it
  // covers 88 to 164.
  const double valuesFrom = x + kGap;
  for (const QString& v : shownValues()) {
    _valueWidths << valueStyle.width(v);
    x += kGap + _valueWidths.back();
  }
  _valuesMark->setVisible(!_valueWidths.isEmpty());
  if (!_valueWidths.isEmpty())
    _valuesMark->setGeometry(int(std::floor(valuesFrom)), 0, int(std::ceil(x - valuesFrom)), int(kHeight));
  _textEnd = x;
  const bool open = expanded();
  // A hidden indicator keeps its eye even while collapsed, so that it can be shown again directly.
  _eye->setVisible(open || _indicator.hidden);
  _eye->setIcon(_indicator.hidden ? kEyeOff : kEye);
  // The label names what a click will do, not the present state.
  _eye->setLabel(_indicator.hidden ? l.chartShowIndicator(name) : l.chartHideIndicator(name));
  _gear->setVisible(open);
  _gear->setLabel(l.chartIndicatorSettingsOf(name));
  _remove->setVisible(open);
  _remove->setLabel(l.chartRemoveIndicator(name));
  for (ChartChipButton* b : {_eye, _gear, _remove}) {
    // isVisibleTo ignores whether the chip itself is on screen. isVisible would be false during
    // construction, and the buttons would get no room.
    if (!b->isVisibleTo(this)) continue;
    x += kGap;
    b->move(int(x), 0);
    x += b->width();
  }
  x += kPad;
  setFixedSize(int(std::ceil(x)), int(kHeight));
  // Only the change from collapsed to open scrolls. A readout that arrives while the chip is open
  // must not pull the row back from where the user moved it.
  if (open && !_wasExpanded) {
    // Brought into view inside the row after this frame.
    QTimer::singleShot(0, this, [this] {
      // The chip may have collapsed again before the timer fired.
      if (!expanded()) return;
      for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
          area->ensureWidgetVisible(this, 0, 0);
          break;
        }
    });
  }
  // Must follow the test above, which compares with the previous layout.
  _wasExpanded = open;
  update();
}

QSize ChartChip::sizeHint() const { return size(); }

bool ChartChip::event(QEvent* e) {
  switch (e->type()) {
    // Hover is part of expanded(), so each change needs new widths and not just a repaint.
    case QEvent::HoverEnter: _hovered = true; relayout(); break;
    case QEvent::HoverLeave: _hovered = false; relayout(); break;
    default: break;
  }
  return QWidget::event(e);
}

void ChartChip::togglePin() {
  if (_pinned) {
    close();
    return;
  }
  // Set before setFocus, so that the layout run by focusInEvent already sees the pin.
  _pinned = true;
  qApp->installEventFilter(this);
  // This reason is not a Tab reason, so the chip gets no keyboard highlight from it.
  setFocus(Qt::OtherFocusReason);
  // Needed when the chip already had the focus: setFocus then sends no event and nothing else
  // would lay it out.
  relayout();
  announceSelected(this);
}

// Drops pin, highlight and focus together, so only the pointer resting on the chip can keep it
// expanded.
void ChartChip::close() {
  // Remembered first, because a chip that was merely focused has no change of selection to
  // announce.
  const bool was = _pinned;
  if (_pinned) qApp->removeEventFilter(this);
  // Cleared before clearFocus, so that focusOutEvent finds no pin and does not remove the filter a
  // second time.
  _pinned = false;
  _focusHighlight = false;
  if (hasFocus()) clearFocus();
  relayout();
  if (was) announceSelected(this);
}

void ChartChip::mousePressEvent(QMouseEvent* e) {
  // A left press on one of the chip's buttons is taken by that button and does not reach this
  // handler.
  if (e->button() == Qt::LeftButton) togglePin();
}

void ChartChip::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: togglePin(); return;
    case Qt::Key_Escape: close(); return;
    default: QWidget::keyPressEvent(e);
  }
}

void ChartChip::focusInEvent(QFocusEvent* e) {
  // Only focus that came by Tab or Shift+Tab is highlighted; after a click the pin already colours
  // the border.
  _focusHighlight = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  relayout();
  QWidget::focusInEvent(e);
}

void ChartChip::focusOutEvent(QFocusEvent* e) {
  _focusHighlight = false;
  // Losing the focus ends the pin too, also when the window is deactivated.
  if (_pinned) qApp->removeEventFilter(this);
  _pinned = false;
  relayout();
  QWidget::focusOutEvent(e);
}

bool ChartChip::eventFilter(QObject* watched, QEvent* event) {
  // A press anywhere outside a pinned chip closes it.
  if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    // Closing waits until the press has been delivered. The pin is tested again by then, since the
    // press may have moved the focus and ended it already.
    if (w != this && !isAncestorOf(w)) QTimer::singleShot(0, this, [this] {
        if (_pinned) close();
      });
  }
  // The press is never swallowed, so it still acts on whatever was clicked.
  return false;
}

void ChartChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& qk = QkStyleContext::qk(this);
  const bool open = expanded();
  // Half a pixel of inset puts the 1 px border on pixel centres and keeps it inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, box.height() / 2, box.height() / 2);
  p.fillPath(path, QColor::fromRgba(open ? qk.surfaceRaised : qk.surface));
  // A pin or keyboard highlight takes precedence over the border of a chip that is merely open.
  const QRgb border = (_pinned || _focusHighlight) ? qk.accentText : open ? qk.borderStrong : qk.divider;
  p.setPen(QPen(QColor::fromRgba(border), 1));
  p.drawPath(path);

  const bool hidden = _indicator.hidden;
  const QColor swatch = hidden ? QColor::fromRgba(qk.textDisabled)
                               : colourOr(_readout ? _readout->color : std::nullopt, qk.textSecondary);
  p.fillRect(QRectF(kPad, height() / 2.0 - 1, 8, 2), swatch);
  double x = kPad + 8 + 6;
  // Left-aligned and centred in the height, with the widths relayout took.
  const QkTextStyle labelStyle = QkText::ui(11.5);
  labelStyle.draw(p, x, (height() - labelStyle.lineHeight()) / 2.0, label(),
                  QColor::fromRgba(hidden ? qk.textDisabled : qk.textPrimary));
  x += _labelWidth;
  if (showsValues()) {
    const QkTextStyle valueStyle = QkText::num(11.5);
    const double top = (height() - valueStyle.lineHeight()) / 2.0;
    for (qsizetype i = 0; i < _readout->values.size(); ++i) {
      const auto& v = _readout->values[i];
      x += kGap;
      valueStyle.draw(p, x, top, v.text, colourOr(v.color, qk.textSecondary));
      // Measures on the spot if relayout recorded fewer widths than there are values.
      x += i < _valueWidths.size() ? _valueWidths[i] : valueStyle.width(v.text);
    }
  }
}

// ---- ChartChipRow ----

ChartChipRow::ChartChipRow(QList<ChartIndicator> indicators, ChartReadoutValue* readout, ObservableBase* pageActs,
                           ChartChipActions actions, QWidget* parent)
    : QWidget(parent), _indicators(std::move(indicators)), _readout(readout), _pageActs(pageActs),
      _actions(std::move(actions)) {
  setObjectName(QStringLiteral("chart-chip-row"));
  // Matches the content: margins of 4 above and below a chip 22 high.
  setFixedHeight(30);
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content keeps its own width instead of the viewport's, which is what gives the row
  // something to scroll.
  _scroll->setWidgetResizable(false);
  _scroll->viewport()->setAutoFillBackground(false);
  // Wheel events over the chips reach the viewport, not this row, so they are caught there.
  _scroll->viewport()->installEventFilter(this);
  // Chips are kept by instance id: a readout or a list change sets them anew,
  // so a pinned or focused chip stays as it is.
  _content = new QkKeyedColumn(nullptr, QkKeyedColumn::Scrolling::none, Qt::Horizontal);
  _content->setAutoFillBackground(false);
  _content->setContentsMargins(12, 4, 76, 4);
  _content->setSpacing(6);
  // Holds the content at its layout's size hint, so it widens as a chip expands.
  _content->columnLayout()->setSizeConstraint(QLayout::SetFixedSize);
  _scroll->setWidget(_content);
  // The factory captures a copy, so it does not depend on the row's member.
  ChartChipActions acts = _actions;
  _chips = std::make_unique<QkKeyedRows<ChartChipItem, ChartChip, QString>>(
      _content, [acts](const ChartChipItem& it, QWidget* parent) {
        return new ChartChip(it.indicator, it.pageActs, it.readout, it.crosshair, acts, parent);
      });
  lay->addWidget(_scroll);
  if (readout) connect(readout, &ObservableBase::changed, this, [this] { feed(); });
  // Fills the row without waiting for the first readout; _chips must exist by now.
  feed();
}

// Defined here because the header only declares QkKeyedRows, and the unique_ptr needs the whole
// type to delete it.
ChartChipRow::~ChartChipRow() = default;

void ChartChipRow::setIndicators(QList<ChartIndicator> indicators) {
  _indicators = std::move(indicators);
  feed();
}

ChartChip* ChartChipRow::chip(const QString& id) const { return _chips->row(id); }

// An indicator without an entry in the readout gets an empty one, and its chip falls back to its
// own name. With no readout at all the crosshair counts as off.
void ChartChipRow::feed() {
  const std::optional<ChartReadout> r = _readout ? _readout->value() : std::nullopt;
  QList<ChartChipItem> items;
  for (const ChartIndicator& ind : _indicators) {
    ChartChipItem it;
    it.indicator = ind;
    it.pageActs = _pageActs;
    it.crosshair = r ? r->crosshair : false;
    if (r)
      for (const auto& [id, chipReadout] : r->chips)
        if (id == ind.id()) it.readout = chipReadout;
    items << it;
  }
  _chips->setItems(items, [](const ChartChipItem& it) { return it.indicator.id(); });
  _content->adjustSize();
  update();
}

bool ChartChipRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    QScrollBar* bar = _scroll->horizontalScrollBar();
    if (bar->maximum() > 0) {
      // Pixel steps from a touchpad are preferred; a wheel that reports none gives its angle
      // instead.
      const QPoint d = wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
      // A vertical turn moves the row sideways; the horizontal part counts only when there is no
      // vertical one.
      const int delta = d.y() != 0 ? d.y() : d.x();
      // At 50, a delta of -120 would give -70 and is held at 0.
      bar->setValue(std::clamp(bar->value() + delta, 0, bar->maximum()));
    }
    // Taken even when all chips fit, so the scroll area's own wheel handling never runs.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ChartChipRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(QkStyleContext::qk(this).bg));
}

}  // namespace qk
