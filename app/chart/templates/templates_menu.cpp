#include "chart/chart_language.h"
#include "chart/templates/templates_menu.h"

#include "chart/tile/chart_tile.h"
#include "core/log.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/qk_toast_host.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "chart/screen/overlay_menu.h"
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace qk {

namespace {



// The save dialog: one name field, Cancel and Save.
class SaveTemplateDialog : public QWidget {
 public:
  SaveTemplateDialog(bool zh, std::function<void(const QString&)> onSave, QWidget* parent)
      : QWidget(parent), _onSave(std::move(onSave)) {
    setObjectName(QStringLiteral("chart-template-save-dialog"));
    setFixedWidth(360);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);
    auto* title = new QLabel(chartText(zh, "Save template", "儲存範本"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(QkText::ui(16, {.weight = 600}).font);
    col->addWidget(title);
    auto* label = new QLabel(chartText(zh, "Template name", "範本名稱"), this);
    label->setTextFormat(Qt::PlainText);
    col->addWidget(label);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("chart-template-name"));
    col->addWidget(_field);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* cancel = new QkButton(chartText(zh, "Cancel", "取消"), QkButtonVariant::secondary, this);
    cancel->setObjectName(QStringLiteral("chart-template-cancel"));
    cancel->setOnPressed([this] { popOwnRoute(this); });
    auto* save = new QkButton(chartText(zh, "Save", "儲存"), QkButtonVariant::primary, this);
    save->setObjectName(QStringLiteral("chart-template-save"));
    save->setOnPressed([this] { _save(); });
    row->addWidget(cancel);
    row->addWidget(save);
    col->addLayout(row);
    qkFollowTextRole(title, QkColorRole::textPrimary);
    qkFollowTextRole(label, QkColorRole::textSecondary);
    connect(_field, &QLineEdit::returnPressed, this, [this] { _save(); });
    _field->setFocus();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QkStyleContext::color(this, QkColorRole::overlay));
    p.drawRoundedRect(rect(), 12, 12);
  }

 private:
  void _save() {
    const QString name = _field->text().trimmed();
    auto onSave = _onSave;
    popOwnRoute(this);
    if (!name.isEmpty() && onSave) onSave(name);
  }
  QLineEdit* _field;
  std::function<void(const QString&)> _onSave;
};

}  // namespace

QString templateDrawingsNotice(bool zh, const QString& symbol) {
  return zh ? QStringLiteral("此範本的繪圖屬於 ") + symbol + QStringLiteral("，因此沒有套用。")
            : QStringLiteral("This template's drawings belong to ") + symbol + QStringLiteral(", so they were not applied.");
}

void promptSaveTemplate(QWidget* context, const TemplatesMenuInputs& in) {
  const bool zh = chartZhHant(context);
  QPointer<TemplatesStore> store(in.store);
  auto current = in.currentTemplate;
  showQkDialog(context, [zh, store, current](QWidget* parent) -> QWidget* {
    return new SaveTemplateDialog(
        zh,
        [store, current](const QString& name) {
          if (!store || !current) return;
          store->save(current().copyWith(name)).then([] {}, [](const std::exception& e) {
            logLine(QStringLiteral("chart templates: could not save a template (") + QString::fromUtf8(e.what()) +
                    QLatin1Char(')'));
          });
        },
        parent);
  });
}

QMenu* openTemplatesMenu(QWidget* button, const TemplatesMenuInputs& in) {
  const bool zh = chartZhHant(button);
  using Kind = OverlayMenuRow::Kind;
  QPointer<TemplatesStore> store(in.store);
  const QList<ChartTemplate> list = store ? store->templates() : QList<ChartTemplate>{};
  QList<OverlayMenuRow> rows;
  if (list.isEmpty()) {
    rows << OverlayMenuRow{.key = QStringLiteral("chart-templates-none"),
                           .text = chartText(zh, "No saved templates", "沒有已儲存的範本"),
                           .height = 48,
                           .textRole = QkColorRole::textSecondary};
  }
  for (const ChartTemplate& t : list) {
    auto apply = in.onApply;
    // The name is drawn as plain text: a "&" shows as itself.
    rows << OverlayMenuRow{.key = QStringLiteral("chart-template-") + t.name,
                           .text = t.name,
                           .onSelected = [apply, t] {
                             if (apply) apply(t);
                           },
                           .height = 48,
                           .onDelete = [store, n = t.name] {
                             if (store) store->remove(n).then([] {}, [](const std::exception& e) {
                               logLine(QStringLiteral("chart templates: could not delete a template (") +
                                       QString::fromUtf8(e.what()) + QLatin1Char(')'));
                             });
                           },
                           .deleteLabel = chartText(zh, "Delete", "刪除")};
  }
  rows << OverlayMenuRow{.kind = Kind::separator};
  QPointer<QWidget> place(button->window());
  rows << OverlayMenuRow{.key = QStringLiteral("chart-templates-save"),
                         .text = chartText(zh, "Save as template…", "另存為範本…"),
                         .onSelected = [place, in] {
                           if (place) promptSaveTemplate(place, in);
                         },
                         .height = 48,
                         .textRole = QkColorRole::accentText};
  QMenu* menu = openOverlayMenu(button, rows, QStringLiteral("chart-templates-menu"));
  menu->setToolTip(chartText(zh, "Templates", "範本"));
  return menu;
}

TemplatesMenuInputs chartTemplatesMenu(std::function<void(bool)> magnetAction,
                                       std::function<void(ChartStyle)> styleAction, TemplatesStore* store,
                                       std::function<ChartTabState()> tab, ChartTileTools* tools,
                                       QWidget* noticePlace) {
  TemplatesMenuInputs in;
  in.store = store;
  in.currentTemplate = [tab, tools] {
    const ChartTabState t = tab();
    const ChartToolsState s = tools && tools->state ? tools->state->value() : ChartToolsState{};
    ChartTemplate out;
    out.name = t.symbol;
    out.style = t.style;
    out.magnet = t.magnet;
    out.indicators = s.indicators;
    out.drawings = s.drawings;
    if (!s.drawings.isEmpty()) out.drawingsSymbol = t.symbol;
    return out;
  };
  QPointer<QWidget> place(noticePlace);
  in.onApply = [magnetAction, styleAction, tab, tools, place](const ChartTemplate& t) {
    if (styleAction) styleAction(t.style);
    if (magnetAction) magnetAction(t.magnet);
    if (!tools || !tools->applyTemplateTools) return;
    if (!tools->applyTemplateTools(t, tab().symbol) || !place) return;
    if (QkToastHost* host = QkToastHost::of(place)) {
      QkToastSpec spec;
      spec.message = {QkSpan{templateDrawingsNotice(chartZhHant(place), t.drawingsSymbol.value_or(QString()))}};
      auto* toast = new QkToast(spec);
      toast->setObjectName(QStringLiteral("chart-template-notice"));
      host->hideCurrent();
      host->show(toast, {});
    }
  };
  return in;
}

}  // namespace qk
