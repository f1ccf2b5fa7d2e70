/*
 * Paints two small pressable controls: an add button, with a centred plus and label over a dashed
 * outline, and a remove mark that is a single glyph. Both pass onTap to a stored function, which
 * may be empty. Sampling the dashes along the path is the expensive part, so the outline is kept
 * in a pixmap: resizeEvent drops it, and paintEvent rebuilds it when it is missing or when the
 * border colour or the screen scale has changed.
 */
#include "qk_ui/components/qk_add_button.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {
constexpr double kAddHeight = 44;
constexpr double kAddGlyph = 16;
constexpr double kAddGap = 6;
QkTextStyle addLabelStyle() { return kit::ui(14, 500); }
}  // namespace

QkAddButton::QkAddButton(const QString& label, QWidget* parent) : QkPressable(parent), _label(label) {
  setObjectName(QStringLiteral("qk-add-button"));
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(label);
}

// The cached outline stays, since it does not depend on the text.
void QkAddButton::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

void QkAddButton::setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

QSize QkAddButton::sizeHint() const {
  // The 24 of spare width exceeds the 16 that paintEvent reserves, so a label is not cut at the
  // hinted width.
  const double w = kAddGlyph + kAddGap + addLabelStyle().width(_label) + 24;
  return {int(std::ceil(w)), int(kAddHeight)};
}

// Narrower than most labels need: the button may shrink to a square, and the label is elided.
QSize QkAddButton::minimumSizeHint() const { return {int(kAddHeight), int(kAddHeight)}; }

void QkAddButton::onTap() {
  if (_onTap) _onTap();
}

QPainterPath QkAddButton::dashedOutline(const QSizeF& size) {
  QPainterPath outline;
  // The half-pixel inset puts the 1 px pen on whole pixels and keeps the stroke inside the box.
  outline.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  QPainterPath dashes;
  const double length = outline.length();
  for (double at = 0; at < length; at += 6) {
    // The last dash stops at the end of the path. For a length of 98 it starts at 96 and is 2 long
    // instead of 3.
    const double end = std::min(at + 3, length);
    // Sample the dash along the path so it follows the rounded corners.
    const int steps = 4;
    for (int i = 0; i <= steps; ++i) {
      const QPointF pt = outline.pointAtPercent(outline.percentAtLength(at + (end - at) * i / steps));
      if (i == 0) dashes.moveTo(pt);
      else dashes.lineTo(pt);
    }
  }
  return dashes;
}

// A null pixmap is the sign for paintEvent to rebuild.
void QkAddButton::resizeEvent(QResizeEvent*) { _outline = QPixmap(); }

void QkAddButton::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  const qreal dpr = devicePixelRatioF();
  if (_outline.isNull() || _outlineColor != t.borderStrong || _outline.devicePixelRatio() != dpr) {
    _outlineColor = t.borderStrong;
    // The pixmap is sized in device pixels: 300 by 44 at scale 2 gives 600 by 88. The ratio is set
    // before the painter opens, so the outline can still be drawn in logical coordinates.
    _outline = QPixmap((QSizeF(size()) * dpr).toSize());
    _outline.setDevicePixelRatio(dpr);
    _outline.fill(Qt::transparent);
    QPainter op(&_outline);
    op.setRenderHint(QPainter::Antialiasing);
    op.setPen(QPen(QColor::fromRgba(t.borderStrong), 1, Qt::SolidLine, Qt::FlatCap));
    op.setBrush(Qt::NoBrush);
    op.drawPath(dashedOutline(QSizeF(size())));
  }
  p.drawPixmap(0, 0, _outline);
  p.setRenderHint(QPainter::Antialiasing);
  const QkTextStyle s = addLabelStyle();
  const QColor c = t.color(QkColorRole::textPrimary);
  // Caps the label so that glyph, gap and text stay inside the button: at a width of 200 the label
  // gets at most 162.
  const double labelW = std::min(s.width(_label), std::max(0.0, width() - kAddGlyph - kAddGap - 16));
  const double row = kAddGlyph + kAddGap + labelW;
  double x = (width() - row) / 2.0;
  qkDrawIcon(p, QRectF(x, (kAddHeight - kAddGlyph) / 2, kAddGlyph, kAddGlyph), QkGlyph::plus,
             kAddGlyph, c);
  x += kAddGlyph + kAddGap;
  // The extra 0.5 keeps rounding from eliding a label that fits exactly.
  const QString shown = QFontMetricsF(s.font).elidedText(_label, Qt::ElideRight, labelW + 0.5);
  s.draw(p, x, (kAddHeight - s.lineHeight()) / 2, shown, c);
}

QkRemoveMark::QkRemoveMark(const QString& semanticLabel, QWidget* parent) : QkPressable(parent) {
  setObjectName(QStringLiteral("qk-remove-mark"));
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(semanticLabel);
}

void QkRemoveMark::setSemanticLabel(const QString& label) { setAccessibleName(label); }
void QkRemoveMark::setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

QSize QkRemoveMark::sizeHint() const { return {14, 14}; }

void QkRemoveMark::onTap() {
  if (_onTap) _onTap();
}

void QkRemoveMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  qkDrawIcon(p, QRectF(rect()), QkGlyph::close, 14,
             QkStyleContext::qk(this).color(QkColorRole::textSecondary));
}

}  // namespace qk
