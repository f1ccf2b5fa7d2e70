#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace qk {

class ChartTabsController;
struct ChartTabState;

// The strip of chart tabs over the chart area: one chip per tab, then the
// new-tab chip. Rebuilt whenever the controller changes.
class ChartTabBar : public QWidget {
  Q_OBJECT
 public:
  ChartTabBar(ChartTabsController& tabs, bool showLayouts, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _rebuild();
  bool _refresh(const QList<ChartTabState>& tabs);

  QPointer<ChartTabsController> _tabs;
  bool _showLayouts;
  QScrollArea* _scroll;
  QWidget* _row;
  QHBoxLayout* _rowLayout;
  QWidget* _layouts = nullptr;
  QList<std::pair<QString, QString>> _shown;  // tab id and text of each chip
};

}  // namespace qk
