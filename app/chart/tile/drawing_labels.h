#pragma once

// What the toolbar, the context menu and the drawing strip share about
// drawings: tool names, hidden drawings and the asked removal's question.

#include <QList>
#include <QString>
#include <functional>

#include "chart/chart_tools_state.h"

class QWidget;

namespace qk {

class AppLocalizations;

// The user-facing name of a drawing tool; an unknown name as it is.
QString drawingLabel(const AppLocalizations& l10n, const QString& toolName);

// True when all drawings are hidden or at least one is hidden by itself.
bool anyDrawingHidden(const ChartToolsState& state);

// Brings back drawings hidden as a whole and one by one.
void showAllDrawings(const ChartToolsState& state, const std::function<void(bool)>& setDrawingsHidden,
                     const std::function<void(const ChartDrawing&)>& updateDrawing);

// The title of the question before removing `count` drawings.
QString removeAllDrawingsTitle(const AppLocalizations& l10n, int count);

}  // namespace qk
