/*
 * Shows a column of text rows and runs the chosen item's action, by pointer or on behalf of a
 * caller that handles the keys. The menu owns the items, the selection and the highlight; each row
 * keeps only a pointer to the menu and its index, and reads its item from there whenever it
 * measures or paints. A caller moves the highlight by passing the result of nextEnabled() to
 * setHighlighted(), then runs the row with activateHighlighted(). Row measuring and painting share
 * the same wrapping and width sums, so the height matches the lines drawn.
 */
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_popup.h"

#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr double kPanelPad = 6;
constexpr double kRowPadH = 10;
constexpr double kRowRadius = 8;
constexpr double kHintGap = 8;
constexpr double kTrailingGap = 12;

QkTextStyle menuLabelStyle() { return QkText::ui(14); }
QkTextStyle menuNumStyle() { return QkText::num(13); }

// Wraps `text` into lines no wider than `width`.
QStringList wrapLines(const QString& text, const QFont& font, double width) {
  QStringList lines;
  QTextLayout layout(text, font);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // A width below 1 is raised to 1, so a very narrow row still gets a usable line width.
    line.setLineWidth(std::max(1.0, width));
    // Trimming drops the space left at a wrap point, so a hint placed after the last line sits
    // next to its visible text.
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  // There is at least one entry even for empty text; paintEvent() calls lines.last() and relies on
  // it.
  if (lines.isEmpty()) lines << QString();
  return lines;
}

class MenuRow : public QkPressable {
 public:
  MenuRow(const QkMenu* menu, int index, QWidget* parent)
      : QkPressable(parent), _menu(menu), _index(index) {
    setObjectName(QStringLiteral("qk-menu-row"));
    // Rows never take the focus; the keyboard position is the menu's highlight instead.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Reads from the menu during construction, so the menu's items must be filled before it
    // creates its rows.
    const QkMenuItem& it = item();
    setAccessibleName(it.label);
    // The widget stays enabled even for a disabled item; canTap() and the text colours carry the
    // item's own state.
    setEnabled(true);
  }
  const QkMenuItem& item() const { return _menu->items()[_index]; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    const int lines = int(wrapLines(item().label, menuLabelStyle().font, labelWidth(w)).size());
    const double content = lines * menuLabelStyle().lineHeight();
    return int(std::ceil(std::max(_menu->rowHeight(), content + 8)));
  }
  // The width at which the label fits on one line with its hint and trailing text. Wrapping begins
  // only when the menu gets less than this.
  QSize sizeHint() const override {
    const QkMenuItem& it = item();
    double w = 2 * kRowPadH + menuLabelStyle().width(it.label);
    if (!it.hint.isEmpty()) w += kHintGap + menuNumStyle().width(it.hint);
    if (!it.trailing.isEmpty()) w += kTrailingGap + menuNumStyle().width(it.trailing);
    return {int(std::ceil(w)), int(std::ceil(_menu->rowHeight()))};
  }

 protected:
  bool canTap() const override { return item().enabled; }

 public:
  void run() { activate(); }

 protected:
  void onTap() override {
    // An item without an action is allowed; tapping it does nothing here.
    if (item().onTap) item().onTap();
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    const QkMenuItem& it = item();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The selected row keeps its background even when disabled, while a highlight shows only on an
    // enabled row.
    if (_menu->isRowSelected(_index) || (_menu->highlighted() == _index && it.enabled)) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.color(QkColorRole::surfaceRaised));
      p.drawRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    }
    const QkTextStyle ls = menuLabelStyle();
    const QkTextStyle ns = menuNumStyle();
    const QStringList lines = wrapLines(it.label, ls.font, labelWidth(width()));
    const double block = lines.size() * ls.lineHeight();
    double top = (height() - block) / 2.0;
    double x = kRowPadH;
    const QColor labelColor = t.color(it.enabled ? QkColorRole::textPrimary : QkColorRole::textDisabled);
    for (const QString& line : lines) {
      ls.draw(p, x, top, line, labelColor);
      top += ls.lineHeight();
    }
    if (!it.hint.isEmpty()) {
      const double lastW = ls.width(lines.last());
      // After the loop `top` is one line past the end, so one line height is taken off to return
      // to the last line. The smaller number font is then centred in it: heights of 20 and 16
      // shift the hint down by 2.
      ns.draw(p, x + lastW + kHintGap, top - ls.lineHeight() + (ls.lineHeight() - ns.lineHeight()) / 2,
              it.hint, t.color(it.enabled ? QkColorRole::textSecondary : QkColorRole::textDisabled));
    }
    if (!it.trailing.isEmpty()) {
      // fromRgba() keeps the alpha part of the colour, which QColor's plain QRgb constructor
      // ignores.
      const QColor c = it.trailingColor ? QColor::fromRgba(*it.trailingColor)
                                        : t.color(QkColorRole::textPrimary);
      ns.draw(p, width() - kRowPadH - ns.width(it.trailing), (height() - ns.lineHeight()) / 2,
              it.trailing, c);
    }
  }

 private:
  // What is left for the label: a row 200 wide with a trailing text of 30 and no hint gives 200 -
  // 20 - 12 - 30 = 138. The floor of 20 keeps wrapping workable in a row too narrow for its parts.
  double labelWidth(int rowWidth) const {
    const QkMenuItem& it = item();
    double w = rowWidth - 2 * kRowPadH;
    if (!it.hint.isEmpty()) w -= kHintGap + menuNumStyle().width(it.hint);
    if (!it.trailing.isEmpty()) w -= kTrailingGap + menuNumStyle().width(it.trailing);
    return std::max(20.0, w);
  }
  const QkMenu* _menu;
  int _index;
};

}  // namespace

QkMenu::QkMenu(double rowHeight, const QList<QkMenuItem>& items, std::optional<int> selectedIndex,
               QWidget* parent)
    : QWidget(parent), _rowHeight(rowHeight), _items(items), _selectedIndex(selectedIndex) {
  setObjectName(QStringLiteral("qk-menu"));
  setAttribute(Qt::WA_NoSystemBackground);
  setGraphicsEffect(new QkOverlayShadowEffect(this));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(int(kPanelPad), int(kPanelPad), int(kPanelPad), int(kPanelPad));
  col->setSpacing(0);
  for (int i = 0; i < _items.size(); ++i) {
    // Rows are created in item order, so one index serves both `_items` and `_rows`. The menu is
    // also the parent, so the pointer a row holds outlives the row.
    auto* row = new MenuRow(this, i, this);
    _rows << row;
    col->addWidget(row);
  }
}

void QkMenu::paintEvent(QPaintEvent*) { qkPaintPanel(this, rect()); }

void QkMenu::setHighlighted(std::optional<int> row) {
  // An index outside the list clears the highlight, which keeps every later use of `_highlighted`
  // as an index in range.
  if (row && (*row < 0 || *row >= _items.size())) row.reset();
  if (row == _highlighted) return;
  const std::optional<int> was = _highlighted;
  _highlighted = row;
  // Both the row that lost the highlight and the one that gained it need a repaint.
  for (const std::optional<int>& i : {was, row})
    if (i) _rows[*i]->update();
}

std::optional<int> QkMenu::nextEnabled(int step, bool wrap) const {
  const int n = int(_items.size());
  if (n == 0 || step == 0) return std::nullopt;
  step = step > 0 ? 1 : -1;
  // With no highlight the walk starts just outside the list, so its first step lands on row 0
  // going down or on row n - 1 going up.
  int i = _highlighted ? *_highlighted : (step > 0 ? -1 : n);
  for (int tried = 0; tried < n; ++tried) {
    i += step;
    if (i < 0 || i >= n) {
      if (!wrap) return _highlighted;
      // With 3 rows, stepping down from 2 gives 3 and (3 + 3) % 3 = 0; stepping up from 0 gives -1
      // and then 2. Adding n first keeps the remainder from being negative.
      i = (i + n) % n;
    }
    if (_items[i].enabled) return i;
  }
  // At most n rows are tried, so the walk ends even when all are disabled; the current highlight
  // then comes back unchanged.
  return _highlighted;
}

bool QkMenu::activateHighlighted() {
  if (!_highlighted || !_items[*_highlighted].enabled) return false;
  static_cast<MenuRow*>(_rows[*_highlighted])->run();
  return true;
}

}  // namespace qk
