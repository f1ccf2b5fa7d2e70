#pragma once

// The one sender and keeper of trading commands. Each command gets a fresh
// UUID v7 key, is stored before it is sent, follows the gateway's answers
// until it is confirmed or rejected, and is sent again with the same key
// when a new session of its account starts while its outcome is open.

#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <qcoro/qcorotask.h>

#include "core/observable.h"
#include "core/uuid.h"
#include "qk_ui/components/qk_lifetime.h"
#include "trade/outbox_entry.h"
#include "trade/server_messages.h"

namespace qk {

class Clock;
class OutboxDb;
class OutboxWriter;
class Timer;

class OrderOutbox {
 public:
  static constexpr int64_t kRetentionUs = 86'400'000'000LL;
  static constexpr int64_t kCheckingAfterUs = 10'000'000;
  static constexpr int64_t kUnknownAfterUs = 60'000'000;

  // Loads the stored entries (dropping ended ones older than 24 hours,
  // repairing and refusing what needs it), then follows the link. Fails
  // with the database's error.
  static QCoro::Task<std::unique_ptr<OrderOutbox>> open(std::shared_ptr<OutboxDb> db, OutboxLink link);

  ~OrderOutbox();
  OrderOutbox(const OrderOutbox&) = delete;
  OrderOutbox& operator=(const OrderOutbox&) = delete;

  // ---- submitting: each works on a copy of the caller's message, gives
  // it a fresh key and returns the stored entry after the send attempt ----
  QCoro::Task<OutboxEntry> submitOrder(v0::NewOrder order);
  QCoro::Task<OutboxEntry> submitClose(v0::ClosePosition close);
  QCoro::Task<OutboxEntry> submitCancel(v0::CancelOrder cancel);
  QCoro::Task<OutboxEntry> submitModifyOrder(v0::ModifyOrder modify);
  QCoro::Task<OutboxEntry> submitModifyPosition(v0::ModifyPosition modify);
  QCoro::Task<OutboxEntry> submitRequoteAnswer(uint64_t orderId, bool accept);

  // ---- reading ----
  Observable<OutboxList>& entries() { return _entries; }
  // The entries whose rows are being stored: submitted, not yet listed.
  Observable<OutboxList>& storing() { return _storing; }
  const std::vector<OutboxEntry>& rejectedAtOpen() const { return _rejectedAtOpen; }
  std::optional<OutboxEntry> entry(const QString& key) const;
  OutboxDisplay displayOf(const OutboxEntry& entry) const;
  bool isCurrent(const OutboxEntry& entry) const { return !_foreign(entry); }
  int unconfirmedCount(int64_t accountId) const;
  const QString& server() const { return _server; }
  std::optional<int64_t> currentAccountId() const { return _accountId; }
  bool isDisposed() const { return _disposed; }

  // ---- retention and forgetting ----
  static bool isPendingPlacement(const OutboxEntry& entry);
  static std::set<QString> cancelledPlacementKeys(const std::vector<OutboxEntry>& entries);
  QCoro::Task<void> forgetAccount(int64_t accountId);
  QCoro::Task<void> pruneEndedPlacements(int64_t accountId, std::set<QString> liveKeys);

  void dispose();

 private:
  OrderOutbox(std::shared_ptr<OutboxDb> db, OutboxLink link, std::vector<OutboxEntry> entries,
              std::vector<OutboxEntry> rejectedAtOpen);

  // A fresh key, the envelope `fill` makes with it, then _submit.
  QCoro::Task<OutboxEntry> _submitWith(const std::function<void(v0::ClientMessage&, const std::string&)>& fill);
  QCoro::Task<OutboxEntry> _submit(QString key, v0::ClientMessage envelope);
  OutboxWriter& _writerOf();
  void _publish(std::vector<OutboxEntry> list);
  void _put(const OutboxEntry& entry);
  void _change(const OutboxEntry& next);
  void _removeKeys(const std::set<QString>& keys);
  const OutboxEntry* _find(const QString& key) const;
  void _ensureIndex() const;
  void _onMessage(const v0::ServerMessage& message);
  void _onReport(const v0::ExecutionReport& report);
  void _onResult(const v0::RequestResult& result);
  void _onError(const v0::Error& error);
  void _onSession();
  void _resend(const OutboxEntry& entry);
  void _armDisplayTimer(const OutboxEntry& entry, int64_t passedUs = 0);
  void _cancelDisplayTimer(const QString& key);
  bool _foreign(const OutboxEntry& entry) const;
  void _setStoring(const OutboxEntry& entry, bool storing);
  void _follow();

  QString _server;
  std::shared_ptr<OutboxDb> _db;
  std::shared_ptr<OutboxWriter> _writer;
  OutboxLink _link;
  Clock& _clock;
  UuidV7Generator _uuid;
  QObject _context;
  Observable<OutboxList> _entries;
  Observable<OutboxList> _storing;
  // The list the writer reads, also after the outbox is gone.
  std::shared_ptr<OutboxList> _shared;
  // Key to position in the list; made again after a removal.
  mutable QHash<QString, int> _index;
  mutable bool _indexValid = false;
  std::vector<OutboxEntry> _rejectedAtOpen;
  std::map<uint64_t, QString> _sequences;
  std::map<QString, std::unique_ptr<Timer>> _displayTimers;
  std::optional<QString> _sessionId;
  std::optional<int64_t> _accountId;
  bool _disposed = false;
  std::function<void()> _unsubscribe;
  QMetaObject::Connection _sessionListener;
  QkLifetime _life;
};

}  // namespace qk
