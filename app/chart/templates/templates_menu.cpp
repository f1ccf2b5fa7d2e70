/*
 * Builds the templates popup, the dialog that asks for a template's name, and the callbacks that
 * tie both to one chart tile. chartTemplatesMenu packs reading the chart and applying a template
 * into TemplatesMenuInputs; openTemplatesMenu turns those inputs and the stored list into menu
 * rows. The save row leads to promptSaveTemplate, which reads the chart when the name is confirmed
 * and hands the result to the store. Menu and dialog callbacks run later, so they own copies or
 * guarded pointers and test them before use.
 */
#include "chart/templates/templates_menu.h"
#include "l10n/localization_scope.h"

#include "chart/tile/chart_tile.h"
#include "core/log.h"
#include "l10n/texts_at.h"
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

// The save dialog: one name field, Cancel and Save. Its texts follow the
// language in place, keeping what is typed.
class SaveTemplateDialog : public QWidget {
 public:
  SaveTemplateDialog(std::function<void(const QString&)> onSave, QWidget* parent)
      : QWidget(parent), _onSave(std::move(onSave)) {
    setObjectName(QStringLiteral("chart-template-save-dialog"));
    setFixedWidth(360);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("chart-template-save-title"));
    qkBindText(title, [](const AppLocalizations& l) { return l.chartSaveTemplate(); });
    // QLabel guesses the format by default; plain text keeps a translation from being read as
    // markup.
    title->setTextFormat(Qt::PlainText);
    title->setFont(QkText::ui(16, {.weight = 600}).font);
    col->addWidget(title);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("chart-template-name-label"));
    qkBindText(label, [](const AppLocalizations& l) { return l.chartTemplateName(); });
    label->setTextFormat(Qt::PlainText);
    col->addWidget(label);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("chart-template-name"));
    qkBindTexts(_field, [this](const AppLocalizations& l) { _field->setAccessibleName(l.chartTemplateName()); });
    col->addWidget(_field);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // Both buttons start with an empty label; the text binding supplies it.
    auto* cancel = new QkButton(QString(), QkButtonVariant::secondary, this);
    qkBindTexts(cancel, [cancel](const AppLocalizations& l) { cancel->setLabel(l.chartCancel()); });
    cancel->setObjectName(QStringLiteral("chart-template-cancel"));
    cancel->setOnPressed([this] { popOwnRoute(this); });
    auto* save = new QkButton(QString(), QkButtonVariant::primary, this);
    qkBindTexts(save, [save](const AppLocalizations& l) { save->setLabel(l.chartSave()); });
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
    // The colour is looked up on each paint, so a changed theme shows at the next repaint.
    p.setBrush(QkStyleContext::color(this, QkColorRole::overlay));
    p.drawRoundedRect(rect(), 12, 12);
  }

 private:
  void _save() {
    // The name and the callback are copied to locals before the route is popped, since closing may
    // destroy this dialog; nothing after that touches a member. A name of spaces trims to empty,
    // and the dialog then closes without saving.
    const QString name = _field->text().trimmed();
    auto onSave = _onSave;
    popOwnRoute(this);
    if (!name.isEmpty() && onSave) onSave(name);
  }
  QLineEdit* _field;
  std::function<void(const QString&)> _onSave;
};

}  // namespace

QString templateDrawingsNotice(const AppLocalizations& l10n, const QString& symbol) {
  return l10n.chartTemplateDrawingsElsewhere(symbol);
}

void promptSaveTemplate(QWidget* context, const TemplatesMenuInputs& in) {
  // The store may go while the dialog is open, so it is held by a guarded pointer. The callback is
  // copied because the inputs are a reference that need not last that long.
  QPointer<TemplatesStore> store(in.store);
  auto current = in.currentTemplate;
  showQkDialog(context, [store, current](QWidget* parent) -> QWidget* {
    return new SaveTemplateDialog(
        [store, current](const QString& name) {
          if (!store || !current) return;
          // current() runs now and not when the dialog opened, so the chart is saved as it stands
          // at this moment, with the typed name replacing the default one. The returned task can
          // be dropped because QCoro tasks start at once; a failure goes to the log.
          store->save(current().copyWith(name)).then([] {}, [](const std::exception& e) {
            logLine(QStringLiteral("chart templates: could not save a template (") + QString::fromUtf8(e.what()) +
                    QLatin1Char(')'));
          });
        },
        parent);
  });
}

QMenu* openTemplatesMenu(QWidget* button, const TemplatesMenuInputs& in) {
  const AppLocalizations& l = textsAt(button);
  using Kind = OverlayMenuRow::Kind;
  QPointer<TemplatesStore> store(in.store);
  // A missing store gives an empty list, so the popup still opens, with the row that says there
  // are no templates.
  const QList<ChartTemplate> list = store ? store->templates() : QList<ChartTemplate>{};
  QList<OverlayMenuRow> rows;
  if (list.isEmpty()) {
    // This row has no onSelected or onDelete: it is there to inform.
    rows << OverlayMenuRow{.key = QStringLiteral("chart-templates-none"),
                           .text = l.chartNoSavedTemplates(),
                           .height = 48,
                           .textRole = QkColorRole::textSecondary};
  }
  for (const ChartTemplate& t : list) {
    // The callback and the template are copied into the row, because the list and the loop
    // variable end before the user picks anything.
    auto apply = in.onApply;
    // The name is drawn as plain text: a "&" shows as itself.
    rows << OverlayMenuRow{.key = QStringLiteral("chart-template-") + t.name,
                           .text = t.name,
                           .onSelected = [apply, t] {
                             if (apply) apply(t);
                           },
                           .height = 48,
                           .onDelete = [store, n = t.name] {
                             // The template is deleted by name, its key in the database, and not
                             // by its place in the list, which may have changed since the menu was
                             // built.
                             if (store) store->remove(n).then([] {}, [](const std::exception& e) {
                               logLine(QStringLiteral("chart templates: could not delete a template (") +
                                       QString::fromUtf8(e.what()) + QLatin1Char(')'));
                             });
                           },
                           .deleteLabel = l.chartDelete()};
  }
  rows << OverlayMenuRow{.kind = Kind::separator};
  // The dialog outlives the menu: it is opened from the language scope's
  // own widget, so it speaks the button's language.
  QWidget* host = LocalizationScope::hostOf(button);
  // Without a language scope the button's window takes its place. Either may be gone when the row
  // is picked, hence the guarded pointer and the test in the callback.
  QPointer<QWidget> place(host ? host : button->window());
  rows << OverlayMenuRow{.key = QStringLiteral("chart-templates-save"),
                         .text = l.chartSaveAsTemplate(),
                         .onSelected = [place, in] {
                           if (place) promptSaveTemplate(place, in);
                         },
                         .height = 48,
                         .textRole = QkColorRole::accentText};
  QMenu* menu = openOverlayMenu(button, rows, QStringLiteral("chart-templates-menu"));
  menu->setToolTip(l.chartTemplates());
  return menu;
}

// The callbacks keep tools as a plain pointer, so it must outlive the returned inputs. tab is a
// function and is asked again on each use, so a changed symbol or style is picked up.
TemplatesMenuInputs chartTemplatesMenu(std::function<void(bool)> magnetAction,
                                       std::function<void(ChartStyle)> styleAction, TemplatesStore* store,
                                       std::function<ChartTabState()> tab, ChartTileTools* tools,
                                       QWidget* noticePlace) {
  TemplatesMenuInputs in;
  in.store = store;
  in.currentTemplate = [tab, tools] {
    const ChartTabState t = tab();
    // Without tools or their state a default state stands in, so style and magnet can still be
    // saved.
    const ChartToolsState s = tools && tools->state ? tools->state->value() : ChartToolsState{};
    ChartTemplate out;
    // A starting name; promptSaveTemplate replaces it with the typed one.
    out.name = t.symbol;
    out.style = t.style;
    out.magnet = t.magnet;
    // Both lists are set even when empty, so they are stored as "[]" and not as NULL.
    out.indicators = s.indicators;
    out.drawings = s.drawings;
    // A EURUSD chart with two drawings stores "EURUSD" here; with none, the field stays unset.
    if (!s.drawings.isEmpty()) out.drawingsSymbol = t.symbol;
    return out;
  };
  QPointer<QWidget> place(noticePlace);
  in.onApply = [magnetAction, styleAction, tab, tools, place](const ChartTemplate& t) {
    // Style and magnet are applied before the tools are tested, so they take effect on a tile that
    // has no tools.
    if (styleAction) styleAction(t.style);
    if (magnetAction) magnetAction(t.magnet);
    if (!tools || !tools->applyTemplateTools) return;
    // The symbol is read at this moment, for the tile to compare with the template's. A result of
    // true leads to the notice, false ends here.
    if (!tools->applyTemplateTools(t, tab().symbol) || !place) return;
    if (QkToastHost* host = QkToastHost::of(place)) {
      QkToastSpec spec;
      // value_or keeps an unset symbol from throwing; the notice then gets an empty one.
      spec.message = {QkSpan{templateDrawingsNotice(textsAt(place), t.drawingsSymbol.value_or(QString()))}};
      auto* toast = new QkToast(spec);
      toast->setObjectName(QStringLiteral("chart-template-notice"));
      // The toast now showing is hidden first, so that the notice takes its place.
      host->hideCurrent();
      host->show(toast, {});
    }
  };
  return in;
}

}  // namespace qk
