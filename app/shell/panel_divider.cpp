/*
 * Draws a thin drag handle and turns pointer drags, arrow keys and accessibility actions into
 * resize requests. The divider doesn't change its own size: it reports through onResize and
 * onCommit, and the owner answers with setParams. A pointer drag runs through _press, _move and
 * _release, sharing the start point, start size and last reported result; _endDrag clears up both
 * after a release and when the widget is hidden. While a drag runs, a floating label in the window
 * names the snap or limit reached, and an application-wide filter listens for Escape.
 */
#include "shell/panel_divider.h"
#include "l10n/localization_scope.h"
#include "l10n/texts_at.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QToolTip>
#include <QVariantAnimation>
#include <cmath>

#include "qk_ui/components/qk_shadow.h"
#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/shell_texts.h"

namespace qk {

namespace {

// The size tag beside the pointer: a small label that ignores the pointer.
class SizeTag : public QWidget {
 public:
  explicit SizeTag(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("divider-size-tag"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGraphicsEffect(new QkOverlayShadowEffect(this));
  }
  // Hides QWidget::show() for callers holding a SizeTag. Empty text hides the label, so callers
  // pass PanelTag::none's text to clear it.
  void show(const QString& text, bool snap) {
    _text = text;
    _snap = snap;
    const QkTextStyle st = QkText::ui(11.5, {.weight = 600});
    // Rounds the text up before padding, so a width of 40.2 gives 41 + 18 = 59 and no glyph is
    // cut.
    resize(int(std::ceil(st.width(text))) + 18, int(std::ceil(st.lineHeight())) + 6);
    setVisible(!text.isEmpty());
    update();
  }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& c = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = _snap ? c.color(QkColorRole::accentText) : c.color(QkColorRole::textPrimary);
    const QColor border =
        _snap ? c.color(QkColorRole::accentText) : c.color(QkColorRole::borderStrong);
    p.setPen(QPen(border, 1));
    p.setBrush(c.color(QkColorRole::overlay));
    // The half-pixel inset centres the 1-pixel border on whole pixels, keeping it sharp and inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QkText::ui(11.5, {.weight = 600}).drawIn(p, QRectF(rect()), _text, ink);
  }

 private:
  QString _text;
  bool _snap = false;
};

// Presents the divider to assistive technology as a slider. It keeps no state: each answer is read
// from the divider's current params.
class DividerAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit DividerAccessible(PanelDivider* d) : QAccessibleWidget(d, QAccessible::Slider) {}
  void* interface_cast(QAccessible::InterfaceType t) override {
    // With two base classes the value interface sits at its own address, so the cast must happen
    // before the pointer becomes void*.
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  // The value: the size, within the limits, in 8-pixel steps (none while closed).
  QVariant currentValue() const override {
    return divider()->params().closed ? QVariant() : QVariant(divider()->params().size);
  }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return divider()->params().limits.max; }
  QVariant minimumValue() const override { return divider()->params().limits.min; }
  QVariant minimumStepSize() const override { return 8.0; }
  // What an increase or a decrease would give, as spoken.
  QString localizedActionDescription(const QString& name) const override {
    if (name == QAccessibleActionInterface::increaseAction()) return divider()->steppedValueText(1);
    if (name == QAccessibleActionInterface::decreaseAction()) return divider()->steppedValueText(-1);
    return QAccessibleWidget::localizedActionDescription(name);
  }
  PanelDivider* divider() const { return static_cast<PanelDivider*>(widget()); }
  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: return divider()->params().label;
      case QAccessible::Value: return divider()->valueText();
      case QAccessible::Description: return divider()->tooltipText();
      default: return QAccessibleWidget::text(t);
    }
  }
  QStringList actionNames() const override {
    // Matches step(), which does nothing while the panel is closed.
    if (divider()->params().closed) return {};
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
  }
  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::increaseAction()) divider()->step(1);
    else if (name == QAccessibleActionInterface::decreaseAction()) divider()->step(-1);
  }
  int childCount() const override { return 0; }
};

// Returning null for other objects lets Qt go on to its other accessibility factories.
QAccessibleInterface* dividerFactory(const QString&, QObject* object) {
  if (auto* d = qobject_cast<PanelDivider*>(object)) return new DividerAccessible(d);
  return nullptr;
}

}  // namespace

QString panelTagText(const QWidget* place, PanelTag tag) {
  const AppLocalizations& l = textsAt(place);
  switch (tag) {
    case PanelTag::none: return {};
    case PanelTag::defaultSize: return l.shellTagDefault();
    case PanelTag::fit: return l.shellTagFit();
    case PanelTag::smallest: return l.shellTagSmallest();
    case PanelTag::largest: return l.shellTagLargest();
    case PanelTag::chartKeeps: return l.shellTagChartKeeps();
    case PanelTag::closed: return l.shellTagClosed();
  }
  // Reached only by a value the switch doesn't list.
  return {};
}

PanelDivider::PanelDivider(PanelDividerParams params, Clock* clock, QWidget* parent)
    : QWidget(parent), _p(std::move(params)), _clock(clock ? clock : &Clock::system()) {
  // A static initialiser runs once per process, so further dividers don't install the factory
  // again.
  static const bool installed = [] {
    QAccessible::installFactory(dividerFactory);
    return true;
  }();
  (void)installed;
  // A Tab stop for the arrow keys; a drag leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  // A vertical line moves sideways, hence the horizontal split cursor.
  setCursor(_p.axis == Qt::Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
  _pulse = new QVariantAnimation(this);
  _pulse->setDuration(450);
  _pulse->setStartValue(0.0);
  _pulse->setEndValue(1.0);
  connect(_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // A stopped pulse no longer keeps the line visible, so this repaint lets it vanish or settle at
  // its base opacity.
  connect(_pulse, &QVariantAnimation::finished, this, [this] { update(); });
  _retranslate();
  followShellTexts(this, [this] { _retranslate(); });
}

PanelDivider::~PanelDivider() {
  // Leaving the screen ends a running drag without a commit.
  if (_dragging) {
    qApp->removeEventFilter(this);
    // The label is a child of the window, not of the divider, so it wouldn't go with it. The
    // QPointer is null if the window has already deleted it.
    if (_tagLabel) _tagLabel->deleteLater();
  }
}

// May be called in the middle of a drag: the start point and start size are kept apart from the
// params, so the drag is still measured from the press.
void PanelDivider::setParams(PanelDividerParams params) {
  _p = std::move(params);
  _retranslate();
  update();
}

void PanelDivider::_retranslate() {
  // Stays empty during a drag, so a layout pass that calls setParams can't bring the tooltip back
  // under the pointer.
  setToolTip(_dragging ? QString() : tooltipText());
  setAccessibleName(_p.label);
  setAccessibleDescription(tooltipText());
  if (_tagLabel) static_cast<SizeTag*>(_tagLabel.data())->show(panelTagText(this, _tag), _tag == PanelTag::defaultSize || _tag == PanelTag::fit);
}

QString PanelDivider::tooltipText() const { return textsAt(this).shellDividerTooltip(); }

QString PanelDivider::valueText() const {
  if (_p.closed) return _p.closedText;
  // Without a formatter the size is spoken as a whole number: 240.6 becomes "241".
  return _p.valueText ? _p.valueText(_p.size) : QString::number(std::lround(_p.size));
}

bool PanelDivider::lineShown() const {
  return _hovered || _dragging || _focused || _pulse->state() == QAbstractAnimation::Running;
}

double PanelDivider::lineOpacity() const {
  const double base = (_dragging || _focused) ? 1.0 : 0.5;
  if (_pulse->state() != QAbstractAnimation::Running) return base;
  const double progress = _pulse->currentValue().toDouble();
  // Fades from full opacity down to the base: with base 0.5, progress 0 gives 1.0, 0.5 gives 0.75
  // and 1 gives 0.5. A dragged or focused line has base 1 and stays at 1.
  return base + (1 - base) * (1 - progress);
}

QColor PanelDivider::lineColor() const {
  const QkColorTokens& c = QkStyleContext::qk(this);
  return c.color(_outOfRange ? QkColorRole::textSecondary : QkColorRole::accentText);
}

void PanelDivider::paintEvent(QPaintEvent*) {
  if (!lineShown()) return;
  QPainter p(this);
  p.setOpacity(lineOpacity());
  const QColor color = lineColor();
  if (_p.axis == Qt::Vertical) p.fillRect(QRectF((width() - 3) / 2.0, 0, 3, height()), color);
  else p.fillRect(QRectF(0, (height() - 3) / 2.0, width(), 3), color);
}

void PanelDivider::mousePressEvent(QMouseEvent* e) {
  const bool mouse = !e->pointingDevice() || e->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
  // A mouse must hold the left button alone; left and right together are refused. Touch and pen
  // skip this test, and an event without a device counts as a mouse.
  if (mouse && e->buttons() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  _press(e->globalPosition(), mouse);
  e->accept();
}

void PanelDivider::mouseDoubleClickEvent(QMouseEvent* e) {
  // Double clicks are told apart by the divider's own stopwatch.
  mousePressEvent(e);
}

void PanelDivider::mouseMoveEvent(QMouseEvent* e) {
  if (_dragging) _move(e->globalPosition());
  e->accept();
}

void PanelDivider::mouseReleaseEvent(QMouseEvent* e) {
  _release(e->globalPosition(), true);
  e->accept();
}

void PanelDivider::_press(const QPointF& global, bool) {
  // A second press during a drag must not create another label or move the start point.
  if (_dragging) return;
  _dragging = true;
  _cancelled = false;
  _moved = false;
  _dragStart = global;
  _startedClosed = _p.closed;
  // A closed panel grows from its collapsed size, not from the size it had when open.
  _startSize = _p.closed ? _p.collapsedSize : _p.size;
  _lastResize.reset();
  QToolTip::hideText();
  setToolTip(QString());
  // A press doesn't give the divider focus, so Escape goes to some other widget; filtering the
  // whole application catches it there.
  qApp->installEventFilter(this);
  if (QWidget* top = window()) {
    // Parented to the window because the divider's own narrow area would clip it.
    auto* tag = new SizeTag(top);
    LocalizationScope::openedFrom(tag, this);
    _tagLabel = tag;
    tag->hide();
  }
  _setTag(global, PanelTag::none);
  update();
}

void PanelDivider::_move(const QPointF& global) {
  // Latched before the cancel check, so moving more than 4 pixels after Escape still keeps the
  // release from counting as a click.
  if (QLineF(global, _dragStart).length() > 4) _moved = true;
  if (_cancelled) return;
  const double along = _p.axis == Qt::Vertical ? global.x() - _dragStart.x() : global.y() - _dragStart.y();
  // Measured from the press rather than the last move, so rounding can't build up. With start 300
  // and direction -1, moving 20 pixels right gives 280.
  const double raw = _startSize + _p.direction * along;
  const PanelResize resize = resolveResize(_p.limits, raw);
  const bool out = raw < _p.limits.min || raw > _p.limits.max;
  if (out != _outOfRange) {
    _outOfRange = out;
    update();
  }
  // Comes before the early return below, since the label must follow the pointer even while the
  // size holds still.
  _setTag(global, resize.tag);
  if (_lastResize && _lastResize->collapse == resize.collapse && _lastResize->size == resize.size) return;
  const bool snap = resize.tag == PanelTag::defaultSize || resize.tag == PanelTag::fit;
  // Pulses on entering a snap, not on each move within it, and not at all under reduced motion.
  if (snap && (!_lastResize || _lastResize->tag != resize.tag) && !QkStyleContext::qkReduceMotion(this)) {
    // Starting a running animation has no effect, so it is stopped first to begin again at full
    // opacity.
    _pulse->stop();
    _pulse->start();
  }
  _lastResize = resize;
  if (_p.onResize) _p.onResize(resize);
}

void PanelDivider::_release(const QPointF& global, bool isRelease) {
  // Read before _endDrag clears the flag. The drag ends first, so onCommit already sees
  // isDragging() as false.
  const bool wasDragging = _dragging;
  const bool click = wasDragging && !_moved && isRelease;
  _endDrag();
  // Also runs after a plain click and after Escape, where it commits the restored size.
  if (wasDragging && _p.onCommit) _p.onCommit();
  if (!click) {
    _lastClickMs.reset();
    return;
  }
  const int64_t now = _clock->monotonicMs();
  // Compares release with release: clicks at 1000 and 1250 ms, at most 8 pixels apart, reset the
  // panel. Clearing the time makes a third click start a new pair.
  if (_lastClickMs && now - *_lastClickMs <= 300 && QLineF(global, _lastClickPos).length() <= 8) {
    _lastClickMs.reset();
    if (_p.onReset) _p.onReset();
    return;
  }
  _lastClickMs = now;
  _lastClickPos = global;
}

void PanelDivider::_endDrag() {
  // A release that arrives after hiding has already ended the drag finds nothing left to undo.
  if (!_dragging) return;
  _dragging = false;
  _outOfRange = false;
  qApp->removeEventFilter(this);
  if (_tagLabel) {
    _tagLabel->hide();
    _tagLabel->deleteLater();
  }
  // The label is deleted later, so the pointer is cleared now to keep other calls from using it.
  _tagLabel = nullptr;
  _tag = PanelTag::none;
  setToolTip(tooltipText());
  update();
}

void PanelDivider::_setTag(const QPointF& global, PanelTag tag) {
  _tagPos = global;
  _tag = tag;
  if (!_tagLabel) return;
  static_cast<SizeTag*>(_tagLabel.data())->show(panelTagText(this, tag), tag == PanelTag::defaultSize || tag == PanelTag::fit);
  _placeTag();
}

void PanelDivider::_placeTag() {
  QWidget* top = _tagLabel ? _tagLabel->parentWidget() : nullptr;
  if (!top) return;
  QPointF at = top->mapFromGlobal(_tagPos) + QPointF(14, 14);
  // Keeps 8 pixels from the window's edges: in an 800-pixel window a 60-pixel label wanted at 804
  // lands at 732. The outer max lets the left edge win when the window is too narrow.
  at.setX(std::max(8.0, std::min(at.x(), double(top->width() - _tagLabel->width() - 8))));
  at.setY(std::max(8.0, std::min(at.y(), double(top->height() - _tagLabel->height() - 8))));
  _tagLabel->move(at.toPoint());
  _tagLabel->raise();
}

bool PanelDivider::eventFilter(QObject* watched, QEvent* event) {
  if (_dragging && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Escape) {
      // The drag stays open until the release, but _move now reports nothing, so the restored size
      // holds.
      _cancelled = true;
      const PanelResize resize = _startedClosed ? PanelResize{_p.limits.min, PanelTag::closed, true}
                                                : PanelResize{_startSize, PanelTag::none, false};
      _lastResize = resize;
      _setTag(_tagPos, PanelTag::none);
      if (_p.onResize) _p.onResize(resize);
      // Consumes the key press so that Escape doesn't also act on the focused widget.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PanelDivider::keyPressEvent(QKeyEvent* e) {
  const bool vertical = _p.axis == Qt::Vertical;
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_Right: {
      const bool along = vertical ? (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)
                                  : (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down);
      // Arrows across the divider's axis go on to the base class.
      if (!along) break;
      step((e->key() == Qt::Key_Up || e->key() == Qt::Key_Left) ? -1 : 1);
      e->accept();
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A held key acts once, yet its repeats are still accepted and go no further.
      if (!e->isAutoRepeat() && _p.onReset) _p.onReset();
      e->accept();
      return;
    case Qt::Key_Space:
      if (!e->isAutoRepeat() && _p.onToggle) _p.onToggle();
      e->accept();
      return;
    default: break;
  }
  QWidget::keyPressEvent(e);
}

QString PanelDivider::steppedValueText(int s) const {
  if (_p.closed) return {};
  // The same calculation as in step(), so the text announced matches the size requested.
  const double next = stepSize(_p.limits, _p.size, _p.direction * s * kStep);
  return _p.valueText ? _p.valueText(next) : QString::number(std::lround(next));
}

void PanelDivider::step(int s) {
  if (_p.closed) return;
  // Steps follow the screen direction, as a drag does: with direction -1, a step of +1 asks
  // stepSize for -8.
  const double next = stepSize(_p.limits, _p.size, _p.direction * s * kStep);
  if (_p.onResize) _p.onResize({next, PanelTag::none, false});
  // No release follows a step, so it commits at once. _p.size is unchanged until the owner calls
  // setParams.
  if (_p.onCommit) _p.onCommit();
}

void PanelDivider::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}
void PanelDivider::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}
void PanelDivider::focusInEvent(QFocusEvent*) {
  _focused = true;
  update();
}
void PanelDivider::focusOutEvent(QFocusEvent*) {
  _focused = false;
  update();
}

bool PanelDivider::event(QEvent* e) {
  // Hiding an ancestor sends this event too. The last size reported through onResize stands.
  if (e->type() == QEvent::Hide && _dragging) {
    // Leaving the screen ends the drag without a commit.
    _endDrag();
  }
  return QWidget::event(e);
}

}  // namespace qk
