#include "chart/tile/symbol_picker.h"

#include "chart/chart_language.h"
#include "chart/tile/picker_header.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qk {

QStringList pickableSymbols(const std::vector<v0::SymbolBrief>& symbols, const QString& search) {
  const QString q = search.toUpper();
  QStringList out;
  for (const auto& s : symbols) {
    const QString name = QString::fromStdString(s.name());
    if (q.isEmpty() || name.toUpper().contains(q)) out << name;
  }
  return out;
}

SymbolPickerDialog::SymbolPickerDialog(std::vector<v0::SymbolBrief> symbols, std::function<void(const QString&)> onPick,
                                       QWidget* parent)
    : QWidget(parent), _symbols(std::move(symbols)), _onPick(std::move(onPick)) {
  setObjectName(QStringLiteral("chart-symbol-picker"));
  setFixedSize(320, 360);
  const bool zh = chartZhHant(parent ? parent : this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(8);
  _search = addPickerHeader(col, this, parent ? parent : this, chartText(zh, "Choose symbol", "選擇產品"), QStringLiteral("chart-symbol-search"),
                            chartText(zh, "Search", "搜尋"));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget();
  _rows = new QVBoxLayout(body);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(0);
  scroll->setWidget(body);
  col->addWidget(scroll, 1);
  connect(_search, &QLineEdit::textChanged, this, [this] { _rebuild(); });
  _search->setFocus();
  _rebuild();
}

void SymbolPickerDialog::_rebuild() {
  while (QLayoutItem* item = _rows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->setObjectName(QString());
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const QString& name : pickableSymbols(_symbols, _search->text())) {
    auto* row = new QToolButton(_rows->parentWidget());
    row->setObjectName(QStringLiteral("chart-symbol-pick-") + name);
    row->setText(name);
    row->setAutoRaise(true);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(row, &QToolButton::clicked, this, [this, name] {
      auto pick = _onPick;
      if (!popOwnRoute(this)) hide();
      if (pick) pick(name);
    });
    _rows->addWidget(row);
  }
  _rows->addStretch(1);
}

void SymbolPickerDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QkStyleContext::color(this, QkColorRole::overlay));
  p.drawRoundedRect(rect(), 12, 12);
}

void showSymbolPicker(QWidget* context, std::vector<v0::SymbolBrief> symbols,
                      std::function<void(const QString&)> onPick) {
  showQkDialog(context, [symbols = std::move(symbols), onPick = std::move(onPick)](QWidget* parent) -> QWidget* {
    return new SymbolPickerDialog(symbols, onPick, parent);
  });
}

}  // namespace qk
