#include "chart/chart_language.h"
#include "chart/tabs/chart_tab_bar.h"

#include "chart/chart_names.h"
#include "chart/tabs/chart_tabs_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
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

namespace {

constexpr char32_t kIconClose = 0xF59E;
constexpr char32_t kIconPlus = 0xF45E;
constexpr char32_t kIconOne = 0xF1B7;   // square
constexpr char32_t kIconTwo = 0xF1BA;   // columns
constexpr char32_t kIconFour = 0xF2D6;  // grid


// One tab (or the new-tab button) in its tab shape.
class TabChip : public QWidget {
 public:
  TabChip(QString text, bool active, bool closable, std::function<void()> onSelect,
          std::function<void()> onClose, bool plus, QWidget* parent)
      : QWidget(parent),
        _text(std::move(text)),
        _active(active),
        _closable(closable),
        _plus(plus),
        _onSelect(std::move(onSelect)),
        _onClose(std::move(onClose)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(28);
    _line = new QWidget(this);
    _line->setAttribute(Qt::WA_TransparentForMouseEvents);
    setState(active, closable);
  }

  const QString& text() const { return _text; }
  // A selection changes only these: the fill, the top line, the cross.
  void setState(bool active, bool closable) {
    if (_line->isVisibleTo(this) == active && _active == active && _closable == closable && width() > 0 &&
        width() == int(std::ceil(contentWidth())))
      return;
    _active = active;
    _closable = closable;
    setFixedWidth(int(std::ceil(contentWidth())));
    _line->setObjectName(active ? QStringLiteral("chart-tab-active-line") : QString());
    _line->setGeometry(0, 0, width(), 2);
    _line->setVisible(active);
    update();
  }

  double contentWidth() const {
    if (_plus) return 10 + 12 + 10;
    const QFontMetricsF fm(QkText::ui(12).font);
    return 10 + fm.horizontalAdvance(_text) + (_closable ? 8 + 12 : 0) + 10;
  }
  QRectF closeBox() const { return QRectF(width() - 10 - 12, (height() - 12) / 2.0, 12, 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    if (_active) {
      QPainterPath path;
      const QRectF r = rect();
      path.moveTo(r.bottomLeft());
      path.lineTo(r.left(), r.top() + 7);
      path.quadTo(r.topLeft(), QPointF(r.left() + 7, r.top()));
      path.lineTo(r.right() - 7, r.top());
      path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 7));
      path.lineTo(r.bottomRight());
      path.closeSubpath();
      p.fillPath(path, t.color(QkColorRole::bg));
      p.save();
      p.setClipPath(path);
      p.fillRect(QRectF(0, 0, width(), 2), t.color(QkColorRole::accentText));
      p.restore();
    }
    const QColor fg = t.color(_active ? QkColorRole::textPrimary : QkColorRole::textSecondary);
    if (_plus) {
      qkDrawIcon(p, QRectF(10, (height() - 12) / 2.0, 12, 12), kIconPlus, 12, t.color(QkColorRole::textSecondary));
      return;
    }
    p.setPen(fg);
    p.setFont(QkText::ui(12).font);
    p.drawText(QRectF(10, 0, width() - 20, height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
    if (_closable) qkDrawIcon(p, closeBox(), kIconClose, 12, fg);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    if (_closable && closeBox().adjusted(-4, -4, 4, 4).contains(e->position())) {
      if (_onClose) _onClose();
    } else if (_onSelect) {
      _onSelect();
    }
  }

 private:
  QString _text;
  bool _active, _closable, _plus;
  QWidget* _line = nullptr;
  std::function<void()> _onSelect, _onClose;
};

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
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onPress) _onPress();
  }

 private:
  char32_t _icon;
  bool _current;
  std::function<void()> _onPress;
};

}  // namespace

ChartTabBar::ChartTabBar(ChartTabsController& tabs, bool showLayouts, QWidget* parent)
    : QWidget(parent), _tabs(&tabs), _showLayouts(showLayouts) {
  setObjectName(QStringLiteral("chart-tab-strip"));
  setFixedHeight(32);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, 0, 8, 1);
  outer->setSpacing(0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidgetResizable(true);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setAutoFillBackground(false);
  _row = new QWidget();
  _row->setAutoFillBackground(false);
  _rowLayout = new QHBoxLayout(_row);
  _rowLayout->setContentsMargins(0, 0, 0, 0);
  _rowLayout->setSpacing(2);
  _scroll->setWidget(_row);
  outer->addWidget(_scroll, 1, Qt::AlignBottom);
  if (_showLayouts) {
    _layouts = new QWidget(this);
    outer->addWidget(_layouts, 0, Qt::AlignVCenter);
  }
  connect(&tabs, &ChartTabsController::changed, this, [this] { _rebuild(); });
  qkFollowTexts(this, [this] {
    _shown.clear();  // a full rebuild for the new texts
    _rebuild();
  });
  qkOnThemeChange(this, [this] { update(); });
  _rebuild();
}

void ChartTabBar::_rebuild() {
  if (!_tabs) return;
  const QList<ChartTabState> now = _tabs->tabs();
  if (_refresh(now)) return;
  while (QLayoutItem* item = _rowLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Out of reach at once; deleted once the event that rebuilt is over.
      w->setObjectName(QString());
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const bool zh = chartZhHant(this);
  const QList<ChartTabState> tabs = now;
  _shown.clear();
  const QString activeId = _tabs->activeId();
  QPointer<ChartTabsController> controller = _tabs;
  for (const ChartTabState& tab : tabs) {
    const bool active = tab.id == activeId;
    const QString id = tab.id;
    auto* chip = new TabChip(
        tab.symbol + QStringLiteral(" · ") + timeframeLabel(tab.timeframe), active, active && tabs.size() >= 2,
        [controller, id] { if (controller) controller->selectTab(id); },
        [controller, id] { if (controller) controller->closeTab(id); }, false, _row);
    chip->setObjectName(id);
    _shown << std::make_pair(id, chip->text());
    if (active && tabs.size() >= 2) chip->setToolTip(zh ? QStringLiteral("關閉圖表分頁") : QStringLiteral("Close chart tab"));
    _rowLayout->addWidget(chip, 0, Qt::AlignBottom);
  }
  auto* plus = new TabChip(QString(), false, false, [controller] { if (controller) controller->addTab(); }, {}, true,
                           _row);
  plus->setObjectName(QStringLiteral("chart-tab-new"));
  plus->setToolTip(zh ? QStringLiteral("新增圖表分頁") : QStringLiteral("New chart tab"));
  _rowLayout->addWidget(plus, 0, Qt::AlignBottom);
  _rowLayout->addStretch(1);

  if (_layouts) {
    delete _layouts->layout();
    for (QWidget* w : _layouts->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->deleteLater();
    auto* row = new QHBoxLayout(_layouts);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(2);
    auto* line = new QWidget(_layouts);
    line->setFixedSize(1, 18);
    line->setAttribute(Qt::WA_StyledBackground, false);
    row->addWidget(line);
    row->addSpacing(4);
    const struct {
      ChartTileLayout layout;
      char32_t icon;
      const char* en;
      const char* zh;
    } buttons[] = {{ChartTileLayout::one, kIconOne, "Show 1 chart", "顯示 1 個圖表"},
                   {ChartTileLayout::two, kIconTwo, "Show 2 charts", "顯示 2 個圖表"},
                   {ChartTileLayout::four, kIconFour, "Show 4 charts", "顯示 4 個圖表"}};
    for (const auto& b : buttons) {
      const ChartTileLayout layout = b.layout;
      auto* button = new LayoutButton(b.icon, _tabs->layout() == layout,
                                      [controller, layout] { if (controller) controller->setLayout(layout); },
                                      _layouts);
      button->setObjectName(QStringLiteral("chart-tab-layout-") + chartTileLayoutName(layout));
      button->setToolTip(QString::fromUtf8(zh ? b.zh : b.en));
      row->addWidget(button);
    }
  }
  update();
}

bool ChartTabBar::_refresh(const QList<ChartTabState>& tabs) {
  // The same tabs with the same texts (a selection): only the chips' state.
  if (tabs.size() != _shown.size() || _layouts) return false;
  for (int i = 0; i < tabs.size(); ++i)
    if (tabs[i].id != _shown[i].first ||
        tabs[i].symbol + QStringLiteral(" · ") + timeframeLabel(tabs[i].timeframe) != _shown[i].second)
      return false;
  const bool zh = chartZhHant(this);
  for (const auto& t : tabs) {
    auto* chip = static_cast<TabChip*>(_row->findChild<QWidget*>(t.id, Qt::FindDirectChildrenOnly));
    if (!chip) return false;
    const bool active = t.id == _tabs->activeId();
    chip->setState(active, active && tabs.size() >= 2);
    chip->setToolTip(active && tabs.size() >= 2 ? chartText(zh, "Close chart tab", "關閉圖表分頁") : QString());
  }
  return true;
}

void ChartTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QkColorTokens& t = QkStyleContext::qk(this);
  p.fillRect(rect(), t.color(QkColorRole::surface));
  p.fillRect(QRect(0, height() - 1, width(), 1), t.color(QkColorRole::divider));
  if (_layouts) {
    const QPoint at = _layouts->geometry().topLeft();
    p.fillRect(QRect(at.x() + 4, (height() - 18) / 2, 1, 18), t.color(QkColorRole::divider));
  }
}

}  // namespace qk
