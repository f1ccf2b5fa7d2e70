/*
 * Opens at most one confirmation window at a time, either as a popover placed beside an anchor or
 * as a sheet, and hands back a handle that can close it. The entry points fill a ConfirmArgs and
 * end in showConfirmWindow, which closes the current window, turns the arguments into a request
 * and builds the new one. A process-wide slot owns the current handle, while the window's
 * callbacks hold it weakly, so closing from a button, an outside press or a route all end in the
 * same handle. Retry runs the same path again with fresher prices.
 */
#include "trade/confirm/show_confirm_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "l10n/texts_at.h"
#include "market/lot_format.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/theme/qk_style_context.h"
#include "trade/confirm/close_parts.h"
#include "trade/ticket/order_formats.h"
#include "trade/ticket/order_ticket.h"
#include "trade/ticket/quick_toast.h"

namespace qk {

namespace {

// The slot holds a strong reference. The window's actions keep only weak ones, so this is what
// keeps them working when a caller drops the returned handle.
ConfirmHandlePtr& openHandle() {
  static ConfirmHandlePtr handle;
  return handle;
}

// A QPointer, so it turns null by itself once Qt has destroyed the window; nothing here clears it
// by hand.
QPointer<ConfirmWindow>& openWidget() {
  static QPointer<ConfirmWindow> w;
  return w;
}

// Lives for the whole process and is keyed by session as well as symbol, so a spec learned in one
// session is not found from another.
std::map<QString, v0::SymbolSpec>& specs() {
  static std::map<QString, v0::SymbolSpec> cache;
  return cache;
}

// No key exists unless the session is connected, which makes both the lookup and the store below
// do nothing while offline.
std::optional<QString> specKey(const SessionState& s, const QString& symbol) {
  if (!s.is(SessionState::Kind::connected)) return std::nullopt;
  return s.sessionId() + u'/' + symbol;
}

// Closes the popover on a press outside it and outside every region of its
// tap group.
class OutsideTap : public QObject {
 public:
  OutsideTap(QWidget* popover, ConfirmTapGroup group, std::function<void()> close)
      : QObject(popover), _popover(popover), _group(std::move(group)), _close(std::move(close)) {
    // The filter sits on the application because the press may land on any widget. The popover is
    // the QObject parent, so the filter goes away with it.
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonPress) return false;
    // Global coordinates are used because the watched event may belong to a widget with a
    // different origin than the popover.
    const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
    if (inside(_popover, at)) return false;
    if (_group) {
      for (const auto& r : _group->regions) {
        // A region may have been destroyed since the group was built; its QPointer is then null
        // and it is passed over.
        if (r && inside(r, at)) return false;
      }
    }
    // Queued, so the press is delivered before the popover closes. One press can pass through here
    // more than once as Qt hands it on; the later calls find the handle already closed and do
    // nothing.
    QMetaObject::invokeMethod(this, [c = _close] { c(); }, Qt::QueuedConnection);
    // The press is never swallowed, so the control under the pointer still reacts to the click
    // that closes the popover.
    return false;
  }

 private:
  static bool inside(const QWidget* w, QPoint global) {
    return w && w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(global);
  }
  QPointer<QWidget> _popover;
  ConfirmTapGroup _group;
  std::function<void()> _close;
};

ConfirmRequest requestOf(const ConfirmArgs& a) {
  ConfirmRequest r;
  r.pricesDelayed = a.pricesDelayed;
  r.policy = a.policy;
  r.side = a.side;
  r.brief = a.brief;
  r.volume = a.volume;
  r.messages = a.messages;
  r.session = a.session;
  r.outbox = a.outbox;
  r.quote = a.quote;
  r.kind = a.kind;
  r.position = a.position;
  r.spec = a.spec;
  // A spec given by the caller wins. Otherwise one remembered in this session is used, and if
  // there is none the request goes out without a spec.
  if (!r.spec && a.session && a.session->value()) {
    r.spec = confirmCachedSpec(*a.session->value(), QString::fromStdString(a.brief.name()));
  }
  r.specLoader = a.specLoader;
  r.onShowTrade = a.onShowTrade;
  r.focusAmount = a.focusAmount;
  r.submitClose = a.submitClose;
  r.clock = a.clock;
  r.frames = a.frames;
  r.lifecycle = a.lifecycle;
  return r;
}

}  // namespace

std::optional<v0::SymbolSpec> confirmCachedSpec(const SessionState& session, const QString& symbol) {
  const auto key = specKey(session, symbol);
  if (!key) return std::nullopt;
  const auto it = specs().find(*key);
  if (it == specs().end()) return std::nullopt;
  return it->second;
}

void confirmRememberSpec(const SessionState& session, const QString& symbol, const v0::SymbolSpec& spec) {
  // A later spec for the same session and symbol replaces the earlier one.
  if (const auto key = specKey(session, symbol)) specs()[*key] = spec;
}

// The caller must hold a shared pointer during this call: marking the handle closed empties the
// slot, which may have been the last other owner, and the action is read after that.
void ConfirmWindowHandle::close() {
  if (!_open) return;
  // Marked before the action runs, because the action can lead back here; a sheet's dismissal, for
  // one, reports its closing to the same handle.
  _markClosed();
  if (auto action = std::move(_closeAction)) action();
}

// Ends the handle's open state without running the close action. A later close() then does
// nothing, so whoever calls this takes care of the window's disappearance.
void ConfirmWindowHandle::_markClosed() {
  _open = false;
  // The slot is cleared only if it still holds this handle, so a window that reports its closing
  // late cannot unregister its successor.
  if (openHandle().get() == this) openHandle().reset();
}

ConfirmHandlePtr openConfirmWindow() { return openHandle(); }
ConfirmWindow* openConfirmWindowWidget() { return openWidget(); }

// All values are in the overlay window's coordinates, with bottom measured upwards from the
// window's lower edge. For a width of 288, bounds from 0 to 1000 and an anchor centred at 600,
// left is 600 - 288 + 56 = 368 and caretX is 600 - 368 - 6 = 226.
ConfirmPlacement ConfirmPlacement::of(const QRectF& anchor, const QRectF& bounds, QSizeF overlay, double height,
                                      double width) {
  ConfirmPlacement p;
  const double lo = bounds.left() + 8;
  const double hi = bounds.right() - width - 8;
  // std::clamp needs lo <= hi. When the bounds are narrower than the popover plus its two 8 px
  // gaps, it is pinned to the left gap and may run past the right side.
  p.left = hi >= lo ? std::clamp(anchor.center().x() - width + 56, lo, hi) : lo;
  const double H = overlay.height();
  const double below = H - anchor.bottom() - 10;
  const double aboveRoom = anchor.top() - 10;
  // Below is preferred. It flips only when the popover does not fit below and there is more room
  // above: with an overlay 800 high, an anchor from 600 to 620 and a height of 330, below is 170
  // and above 590, so it flips. When neither side fits, the roomier one wins.
  p.above = below < height && below < aboveRoom;
  p.top = anchor.bottom() + 10;
  p.bottom = H - anchor.top() + 10;
  // Keeps the caret away from the rounded corners when the popover was pushed sideways. With the
  // anchor centred at 100 in the example above, left is clamped to 8 and the caret moves to 86,
  // still pointing at the anchor.
  p.caretX = std::clamp(anchor.center().x() - p.left - 6, 12.0, width - 24);
  return p;
}

ConfirmPopoverFrame::ConfirmPopoverFrame(double width, bool above, double caretX, QWidget* parent)
    : QWidget(parent), _width(width), _above(above), _caretX(caretX) {
  setObjectName(QStringLiteral("confirm-popover"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 14);
  // The popover follows its content's height (a status line coming or
  // going); above its anchor it keeps its bottom edge.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setGraphicsEffect(new QkOverlayShadowEffect(this));
}

// Until this is called, resizing leaves the position alone, so the frame can take its first size
// before it is placed.
void ConfirmPopoverFrame::keepBottomAt(int bottom) { _bottom = bottom; }

void ConfirmPopoverFrame::resizeEvent(QResizeEvent*) {
  // With the bottom kept at 590, growing from 330 to 350 moves the top from 260 to 240, so the
  // popover grows away from its anchor instead of over it.
  if (_above && _bottom) move(x(), *_bottom - height());
}

void ConfirmPopoverFrame::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 8 px above and below leave room for the caret, whose tip reaches 7.5 px beyond the box.
  // The extra half pixel centres the 1 px border on a pixel row so it stays sharp.
  const QRectF box = QRectF(rect()).adjusted(0.5, 8.5, -0.5, -8.5);
  p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1));
  p.setBrush(QColor::fromRgba(t.overlay));
  p.drawRoundedRect(box, 12, 12);
  // caretX is the left end of a 12 px wide caret, so its axis lies 6 px further right.
  const double axis = _caretX + 6;
  QPainterPath fill;
  QPainterPath sides;
  if (!_above) {
    // The base lies 1.5 px inside the box so that the filled triangle paints over the border
    // beneath the caret and the two shapes read as one.
    const double base = box.top() + 1.5, tip = box.top() - 7.5;
    fill.moveTo(axis - 8.5, base);
    fill.lineTo(axis, tip);
    fill.lineTo(axis + 8.5, base);
    fill.closeSubpath();
    sides.moveTo(axis - 8.5, base - 0.5 + 1);
    sides.lineTo(axis, tip);
    sides.lineTo(axis + 8.5, base - 0.5 + 1);
  } else {
    const double base = box.bottom() - 1.5, tip = box.bottom() + 7.5;
    fill.moveTo(axis - 8.5, base);
    fill.lineTo(axis, tip);
    fill.lineTo(axis + 8.5, base);
    fill.closeSubpath();
    sides.moveTo(axis - 8.5, base + 0.5 - 1);
    sides.lineTo(axis, tip);
    sides.lineTo(axis + 8.5, base + 0.5 - 1);
  }
  p.setPen(Qt::NoPen);
  p.drawPath(fill);
  // The slanted sides are stroked as an open path after the fill; stroking the closed triangle
  // would draw a line between caret and box.
  p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(sides);
}

namespace {

ConfirmHandlePtr openPopover(const ConfirmArgs& args, ConfirmRequest request,
                             std::function<void(const OutboxEntry&)> onFilled,
                             std::function<void(QuotePtr, std::optional<v0::SymbolSpec>)> again) {
  QWidget* overlay = args.context->window();
  const QRectF all(QPointF(0, 0), QSizeF(overlay->size()));
  const auto toOverlay = [overlay](const QRect& global) {
    return QRectF(QRect(overlay->mapFromGlobal(global.topLeft()), global.size()));
  };
  // Without explicit bounds the whole window is used, and without an anchor a zero-sized rectangle
  // in the middle of the bounds stands in for it.
  const QRectF bounds = args.bounds ? toOverlay(*args.bounds) : all;
  const QRectF anchor = args.anchor ? toOverlay(*args.anchor) : QRectF(bounds.center(), QSizeF(0, 0));
  const double width = ConfirmPlacement::widthOf(args.kind);
  const ConfirmPlacement place = ConfirmPlacement::of(anchor, bounds, all.size(), ConfirmPlacement::heightOf(args.kind), width);
  // Read before the popover is shown, since showing it may move the focus; the close action gives
  // the focus back to this widget.
  QPointer<QWidget> focused = QApplication::focusWidget();

  auto* frame = new ConfirmPopoverFrame(width, place.above, place.caretX, overlay);
  // On the window, outside the root's scope: it speaks its opener's language.
  LocalizationScope::openedFrom(frame, args.context);
  QPointer<ConfirmPopoverFrame> weakFrame(frame);
  // Hiding takes effect at once, while deletion waits for the event loop because the close may
  // come from a widget inside the frame. Focus returns only if the former widget still exists and
  // is visible.
  auto handle = std::make_shared<ConfirmWindowHandle>([weakFrame, focused] {
    if (weakFrame) {
      weakFrame->hide();
      weakFrame->deleteLater();
    }
    if (focused && focused->isVisible()) focused->setFocus(Qt::OtherFocusReason);
  });
  // A strong reference in the actions would keep the handle alive for as long as the window holds
  // them.
  std::weak_ptr<ConfirmWindowHandle> weak = handle;
  ConfirmWindow::Actions actions;
  actions.close = [weak] {
    if (auto h = weak.lock()) h->close();
  };
  actions.onFilled = std::move(onFilled);
  actions.again = std::move(again);
  actions.markClosed = [weak] {
    if (auto h = weak.lock()) h->_markClosed();
  };
  // Copied here because actions is moved into the window on the next line, and the outside-press
  // filter needs the same callback.
  const std::function<void()> closeNow = actions.close;
  auto* window = new ConfirmWindow(std::move(request), false, std::move(actions), frame);
  // 28 is the sum of the frame's 14 px side margins, so a 288 px popover gets 260 px of content.
  window->setFixedWidth(int(width) - 28);
  frame->layout()->addWidget(window);
  frame->adjustSize();
  const int h = frame->sizeHint().height();
  // The height used is the real one from the size hint; heightOf is only an estimate for choosing
  // the side. Below the anchor, 8 px are taken off because the drawn box starts that far inside
  // the frame.
  const int y = place.above ? int(all.height() - place.bottom - h) : int(place.top) - 8;
  frame->move(int(place.left), y);
  if (place.above) frame->keepBottomAt(y + h);
  frame->show();
  frame->raise();
  openWidget() = window;
  new OutsideTap(frame, args.tapGroup ? args.tapGroup : std::make_shared<ConfirmTapRegions>(), closeNow);
  return handle;
}

ConfirmHandlePtr openSheet(const ConfirmArgs& args, ConfirmRequest request,
                           std::function<void(const OutboxEntry&)> onFilled,
                           std::function<void(QuotePtr, std::optional<v0::SymbolSpec>)> again) {
  // Created before the sheet so the actions have something to refer to; its close action needs the
  // route, which does not exist yet.
  auto handle = std::make_shared<ConfirmWindowHandle>(std::function<void()>());
  std::weak_ptr<ConfirmWindowHandle> weak = handle;
  auto sheetContent = std::make_shared<QPointer<QWidget>>();
  ConfirmWindow::Actions actions;
  actions.close = [weak] {
    if (auto h = weak.lock()) h->close();
  };
  actions.onFilled = std::move(onFilled);
  actions.again = std::move(again);
  actions.markClosed = [weak] {
    if (auto h = weak.lock()) h->_markClosed();
  };
  // The builder moves the request into the window, so it can serve only one build.
  QkRoute* route = showOrderTicketSheet(args.context, [request, actions, sheetContent](QWidget* parent) mutable {
    auto* w = new ConfirmWindow(std::move(request), true, actions, parent);
    *sheetContent = w;
    openWidget() = w;
    return w;
  });
  QPointer<QkRoute> weakRoute(route);
  *handle = ConfirmWindowHandle([weakRoute] {
    // A route that is already closing is not dismissed a second time.
    if (weakRoute && !weakRoute->isClosing()) weakRoute->dismiss();
  });
  if (route) {
    // Covers a sheet that goes away without the handle's close(): the handle is still marked
    // closed and the slot freed.
    route->onClosed([weak](std::optional<QVariant>) {
      if (auto h = weak.lock()) h->_markClosed();
    });
  }
  return handle;
}

}  // namespace

ConfirmHandlePtr showConfirmWindow(ConfirmArgs args) {
  if (!args.context) return nullptr;
  // The old window closes before the new one is built, so its cleanup cannot touch the new
  // window's slot. The local copy keeps the old handle alive through its own close().
  if (ConfirmHandlePtr open = openHandle()) open->close();
  ConfirmRequest request = requestOf(args);
  std::function<void(const OutboxEntry&)> onFilled = args.onFilled;
  QPointer<QWidget> context(args.context);
  if (!onFilled) {
    // Closing a position gets an empty callback, so no toast comes from here; for other kinds the
    // toast captures its own copy of the request, which is moved away further down.
    if (args.kind == ConfirmKind::close) onFilled = [](const OutboxEntry&) {};
    else onFilled = [context, request](const OutboxEntry& e) {
      if (context) _fillToast(context, request, e);
    };
  }
  // "Try again" opens with the latest quote and symbol spec the closing
  // window held, so a retry never arms on the first call's old price.
  auto again = [args, context](QuotePtr quote, std::optional<v0::SymbolSpec> spec) {
    if (!context) return;
    ConfirmArgs next = args;
    next.context = context;
    if (quote) next.quote = quote;
    if (spec) next.spec = spec;
    showConfirmWindow(next);
  };
  ConfirmHandlePtr handle = args.phone ? openSheet(args, std::move(request), onFilled, again)
                                       : openPopover(args, std::move(request), onFilled, again);
  // The window may already have been closed while it was opening; storing such a handle would
  // leave a closed window registered as the current one.
  if (handle && handle->isOpen()) openHandle() = handle;
  return handle;
}

void _fillToast(QWidget* context, const ConfirmRequest& request, const OutboxEntry& entry) {
  // The text is built from both the report and the sent command, so an entry lacking either shows
  // nothing.
  if (!context || !context->window() || !entry.report || !entry.command) return;
  const AppLocalizations& l = textsAt(context);
  const v0::ExecutionReport& r = *entry.report;
  const v0::NewOrder& order = entry.command->new_order();
  const QString price = formatScaledPrice(r.fill_price(), int(request.brief.digits()));
  // The report's volume is preferred because a fill can be smaller than the order; the ordered
  // volume serves when the report carries none.
  const QString lots = formatLots(r.filled_volume() > 0 ? r.filled_volume() : order.volume());
  const QString symbol = QString::fromStdString(order.symbol());
  QuickToastSpec s;
  s.title = order.side() == v0::SIDE_SELL ? l.orderTicketSold(lots, symbol, price) : l.orderTicketBought(lots, symbol, price);
  s.titleNumbers = {lots, price};
  // A position id of zero means there is no ticket to show, and the toast then consists of the
  // title alone.
  if (r.position_id() != 0) {
    const QString ticket = QString::number(r.position_id());
    s.detail = QStringLiteral(" · ") + l.quickTicketNumber(ticket);
    s.detailNumbers = {ticket};
  }
  s.key = QStringLiteral("confirm-toast");
  showTimedToast(context, std::move(s), false, request.clock, true);
}

ConfirmHandlePtr openQuickConfirm(const QuickConfirmPanel& panel, QWidget* tile,
                                  std::function<void(const OutboxEntry&)> onFilled, QuotePtr quote, v0::Side side,
                                  ConfirmTapGroup tapGroup, int64_t volume) {
  if (!panel.panel) return nullptr;
  ConfirmArgs a;
  a.context = panel.panel;
  // With a missing or hidden tile the anchor stays empty, and the popover is placed from the
  // centre of the panel instead.
  if (tile && tile->isVisible()) a.anchor = QRect(tile->mapToGlobal(QPoint(0, 0)), tile->size());
  a.bounds = QRect(panel.panel->mapToGlobal(QPoint(0, 0)), panel.panel->size());
  a.messages = panel.messages;
  a.outbox = panel.outbox;
  a.policy = panel.policy;
  a.pricesDelayed = panel.pricesDelayed;
  a.session = panel.session;
  a.side = side;
  a.brief = panel.brief;
  a.volume = volume;
  a.quote = std::move(quote);
  a.tapGroup = std::move(tapGroup);
  a.onFilled = std::move(onFilled);
  a.phone = panel.phone;
  a.clock = panel.clock;
  // Without a connection scope around the panel no loader is set, and the spec can come only from
  // the cache.
  if (ConnectionScope* scope = ConnectionScope::maybeOf(panel.panel)) {
    a.specLoader = ConnectionSymbolSpecLoader(scope->connection()).asLoader();
  }
  return showConfirmWindow(std::move(a));
}

// The connection, the positions and the outbox are passed on by address, also into the retry
// callback, so they must outlive the window. The position itself is copied.
ConfirmHandlePtr showPositionCloseWindow(QWidget* context, std::optional<QRect> anchor, Connection& connection,
                                         Observable<PositionsViewPtr>& positions, OrderOutbox& outbox,
                                         const v0::Position& position, std::function<void()> onShowTrade) {
  const auto list = connection.symbols().value();
  const QString symbol = QString::fromStdString(position.symbol());
  const std::optional<v0::SymbolBrief> brief = connection.symbolDirectory().brief(symbol);
  if (!brief) {
    // The second argument tells whether any symbols are loaded at all, which separates an unlisted
    // symbol from a list that has not arrived.
    showCloseNotice(context, list && !list->empty(), false, symbol);
    return nullptr;
  }
  QString currency;
  const PositionsViewPtr view = positions.value();
  // An empty currency in the account view counts as missing and falls through to the connection's;
  // if neither has one, the string stays empty.
  if (view && view->account && !view->account->currency().empty()) currency = QString::fromStdString(view->account->currency());
  else if (connection.accountCurrency().value()) currency = *connection.accountCurrency().value();
  ConfirmArgs a;
  a.context = context;
  a.anchor = anchor;
  a.messages = serverMessagesOf(connection);
  a.outbox = &outbox;
  a.policy = &connection.priceDelayPolicy();
  a.pricesDelayed = &connection.pricesDelayed();
  a.session = &connection.state();
  // A position is closed by trading the other way, so a bought one is sold and a sold one bought.
  a.side = position.side() == v0::SIDE_BUY ? v0::SIDE_SELL : v0::SIDE_BUY;
  a.brief = *brief;
  a.volume = position.volume();
  a.kind = ConfirmKind::close;
  a.position = ConfirmPosition{std::make_shared<const v0::Position>(position), currency, &positions};
  a.onShowTrade = std::move(onShowTrade);
  return showConfirmWindow(std::move(a));
}

}  // namespace qk
