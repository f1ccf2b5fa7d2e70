#pragma once

// The 44-px bar at the top of the window's body: "New order" at the left
// and, at the right end, the order-sending style control. The chart's
// timeframes, styles, tools, layout menu and templates take the middle once
// the chart area exists.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "qk_ui/components/qk_lifetime.h"
#include "settings/order_style.h"

class QHBoxLayout;
class QScrollArea;

namespace qk {

class QkButton;
class QkTextView;
class SettingsController;

// A plain toast over the shell that closes by itself; none without a host.
void showShellNotice(const QWidget* place, const QString& text, const QString& key);

// The account's order-sending style as chips: One click (only while the
// account allows it), Confirm, Ticket. Follows the settings above it and
// shows nothing without them.
class OrderStyleControl : public QWidget {
  Q_OBJECT
 public:
  explicit OrderStyleControl(QWidget* parent = nullptr);
  ~OrderStyleControl() override { _life.end(); }
  QList<OrderStyle> shownStyles() const { return _styles; }
  // What a press of a style's chip does.
  void choose(OrderStyle style);

 private:
  void _rebuild(bool recolour = false);
  QPointer<SettingsController> _settings;
  QList<OrderStyle> _styles;
  QkTextView* _label = nullptr;
  QWidget* _pill = nullptr;
  QHBoxLayout* _chips = nullptr;
  QHash<int, QPointer<QWidget>> _chipOf;
  // Last: ends before the other members go.
  QkLifetime _life;
};

class ShellToolbar : public QWidget {
  Q_OBJECT
 public:
  explicit ShellToolbar(std::function<void()> onNewOrder, QWidget* parent = nullptr);
  QkButton* newOrderButton() const { return _newOrder; }
  // Holds the order-sending style control.
  QWidget* orderStyleSlot() const { return _styleSlot; }
  OrderStyleControl* orderStyle() const { return _style; }
  // Holds the active chart's tools, in the middle.
  QWidget* chartSlot() const { return _chartSlot; }
  // The middle section that scrolls the chart's tools sideways.
  QScrollArea* middle() const { return _middle; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _retranslate();
  QkButton* _newOrder;
  QWidget* _styleSlot;
  OrderStyleControl* _style;
  QWidget* _chartSlot;
  QScrollArea* _middle;
};

}  // namespace qk
