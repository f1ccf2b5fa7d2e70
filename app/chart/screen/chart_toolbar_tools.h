#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "qk_ui/components/qk_lifetime.h"

class QHBoxLayout;

namespace qk {

class ChartScreen;
class QkFrameUpdate;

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
// Made once; its buttons follow the chart tabs, the tiles' handles and the
// active tile's tools, at most once a frame.
class ChartToolbarTools : public QWidget {
  Q_OBJECT
 public:
  ChartToolbarTools(ChartScreen& charts, LayoutMenuActions actions, QWidget* parent = nullptr);
  ~ChartToolbarTools() override;

 private:
  struct Parts;
  void _update();
  void _openLayoutMenu(QWidget* button);

  QPointer<ChartScreen> _charts;
  LayoutMenuActions _actions;
  QHBoxLayout* _row;
  std::unique_ptr<Parts> _parts;
  std::unique_ptr<QkFrameUpdate> _frame;
  QMetaObject::Connection _toolsSub, _stripSub;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
