#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace qk {

class ChartScreen;

// The panel actions of the chart layout menu.
struct LayoutMenuActions {
  std::function<void()> reset;
  std::function<bool()> marketWatchOpen;
  std::function<void()> toggleMarketWatch;
  QString marketWatchKeyCap;
  std::function<bool()> toolboxOpen;
  std::function<void()> toggleToolbox;
  QString toolboxKeyCap;
};

// The active chart's part of the shell toolbar: timeframes, chart styles,
// indicators, drawing tools, magnet, the layout menu and the templates.
// Rebuilt whenever the chart tabs or the tiles' handles change.
class ChartToolbarTools : public QWidget {
  Q_OBJECT
 public:
  ChartToolbarTools(ChartScreen& charts, LayoutMenuActions actions, QWidget* parent = nullptr);

 private:
  void _rebuild();
  void _openLayoutMenu(QWidget* button);

  QPointer<ChartScreen> _charts;
  LayoutMenuActions _actions;
  QHBoxLayout* _row;
  bool _pending = false;
};

}  // namespace qk
