/*
 * Types and store behind the cards for held orders. A HeldOrder is what is known of one order, a
 * HeldRequest is the trader's own answer or cancel as the outbox sees it, and a HeldCard joins the
 * two with its display flags. Readers observe cards(), which hands out shared pointers to const
 * lists, so a list once taken cannot be altered through that pointer. The outbox is attached after
 * construction, and the trader's actions are coroutines that need it.
 */
#pragma once

// Market orders the dealing desk holds: waiting for the dealer, requoted
// with a new price and an answer deadline, routed on, or ended with a
// result. One card per order for the account notices; the trader's answers
// and cancels are written through the order outbox.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

#include "core/observable.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"
#include "trade/outbox_entry.h"

namespace qk {

class Connection;
class OrderOutbox;

// In this order: phases only move forward.
enum class HeldPhase { waiting, requoted, routed, ended };
enum class HeldRequestKind { accept, decline, cancel };

// Equality is defaulted, so a field added here takes part in the comparison of orders and cards
// without further work.
struct HeldResult {
  v0::OrderStatus status = v0::ORDER_STATUS_UNSPECIFIED;
  v0::RejectCode rejectCode = v0::REJECT_CODE_NONE;
  int64_t filledVolume = 0;
  int64_t fillPrice = 0;
  bool operator==(const HeldResult&) const = default;
};

struct HeldOrder {
  uint64_t orderId = 0;
  QString clientOrderId;
  HeldPhase phase = HeldPhase::waiting;
  int64_t decideByUs = 0;
  int64_t answerByUs = 0;
  int64_t dealerPrice = 0;
  QString symbol;  // empty: not known on this device
  std::optional<v0::Side> side;
  int64_t volumeUnits = 0;
  std::optional<uint32_t> digits;  // filled in when cards are built
  std::optional<HeldResult> result;

  // Looks at the symbol alone: side and volume may still be unset on an order that counts as
  // described.
  bool described() const { return !symbol.isEmpty(); }
  // The price is a scaled integer, so it cannot be written out without digits, and 0 stands for no
  // price.
  bool canShowPrice() const { return described() && digits.has_value() && dealerPrice != 0; }
  bool operator==(const HeldOrder&) const = default;
};

struct HeldRequest {
  HeldRequestKind kind = HeldRequestKind::cancel;
  OutboxEntry entry;
  OutboxDisplay display = OutboxDisplay::sending;
  // Written by hand because it compares just part of the entry: two requests that differ in
  // another field of it, such as its error message, count as equal. HeldCard's defaulted equality
  // goes through this one, so a new entry field that cards should react to must be added here.
  bool operator==(const HeldRequest& o) const {
    return kind == o.kind && display == o.display && entry.key == o.entry.key && entry.state == o.entry.state &&
           entry.result == o.entry.result && entry.errorCode == o.entry.errorCode;
  }
};

struct HeldCard {
  HeldOrder order;
  std::optional<HeldRequest> request;
  bool writeFailed = false;
  bool hidden = false;

  bool canAct() const;
  bool operator==(const HeldCard&) const = default;
};
using HeldCards = std::shared_ptr<const std::vector<HeldCard>>;

class HeldOrdersStore : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSeen = 50;
  static constexpr int kEnded = 20;
  static constexpr int kEndedShown = 3;

  explicit HeldOrdersStore(Connection& connection, QObject* parent = nullptr);
  ~HeldOrdersStore() override;

  Observable<HeldCards>& cards() { return _cards; }
  // Once; a second call throws OutboxStateError.
  void attachOutbox(OrderOutbox& outbox);
  QCoro::Task<void> answer(uint64_t orderId, bool accept);
  QCoro::Task<void> cancel(uint64_t orderId);
  void hide(uint64_t orderId, HeldPhase shownPhase);
  void show(uint64_t orderId);
  std::optional<int64_t> serverNowUs() const;
  void dispose();

 private:
  struct Desc {
    QString symbol;
    v0::Side side = v0::SIDE_UNSPECIFIED;
    int64_t volume = 0;
    static std::optional<Desc> whole(const QString& symbol, v0::Side side, int64_t volume);
  };
  struct Seen {
    QString clientOrderId;
    std::optional<Desc> desc;
    bool ended = false;
  };
  // Insertion-ordered map, oldest first.
  template <typename V>
  struct Ordered {
    // Position in the vector is age: the oldest item is at the front, so put() and replace()
    // differ in whether a known id becomes the newest.
    std::vector<std::pair<uint64_t, V>> items;
    V* find(uint64_t id);
    const V* find(uint64_t id) const;
    bool contains(uint64_t id) const { return find(id) != nullptr; }
    void put(uint64_t id, V value);  // at the newest end
    void replace(uint64_t id, V value);  // in place when present, else at the end
    bool remove(uint64_t id);
    void clear() { items.clear(); }
    // An int, so comparing it with the int limits above mixes no signed and unsigned values.
    int size() const { return int(items.size()); }
  };

  void _onMessage(const v0::ServerMessage& message);
  void _onReport(const v0::ExecutionReport& report);
  void _onSnapshot(const v0::Snapshot& snapshot);
  void _onSession();
  void _hold(const v0::ExecutionReport& report, HeldPhase phase);
  void _routed(const v0::ExecutionReport& report);
  void _end(const v0::ExecutionReport& report);
  HeldOrder _from(const v0::ExecutionReport& report, HeldPhase phase, const HeldOrder* previous) const;
  HeldOrder _fromSeen(uint64_t orderId, const Seen& seen, HeldPhase phase) const;
  void _remember(uint64_t orderId, const v0::ExecutionReport& report);
  std::optional<Desc> _descFromOutbox(const QString& clientOrderId) const;
  HeldOrder _describe(HeldOrder order);
  std::optional<HeldRequest> _requestFor(uint64_t orderId) const;
  // Takes the write as a function of the outbox, so one path can carry different kinds of request.
  QCoro::Task<void> _act(uint64_t orderId, std::function<QCoro::Task<OutboxEntry>(OrderOutbox&)> send);
  void _clear();
  void _publish();

  // Held by reference and not owned: the connection must outlive the store.
  Connection& _connection;
  // Not owned, and null until an outbox is attached.
  OrderOutbox* _outbox = nullptr;
  Ordered<HeldOrder> _live;
  Ordered<HeldOrder> _ended;
  Ordered<Seen> _seen;
  // Keeps a phase with each order id, so a hidden card is tied to a phase and not just to its
  // order.
  QHash<uint64_t, HeldPhase> _hidden;
  QSet<uint64_t> _failed;
  QSet<uint64_t> _busy;
  std::optional<uint64_t> _sessionAccount;
  std::optional<uint64_t> _snapshotAccount;
  bool _disposed = false;
  Observable<HeldCards> _cards;
  std::function<void()> _unsubscribe;
  QMetaObject::Connection _sessionListener;
  QMetaObject::Connection _entriesListener;
  // Declared last, so it is destroyed before the other members.
  QkLifetime _life;
};

}  // namespace qk
