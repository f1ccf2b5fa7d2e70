#pragma once

#include "qk/v0/market.pb.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

namespace qk {

class Connection;

// The live-bar subscriptions of one chart panel: one reference per tile,
// SubscribeBars on the first and UnsubscribeBars after the last, and every
// held key sent again, in first-acquired order, on each change into the
// connected state.
class BarsSubscriptions : public QObject {
  Q_OBJECT
 public:
  explicit BarsSubscriptions(Connection& connection, QObject* parent = nullptr);
  ~BarsSubscriptions() override;

  static QString _keyOf(const QString& symbol, v0::Timeframe timeframe);

  void acquire(const QString& symbol, v0::Timeframe timeframe);
  void release(const QString& symbol, v0::Timeframe timeframe);
  void dispose();

  int count(const QString& symbol, v0::Timeframe timeframe) const;
  // The held keys in first-acquired order.
  QStringList keys() const;

 private:
  void _onConnectionState();
  bool _connected() const;
  void _send(const QString& symbol, v0::Timeframe timeframe, bool subscribe);

  QPointer<Connection> _connection;
  QMap<QString, int> _counts;
  std::vector<std::pair<QString, std::pair<QString, v0::Timeframe>>> _keys;
  bool _lastConnected = false;
  QMetaObject::Connection _stateSub;
};

}  // namespace qk
