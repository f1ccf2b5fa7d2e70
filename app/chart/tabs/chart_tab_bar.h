#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class QScrollArea;

namespace qk {

class ChartTabsController;
class QkKeyedColumn;
struct ChartTabState;
struct ChartTabItem;
class ChartTabChip;
template <class Item, class Row, class Key>
class QkKeyedRows;

// A tab's text: the symbol, " · " and the timeframe's label ("MN" for the monthly).
QString chartTabText(const ChartTabState& tab);

// The strip of chart tabs over the chart area: one chip per tab, then the
// new-tab chip, kept by tab id and set anew whenever the controller changes.
class ChartTabBar : public QWidget {
  Q_OBJECT
 public:
  ChartTabBar(ChartTabsController& tabs, bool showLayouts, QWidget* parent = nullptr);
  ~ChartTabBar() override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _rebuild();

  QPointer<ChartTabsController> _tabs;
  bool _showLayouts;
  QkKeyedColumn* _column = nullptr;
  QScrollArea* _scroll = nullptr;
  std::unique_ptr<QkKeyedRows<ChartTabItem, ChartTabChip, QString>> _chips;
  QWidget* _layouts = nullptr;
  QList<QWidget*> _layoutButtons;
};

}  // namespace qk
