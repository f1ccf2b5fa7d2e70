#pragma once

// What the market watch keeps subscribed and which specifications it asks
// for: its rows (once the stored list is shown), the symbols the open
// positions and pending orders need, and whatever SymbolHolds holds. The
// market watch owns one; it syncs when the market watch starts, when the
// watchlist or the symbol list changes (the market watch calls sync), when
// the keep set changes and whenever SymbolHolds notifies. Specifications are
// asked for once per symbol and connected session, without waiting, and
// paced: a few requests per short interval, so a long list never stands
// between an order and the socket. Ending it never unsubscribes: the
// connection keeps every subscription.

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "qk/v0/market.pb.h"

namespace qk {

class Connection;
class SymbolHolds;
class Timer;
class Watchlist;

class QuoteSubscriptions : public QObject {
  Q_OBJECT
 public:
  // Symbol spec requests: at most this many at once, then the next ones
  // after the interval (400 a second; 10,000 rows in 25 s).
  static constexpr int kSpecBatch = 8;
  static constexpr std::chrono::milliseconds kSpecInterval{20};

  // `selected` gives the market watch's selected symbol.
  QuoteSubscriptions(Connection& connection, Watchlist& watchlist,
                     std::function<std::optional<QString>()> selected, QObject* parent = nullptr);
  ~QuoteSubscriptions() override;

  // Follows SymbolHolds and the keep set, then syncs once.
  void start();
  // Stops following; subscriptions stay with the connection.
  void stop();

  void syncSubscriptions();
  // Asks at once, ahead of the rows still waiting (the selected symbol).
  void requestSpec(const QString& symbol);
  void requestListedSpecs();
  // Requests waiting for their turn.
  int specsWaiting() const { return int(_waiting.size()); }
  // On every session-state change: when connected, forgets the marks of
  // earlier sessions whose symbol has no specification yet, then asks for
  // the selected symbol's and the listed ones.
  void onSessionState();
  // A SymbolSpec from the message stream, whoever asked for it.
  void storeSpec(const v0::SymbolSpec& spec);

  const std::vector<QString>& subscribed() const { return _subscribed; }
  const std::set<QString>& lastKeep() const { return _lastKeep; }
  const std::map<QString, v0::SymbolSpec>& specs() const { return _specs; }
  const QHash<QString, QString>& requestedMarks() const { return _requested; }

 private:
  void _onKeepChanged();
  void _queueSpec(const QString& symbol);
  void _sendSpecs();
  bool _sendSpec(const QString& symbol);
  std::optional<QString> _connectedSession() const;

  QPointer<Connection> _connection;
  QPointer<Watchlist> _watchlist;
  std::function<std::optional<QString>()> _selected;
  std::vector<QString> _subscribed;
  QSet<QString> _subscribedSet;
  std::set<QString> _lastKeep;
  // What the last sync was made from: the same again changes nothing.
  struct SyncInputs {
    bool listed = false;
    uint64_t rows = 0;
    std::set<QString> keep;
    QSet<QString> holds;
    bool operator==(const SyncInputs&) const = default;
  };
  std::optional<SyncInputs> _lastSync;
  // The rows generation and session of the last walk over the rows' specs.
  std::optional<std::pair<uint64_t, QString>> _lastWalk;
  std::map<QString, v0::SymbolSpec> _specs;
  QHash<QString, QString> _requested;  // symbol → session id of the request
  std::deque<QString> _waiting;        // requests not sent yet, in turn
  QSet<QString> _waitingSet;
  std::unique_ptr<Timer> _pace;
  int64_t _windowStartUs = INT64_MIN / 2;
  int _sentInWindow = 0;
  QList<QMetaObject::Connection> _listeners;
  bool _started = false;
  bool _walkQueued = false;  // the rows' spec requests wait for a turn of their own
};

}  // namespace qk
