#pragma once

// The account's resting pending orders, described from the commands this
// device placed, with the current price of each, and short-lived notes
// about pending orders that triggered.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/observable.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Connection;
class FrameClock;
class OrderOutbox;

// A resting order as shown. Without the command that placed it (placed
// elsewhere, or forgotten here) it is not described: empty symbol, type
// unspecified and zeros.
struct DisplayPendingOrder {
  bool described = false;
  uint64_t orderId = 0;
  QString clientOrderId;
  QString symbol;
  v0::OrderType type = v0::ORDER_TYPE_UNSPECIFIED;
  int64_t volume = 0;
  int64_t price = 0;
  int64_t sl = 0;  // 0 = none
  int64_t tp = 0;
  int64_t expirationUs = 0;  // 0 = good till cancelled
  int64_t placedUs = 0;
  std::optional<int64_t> currentPrice;  // ask for buy types, bid for sell types

  bool operator==(const DisplayPendingOrder&) const = default;
};
using DisplayPendingOrderPtr = std::shared_ptr<const DisplayPendingOrder>;
using PendingOrdersList = std::shared_ptr<const std::vector<DisplayPendingOrderPtr>>;

bool isSellType(v0::OrderType type);

enum class TriggeredState { routed, rejected, partlyFilled };

struct TriggeredOrder {
  DisplayPendingOrder order;
  TriggeredState state = TriggeredState::routed;
  std::optional<uint32_t> digits;
  v0::RejectCode rejectCode = v0::REJECT_CODE_NONE;
  int64_t filledVolume = 0;
  int64_t fillPrice = 0;
};
using TriggeredOrderPtr = std::shared_ptr<const TriggeredOrder>;
using TriggeredList = std::shared_ptr<const std::vector<TriggeredOrderPtr>>;

class PendingOrdersStore : public QObject {
  Q_OBJECT
 public:
  // Notes published at most; notes known at most (oldest dropped first).
  static constexpr int kShownNotes = 5;
  static constexpr int kKnownNotes = 50;

  explicit PendingOrdersStore(Connection& connection, FrameClock* frames = nullptr, QObject* parent = nullptr);
  ~PendingOrdersStore() override;

  // Follows the outbox's entries (which describe the orders) and prunes its
  // ended placements after each snapshot. Once.
  void attachOutbox(OrderOutbox& outbox);

  Observable<PendingOrdersList>& orders() { return _orders; }
  Observable<TriggeredList>& triggered() { return _notes; }
  // Changes only when the set of the orders' symbols changes.
  Observable<std::set<QString>>& symbolsNotifier() { return _symbols; }

  // Removes a rejected or partly filled note, hides a routed one. A note
  // without a client order id is found by its order id.
  void dismissInFlight(const QString& clientOrderId, uint64_t orderId = 0);
  void dispose();

 private:
  struct Note {
    TriggeredOrder note;
    bool hidden = false;
    uint64_t order = 0;  // arrival, for newest-first
  };

  void _onMessage(const v0::ServerMessage& message);
  void _onSnapshot(const v0::Snapshot& snapshot);
  void _onReport(const v0::ExecutionReport& report);
  void _onTick(const v0::Tick& tick);
  void _onSession();
  void _onEntries();
  void _prune();
  void _onFrame();
  DisplayPendingOrder _describe(const v0::ExecutionReport& report) const;
  std::map<uint64_t, v0::ModifyOrder> _acceptedModifies() const;
  static void _applyModify(DisplayPendingOrder& order, const v0::ModifyOrder& modify);
  void _setPrice(DisplayPendingOrder& order) const;
  void _note(const DisplayPendingOrder& order, const v0::ExecutionReport& report, TriggeredState state);
  void _publishOrders();
  void _publishNotes();

  Connection& _connection;
  FrameClock& _frames;
  OrderOutbox* _outbox = nullptr;
  Observable<PendingOrdersList> _orders;
  Observable<TriggeredList> _notes;
  Observable<std::set<QString>> _symbols;
  std::vector<DisplayPendingOrderPtr> _list;
  std::vector<Note> _known;
  uint64_t _noteOrder = 0;
  QHash<QString, std::pair<int64_t, int64_t>> _quotes;
  QSet<QString> _dirty;
  bool _frameRequested = false;
  std::optional<uint64_t> _accountId;
  // Keys of the last snapshot, kept until an outbox is there to prune.
  std::optional<std::set<QString>> _pruneWaiting;
  std::function<void()> _unsubscribe;
  QList<QMetaObject::Connection> _listeners;
  QMetaObject::Connection _entriesListener;
  bool _disposed = false;
  QkLifetime _life;
};

}  // namespace qk
