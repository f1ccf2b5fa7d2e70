#pragma once

// A chart tile's own toolbar (a wide row from 560 px, two compact rows
// below with a More menu) and the chart's context menu. Nothing here keeps
// state: every control reads its inputs and acts through their callbacks.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "chart/adapters/chart_adapter.h"
#include "chart/chart_tools_state.h"
#include "qk/v0/market.pb.h"

class QMenu;

namespace qk {

// The tile's tool operations the toolbar and the menus call.
struct ChartToolbarActions {
  std::function<void()> symbol;
  std::function<void(v0::Timeframe)> timeframe;
  std::function<void(ChartStyle)> style;
  std::function<void(bool)> magnet;
  // The indicator list: a dialog, or a bottom sheet when compact.
  std::function<void(bool compact)> indicators;
  std::function<void()> showDrawingStrip;
  std::function<void()> hideDrawingStrip;
  std::function<void()> removeIndicators;
  std::function<void(bool)> setDrawingsHidden;
  std::function<void(const ChartDrawing&)> updateDrawing;
  std::function<void()> removeDrawings;
  // The templates menu button; none: no button.
  std::function<QWidget*(QWidget* parent)> templatesMenu;
};

struct ChartToolbarInputs {
  QString symbol;
  v0::Timeframe timeframe = v0::TIMEFRAME_H1;
  ChartStyle style = ChartStyle::candles;
  bool magnet = false;
  ChartToolsState tools;
  bool stripShown = false;
};

class ChartTileToolbar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 560;

  ChartTileToolbar(ChartToolbarInputs inputs, ChartToolbarActions actions, QWidget* parent = nullptr);
  void setInputs(ChartToolbarInputs inputs);
  const ChartToolbarInputs& inputs() const { return _inputs; }
  bool compact() const { return _compact; }
  // The More menu as it would open now (compact form only), owned by the caller.
  QMenu* buildMoreMenu(QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  void refresh();
  QWidget* symbolButton(QWidget* parent);
  QWidget* tools(bool compact, QWidget* parent);
  void runLater(std::function<void()> action);

  ChartToolbarInputs _inputs;
  ChartToolbarActions _actions;
  bool _compact = false;
  QWidget* _body = nullptr;
};

struct ChartStripOption {
  std::function<void(bool)> set;
  bool on = false;
};

// Gives a chart menu its 48 px entries.
void useChartMenuRows(QMenu* menu);

// Shows the chart's context menu at `global` (without waiting) and runs the
// chosen entry after it closes, while `context` still exists.
QMenu* showChartContextMenu(QWidget* context, const QPoint& global, const ChartToolsState& tools,
                            const ChartToolbarActions& actions, const std::optional<ChartStripOption>& strip);

// Asks before removing the chart's drawings; nothing without drawings.
void removeAllDrawingsAfterAsking(QWidget* context, const ChartToolsState& tools,
                                  const std::function<void()>& removeDrawings);

}  // namespace qk
