/*
 * Draws and drives the toolbox's row of tabs and the narrow rail that opens the Market Watch.
 * setTabs() fits a pool of reused buttons to the given list, and a press travels from a button
 * through its handler to the header's select callback. A press changes neither the selection nor
 * the open state here: the callbacks report it, and the new state comes in through setTabs() and
 * setOpen().
 */
#include "shell/shell_toolbox_header.h"
#include "l10n/texts_at.h"

#include "qk_ui/components/qk_accessibility.h"
#include "qk_ui/components/qk_focus_follow.h"
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "shell/shell_texts.h"

namespace qk {

namespace {

constexpr char32_t kIconHideToolbox = 0xF1F5;
constexpr char32_t kIconShowToolbox = 0xF1FD;
constexpr char32_t kIconMarketWatch = 0xF428;


QkTextStyle tabLabelStyle() { return QkText::ui(12.5, {.weight = 500}); }
QkTextStyle tabCountStyle() { return QkText::num(11, {.weight = 600}); }

// Both key handlers below call activate() for the first press of these keys only; the auto-repeats
// of a held key go on to the base class.
bool isActivateKey(const QKeyEvent* e) {
  return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
}

}  // namespace

// ---- ToolboxTabButton ----

ToolboxTabButton::ToolboxTabButton(QWidget* parent) : QkPressable(parent) {
  setCursor(Qt::PointingHandCursor);
  // A Tab stop; a click acts without taking the focus, as the kit's buttons.
  setFocusPolicy(Qt::TabFocus);
  // Inside its box: the header has no room around the tabs.
  qkRingOnFocus(this, 6, -2);
}

// Buttons are reused for other tabs, so all that depends on the tab is set again, the object name
// included. A new label or count changes sizeHint(), and without updateGeometry() the layout would
// keep the old width.
void ToolboxTabButton::setTab(const ShellToolboxTab& tab, bool selected) {
  _tab = tab;
  _selected = selected;
  setObjectName(QStringLiteral("toolbox-tab-") + toolboxTabName(tab.tab));
  setAccessibleName(tab.label);
  // An invalid QVariant removes the dynamic property instead of storing an empty value.
  setProperty("_qk_expanded", QVariant());
  setProperty(kQkSelected, selected);
  updateGeometry();
  update();
}

QSize ToolboxTabButton::sizeHint() const {
  // Has to agree with paintEvent(): 10 px on each side and, with a count, a 6 px gap before the
  // digits. A 40.3 px label alone gives 60.3, rounded up to 61 so the text keeps its full width.
  double w = 20 + tabLabelStyle().width(_tab.label);
  if (_tab.count) w += 6 + tabCountStyle().width(QString::number(*_tab.count));
  return {int(std::ceil(w)), ShellToolboxHeader::kHeight};
}

void ToolboxTabButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QkTextStyle label = tabLabelStyle();
  const double top = (height() - label.lineHeight()) / 2;
  label.draw(p, 10, top, _tab.label, QkStyleContext::color(this, _selected ? QkColorRole::textPrimary : QkColorRole::textSecondary));
  if (_tab.count) {
    // The count has a smaller font than the label, so it is centred by its own line height.
    const QkTextStyle count = tabCountStyle();
    count.draw(p, 10 + label.width(_tab.label) + 6, (height() - count.lineHeight()) / 2,
               QString::number(*_tab.count), QkStyleContext::color(this, QkColorRole::accentText));
  }
  if (_selected) p.fillRect(QRectF(0, height() - 2, width(), 2), QkStyleContext::color(this, QkColorRole::accentText));
}

void ToolboxTabButton::keyPressEvent(QKeyEvent* e) {
  if (isActivateKey(e) && !e->isAutoRepeat()) {
    activate();
    e->accept();
    return;
  }
  QkPressable::keyPressEvent(e);
}

// ---- ShellToolboxHeader ----

ShellToolboxHeader::ShellToolboxHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("toolbox-header"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(4);
  // The stretch holds the toggle at the right end; _rebuild() inserts the tabs in front of it.
  row->addStretch(1);
  _toggle = new QkIconButton(kIconHideToolbox, QString(), this);
  _toggle->setObjectName(QStringLiteral("toolbox-toggle"));
  _toggle->setIconSize(16);
  _toggle->setFixedSize(28, 28);
  // _onToggle is read at the press, so it can be set after construction.
  _toggle->setOnPressed([this] {
    if (_onToggle) _onToggle();
  });
  row->addWidget(_toggle);
  _retranslate();
  followShellTexts(this, [this] { _retranslate(); });
}

void ShellToolboxHeader::setTabs(QList<ShellToolboxTab> tabs, ToolboxTab selected) {
  // The check for buttons lets a first call through even if its arguments equal the members'
  // initial values.
  if (tabs == _tabs && selected == _selected && !_buttons.isEmpty()) return;
  _tabs = std::move(tabs);
  _selected = selected;
  _rebuild();
}

void ShellToolboxHeader::_rebuild() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Buttons are dropped or added only for the difference in number, so the others stay in place.
  // deleteLater() matters because the select callback may lead back here while a button is still
  // handling its press.
  while (_buttons.size() > _tabs.size()) {
    ToolboxTabButton* b = _buttons.takeLast();
    row->removeWidget(b);
    b->deleteLater();
  }
  while (_buttons.size() < _tabs.size()) {
    auto* b = new ToolboxTabButton(this);
    // The index equals the number of tabs already in the row, which puts the new one after them
    // and before the stretch.
    row->insertWidget(_buttons.size(), b);
    _buttons << b;
  }
  for (int i = 0; i < _tabs.size(); ++i) {
    const ToolboxTab tab = _tabs[i].tab;
    _buttons[i]->setTab(_tabs[i], tab == _selected);
    // Set on each rebuild, since the button at this position may now stand for another tab.
    _buttons[i]->setOnPressed([this, tab] {
      if (_onSelect) _onSelect(tab);
    });
  }
}

// Records the state and updates the toggle; it does not call _onToggle, so the owner can call it
// from that callback without a loop.
void ShellToolboxHeader::setOpen(bool open) {
  if (open == _open) return;
  _open = open;
  _retranslate();
}

void ShellToolboxHeader::_retranslate() {
  const AppLocalizations& l = textsAt(this);
  const QString label = _open ? l.shellHideToolbox() : l.shellShowToolbox();
  _toggle->setIcon(_open ? kIconHideToolbox : kIconShowToolbox);
  _toggle->setSemanticLabel(label);
  _toggle->setToolTip(label);
}

// QWidget ignores a press by default, which would pass it and the release that follows to the
// parent. Accepting it brings the release here.
void ShellToolboxHeader::mousePressEvent(QMouseEvent* e) { e->accept(); }

// A release outside the header does nothing, so a press can be called off by dragging away. While
// the toolbox is open, clicks on the bare header are swallowed.
void ShellToolboxHeader::mouseReleaseEvent(QMouseEvent* e) {
  // The closed toolbox opens from anywhere on its header.
  if (!_open && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onToggle) _onToggle();
  e->accept();
}

// ---- MarketWatchRail ----

MarketWatchRail::MarketWatchRail(std::function<void()> open, QWidget* parent)
    : QkPressable(parent), _open(std::move(open)) {
  setObjectName(QStringLiteral("market-watch-rail"));
  setFixedWidth(kWidth);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  _retranslate();
  followShellTexts(this, [this] {
    _retranslate();
    update();
  });
}

void MarketWatchRail::_retranslate() {
  const QString label = textsAt(this).shellShowMarketWatch();
  setToolTip(label);
  setAccessibleName(label);
}

void MarketWatchRail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QkStyleContext::color(this, isHovered() ? QkColorRole::surfaceRaised : QkColorRole::surface));
  p.fillRect(QRectF(width() - 1, 0, 1, height()), QkStyleContext::color(this, QkColorRole::divider));
  const QColor ink = QkStyleContext::color(this, isHovered() ? QkColorRole::textPrimary : QkColorRole::textSecondary);
  qkDrawIcon(p, QRectF((width() - 16) / 2.0, 12, 16, 16), kIconMarketWatch, 16, ink);
  const QkTextStyle st = QkText::ui(12.5, {.weight = 600});
  // After the turn, text runs down and its line height extends to the left, so the origin is the
  // column's right edge. With a 16 px line in the 36 px rail, x is 18 + 8 = 26 and the text covers
  // 26 back to 10.
  p.save();
  // A quarter turn clockwise, 10 px below the icon.
  p.translate(width() / 2.0 + st.lineHeight() / 2, 12 + 16 + 10);
  p.rotate(90);
  st.draw(p, 0, 0, textsAt(this).shellMarketWatch(), ink);
  p.restore();
  // Drawn after restore(), in unrotated coordinates. The 1 px inset keeps the whole 2 px stroke
  // inside the rail.
  if (_focusHighlight) {
    p.setPen(QPen(QkStyleContext::color(this, QkColorRole::accentText), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
}

void MarketWatchRail::keyPressEvent(QKeyEvent* e) {
  if (isActivateKey(e) && !e->isAutoRepeat()) {
    activate();
    e->accept();
    return;
  }
  QkPressable::keyPressEvent(e);
}

void MarketWatchRail::focusInEvent(QFocusEvent* e) {
  // Focus taken by a click shows no frame. OtherFocusReason is included because a plain setFocus()
  // call uses it.
  _focusHighlight = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                    e->reason() == Qt::OtherFocusReason;
  update();
  QkPressable::focusInEvent(e);
}

void MarketWatchRail::focusOutEvent(QFocusEvent* e) {
  _focusHighlight = false;
  update();
  QkPressable::focusOutEvent(e);
}

}  // namespace qk
