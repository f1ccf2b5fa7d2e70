#pragma once

// The lines of one symbol's positions and pending orders on a chart: built
// from the live stores and the outbox, sent to the page when they change,
// and the page's drops turned into drafts and modifications through the
// outbox, followed until the stores show them.

#include "chart/chart_events.h"
#include "chart/chart_trade_line.h"
#include "qk_ui/components/qk_lifetime.h"
#include "trade/outbox_entry.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_store.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace qk {

class AppLocalizations;
class ChartBridge;
class FrameClock;
class OrderOutbox;

enum class TradeLineTarget { stopLoss, takeProfit, orderPrice };

// Asks whether to send the draft.
struct TradeLinesConfirm {
  TradeLineTarget target = TradeLineTarget::stopLoss;
  int64_t price = 0;
  bool adding = false;
  bool operator==(const TradeLinesConfirm&) const = default;
};
// The gateway refused the change.
struct TradeLinesRejected {
  OutboxEntry entry;
};
// The outbox could not store the change; nothing was sent.
struct TradeLinesSaveFailed {};
using TradeLinesPrompt = std::variant<TradeLinesConfirm, TradeLinesRejected, TradeLinesSaveFailed>;

// "p" + position id, "o" + order id.
QString positionSubjectKey(uint64_t positionId);
QString orderSubjectKey(uint64_t orderId);

class TradeLinesController : public QObject {
  Q_OBJECT
 public:
  using PositionsValue = Observable<PositionsViewPtr>;
  using OrdersValue = Observable<PendingOrdersList>;

  // Starts following the three sources (any of the stores may be missing);
  // nothing goes to a page before attach(). A changed list goes to the page
  // at the next frame of `frames` (the program's when null), the newest one
  // then, so a page gets at most one list a frame.
  TradeLinesController(std::function<bool()> oneClick, int digits, const AppLocalizations* l10n,
                       OrdersValue* pendingOrders, OrderOutbox& outbox, PositionsValue* positions,
                       const QString& symbol, FrameClock* frames = nullptr, QObject* parent = nullptr);
  ~TradeLinesController() override;

  // The close control of a position's line, with the point in the chart's
  // coordinates when the page told it.
  std::function<void(const v0::Position&, std::optional<QPointF>)> closePosition;
  // The close control of a pending order's line.
  std::function<void(const DisplayPendingOrder&)> editOrder;
  // A stop-loss or take-profit line was released (the haptic moment).
  std::function<void()> lineDropped;

  void attach(ChartBridge& bridge);
  void setSymbol(const QString& symbol, int digits);
  void setL10n(const AppLocalizations* l10n);
  // Sends the draft through the outbox; ends once it is stored or failed.
  QCoro::Task<void> confirm();
  void cancel();
  void dismiss();
  void dispose();

  const std::optional<TradeLinesPrompt>& prompt() const { return _prompt; }
  int digits() const { return _digits; }
  bool dropLower() const { return _dropLower; }
  const QString& symbol() const { return _symbol; }
  const QList<ChartTradeLine>& lines() const { return _lines; }
  bool isDisposed() const { return _disposed; }
  // The subject keys with a change on its way from this chart.
  QStringList requestKeys() const { return _requests.keys(); }
  bool hasDraft() const { return _draft.has_value(); }
  const AppLocalizations& l10n() const;

 signals:
  // The prompt (or the draft behind it) changed.
  void changed();

 private:
  struct Draft {
    QString key;
    TradeLineTarget target;
    int64_t price = 0;
    bool adding = false;
  };
  // What a followed subject looked like when its change was first seen confirmed.
  using Seen = std::variant<std::shared_ptr<const v0::Position>, DisplayPendingOrder>;
  struct Request {
    QString key;
    TradeLineTarget target;
    int64_t price = 0;
    std::optional<QString> outboxKey;
    std::optional<Seen> seen;
    bool confirmed = false;
    std::shared_ptr<int> id;  // tells a replaced request from the one a write started with
  };
  using Modifies = std::map<QString, std::shared_ptr<const v0::ClientMessage>>;
  struct Subject {
    QString key;
    bool buy = true;
    bool position = true;
    int64_t price = 0, sl = 0, tp = 0;
    QString lots, word;
    std::optional<QString> profit;
    std::optional<bool> profitUp;
  };

  Modifies _openModifies() const;
  QList<ChartTradeLine> _build() const;
  void _subjectLines(QList<ChartTradeLine>& out, const Subject& s, const Modifies& modifies) const;
  void _push(bool force = false);
  void _sendQueued();
  bool _locked(const QString& key) const;
  DisplayPositionPtr _position(const QString& key) const;
  DisplayPendingOrderPtr _order(const QString& key) const;
  void _onChange();
  void _onAction(const ChartUserAction& action);
  void _onDrop(const QString& id, int64_t price);
  void _onCloseX(const QString& id, std::optional<QPointF> point);
  QString _stopsDetail(int64_t sl, int64_t tp) const;

  std::function<bool()> _oneClick;
  int _digits;
  const AppLocalizations* _l10n;
  QPointer<OrdersValue> _orders;
  OrderOutbox* _outbox;
  QPointer<Observable<OutboxList>> _entries;
  QPointer<PositionsValue> _positions;
  QString _symbol;
  QPointer<ChartBridge> _bridge;
  QMetaObject::Connection _actionSub;
  QList<QMetaObject::Connection> _sourceSubs;
  std::optional<Draft> _draft;
  std::optional<TradeLinesPrompt> _prompt;
  QHash<QString, Request> _requests;
  FrameClock& _frames;
  std::optional<std::string> _lastSent;
  std::optional<std::string> _queued;  // the text of the list waiting for the frame
  bool _frameAsked = false;
  QList<ChartTradeLine> _lines;
  bool _disposed = false;
  bool _dropLower = false;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
