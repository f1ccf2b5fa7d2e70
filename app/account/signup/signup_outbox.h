#pragma once

// Keeps one demo sign-up request until the gateway answers it: sends it over
// a one-off socket, retries after network failures on the reconnect backoff
// and at once when the network is back. Nothing is stored on the device.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "account/signup/signup_api.h"
#include "core/observable.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/net/backoff.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Clock;
class Reachability;
class Timer;

// Statuses hold the request they concern; two statuses are equal when they
// are of one kind about the very same request object.
using SignupRequestPtr = std::shared_ptr<const v0::SignupRequest>;

struct SignupIdle {
  bool operator==(const SignupIdle&) const = default;
};
struct SignupSending {
  SignupRequestPtr request;
  bool operator==(const SignupSending&) const = default;
};
struct SignupWaiting {
  SignupRequestPtr request;
  bool operator==(const SignupWaiting&) const = default;
};
struct SignupNotVerified {
  SignupRequestPtr request;
  bool operator==(const SignupNotVerified&) const = default;
};
struct SignupFailed {
  SignupRequestPtr request;
  v0::ErrorCode code = v0::ERROR_CODE_UNSPECIFIED;
  QString message;
  bool operator==(const SignupFailed&) const = default;
};
struct SignupPaused {
  bool operator==(const SignupPaused&) const = default;
};
struct SignupDone {
  std::shared_ptr<const v0::SignupResult> result;
  bool operator==(const SignupDone&) const = default;
};

using SignupStatus =
    std::variant<SignupIdle, SignupSending, SignupWaiting, SignupNotVerified, SignupFailed, SignupPaused, SignupDone>;

class SignupOutbox : public QObject {
  Q_OBJECT
 public:
  // `networkEvents` may be null; `clock` null: the system clock.
  SignupOutbox(SignupApi& api, Reachability* networkEvents, Clock* clock = nullptr, QObject* parent = nullptr);
  ~SignupOutbox() override;

  const Observable<SignupStatus>& status() const { return _status; }

  // Keeps the request and sends it; ignored while one is sending, waiting
  // or held for a retry after a failed verification.
  void submit(v0::SignupRequest request);
  void retryNow();
  std::optional<v0::SignupRequest> pending() const;
  // Forgets the outcome and the kept password unless a try is running or
  // scheduled.
  void reset();
  std::optional<QString> takePassword();

  // The retry timer is armed (tests read it).
  bool retryScheduled() const { return _retryTimer != nullptr; }

 private:
  SignupRequestPtr pendingRequest() const;
  void _send(SignupRequestPtr request);
  QCoro::Task<> sendTask(SignupRequestPtr request);
  void _wait(SignupRequestPtr request);
  void _set(SignupStatus status);
  void _stopWaiting();
  void endRun();

  SignupApi& _api;
  Reachability* _networkEvents;
  Clock* _clock;
  Backoff _backoff;
  Observable<SignupStatus> _status{SignupIdle{}};
  std::unique_ptr<Timer> _retryTimer;
  bool _subscribed = false;
  std::optional<int64_t> _firstFailureUs;  // monotonic
  std::optional<QString> _password;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
