/*
 * Draws a pill-shaped chip that shows either a label or an icon, with a ring when selected.
 * Setters that affect its look or name end in changed(), which refreshes the accessible name, the
 * layout and the painting. The sizes come from the inline getters in the header, so the hint and
 * the painting follow the same form.
 */
#include "qk_ui/components/qk_chip.h"

#include <QPainter>
#include <cmath>

#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

QkChip::QkChip(const QString& label, QWidget* parent) : QkPressable(parent), _label(label) {
  setObjectName(QStringLiteral("qk-chip"));
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  changed();
}

void QkChip::setLabel(const QString& label) { _label = label; changed(); }
void QkChip::setIcon(std::optional<char32_t> icon) { _icon = icon; changed(); }
void QkChip::setSelected(bool selected) { _selected = selected; changed(); }
void QkChip::setCompact(bool compact) { _compact = compact; changed(); }
void QkChip::setLarge(bool large) { _large = large; changed(); }
void QkChip::setSemanticLabel(const QString& label) { _semanticLabel = label; changed(); }
// Nothing drawn or measured depends on the action, so changed() is not needed.
void QkChip::setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

void QkChip::changed() {
  setAccessibleName(!_semanticLabel.isEmpty() ? _semanticLabel : _label);
  updateGeometry();
  update();
}

// An icon replaces the label on screen; 15 is the size paintEvent draws it at. The label still
// serves as the accessible name.
double QkChip::contentWidth() const {
  if (_icon) return 15;
  return kit::num(textSize(), 600).width(_label);
}

QSize QkChip::sizeHint() const {
  // In the default form a 20 wide label gives 20 + 22 = 42 by 30.
  return {int(std::ceil(contentWidth() + 2 * paddingH())), int(std::ceil(chipHeight()))};
}

void QkChip::onTap() {
  if (_onTap) _onTap();
}

void QkChip::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, width(), chipHeight());
  const double r = box.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(t.color(QkColorRole::surfaceRaised));
  p.drawRoundedRect(box, r, r);
  const QColor content = t.color(_selected ? QkColorRole::textPrimary : QkColorRole::textSecondary);
  if (_icon) {
    qkDrawIcon(p, box, *_icon, 15, content);
  } else {
    kit::num(textSize(), 600).drawIn(p, box, _label, content);
  }
  if (_selected) {
    p.setPen(QPen(t.color(QkColorRole::accentText), 1.5));
    p.setBrush(Qt::NoBrush);
    // Half of the 1.5 px pen, so the ring stays inside the pill: a 30 high chip gets an edge 28.5
    // high with a radius of 14.25.
    const QRectF edge = box.adjusted(0.75, 0.75, -0.75, -0.75);
    p.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);
  }
}

}  // namespace qk
