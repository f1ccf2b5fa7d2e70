#pragma once

// The 44-px bar at the top of the window's body: "New order" at the left
// and, at the right end, the slot of the order-sending style control. The
// chart's timeframes, styles, tools, layout menu and templates take the
// middle once the chart area exists.

#include <QWidget>
#include <functional>

namespace qk {

class QkButton;

class ShellToolbar : public QWidget {
  Q_OBJECT
 public:
  explicit ShellToolbar(std::function<void()> onNewOrder, QWidget* parent = nullptr);
  QkButton* newOrderButton() const { return _newOrder; }
  // Holds the order-sending style control.
  QWidget* orderStyleSlot() const { return _styleSlot; }
  // Holds the active chart's tools, in the middle.
  QWidget* chartSlot() const { return _chartSlot; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _retranslate();
  QkButton* _newOrder;
  QWidget* _styleSlot;
  QWidget* _chartSlot;
};

}  // namespace qk
