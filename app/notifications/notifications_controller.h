#pragma once

// The local notification centre of the signed-in account: order fills,
// fired price alerts, margin calls, stop-outs, negative-balance resets and
// fills of positions the broker closed, each written once into
// notifications.sqlite, with the account's stored list and its unread count.
// Only what the terminal sees while it runs is noted, and the fired alerts
// of the last 7 days that the alerts store knows.

#include <QHash>
#include <string>
#include <unordered_map>
#include <vector>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/connection/message_channel.h"
#include "notifications/notification_entry.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class AlertsStore;
class Clock;
class Connection;
class NotificationsDb;
class Timer;
struct FiredAlert;

enum class NotificationsPhase { loading, ready, failed };

struct NotificationsInputs {
  Connection* connection = nullptr;
  AlertsStore* alerts = nullptr;  // its fired stream, its changes and its fired alerts
  std::function<std::optional<int>(const QString& symbol)> digitsOf;
  std::function<int64_t()> nowUs;  // server clock, else the device's; UTC µs
  std::function<QString()> serverKey;
  Clock* clock = nullptr;  // the fill wait's timers; null: the system clock
  // Opens the database; none: NotificationsDb::openDefault.
  std::function<QCoro::Task<std::shared_ptr<NotificationsDb>>()> open;
};

class NotificationsController : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kFillWait{3000};
  static constexpr int kMaxHeld = 200;
  static constexpr int kMaxOrders = 256;
  static constexpr int64_t kReconcileWindowUs = 604'800'000'000;

  explicit NotificationsController(NotificationsInputs inputs, QObject* parent = nullptr);
  ~NotificationsController() override;

  NotificationsPhase phase() const { return _phase; }
  const QList<NotificationEntry>& entries() const { return _entries; }
  int unreadCount() const;
  uint64_t accountId() const { return _accountId; }
  int heldCount() const { return int(_held.size()); }
  bool databaseOpen() const { return bool(_db); }

  // Marks every stored entry read; the ids of the entries that were unread.
  QCoro::Task<QSet<int64_t>> markAllRead();
  // Opens the database if needed and loads the list; joins a running one.
  QCoro::Task<void> retry();
  QCoro::Task<void> forgetAccount(int64_t accountId);
  void dispose();

 signals:
  void changed();

 private:
  struct Op;
  struct WaitingFills;

  void _onSession();
  void _onMessage(const ServerMessagePtr& message);
  void _onReport(const v0::ExecutionReport& report);
  void _onAccountEvent(const v0::AccountEvent& event);
  void _onAlertFired(const FiredAlert& fired);
  void _reconcileAlerts();
  // `symbols`: where a pass over many positions gathers the fills to give a
  // symbol, written in one job after it; none: written at once. `names`:
  // that pass's symbol texts and digits, each symbol's worked out once.
  struct FillSymbol;
  struct SymbolNames;
  void _learn(const v0::Position& position, std::vector<FillSymbol>* symbols = nullptr,
              SymbolNames* names = nullptr);
  void _remember(const NotificationEntry& entry, uint64_t orderId, bool awaitingUpdate);
  void _fillTimedOut(uint64_t positionId);
  void _hold(const NotificationEntry& entry);
  void _changed();
  NotificationEntry _blank(NotificationKind kind, QString dedupeKey, int64_t createdUs) const;
  int _digits(const QString& symbol) const;
  static bool _closedByBroker(const v0::Position& position);

  QCoro::Task<void> _record(NotificationEntry entry);
  QCoro::Task<void> _write(NotificationEntry entry);
  QCoro::Task<void> _openAndLoad();
  QCoro::Task<void> _reload();
  QCoro::Task<void> _fillSymbolLater(uint64_t positionId, QString symbol);
  QCoro::Task<void> _fillSymbolsLater(std::vector<FillSymbol> symbols);
  QCoro::Task<void> _fileOrder(uint64_t orderId);
  QCoro::Task<void> _fileClosedByBroker(QString dedupeKey);
  QCoro::Task<std::shared_ptr<NotificationsDb>> _open();

  NotificationsInputs _in;
  Clock* _clock;
  QString _serverKey() const { return _in.serverKey ? _in.serverKey() : QString(); }
  uint64_t _accountId = 0;
  std::shared_ptr<NotificationsDb> _db;
  std::shared_ptr<Op> _loading;
  NotificationsPhase _phase = NotificationsPhase::loading;
  QList<NotificationEntry> _entries;
  QList<NotificationEntry> _held;
  // Known positions: the symbol, and whether the last record says the broker
  // closed it.
  struct KnownPosition {
    std::string symbol;
    bool closedByBroker = false;
  };
  std::unordered_map<uint64_t, KnownPosition> _positions;
  std::map<uint64_t, std::unique_ptr<WaitingFills>> _waiting;
  std::map<uint64_t, uint64_t> _awaitingUpdate;  // position id → order id
  QList<QPair<uint64_t, QStringList>> _fillKeys;  // least recently written order first
  QHash<QString, std::shared_ptr<Op>> _writes;
  QSet<uint64_t> _handledAlerts;
  MessageChannel::ListenerId _messages = 0;
  QList<QMetaObject::Connection> _listeners;
  bool _reloading = false;
  bool _reloadAgain = false;
  bool _disposed = false;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
