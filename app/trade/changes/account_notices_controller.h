#pragma once

// Turns the gateway's account messages into the notices the trader must see
// on any screen: lines for positions the server closed, the margin warning
// and margin call, the stop-out, a negative-balance reset and whether
// trading is disabled. Each handler publishes one whole new state.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/observable.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Connection;

struct ClosedPositionNotice {
  uint64_t positionId = 0;
  QString symbol;
  v0::Side side = v0::SIDE_UNSPECIFIED;
  int64_t volume = 0;
  int64_t closePrice = 0;
  std::optional<uint32_t> digits;
  int64_t profit = 0;
  std::optional<QString> currency;
  v0::CloseReason reason = v0::CLOSE_REASON_UNSPECIFIED;
  bool operator==(const ClosedPositionNotice&) const = default;
};

struct MarginCallNotice {
  int64_t marginLevelBp = 0;
  bool dismissed = false;
  MarginCallNotice copyWith() const { return {marginLevelBp, true}; }
  bool operator==(const MarginCallNotice&) const = default;
};

struct MarginWarningNotice {
  int callLevelPct = 0;
  bool dismissed = false;
  MarginWarningNotice copyWith() const { return {callLevelPct, true}; }
  bool operator==(const MarginWarningNotice&) const = default;
};

// Each stop-out event makes a new notice; `serial` tells two apart even when
// the ids repeat (the view opens its sheet once per notice).
struct StopOutNotice {
  std::vector<uint64_t> positionIds;
  uint64_t serial = 0;
  bool operator==(const StopOutNotice&) const = default;
};

struct AccountNoticesState {
  std::vector<ClosedPositionNotice> closes;  // newest first, at most 5
  std::optional<MarginCallNotice> marginCall;
  std::optional<MarginWarningNotice> marginWarning;
  std::optional<StopOutNotice> stopOut;
  bool negativeBalanceReset = false;
  bool tradingDisabled = false;
  bool operator==(const AccountNoticesState&) const = default;
};
using AccountNoticesStatePtr = std::shared_ptr<const AccountNoticesState>;

class AccountNoticesController : public QObject {
  Q_OBJECT
 public:
  static constexpr int kCloses = 5;

  explicit AccountNoticesController(Connection& connection, QObject* parent = nullptr);
  ~AccountNoticesController() override;

  // Every publication notifies, even when nothing differs.
  const AccountNoticesState& current() const { return *_current; }
  ObservableBase& state() { return _state; }
  // The connection's account figures (the margin-warning banner's live level).
  Observable<std::shared_ptr<const v0::AccountUpdate>>& account();

  void dismissClose(uint64_t positionId);
  void dismissMarginCall();
  void dismissMarginWarning();
  void dismissNegativeBalanceReset();
  void dismissStopOut();
  void dispose();

 private:
  struct Change {
    std::optional<std::vector<ClosedPositionNotice>> closes;
    std::optional<MarginCallNotice> marginCall;
    std::optional<MarginWarningNotice> marginWarning;
    std::optional<StopOutNotice> stopOut;
    std::optional<bool> negativeBalanceReset;
    std::optional<bool> tradingDisabled;
    bool clearMarginCall = false;
    bool clearMarginWarning = false;
    bool clearStopOut = false;
  };
  void _publish(const Change& change);
  void _reset();
  void _onMessage(const v0::ServerMessage& message);
  void _onSession();
  void _onSnapshot(const v0::AccountUpdate& account);
  void _setTradingDisabled(v0::AccountStatus status);
  void _clearMarginCallWhenActive(v0::AccountStatus status);
  void _setMarginWarning(const v0::AccountUpdate& account, bool fromSnapshot);
  void _onAccountEvent(const v0::AccountEvent& event);
  void _onPositionUpdate(const v0::Position& position);

  Connection& _connection;
  AccountNoticesStatePtr _current = std::make_shared<const AccountNoticesState>();
  ObservableBase _state;
  uint64_t _serial = 0;
  std::optional<uint64_t> _accountId;
  std::function<void()> _unsubscribe;
  QMetaObject::Connection _sessionListener;
  bool _disposed = false;
};

}  // namespace qk
