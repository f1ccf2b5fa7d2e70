#pragma once

#include "chart/tabs/chart_tabs_controller.h"
#include "chart/templates/templates_db.h"

#include <QPointer>

#include <functional>

class QMenu;
class QWidget;

namespace qk {

class AppLocalizations;

struct ChartTileTools;
class TemplatesStore;

// What the templates popup needs: the current chart as a template and how
// a chosen one is applied.
struct TemplatesMenuInputs {
  TemplatesStore* store = nullptr;
  std::function<ChartTemplate()> currentTemplate;
  std::function<void(const ChartTemplate&)> onApply;
};

// Builds the popup (the saved templates, each with a delete cross, then
// "Save as template…") and opens it under `button`.
QMenu* openTemplatesMenu(QWidget* button, const TemplatesMenuInputs& inputs);
// Asks for a template name; saves the current chart under the trimmed name.
void promptSaveTemplate(QWidget* context, const TemplatesMenuInputs& inputs);

// The templates popup of one tile: its current chart (named after the
// symbol, drawings symbol set only when there are drawings) and applying
// (style and magnet through the tab setters, then indicators and drawings;
// a notice when the drawings belong to another symbol).
TemplatesMenuInputs chartTemplatesMenu(std::function<void(bool)> magnetAction,
                                       std::function<void(ChartStyle)> styleAction, TemplatesStore* store,
                                       std::function<ChartTabState()> tab, ChartTileTools* tools,
                                       QWidget* noticePlace);

// The notice of a template whose drawings were left out.
QString templateDrawingsNotice(const AppLocalizations& l10n, const QString& symbol);

}  // namespace qk
