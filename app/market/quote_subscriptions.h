#pragma once

// What the market watch keeps subscribed and which specifications it asks
// for: its rows (once the stored list is shown), the symbols the open
// positions and pending orders need, and whatever SymbolHolds holds. The
// market watch owns one; it syncs when the market watch starts, when the
// watchlist or the symbol list changes (the market watch calls sync), when
// the keep set changes and whenever SymbolHolds notifies. Specifications are
// asked for once per symbol and connected session, without waiting. Ending
// it never unsubscribes: the connection keeps every subscription.

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "qk/v0/market.pb.h"

namespace qk {

class Connection;
class SymbolHolds;
class Watchlist;

class QuoteSubscriptions : public QObject {
  Q_OBJECT
 public:
  // `selected` gives the market watch's selected symbol.
  QuoteSubscriptions(Connection& connection, Watchlist& watchlist,
                     std::function<std::optional<QString>()> selected, QObject* parent = nullptr);
  ~QuoteSubscriptions() override;

  // Follows SymbolHolds and the keep set, then syncs once.
  void start();
  // Stops following; subscriptions stay with the connection.
  void stop();

  void syncSubscriptions();
  void requestSpec(const QString& symbol);
  void requestListedSpecs();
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
  std::optional<QString> _connectedSession() const;

  QPointer<Connection> _connection;
  QPointer<Watchlist> _watchlist;
  std::function<std::optional<QString>()> _selected;
  std::vector<QString> _subscribed;
  std::set<QString> _lastKeep;
  std::map<QString, v0::SymbolSpec> _specs;
  QHash<QString, QString> _requested;  // symbol → session id of the request
  QList<QMetaObject::Connection> _listeners;
};

}  // namespace qk
