#pragma once

// The connection's session states. Each instance is a change of its own:
// states carry no equality, and an observable of SessionStatePtr compares
// pointers. The states without fields are single constant instances.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace qk {

class SessionState;
using SessionStatePtr = std::shared_ptr<const SessionState>;

class SessionState {
 public:
  enum class Kind {
    connecting,
    connected,
    reconnecting,
    authFailed,
    mfaRequired,       // an AuthFailed
    loginRateLimited,  // an AuthFailed
    updateRequired,
    unknownBrand,
    cannotVerify,
  };

  static SessionStatePtr connecting();
  static SessionStatePtr connected(QString sessionId, uint64_t accountId);
  // nextAttemptUs: wall time of the next try, none while in the background.
  static SessionStatePtr reconnecting(int attempt, std::optional<int64_t> nextAttemptUs,
                                      int64_t firstFailureUs);
  static SessionStatePtr authFailed(std::optional<QString> deletedLogin = std::nullopt,
                                    bool temporaryId = false, bool expired = false);
  static SessionStatePtr mfaRequired(bool rejected);
  static SessionStatePtr loginRateLimited();
  static SessionStatePtr updateRequired();
  static SessionStatePtr unknownBrand();
  static SessionStatePtr cannotVerify();

  Kind kind() const { return _kind; }
  bool is(Kind k) const { return _kind == k; }
  // AuthFailed and its two refinements.
  bool isAuthFailed() const {
    return _kind == Kind::authFailed || _kind == Kind::mfaRequired || _kind == Kind::loginRateLimited;
  }
  // The states in which the connection never retries by itself.
  bool isTerminal() const;

  // Connected
  const QString& sessionId() const { return _sessionId; }
  uint64_t accountId() const { return _accountId; }
  // Reconnecting
  int attempt() const { return _attempt; }
  std::optional<int64_t> nextAttemptUs() const { return _nextAttemptUs; }
  int64_t firstFailureUs() const { return _firstFailureUs; }
  // AuthFailed family
  const std::optional<QString>& deletedLogin() const { return _deletedLogin; }
  bool temporaryId() const { return _temporaryId; }
  bool expired() const { return _expired; }
  // MfaRequired
  bool rejected() const { return _rejected; }

  QString toString() const;

 private:
  explicit SessionState(Kind kind) : _kind(kind) {}
  Kind _kind;
  QString _sessionId;
  uint64_t _accountId = 0;
  int _attempt = 0;
  std::optional<int64_t> _nextAttemptUs;
  int64_t _firstFailureUs = 0;
  std::optional<QString> _deletedLogin;
  bool _temporaryId = false;
  bool _expired = false;
  bool _rejected = false;
};

}  // namespace qk
