#pragma once

// The symbols that screens other than the market watch (the order ticket,
// chart tiles) keep subscribed, one holder per Connection. Holding subscribes
// at once; releasing only notifies, and the market watch's sync unsubscribes
// what nobody wants any more.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <set>

namespace qk {

class Connection;

class SymbolHolds : public QObject {
  Q_OBJECT
 public:
  // The connection's holder, created on first use. It lives as the
  // connection's child: it never keeps the connection alive.
  static SymbolHolds& of(Connection& connection);

  // Sets what `owner` holds (any object, in practice a screen's state).
  void hold(const void* owner, const std::set<QString>& symbols);
  void release(const void* owner) { hold(owner, {}); }
  // Every symbol any owner holds.
  std::set<QString> symbols() const;

 signals:
  void changed();

 private:
  explicit SymbolHolds(Connection& connection);

  QPointer<Connection> _connection;
  QHash<const void*, std::set<QString>> _holds;
};

}  // namespace qk
