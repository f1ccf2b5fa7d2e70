/*
 * Turns tool names into localized text and answers the questions about hidden drawings that
 * several parts of the chart share. The functions keep no state of their own apart from a constant
 * lookup table; changes go out through the callbacks they are given.
 */
#include "chart/tile/drawing_labels.h"

#include <QHash>

#include "l10n/app_localizations.h"

namespace qk {

QString drawingLabel(const AppLocalizations& l10n, const QString& toolName) {
  using Text = QString (AppLocalizations::*)() const;
  // Holds pointers to the text methods, not the texts, so the one table serves whichever language
  // `l10n` stands for at the call.
  static const QHash<QString, Text> labels{
      {QStringLiteral("straightLine"), &AppLocalizations::chartToolStraightLine},
      {QStringLiteral("segment"), &AppLocalizations::chartToolSegment},
      {QStringLiteral("rayLine"), &AppLocalizations::chartToolRay},
      {QStringLiteral("priceChannelLine"), &AppLocalizations::chartToolPriceChannel},
      {QStringLiteral("parallelStraightLine"), &AppLocalizations::chartToolParallelChannel},
      {QStringLiteral("horizontalStraightLine"), &AppLocalizations::chartToolHorizontalLine},
      {QStringLiteral("verticalStraightLine"), &AppLocalizations::chartToolVerticalLine},
      {QStringLiteral("fibonacciLine"), &AppLocalizations::chartToolFibonacci},
      {QStringLiteral("qkRectangle"), &AppLocalizations::chartToolRectangle},
      {QStringLiteral("qkText"), &AppLocalizations::chartToolText},
      {QStringLiteral("qkArrow"), &AppLocalizations::chartToolArrow},
  };
  const auto it = labels.constFind(toolName);
  return it == labels.constEnd() ? toolName : (l10n.**it)();
}

bool anyDrawingHidden(const ChartToolsState& state) {
  if (state.drawingsHidden) return true;
  for (const ChartDrawing& d : state.drawings)
    if (d.hidden) return true;
  return false;
}

// Hiding has two levels, the flag over all drawings and the mark on a single one, and both must be
// lifted before everything shows. Each callback is called only when there is something to lift, so
// with nothing hidden neither runs.
void showAllDrawings(const ChartToolsState& state, const std::function<void(bool)>& setDrawingsHidden,
                     const std::function<void(const ChartDrawing&)>& updateDrawing) {
  if (state.drawingsHidden) setDrawingsHidden(false);
  for (const ChartDrawing& d : state.drawings) {
    if (!d.hidden) continue;
    // The state is const, so a changed copy goes to the callback.
    ChartDrawing shown = d;
    shown.hidden = false;
    updateDrawing(shown);
  }
}

QString removeAllDrawingsTitle(const AppLocalizations& l10n, int count) {
  // Only exactly 1 takes the singular text; 0 goes to the counted one.
  return count == 1 ? l10n.chartRemoveDrawingsOne() : l10n.chartRemoveDrawingsMany(count);
}

}  // namespace qk
