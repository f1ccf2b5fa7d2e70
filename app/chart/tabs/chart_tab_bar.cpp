/*
 * Shows the chart tabs as a horizontally scrolling row of chips, with optional buttons for the
 * tile layout at the right. Data runs one way: the controller's changed signal leads to a rebuild,
 * which turns its tabs into items and lets the keyed rows match them to chips by id. Clicks run
 * the other way, as calls on the controller; chips and buttons do not mark themselves but wait for
 * the rebuild that follows. The controller is watched through a QPointer, so a late click or
 * rebuild after its end does nothing.
 */
#include "chart/tabs/chart_tab_bar.h"
#include "core/outside_text.h"

#include "chart/chart_names.h"
#include "chart/tabs/chart_tabs_controller.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace qk {

// The chip's width and accessible name are both taken from this string, so a change of format also
// changes the size of the tabs.
QString chartTabText(const ChartTabState& tab) {
  return neutralisedBidi(tab.symbol) + QStringLiteral(" · ") + timeframeLabel(tab.timeframe);
}

namespace {

constexpr char32_t kIconClose = 0xF59E;
constexpr char32_t kIconPlus = 0xF45E;
constexpr char32_t kIconOne = 0xF1B7;   // square
constexpr char32_t kIconTwo = 0xF1BA;   // columns
constexpr char32_t kIconFour = 0xF2D6;  // grid


// A tile-layout button of the bar.
class LayoutButton : public QWidget {
 public:
  LayoutButton(char32_t icon, bool current, std::function<void()> onPress, QWidget* parent)
      : QWidget(parent), _icon(icon), _current(current), _onPress(std::move(onPress)) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    if (_current) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.color(QkColorRole::surfaceRaised));
      p.drawRoundedRect(rect(), 7, 7);
    }
    qkDrawIcon(p, QRectF(6, 6, 16, 16), _icon, 16,
               t.color(_current ? QkColorRole::accentText : QkColorRole::textSecondary));
  }
  // Fires on a release inside the button, so dragging off cancels the press. The highlight changes
  // only when the bar calls setCurrent.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onPress) _onPress();
  }

 public:
  // The bar calls this for each button on every controller change; the early return saves
  // repainting those that stay the same.
  void setCurrent(bool current) {
    if (_current == current) return;
    _current = current;
    update();
  }

 private:
  char32_t _icon;
  bool _current;
  std::function<void()> _onPress;
};

}  // namespace

// What one chip of the strip shows: a tab, or the new-tab button.
struct ChartTabItem {
  // Also the key that ties an item to its chip, and the value handed to the click handlers. Real
  // tab ids end in a number, so "chart-tab-new" cannot clash with one.
  QString id;  // the tab id, or "chart-tab-new"
  QString text;
  bool active = false;
  bool closable = false;
  bool plus = false;
};

// One tab (or the new-tab button) in its tab shape. Kept by its tab id: a
// change of symbol, timeframe or selection only sets it anew.
class ChartTabChip : public QWidget {
 public:
  // The handlers receive the id as an argument instead of capturing it, so they stay right when
  // set() gives the chip a new item.
  ChartTabChip(const ChartTabItem& item, std::function<void(const QString&)> onSelect,
          std::function<void(const QString&)> onClose, QWidget* parent)
      : QWidget(parent), _onSelect(std::move(onSelect)), _onClose(std::move(onClose)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(28);
    _line = new QWidget(this);
    // This child paints nothing; it only marks where the active line is, and the visible line is
    // drawn in paintEvent. It covers the chip's top 2 px, so it has to let the mouse through.
    _line->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cross carries the close tooltip; its clicks reach the chip.
    _cross = new QWidget(this);
    _cross->setObjectName(QStringLiteral("chart-tab-close"));
    _cross->setAttribute(Qt::WA_NoSystemBackground);
    set(item);
    qkBindTexts(this, [this](const AppLocalizations& l) { applyTexts(l); });
  }

  const QString& text() const { return _item.text; }
  void set(const ChartTabItem& item) {
    _item = item;
    setObjectName(item.id);
    // Must come before the geometry below, because both the line and closeBox() read width().
    // Rounding up keeps a fractional text width from being cut: a closable chip with 52.3 px of
    // text needs 10 + 52.3 + 20 + 10 = 92.3 and gets 93.
    setFixedWidth(int(std::ceil(contentWidth())));
    _line->setObjectName(item.active ? QStringLiteral("chart-tab-active-line") : QString());
    _line->setGeometry(0, 0, width(), 2);
    _line->setVisible(item.active);
    // Grows the 12-px box by 4 px on each side to 20 by 20. The hit test in mouseReleaseEvent uses
    // the same margin, so the tooltip and the closing area agree.
    const QRect cross = closeBox().adjusted(-4, -4, 4, 4).toAlignedRect();
    _cross->setGeometry(cross);
    _cross->setVisible(item.closable);
    // The texts depend on the item's closable and plus flags, so a new item needs them applied
    // again, not only a change of language.
    applyTexts(textsAt(this));
    update();
  }
  void applyTexts(const AppLocalizations& l) {
    _cross->setToolTip(_item.closable ? l.chartTabClose() : QString());
    // Has to be set before the accessible name, which reads it back for the new-tab chip.
    setToolTip(_item.plus ? l.chartTabNew() : QString());
    setAccessibleName(_item.plus ? toolTip() : _item.text);
  }

  // 10 px of padding on each side; a closable chip adds an 8-px gap and the 12-px cross. The
  // new-tab chip is always 10 + 12 + 10 = 32 px wide.
  double contentWidth() const {
    if (_item.plus) return 10 + 12 + 10;
    const QFontMetricsF fm(QkText::ui(12).font);
    return 10 + fm.horizontalAdvance(_item.text) + (_item.closable ? 8 + 12 : 0) + 10;
  }
  // Measured from the right edge, so it is valid only once the width is set. In a 93-px chip it
  // starts at x = 93 - 22 = 71 and y = 8.
  QRectF closeBox() const { return QRectF(width() - 10 - 12, (28 - 12) / 2.0, 12, 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    if (_item.active) {
      QPainterPath path;
      // Converted to QRectF so that right() and bottom() are the true edges; QRect's versions lie
      // one pixel short.
      const QRectF r = rect();
      // Runs from the bottom left up and around: square corners at the bottom, where the tab meets
      // the chart, and 7-px curves at the top.
      path.moveTo(r.bottomLeft());
      path.lineTo(r.left(), r.top() + 7);
      path.quadTo(r.topLeft(), QPointF(r.left() + 7, r.top()));
      path.lineTo(r.right() - 7, r.top());
      path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 7));
      path.lineTo(r.bottomRight());
      path.closeSubpath();
      p.fillPath(path, t.color(QkColorRole::bg));
      p.save();
      // Clips the 2-px accent line to the rounded top corners. The restore lifts the clip again
      // before the text is drawn.
      p.setClipPath(path);
      p.fillRect(QRectF(0, 0, width(), 2), t.color(QkColorRole::accentText));
      p.restore();
    }
    const QColor fg = t.color(_item.active ? QkColorRole::textPrimary : QkColorRole::textSecondary);
    if (_item.plus) {
      qkDrawIcon(p, QRectF(10, (height() - 12) / 2.0, 12, 12), kIconPlus, 12, t.color(QkColorRole::textSecondary));
      return;
    }
    p.setPen(fg);
    p.setFont(QkText::ui(12).font);
    // The width leaves out only the padding. A closable chip's text still ends 8 px before the
    // cross, since contentWidth() added that room.
    p.drawText(QRectF(10, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter, _item.text);
    if (_item.closable) qkDrawIcon(p, closeBox(), kIconClose, 12, fg);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    // Copies: the handler may set this chip anew.
    const QString id = _item.id;
    // The closing area is tested first, because it lies inside the chip and a click there must not
    // also select. In a 93-px chip it spans x from 67 to 87.
    if (_item.closable && closeBox().adjusted(-4, -4, 4, 4).contains(e->position())) {
      if (_onClose) _onClose(id);
    } else if (_onSelect) {
      _onSelect(id);
    }
  }

 private:
  ChartTabItem _item;
  QWidget* _line = nullptr;
  QWidget* _cross = nullptr;
  std::function<void(const QString&)> _onSelect, _onClose;
};

ChartTabBar::ChartTabBar(ChartTabsController& tabs, bool showLayouts, QWidget* parent)
    : QWidget(parent), _tabs(&tabs), _showLayouts(showLayouts) {
  setObjectName(QStringLiteral("chart-tab-strip"));
  setFixedHeight(32);
  auto* outer = new QHBoxLayout(this);
  // The bottom margin of 1 px keeps the divider painted in paintEvent uncovered. With a height of
  // 32, the 28-px chips fill y from 3 to 31 and stand right on it.
  outer->setContentsMargins(8, 0, 8, 1);
  outer->setSpacing(0);
  _column = new QkKeyedColumn(this, QkKeyedColumn::Scrolling::horizontal, Qt::Horizontal);
  _column->setSpacing(2);
  _column->setAutoFillBackground(false);
  _column->scrollArea()->setAutoFillBackground(false);
  _scroll = _column->scrollArea();
  // Captured by copy in the handlers below, so each one can check whether the controller still
  // exists.
  QPointer<ChartTabsController> controller = _tabs;
  _chips = std::make_unique<QkKeyedRows<ChartTabItem, ChartTabChip>>(_column, [controller](const ChartTabItem& it, QWidget* parent) {
    auto* chip = new ChartTabChip(
        it,
        [controller](const QString& id) {
          if (!controller) return;
          // The new-tab chip shares the select handler with the real tabs, and its reserved id
          // tells them apart.
          if (id == QLatin1String("chart-tab-new")) controller->addTab();
          else controller->selectTab(id);
        },
        [controller](const QString& id) { if (controller) controller->closeTab(id); }, parent);
    return chip;
  });
  outer->addWidget(_column->outer(), 1, Qt::AlignBottom);
  _column->outer()->setFixedHeight(28);
  if (_showLayouts) {
    _layouts = new QWidget(this);
    auto* row = new QHBoxLayout(_layouts);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(2);
    // Only keeps space for the line; paintEvent draws it at the same 4-px offset as the left
    // margin above, so the two must change together.
    auto* line = new QWidget(_layouts);
    line->setFixedSize(1, 18);
    row->addWidget(line);
    row->addSpacing(4);
    // Buttons are matched to layouts by position in _rebuild(), so this order must be the same as
    // in the array there.
    const struct {
      ChartTileLayout layout;
      char32_t icon;
    } buttons[] = {{ChartTileLayout::one, kIconOne}, {ChartTileLayout::two, kIconTwo}, {ChartTileLayout::four, kIconFour}};
    for (const auto& b : buttons) {
      // The handlers need their own copy, as the array ends with the constructor.
      const ChartTileLayout layout = b.layout;
      auto* button = new LayoutButton(b.icon, false, [controller, layout] { if (controller) controller->setLayout(layout); },
                                      _layouts);
      button->setObjectName(QStringLiteral("chart-tab-layout-") + chartTileLayoutName(layout));
      qkBindTexts(button, [button, layout](const AppLocalizations& l) {
        button->setToolTip(layout == ChartTileLayout::one   ? l.chartShowOneChart()
                           : layout == ChartTileLayout::two ? l.chartShowTwoCharts()
                                                            : l.chartShowFourCharts());
      });
      // Stored as plain QWidget pointers because the button type is known only in this source;
      // _rebuild() casts them back, so nothing but a LayoutButton may go in.
      _layoutButtons << button;
      row->addWidget(button);
    }
    outer->addWidget(_layouts, 0, Qt::AlignVCenter);
  }
  connect(&tabs, &ChartTabsController::changed, this, [this] { _rebuild(); });
  qkOnThemeChange(this, [this] { update(); });
  // The signal reports only later changes, so the first fill is done by hand.
  _rebuild();
}

// Defined here because the header only forward-declares the type that _chips owns, and deleting it
// needs the full definition.
ChartTabBar::~ChartTabBar() = default;

// Derives the whole strip from the controller's present state, so it can run at any time and any
// number of times.
void ChartTabBar::_rebuild() {
  if (!_tabs) return;
  // Copies: the controller replaces its list on every change.
  const QList<ChartTabState> tabs = _tabs->tabs();
  const QString activeId = _tabs->activeId();
  QList<ChartTabItem> items;
  for (const ChartTabState& tab : tabs) {
    ChartTabItem it;
    it.id = tab.id;
    it.text = chartTabText(tab);
    it.active = tab.id == activeId;
    // Only the active tab gets a cross, and only beside another tab, in step with closeTab(),
    // which refuses to remove the last one. With three tabs one chip is closable; with a single
    // tab none is.
    it.closable = it.active && tabs.size() >= 2;
    items << it;
  }
  ChartTabItem plus;
  plus.id = QStringLiteral("chart-tab-new");
  plus.plus = true;
  items << plus;
  // Matching by id keeps a tab's chip when its symbol, timeframe or selection changes.
  _chips->setItems(items, [](const ChartTabItem& it) { return it.id; });
  if (_layouts) {
    const ChartTileLayout layouts[] = {ChartTileLayout::one, ChartTileLayout::two, ChartTileLayout::four};
    for (int i = 0; i < _layoutButtons.size(); ++i) {
      auto* b = static_cast<LayoutButton*>(_layoutButtons[i]);
      b->setCurrent(_tabs->layout() == layouts[i]);
    }
  }
  update();
}

void ChartTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QkColorTokens& t = QkStyleContext::qk(this);
  p.fillRect(rect(), t.color(QkColorRole::surface));
  p.fillRect(QRect(0, height() - 1, width(), 1), t.color(QkColorRole::divider));
  if (_layouts) {
    // The container's position moves with the bar's width, so it is read at each paint. The 18-px
    // line is centred: (32 - 18) / 2 = 7, so it runs from y = 7 to 25.
    const QPoint at = _layouts->geometry().topLeft();
    p.fillRect(QRect(at.x() + 4, (height() - 18) / 2, 1, 18), t.color(QkColorRole::divider));
  }
}

}  // namespace qk
