/*
 * Implements the kit's button from a set of stored settings. Every setter stores its value and
 * calls syncState, which derives focus policy, cursor, size policy, accessible name, spinner and
 * focus ring from all of them together. The face is painted by hand, while the spinner is a child
 * widget that layoutContent places over the slot paintEvent leaves blank. rowWidth is the shared
 * measure of sizeHint, layoutContent and paintEvent, so a change to the content row has to be made
 * there too.
 */
#include "qk_ui/components/qk_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {
constexpr double kGap = 6;
}

QkButton::QkButton(const QString& label, QkButtonVariant variant, QWidget* parent)
    : QkPressable(parent), _label(label), _variant(variant) {
  setObjectName(QStringLiteral("qk-button"));
  // The spinner has to exist before syncState runs, which uses it without a check.
  _spinner = new QkSpinner(_textSize + 1, this);
  _spinner->hide();
  _ring = new QkFocusRing(this, _radius, 2);
  // A change of highlight mode moves no focus, so no focus event would report it. With this as
  // context the connection ends with the button.
  connect(&QkFocusHighlight::instance(), &QkFocusHighlight::modeChanged, this,
          &QkButton::syncFocus);
  syncState();
}

QkButton::~QkButton() = default;

void QkButton::setLabel(const QString& label) {
  _label = label;
  syncState();
}

void QkButton::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  syncState();
}

void QkButton::setVariant(QkButtonVariant variant) {
  _variant = variant;
  syncState();
}

void QkButton::setIcon(std::optional<char32_t> glyph) {
  _icon = glyph;
  syncState();
}

void QkButton::setKeyCap(const QString& keyCap) {
  _keyCap = keyCap;
  syncState();
}

void QkButton::setHeight(double height) {
  _height = height;
  syncState();
}

void QkButton::setTextSize(double size) {
  _textSize = size;
  syncState();
}

void QkButton::setRadius(double radius) {
  _radius = radius;
  syncState();
}

// Sets the three together so that they cost one sync instead of three.
void QkButton::setSizes(double height, double textSize, double radius) {
  _height = height;
  _textSize = textSize;
  _radius = radius;
  syncState();
}

void QkButton::setExpand(bool expand) {
  _expand = expand;
  syncState();
}

void QkButton::setSemanticLabel(const QString& label) {
  _semanticLabel = label;
  syncState();
}

void QkButton::setIconOnly(bool iconOnly) {
  _iconOnly = iconOnly;
  syncState();
}

void QkButton::setFocusableWhenDisabled(bool on) {
  _focusableWhenDisabled = on;
  syncState();
}

void QkButton::setBusy(bool busy) {
  _busy = busy;
  syncState();
}

double QkButton::borderWidth() const {
  switch (_variant) {
    case QkButtonVariant::warningOutlined: return 2;
    case QkButtonVariant::outlined: return 1;
    default: return 0;
  }
}

QkButton::Colors QkButton::colors(const QkColorTokens& t) const {
  switch (_variant) {
    case QkButtonVariant::primary: return {t.accent, true, t.onAccent, 0};
    case QkButtonVariant::secondary: return {t.surfaceRaised, true, t.textPrimary, 0};
    case QkButtonVariant::outlined: return {t.surface, true, t.textPrimary, t.divider};
    case QkButtonVariant::warningOutlined: return {t.surface, true, t.textPrimary, t.warning};
    case QkButtonVariant::ghost: return {0, false, t.accentText, 0};
    case QkButtonVariant::quiet: return {0, false, t.textSecondary, 0};
  }
  // Reached only by a value outside the enumerators.
  return {0, false, t.textPrimary, 0};
}

// With a text size of 13, a 40 wide label and neither icon nor key cap, the idle row is 40 and the
// busy one 14 + 6 + 40 = 60.
double QkButton::rowWidth(bool busy) const {
  const bool leading = busy || _icon.has_value();
  double w = 0;
  if (leading) w += (_textSize + 1) + kGap;
  w += kit::ui(_textSize, 600).width(_label);
  if (!_keyCap.isEmpty()) w += kGap + QkKeyCap::measure(_keyCap).width();
  return w;
}

QSize QkButton::sizeHint() const {
  const int h = int(std::ceil(_height));
  if (_iconOnly) return {h, h};
  // Measured over the busy and idle forms so the size never jumps.
  const double row = std::max(rowWidth(false), rowWidth(true));
  return {int(std::ceil(row + 2 * (horizontalPadding() + borderWidth()))), h};
}

QSize QkButton::minimumSizeHint() const { return sizeHint(); }

void QkButton::syncState() {
  // A busy button stays focusable, so keyboard focus is not lost while the work runs.
  const bool focusable = _onPressed || _focusableWhenDisabled || _busy;
  setFocusPolicy(focusable ? Qt::TabFocus : Qt::NoFocus);
  // Changing the policy does not take away focus the button already has.
  if (!focusable && hasFocus()) clearFocus();
  setCursor(isActionEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Written on every sync, so a size policy set from outside lasts only until the next setter
  // call.
  setSizePolicy(_expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(!_semanticLabel.isEmpty() ? _semanticLabel : _label);
  // The same sizes paintEvent uses for the icon, so the spinner takes its place exactly.
  _spinner->setSize(_iconOnly ? _textSize + 4 : _textSize + 1);
  _spinner->setVisible(_busy);
  if (_ring) _ring->setRadius(_radius);
  if (_ring) _ring->setGap(_variant == QkButtonVariant::warningOutlined ? 3 : 2);
  updateGeometry();
  layoutContent();
  syncFocus();
  update();
}

void QkButton::syncFocus() {
  const bool show = hasFocus() && QkFocusHighlight::instance().traditional();
  // Repaints only on a real change, but the ring is told each time.
  if (show != _showFocus) {
    _showFocus = show;
    update();
  }
  if (_ring) _ring->setRingVisible(_showFocus);
}

void QkButton::layoutContent() {
  const double s = _spinner->size();
  const int side = int(std::ceil(s));
  QPointF centre;
  if (_iconOnly) {
    centre = QRectF(0, 0, width(), _height).center();
  } else {
    const double row = rowWidth(_busy);
    // Same start as in paintEvent. In a width of 100 with a busy row of 60 and a spinner of 14,
    // the row starts at 20 and the spinner's centre is at 27; the label follows at 40.
    const double x0 = (width() - row) / 2.0;
    centre = QPointF(x0 + s / 2.0, _height / 2.0);
  }
  _spinner->setGeometry(int(std::round(centre.x() - side / 2.0)),
                        int(std::round(centre.y() - side / 2.0)), side, side);
  const Colors c = colors(QkStyleContext::qk(this));
  _spinner->setColor(QColor::fromRgba(c.content));
}

void QkButton::resizeEvent(QResizeEvent*) { layoutContent(); }

void QkButton::onTap() {
  if (_onPressed) _onPressed();
}

void QkButton::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
      if (isActionEnabled()) {
        e->accept();
        // A held key is still accepted, so its repeats go no further, but only the first press
        // activates. Without an action, or while busy, the key passes to the base class.
        if (!e->isAutoRepeat()) activate();
        return;
      }
      break;
    default:
      break;
  }
  QkPressable::keyPressEvent(e);
}

void QkButton::focusInEvent(QFocusEvent* e) {
  QkPressable::focusInEvent(e);
  syncFocus();
}

void QkButton::focusOutEvent(QFocusEvent* e) {
  QkPressable::focusOutEvent(e);
  syncFocus();
}

void QkButton::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  const Colors c = colors(t);
  // The spinner is a child: keep its colour in step with the theme.
  if (_busy) _spinner->setColor(QColor::fromRgba(c.content));

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The opacity covers what this painter draws, not the child spinner; that does not matter,
  // because a busy button is drawn at full opacity.
  p.setOpacity(drawOpacity());

  const QRectF box(0, 0, width(), _height);
  const double b = borderWidth();
  if (c.hasFill) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(c.fill));
    p.drawRoundedRect(box, _radius, _radius);
  }
  if (b > 0) {
    p.setPen(QPen(QColor::fromRgba(c.border), b));
    p.setBrush(Qt::NoBrush);
    // Half the border width is taken off so the stroke stays inside the box. For a border of 2 and
    // a radius of 8 the path has radius 7, and the outer edge of the stroke comes back to 8.
    const QRectF edge = box.adjusted(b / 2, b / 2, -b / 2, -b / 2);
    p.drawRoundedRect(edge, std::max(0.0, _radius - b / 2), std::max(0.0, _radius - b / 2));
  }

  const QColor content = QColor::fromRgba(c.content);
  if (_iconOnly) {
    if (!_busy && _icon) qkDrawIcon(p, box, *_icon, _textSize + 4, content);
    return;
  }
  const QkTextStyle label = kit::ui(_textSize, 600);
  double x = (width() - rowWidth(_busy)) / 2.0;
  if (_busy || _icon) {
    const double s = _textSize + 1;
    // An idle button enters this branch only with an icon, so the dereference holds; a busy one
    // leaves the slot to the spinner.
    if (!_busy) qkDrawIcon(p, QRectF(x, (_height - s) / 2.0, s, s), *_icon, s, content);
    x += s + kGap;
  }
  label.draw(p, x, (_height - label.lineHeight()) / 2.0, _label, content);
  x += label.width(_label);
  if (!_keyCap.isEmpty()) {
    x += kGap;
    const QSizeF cap = QkKeyCap::measure(_keyCap);
    QkKeyCap::paint(p, QPointF(x, (_height - cap.height()) / 2.0), _keyCap,
                    _variant == QkButtonVariant::primary, t);
  }
}

}  // namespace qk
