#include "shell/shell_toolbar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/theme/qk_style_context.h"
#include "shell/shell_texts.h"

namespace qk {

namespace {
constexpr char32_t kIconNewOrder = 0xF45E;
}

ShellToolbar::ShellToolbar(std::function<void()> onNewOrder, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shell-toolbar"));
  setFixedHeight(44);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 1);
  row->setSpacing(0);
  _newOrder = new QkButton(QString(), QkButtonVariant::primary, this);
  _newOrder->setObjectName(QStringLiteral("new-order-button"));
  _newOrder->setHeight(32);
  _newOrder->setIcon(kIconNewOrder);
  _newOrder->setKeyCap(QStringLiteral("F9"));
  _newOrder->setOnPressed(std::move(onNewOrder));
  row->addWidget(_newOrder, 0, Qt::AlignVCenter);
  row->addSpacing(10);
  _chartSlot = new QWidget(this);
  _chartSlot->setObjectName(QStringLiteral("toolbar-chart-slot"));
  auto* chart = new QHBoxLayout(_chartSlot);
  chart->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_chartSlot, 0, Qt::AlignVCenter);
  // Shown once the chart panel places its tools in it.
  _chartSlot->hide();
  row->addStretch(1);
  row->addSpacing(10);
  _styleSlot = new QWidget(this);
  _styleSlot->setObjectName(QStringLiteral("toolbar-order-style-slot"));
  auto* slot = new QHBoxLayout(_styleSlot);
  slot->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_styleSlot, 0, Qt::AlignVCenter);
  // Shown once the order-sending style control is placed in it.
  _styleSlot->hide();
  _retranslate();
  followShellTexts(this, [this] { _retranslate(); });
}

void ShellToolbar::_retranslate() { _newOrder->setLabel(shellTexts(this).shellMenuNewOrder()); }

void ShellToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::surface));
  p.fillRect(QRect(0, height() - 1, width(), 1), QkStyleContext::color(this, QkColorRole::divider));
}

}  // namespace qk
