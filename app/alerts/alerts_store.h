#pragma once

// The signed-in account's price alerts, in memory only: loaded from the
// gateway on every connected session, kept current from its pushes, changed
// for the screens, and every fired-alert push told on as a FiredAlert after
// the change it made.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "alerts/alerts_api.h"
#include "core/connection/message_channel.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Connection;

enum class AlertsPhase { loading, loaded, failed };

struct FiredAlert {
  v0::AlertFired event;                 // the push as received
  std::optional<v0::AlertInfo> info;    // the held alert with firedUs set; none when not held
};

class AlertsStore : public QObject {
  Q_OBJECT
 public:
  using NowUs = std::function<int64_t()>;

  AlertsStore(Connection& connection, NowUs nowUs, std::function<QString()> newRequestId = {},
              QObject* parent = nullptr);
  ~AlertsStore() override;

  AlertsPhase phase() const { return _phase; }
  std::optional<AlertsFailure> failure() const { return _failure; }
  std::optional<AlertsFailure> refreshFailure() const { return _refreshFailure; }
  uint64_t accountId() const { return _accountId; }
  int64_t nowUs() const { return _nowUs(); }
  int generation() const { return _generation; }

  // Not fired (expired ones included), newest created first.
  QList<v0::AlertInfo> active() const;
  int activeCount() const;
  // Fired, newest fired first.
  QList<v0::AlertInfo> firedAlerts() const;
  bool isExpired(const v0::AlertInfo& alert) const;
  // Every alert held, in the store's order.
  const QList<v0::AlertInfo>& all() const { return _alerts; }

  QCoro::Task<void> refresh();
  QCoro::Task<v0::AlertInfo> create(v0::AlertSet spec);
  QCoro::Task<v0::AlertInfo> replace(v0::AlertInfo old, v0::AlertSet spec);
  QCoro::Task<void> deleteAlert(v0::AlertInfo alert);
  void dispose();
  bool isDisposed() const { return _disposed; }

 signals:
  void changed();
  // One per alertFired push, after the change it made; never after dispose.
  void fired(const qk::FiredAlert& alert);
  // The fired stream has ended (dispose).
  void firedDone();

 private:
  void _onSession();
  void _onMessage(const ServerMessagePtr& message);
  void _changed();
  void _put(const v0::AlertInfo& alert);
  bool _remove(uint64_t alertId);
  int _indexOf(uint64_t alertId) const;

  Connection& _connection;
  NowUs _nowUs;
  std::unique_ptr<ConnectionAlertsApi> _api;
  uint64_t _accountId = 0;
  QList<v0::AlertInfo> _alerts;
  AlertsPhase _phase = AlertsPhase::loading;
  std::optional<AlertsFailure> _failure;
  std::optional<AlertsFailure> _refreshFailure;
  int _generation = 0;
  bool _disposed = false;
  MessageChannel::ListenerId _messages = 0;
  QMetaObject::Connection _session;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk

Q_DECLARE_METATYPE(qk::FiredAlert)
