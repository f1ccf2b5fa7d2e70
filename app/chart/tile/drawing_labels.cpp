#include "chart/tile/drawing_labels.h"

#include <QHash>
#include <utility>

namespace qk {

QString drawingLabel(bool zhHant, const QString& toolName) {
  static const QHash<QString, std::pair<QString, QString>> labels{
      {QStringLiteral("straightLine"), {QStringLiteral("Line"), QStringLiteral("直線")}},
      {QStringLiteral("segment"), {QStringLiteral("Segment"), QStringLiteral("線段")}},
      {QStringLiteral("rayLine"), {QStringLiteral("Ray"), QStringLiteral("射線")}},
      {QStringLiteral("priceChannelLine"), {QStringLiteral("Price channel"), QStringLiteral("價格通道")}},
      {QStringLiteral("parallelStraightLine"), {QStringLiteral("Parallel channel"), QStringLiteral("平行通道")}},
      {QStringLiteral("horizontalStraightLine"), {QStringLiteral("Horizontal line"), QStringLiteral("水平線")}},
      {QStringLiteral("verticalStraightLine"), {QStringLiteral("Vertical line"), QStringLiteral("垂直線")}},
      {QStringLiteral("fibonacciLine"), {QStringLiteral("Fibonacci retracement"), QStringLiteral("斐波那契回調")}},
      {QStringLiteral("qkRectangle"), {QStringLiteral("Rectangle"), QStringLiteral("矩形")}},
      {QStringLiteral("qkText"), {QStringLiteral("Text"), QStringLiteral("文字")}},
      {QStringLiteral("qkArrow"), {QStringLiteral("Arrow"), QStringLiteral("箭頭")}},
  };
  const auto it = labels.constFind(toolName);
  if (it == labels.constEnd()) return toolName;
  return zhHant ? it->second : it->first;
}

bool anyDrawingHidden(const ChartToolsState& state) {
  if (state.drawingsHidden) return true;
  for (const ChartDrawing& d : state.drawings)
    if (d.hidden) return true;
  return false;
}

void showAllDrawings(const ChartToolsState& state, const std::function<void(bool)>& setDrawingsHidden,
                     const std::function<void(const ChartDrawing&)>& updateDrawing) {
  if (state.drawingsHidden) setDrawingsHidden(false);
  for (const ChartDrawing& d : state.drawings) {
    if (!d.hidden) continue;
    ChartDrawing shown = d;
    shown.hidden = false;
    updateDrawing(shown);
  }
}

QString removeAllDrawingsTitle(bool zhHant, int count) {
  if (count == 1) return zhHant ? QStringLiteral("移除 1 個繪圖？") : QStringLiteral("Remove 1 drawing?");
  return zhHant ? QStringLiteral("移除全部 %1 個繪圖？").arg(count) : QStringLiteral("Remove all %1 drawings?").arg(count);
}

}  // namespace qk
