#include "chart/chart_language.h"
#include "chart/screen/chart_toolbar_tools.h"

#include "chart/chart_names.h"
#include "chart/screen/chart_screen.h"
#include "chart/screen/overlay_menu.h"
#include "chart/templates/templates_menu.h"
#include "chart/tile/indicator_list.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace qk {

namespace {

// The rounded fill behind a selected button or chip.
void fillPill(QPainter& p, const QRect& r, const QColor& colour, double radius) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(r, radius, radius);
}

// A 28-px tool button: an icon, an optional visible text, a selected state.
class ToolButton : public QWidget {
 public:
  ToolButton(const QString& key, char32_t icon, const QString& label, bool selected, std::function<void(QWidget*)> press,
             const QString& visibleText, QWidget* parent)
      : QWidget(parent), _icon(icon), _selected(selected), _press(std::move(press)), _text(visibleText) {
    setObjectName(key);
    setToolTip(label);
    setAccessibleName(label);
    setFixedHeight(28);
    const double textWidth = _text.isEmpty() ? 0 : 5 + QFontMetricsF(QkText::ui(12).font).horizontalAdvance(_text);
    setFixedWidth(int(std::ceil(_text.isEmpty() ? 28 : 6 + 16 + textWidth + 6)));
    setCursor(_press ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  bool selected() const { return _selected; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    if (_selected) fillPill(p, rect(), t.color(QkColorRole::surfaceRaised), 7);
    const QColor fg = t.color(_selected ? QkColorRole::textPrimary : QkColorRole::textSecondary);
    const double left = 6;
    qkDrawIcon(p, QRectF(left, 6, 16, 16), _icon, 16, fg);
    if (!_text.isEmpty()) {
      p.setPen(fg);
      p.setFont(QkText::ui(12).font);
      p.drawText(QRectF(left + 16 + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _press) _press(this);
  }

 private:
  char32_t _icon;
  bool _selected;
  std::function<void(QWidget*)> _press;
  QString _text;
};

// A timeframe chip of the strip.
class TimeframeChip : public QWidget {
 public:
  TimeframeChip(const QString& key, const QString& label, bool selected, std::function<void()> press, QWidget* parent)
      : QWidget(parent), _label(label), _selected(selected), _press(std::move(press)) {
    setObjectName(key);
    setAccessibleName(label);
    setFixedHeight(24);
    setFixedWidth(int(std::ceil(9 + QFontMetricsF(QkText::num(12, {.weight = 500}).font).horizontalAdvance(label) + 9)));
    setCursor(Qt::PointingHandCursor);
  }
  bool selected() const { return _selected; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    if (_selected) fillPill(p, rect(), t.color(QkColorRole::bg), 12);
    p.setPen(t.color(_selected ? QkColorRole::textPrimary : QkColorRole::textSecondary));
    p.setFont(QkText::num(12, {.weight = 500}).font);
    p.drawText(rect(), Qt::AlignCenter, _label);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _press) _press();
  }

 private:
  QString _label;
  bool _selected;
  std::function<void()> _press;
};

// The raised pill that holds the timeframe chips.
class Pill : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QkStyleContext::color(this, QkColorRole::surfaceRaised));
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
  }
};

class Separator : public QWidget {
 public:
  Separator(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(key);
    setFixedSize(1, 22);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::divider));
  }
};

}  // namespace

ChartToolbarTools::ChartToolbarTools(ChartScreen& charts, LayoutMenuActions actions, QWidget* parent)
    : QWidget(parent), _charts(&charts), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("toolbar-chart-tools"));
  _row = new QHBoxLayout(this);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(10);
  auto later = [this] {
    if (_pending) return;
    _pending = true;
    QTimer::singleShot(0, this, [this] {
      _pending = false;
      _rebuild();
    });
  };
  connect(&charts.tabs(), &ChartTabsController::changed, this, later);
  connect(&charts.handleChanges(), &ObservableBase::changed, this, later);
  qkFollowTexts(this, later);
  _rebuild();
}

void ChartToolbarTools::_rebuild() {
  while (QLayoutItem* item = _row->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->setObjectName(QString());
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (!_charts) return;
  ChartScreen* charts = _charts;
  const bool zh = chartZhHant(this);
  ChartTabsController& tabs = charts->tabs();
  const ChartTabState tab = tabs.active();
  const QString id = tab.id;
  QPointer<ChartTabsController> ctl(&tabs);

  _row->addWidget(new Separator(QStringLiteral("toolbar-divider-timeframes"), this));
  auto* pill = new Pill(this);
  pill->setObjectName(QStringLiteral("toolbar-timeframes"));
  pill->setAccessibleName(chartText(zh, "Timeframe", "時間框架"));
  auto* chips = new QHBoxLayout(pill);
  chips->setContentsMargins(2, 2, 2, 2);
  chips->setSpacing(2);
  for (v0::Timeframe tf : chartTimeframes()) {
    chips->addWidget(new TimeframeChip(QStringLiteral("toolbar-timeframe-") + timeframeName(tf), timeframeLabel(tf),
                                       tf == tab.timeframe,
                                       [ctl, id, tf] { if (ctl) ctl->setTimeframe(id, tf); }, pill));
  }
  _row->addWidget(pill);

  _row->addWidget(new Separator(QStringLiteral("toolbar-divider-styles"), this));
  const struct {
    ChartStyle style;
    const char* key;
    char32_t icon;
    const char* en;
    const char* zh;
  } styles[] = {{ChartStyle::candles, "toolbar-style-candles", 0xF1E1, "Candles", "蠟燭圖"},
                {ChartStyle::bars, "toolbar-style-bars", 0xF186, "Bars", "柱狀圖"},
                {ChartStyle::line, "toolbar-style-line", 0xF396, "Line", "折線圖"}};
  auto* styleRow = new QWidget(this);
  auto* sr = new QHBoxLayout(styleRow);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->setSpacing(2);
  for (const auto& s : styles) {
    const ChartStyle style = s.style;
    sr->addWidget(new ToolButton(QString::fromLatin1(s.key), s.icon, chartText(zh, s.en, s.zh), tab.style == style,
                                 [ctl, id, style](QWidget*) { if (ctl) ctl->setStyle(id, style); }, QString(),
                                 styleRow));
  }
  _row->addWidget(styleRow);

  const ChartTileHandle* handle = charts->handleFor(id);
  if (handle && handle->tools) {
    ChartTileTools* tools = handle->tools;
    const bool any = tools->state && !tools->state->value().indicators.isEmpty();
    QPointer<QWidget> self(this);
    auto* indicators = new ToolButton(
        QStringLiteral("toolbar-indicators"), 0xF101, chartText(zh, "Indicators", "指標"), any,
        [self, tools](QWidget*) { if (self) showIndicatorList(self, *tools, false); },
        chartText(zh, "Indicators", "指標"), this);
    _row->addWidget(indicators);
    if (tools->state)
      connect(tools->state, &ObservableBase::changed, indicators, [this, tools, any] {
        if (tools->state->value().indicators.isEmpty() == !any) return;
        QTimer::singleShot(0, this, [this] { _rebuild(); });
      });
    const bool strip = handle->stripOpen && handle->stripOpen->value();
    if (handle->stripOpen)
      connect(handle->stripOpen, &ObservableBase::changed, indicators,
              [this] { QTimer::singleShot(0, this, [this] { _rebuild(); }); });
    _row->addWidget(new ToolButton(QStringLiteral("toolbar-draw"), 0xF292, chartText(zh, "Drawing tools", "繪圖工具"),
                                   strip, [tools, strip](QWidget*) {
                                     if (strip && tools->hideDrawingStrip) tools->hideDrawingStrip();
                                     if (!strip && tools->showDrawingStrip) tools->showDrawingStrip();
                                   },
                                   QString(), this));
  }
  const bool magnet = tab.magnet;
  _row->addWidget(new ToolButton(QStringLiteral("toolbar-magnet"), 0xF268, chartText(zh, "Magnet", "磁吸"), magnet,
                                 [ctl, id, magnet](QWidget*) { if (ctl) ctl->setMagnet(id, !magnet); }, QString(),
                                 this));
  auto* layout = new ToolButton(QStringLiteral("toolbar-layout"), 0xF388, chartText(zh, "Chart layout", "圖表排列"),
                                false, [this](QWidget* button) { _openLayoutMenu(button); }, QString(), this);
  _row->addWidget(layout);
  if (handle && handle->templatesMenu) {
    auto open = handle->templatesMenu;
    _row->addWidget(new ToolButton(QStringLiteral("toolbar-templates"), 0xF1BD, chartText(zh, "Templates", "範本"),
                                   false, [open](QWidget* button) { open(button); }, QString(), this));
  }
}

void ChartToolbarTools::_openLayoutMenu(QWidget* button) {
  if (!_charts) return;
  const bool zh = chartZhHant(this);
  QPointer<ChartScreen> charts(_charts);
  const ChartTileLayout current = _charts->tabs().layout();
  using Kind = OverlayMenuRow::Kind;
  QList<OverlayMenuRow> rows;
  const struct {
    ChartTileLayout layout;
    const char* en;
    const char* zh;
  } entries[] = {{ChartTileLayout::one, "Show 1 chart", "顯示 1 個圖表"},
                 {ChartTileLayout::two, "Show 2 charts", "顯示 2 個圖表"},
                 {ChartTileLayout::four, "Show 4 charts", "顯示 4 個圖表"}};
  for (const auto& e : entries) {
    const ChartTileLayout layout = e.layout;
    rows << OverlayMenuRow{.kind = Kind::choice,
                          .key = QStringLiteral("toolbar-layout-") + chartTileLayoutName(layout),
                          .text = chartText(zh, e.en, e.zh),
                          .checked = layout == current,
                          .onSelected = [charts, layout] {
                            if (charts) charts->tabs().setLayout(layout);
                          }};
  }
  rows << OverlayMenuRow{.kind = Kind::separator};
  rows << OverlayMenuRow{.key = QStringLiteral("toolbar-layout-reset"),
                        .text = chartText(zh, "Reset layout", "重設版面"),
                        .icon = 0xF558,
                        .onSelected = _actions.reset};
  rows << OverlayMenuRow{.kind = Kind::separator};
  const bool mwOpen = _actions.marketWatchOpen && _actions.marketWatchOpen();
  rows << OverlayMenuRow{.key = QStringLiteral("toolbar-layout-market-watch"),
                        .text = mwOpen ? chartText(zh, "Hide Market Watch", "隱藏市場報價")
                                       : chartText(zh, "Show Market Watch", "顯示市場報價"),
                        .icon = 0xF425,
                        .keyCap = _actions.marketWatchKeyCap,
                        .onSelected = _actions.toggleMarketWatch};
  const bool tbOpen = _actions.toolboxOpen && _actions.toolboxOpen();
  rows << OverlayMenuRow{.key = QStringLiteral("toolbar-layout-toolbox"),
                        .text = tbOpen ? chartText(zh, "Hide Toolbox", "隱藏工具箱")
                                       : chartText(zh, "Show Toolbox", "顯示工具箱"),
                        .icon = 0xF421,
                        .keyCap = _actions.toolboxKeyCap,
                        .onSelected = _actions.toggleToolbox};
  rows << OverlayMenuRow{.kind = Kind::separator};
  rows << OverlayMenuRow{.kind = Kind::note,
                        .key = QStringLiteral("toolbar-layout-note"),
                        .text = chartText(zh,
                                          "Sizes are remembered on this computer. Double-click a divider to reset "
                                          "just that one.",
                                          "尺寸會記在此電腦上。連按兩下分隔線，即可只重設該項。")};
  openOverlayMenu(button, rows, QStringLiteral("toolbar-layout-menu"));
}

}  // namespace qk
