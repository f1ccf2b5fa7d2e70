#pragma once

// Opening the confirmation window: one window in the whole program, as a
// popover next to the pressed control (desktop) or as a bottom sheet
// (phone), with a handle to close it, and the toast after a confirmed order
// fills.

#include <QList>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "trade/confirm/confirm_window.h"

namespace qk {

class Connection;
class QuickPanel;

// Widgets whose presses do not close a popover of the same group.
struct ConfirmTapRegions {
  QList<QPointer<QWidget>> regions;
};
using ConfirmTapGroup = std::shared_ptr<ConfirmTapRegions>;

class ConfirmWindowHandle {
 public:
  explicit ConfirmWindowHandle(std::function<void()> closeAction) : _closeAction(std::move(closeAction)) {}
  bool isOpen() const { return _open; }
  void close();
  void _markClosed();

 private:
  std::function<void()> _closeAction;
  bool _open = true;
};
using ConfirmHandlePtr = std::shared_ptr<ConfirmWindowHandle>;

struct ConfirmPlacement {
  double left = 0;
  double top = 0;
  double bottom = 0;
  bool above = false;
  double caretX = 0;

  static ConfirmPlacement of(const QRectF& anchor, const QRectF& bounds, QSizeF overlay, double height, double width);
  static double widthOf(ConfirmKind kind) { return kind == ConfirmKind::close ? 356 : 288; }
  static double heightOf(ConfirmKind kind) { return kind == ConfirmKind::close ? 520 : 330; }
};

// The popover's box with its caret.
class ConfirmPopoverFrame : public QWidget {
  Q_OBJECT
 public:
  ConfirmPopoverFrame(double width, bool above, double caretX, QWidget* parent = nullptr);
  bool above() const { return _above; }
  double caretX() const { return _caretX; }
  void keepBottomAt(int bottom);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  double _width;
  bool _above;
  double _caretX;
  std::optional<int> _bottom;
};

struct ConfirmArgs {
  QWidget* context = nullptr;
  std::optional<QRect> anchor;  // global
  ServerMessageStream messages;
  OrderOutbox* outbox = nullptr;
  Observable<PriceDelayPolicy>* policy = nullptr;
  Observable<bool>* pricesDelayed = nullptr;
  Observable<SessionStatePtr>* session = nullptr;
  v0::Side side = v0::SIDE_BUY;
  v0::SymbolBrief brief;
  int64_t volume = 0;
  // named
  std::optional<QRect> bounds;  // global; none: the whole window
  bool focusAmount = false;
  ConfirmKind kind = ConfirmKind::open;
  std::function<void(const OutboxEntry&)> onFilled;
  std::function<void()> onShowTrade;
  bool phone = false;
  std::optional<ConfirmPosition> position;
  QuotePtr quote;
  std::optional<v0::SymbolSpec> spec;
  SymbolSpecLoader specLoader;
  SubmitClose submitClose;
  ConfirmTapGroup tapGroup;
  Clock* clock = nullptr;
  FrameClock* frames = nullptr;
  AppLifecycle* lifecycle = nullptr;
};

ConfirmHandlePtr showConfirmWindow(ConfirmArgs args);
// The handle of the window open now, or null.
ConfirmHandlePtr openConfirmWindow();
// The open window itself, or null.
ConfirmWindow* openConfirmWindowWidget();

// The default filled action of an open-mode window: "Bought 0.10 EURUSD at
// 1.08512 · Ticket 7001", keyed "confirm-toast", for 4 s.
void _fillToast(QWidget* context, const ConfirmRequest& request, const OutboxEntry& entry);

// What openQuickConfirm needs of the quick panel that calls it.
struct QuickConfirmPanel {
  QWidget* panel = nullptr;
  v0::SymbolBrief brief;
  ServerMessageStream messages;
  OrderOutbox* outbox = nullptr;
  Observable<PriceDelayPolicy>* policy = nullptr;
  Observable<bool>* pricesDelayed = nullptr;
  Observable<SessionStatePtr>* session = nullptr;
  bool phone = false;
  Clock* clock = nullptr;
};

ConfirmHandlePtr openQuickConfirm(const QuickConfirmPanel& panel, QWidget* tile, std::function<void(const OutboxEntry&)> onFilled,
                                  QuotePtr quote, v0::Side side, ConfirmTapGroup tapGroup, int64_t volume);

// A close of `position` in the confirmation window: the opposite side, the
// whole volume, the positions view for the live profit and the account
// currency (the view's, else the connection's). A symbol that is not listed
// shows the close notice instead.
ConfirmHandlePtr showPositionCloseWindow(QWidget* context, std::optional<QRect> anchor, Connection& connection,
                                         Observable<PositionsViewPtr>& positions, OrderOutbox& outbox,
                                         const v0::Position& position, std::function<void()> onShowTrade = {});

}  // namespace qk
