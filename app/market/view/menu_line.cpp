/*
 * Turns menu entries into drawn, clickable lines. An entry is copied into a line widget, sizeHint
 * derives the height from it, and paintEvent lays it out again on each repaint, so a changed entry
 * needs only new geometry and an update. Hover and focus affect just the highlight; a left click
 * or an activation key ends in the onTap callback, which the widget's owner supplies.
 */
#include "market/view/menu_line.h"
#include "market/view/market_accessibility.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "market/view/market_icons.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {
constexpr double kItemHeight = 32;
constexpr double kDividerHeight = 9;
constexpr double kInset = 10;
}  // namespace

std::vector<MenuEntry> compactMenuEntries(std::vector<MenuEntry> entries) {
  // Items are drawn in the compact form by their line (32 high, 10-pixel
  // insets, 12.5-point text); dividers are rebuilt at 9 pixels, whatever
  // height they came with.
  for (MenuEntry& e : entries) {
    // Overwrites a height the entry brought along, so a divider that came with 1 or 17 also ends
    // up at 9.
    if (e.kind == MenuEntry::Kind::divider) e.dividerHeight = kDividerHeight;
  }
  return entries;
}

void styleMarketMenu(QMenu* menu) {
  // Colours come from the menu's parent and are written into the style sheet as text, so a theme
  // change shows only after another call.
  const QkColorTokens& t = QkStyleContext::qk(menu->parentWidget());
  menu->setMinimumWidth(250);
  menu->setMaximumWidth(270);
  menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 10px; "
                                     "padding: 5px; }")
                          .arg(t.color(QkColorRole::overlay).name(), t.color(QkColorRole::divider).name()));
}

MenuLineWidget::MenuLineWidget(const MenuEntry& entry, QWidget* parent) : QWidget(parent), _e(entry) {
  installMarketAccessibility();
  setObjectName(entry.key);
  setMouseTracking(true);
  setAccessibleName(entry.detail.isEmpty() ? entry.label : entry.label + QStringLiteral(", ") + entry.detail);
  // Titles, dividers and disabled items get no focus policy, so Tab and clicks pass focus by them.
  if (entry.kind == MenuEntry::Kind::item && entry.enabled) setFocusPolicy(Qt::StrongFocus);
}

// The object name stays as the constructor set it, hence the same key. A detail gained or lost
// changes the height, so the layout is told before the repaint.
void MenuLineWidget::setEntry(const MenuEntry& entry) {
  _e = entry;
  setAccessibleName(entry.detail.isEmpty() ? entry.label : entry.label + QStringLiteral(", ") + entry.detail);
  updateGeometry();
  update();
}

QSize MenuLineWidget::sizeHint() const {
  if (_e.kind == MenuEntry::Kind::divider) return {250, int(_e.dividerHeight > 0 ? _e.dividerHeight : kDividerHeight)};
  double h = kItemHeight;
  // Reserves 8 pixels above and below, one label line and two detail lines; paintEvent uses the
  // same 8-pixel top and line heights, so change both together.
  if (!_e.detail.isEmpty()) h = std::max(h, 8 + QkText::ui(12.5).lineHeight() + QkText::ui(11.5, {.height = 1.35}).lineHeight() * 2 + 8);
  return {250, int(std::ceil(h))};
}

void MenuLineWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QkColorTokens& t = QkStyleContext::qk(this);
  if (_e.kind == MenuEntry::Kind::divider) {
    p.fillRect(QRectF(0, height() / 2.0, width(), 1), t.color(QkColorRole::divider));
    return;
  }
  const bool active = _e.kind == MenuEntry::Kind::item && _e.enabled;
  if (active && (_hover || hasFocus())) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.color(QkColorRole::surfaceRaised));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  // A title keeps the primary colour even when its entry is disabled.
  const QColor text = _e.enabled || _e.kind == MenuEntry::Kind::title ? t.color(QkColorRole::textPrimary)
                                                                      : t.color(QkColorRole::textDisabled);
  double x = kInset;
  if (_e.icon) {
    p.setFont(QkFonts::iconFont(15));
    p.setPen(_e.iconRole ? t.color(*_e.iconRole) : text);
    const char32_t icon = *_e.icon;
    p.drawText(QRectF(x, (height() - 20) / 2.0, 16, 20), Qt::AlignCenter, QString::fromUcs4(&icon, 1));
    x += 16 + 10;
  }
  // The right edge moves left past each trailing part, and the label gets what remains. At width
  // 250 with an icon, a chevron and a 40-pixel hint: 240, then 214, then 158; the label starts at
  // 36 and has 122 pixels.
  double right = width() - kInset;
  const QkTextStyle small = QkText::ui(11.5, {.height = 1.35});
  if (_e.chevron) {
    p.setFont(QkFonts::iconFont(14));
    p.setPen(t.color(QkColorRole::textSecondary));
    p.drawText(QRectF(right - 14, 0, 14, height()), Qt::AlignCenter, QString::fromUcs4(&market_icons::chevronRight, 1));
    right -= 14 + 12;
  }
  if (!_e.accentHint.isEmpty()) {
    const double w = small.width(_e.accentHint);
    small.drawIn(p, QRectF(right - w, 0, w, height()), _e.accentHint, t.color(QkColorRole::accent), Qt::AlignRight);
    right -= w + 16;
  }
  if (!_e.hint.isEmpty()) {
    const double w = small.width(_e.hint);
    small.drawIn(p, QRectF(right - w, 0, w, height()), _e.hint, t.color(QkColorRole::textSecondary), Qt::AlignRight);
    right -= w + 16;
  }
  const QkTextStyle label = _e.kind == MenuEntry::Kind::title || !_e.accentHint.isEmpty()
                                ? QkText::ui(12.5, {.weight = 600})
                                : QkText::ui(12.5);
  // Trailing texts wider than the line would make this negative; zero keeps the rectangle and the
  // eliding valid.
  const double w = std::max(0.0, right - x);
  if (_e.detail.isEmpty()) {
    label.drawIn(p, QRectF(x, 0, w, height()), QFontMetricsF(label.font).elidedText(_e.label, Qt::ElideRight, w), text,
                 Qt::AlignLeft);
  } else {
    label.draw(p, x, 8, _e.label, text);
    // The detail line wraps under the label (plain text).
    p.setFont(small.font);
    p.setPen(t.color(QkColorRole::textSecondary));
    p.drawText(QRectF(x, 8 + label.lineHeight(), w, height() - 8 - label.lineHeight()),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _e.detail);
  }
}

void MenuLineWidget::mouseReleaseEvent(QMouseEvent* e) {
  // Qt sends the release to the widget that was pressed, even outside it, so dragging off the line
  // before letting go cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
}

void MenuLineWidget::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && onTap) {
    onTap();
    return;
  }
  // Other keys go to the base class, which leaves them unaccepted so that the parent can handle
  // them.
  QWidget::keyPressEvent(e);
}

void MenuLineWidget::enterEvent(QEnterEvent*) {
  _hover = true;
  update();
}

void MenuLineWidget::leaveEvent(QEvent*) {
  _hover = false;
  update();
}

}  // namespace qk
