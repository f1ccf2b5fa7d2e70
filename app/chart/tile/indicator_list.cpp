#include "chart/chart_language.h"
#include "chart/tile/picker_header.h"
#include "chart/tile/indicator_list.h"

#include "chart/chart_bridge.h"
#include "chart/indicators/indicator_names.h"
#include "chart/indicators/indicator_settings.h"
#include "chart/tile/chart_tile.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qk {

namespace {

bool zhOf(const AppLocalizations& l) { return isZhHant(l); }

// The texts in force at a widget; English outside any localization scope.
const AppLocalizations& textsAt(const QWidget* w) {
  if (const AppLocalizations* l = AppLocalizations::of(w)) return *l;
  static const auto english = lookupAppLocalizations(supportedAppLocales().first());
  return *english;
}

QLabel* note(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setFont(QkText::ui(12).font);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, QkStyleContext::color(parent, QkColorRole::textSecondary));
  l->setPalette(pal);
  return l;
}

}  // namespace

QString indicatorLabel(const AppLocalizations& l10n, const KlineChartItem& row) { return indicatorLabel(l10n, row.id); }

QList<KlineChartItem> filterIndicatorCatalogue(const AppLocalizations& l10n, const QString& search) {
  const QString q = search.toLower();
  QList<KlineChartItem> out;
  for (const auto& row : indicatorCatalogueItems())
    if (q.isEmpty() || indicatorLabel(l10n, row).toLower().contains(q) || row.id.toLower().contains(q)) out << row;
  return out;
}

IndicatorList::IndicatorList(ChartTileTools& tools, bool compact, QWidget* parent)
    : QWidget(parent), _tools(tools), _compact(compact) {
  setObjectName(QStringLiteral("chart-indicator-list"));
  if (!compact) setFixedSize(360, 480);
  const AppLocalizations& l = textsAt(this);
  const bool zh = zhOf(l);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 12);
  col->setSpacing(8);
  _search = addPickerHeader(col, this, parent ? parent : this, chartText(zh, "Add indicator", "加入指標"), QStringLiteral("chart-indicator-search"),
                            chartText(zh, "Search", "搜尋"));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  _body = new QWidget();
  _bodyLayout = new QVBoxLayout(_body);
  _bodyLayout->setContentsMargins(0, 0, 0, 0);
  _bodyLayout->setSpacing(0);
  scroll->setWidget(_body);
  col->addWidget(scroll, 1);
  col->addWidget(note(chartText(zh, "First-tab indicators kept. Drawings need a template.",
                           "只保留第一個圖表分頁的指標。繪圖需存成範本。"),
                      this));
  auto* row = new QHBoxLayout();
  auto* removeAll = new QkButton(chartText(zh, "Remove all indicators", "移除所有指標"), QkButtonVariant::quiet, this);
  removeAll->setObjectName(QStringLiteral("chart-indicators-remove-all"));
  removeAll->setOnPressed([this] {
    if (_tools.removeIndicators) _tools.removeIndicators();
    _close();
  });
  auto* close = new QkButton(chartText(zh, "Close", "關閉"), QkButtonVariant::quiet, this);
  close->setObjectName(QStringLiteral("chart-indicators-close"));
  close->setOnPressed([this] { _close(); });
  row->addWidget(removeAll);
  row->addStretch(1);
  row->addWidget(close);
  col->addLayout(row);
  connect(_search, &QLineEdit::textChanged, this, [this] { _rebuild(); });
  connect(_search, &QLineEdit::returnPressed, this, [this] {
    const auto rows = filterIndicatorCatalogue(textsAt(this), _search->text());
    if (!rows.isEmpty()) pick(rows.first());
  });
  if (_tools.state) connect(_tools.state, &ObservableBase::changed, this, [this] { _rebuild(); });
  if (!compact) _search->setFocus();
  _rebuild();
}

void IndicatorList::_close() {
  if (!popOwnRoute(this)) hide();
}

void IndicatorList::pick(const KlineChartItem& row) {
  const int count = _tools.state ? int(_tools.state->value().indicators.size()) : 0;
  if (count >= ChartBridge::kMaxIndicators) return;
  _close();
  if (_tools.addIndicator) _tools.addIndicator(row);
}

void IndicatorList::_rebuild() {
  while (QLayoutItem* item = _bodyLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->setObjectName(QString());
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const AppLocalizations& l = textsAt(this);
  const bool zh = zhOf(l);
  const QList<ChartIndicator> on = _tools.state ? _tools.state->value().indicators : QList<ChartIndicator>{};
  const bool full = on.size() >= ChartBridge::kMaxIndicators;
  if (full) {
    auto* limit = note(chartText(zh, "Up to 5 indicators per chart. Remove one to add another.",
                            "每個圖表最多 5 個指標。移除一個才能再加。"),
                       _body);
    limit->setObjectName(QStringLiteral("chart-indicators-limit"));
    _bodyLayout->addWidget(limit);
  }
  if (!on.isEmpty()) {
    _bodyLayout->addSpacing(8);
    _bodyLayout->addWidget(note(chartText(zh, "On this chart", "此圖表上的指標"), _body));
    for (const ChartIndicator& c : on) {
      const QString id = c.id();
      const auto settings = c.resolved();
      const QString label = settings ? settings->label() : c.name;
      auto* row = new QWidget(_body);
      row->setObjectName(QStringLiteral("chart-indicator-instance-") + id);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 4, 0, 4);
      auto* text = new QLabel(label, row);
      text->setTextFormat(Qt::PlainText);
      h->addWidget(text, 1);
      auto* gear = new QToolButton(row);
      gear->setObjectName(QStringLiteral("chart-indicator-settings-") + id);
      gear->setText(QStringLiteral("⚙"));
      gear->setToolTip(zh ? label + QStringLiteral(" 的設定") : QStringLiteral("Settings for ") + label);
      connect(gear, &QToolButton::clicked, this, [this, id] {
        auto open = _tools.openIndicatorSettings;
        _close();
        if (open) open(id);
      });
      auto* cross = new QToolButton(row);
      cross->setObjectName(QStringLiteral("chart-indicator-remove-") + id);
      cross->setText(QStringLiteral("×"));
      cross->setToolTip(chartText(zh, "Remove ", "移除 ") + label);
      connect(cross, &QToolButton::clicked, this, [this, id] {
        if (_tools.removeIndicatorInstance) _tools.removeIndicatorInstance(id);
      });
      h->addWidget(gear);
      h->addWidget(cross);
      _bodyLayout->addWidget(row);
    }
    _bodyLayout->addSpacing(8);
  }
  for (const KlineChartItem& item : filterIndicatorCatalogue(l, _search->text())) {
    int instances = 0;
    for (const auto& c : on) instances += c.name == item.id;
    auto* row = new QToolButton(_body);
    row->setObjectName(QStringLiteral("chart-indicator-") + item.id);
    QString text = indicatorLabel(l, item);
    if (instances > 0) text += QStringLiteral("   ") + QString::number(instances);
    row->setText(text);
    row->setCheckable(true);
    row->setChecked(instances > 0);
    row->setAutoRaise(true);
    row->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setEnabled(!full);
    if (instances > 0)
      row->setAccessibleDescription(chartText(zh, "On this chart, tap to add another", "已在此圖表上，點按可再加一個"));
    connect(row, &QToolButton::clicked, this, [this, item] { pick(item); });
    _bodyLayout->addWidget(row);
  }
  _bodyLayout->addStretch(1);
}

void IndicatorList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QkStyleContext::color(this, QkColorRole::overlay));
  p.drawRoundedRect(rect(), 12, 12);
}

void showIndicatorList(QWidget* context, ChartTileTools& tools, bool compact) {
  ChartTileTools* t = &tools;
  if (compact) {
    QkSheetOptions o;
    o.isScrollControlled = true;
    o.showDragHandle = true;
    showQkSheet(context, [t](QWidget* parent) -> QWidget* { return new IndicatorList(*t, true, parent); }, o);
  } else {
    showQkDialog(context, [t](QWidget* parent) -> QWidget* { return new IndicatorList(*t, false, parent); });
  }
}

}  // namespace qk
