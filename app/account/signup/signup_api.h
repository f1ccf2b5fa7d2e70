#pragma once

// The sign-up client before sign-in: demo account choices and the sign-up
// request, each over a one-off pinned socket.

#include <QString>
#include <chrono>
#include <exception>
#include <qcoro/qcorotask.h>
#include <string>

#include "core/connection/wire_socket.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Clock;

// The gateway refused the request (also: it answered with the wrong body).
class SignupRefused : public std::exception {
 public:
  SignupRefused(v0::ErrorCode code, QString message);
  v0::ErrorCode code() const { return _code; }
  const QString& message() const { return _message; }
  // "SignupRefused(" code ", " message ")"
  QString toString() const;
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  v0::ErrorCode _code;
  QString _message;
  std::string _what;
};

// No answer: the socket failed, closed or stayed silent.
class SignupNetworkError : public std::exception {
 public:
  explicit SignupNetworkError(QString message);
  const QString& message() const { return _message; }
  // "SignupNetworkError: " message
  QString toString() const;
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _message;
  std::string _what;
};

// Each call raises SignupRefused, SignupNetworkError or ServerNotVerified.
class SignupApi {
 public:
  virtual ~SignupApi() = default;
  virtual QCoro::Task<v0::DemoOptions> options(QString brandId) = 0;
  virtual QCoro::Task<v0::SignupResult> signup(v0::SignupRequest request) = 0;
};

class WireSignupApi final : public SignupApi {
 public:
  static constexpr std::chrono::milliseconds kLimit{15000};

  // `clock` null: the system clock.
  explicit WireSignupApi(SocketOpener open, Clock* clock = nullptr);

  QCoro::Task<v0::DemoOptions> options(QString brandId) override;
  QCoro::Task<v0::SignupResult> signup(v0::SignupRequest request) override;

 private:
  // One exchange with client sequence 1; answers signupResult or
  // demoOptions, or raises.
  QCoro::Task<v0::ServerMessage> _ask(v0::ClientMessage envelope);

  SocketOpener _open;
  Clock* _clock;
};

}  // namespace qk
