#pragma once

// The version question before sign-in, over a one-off pinned socket, and
// the holder the login and sign-up screens ask it through.

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/connection/wire_socket.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Clock;
class UpdateController;

class WireAppVersionApi {
 public:
  static constexpr std::chrono::milliseconds kLimit{5000};

  // `clock` null: the system clock.
  explicit WireAppVersionApi(SocketOpener open, Clock* clock = nullptr);
  virtual ~WireAppVersionApi() = default;

  // The gateway's answer; raises VersionCheckFailed.
  virtual QCoro::Task<v0::AppVersionInfo> check(QString appVersion, QString platform);

 private:
  SocketOpener _open;
  Clock* _clock;
};

class PreLoginUpdates {
 public:
  PreLoginUpdates(UpdateController& controller, WireAppVersionApi& api, QString platformName, QString appVersion);

  // Asks once; feeds the answer to the controller while `stillWanted` holds.
  // None when the question failed (logged) or nobody wants the answer.
  QCoro::Task<std::optional<v0::AppVersionInfo>> ask(std::function<bool()> stillWanted);

  UpdateController& controller() const { return _controller; }

 private:
  UpdateController& _controller;
  WireAppVersionApi& _api;
  QString _platformName;
  QString _appVersion;
};

}  // namespace qk
