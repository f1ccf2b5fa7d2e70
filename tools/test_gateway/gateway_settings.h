#pragma once

// The gateway's side of account settings for the tests: it keeps one
// AccountSettings, pushes it after each login, and answers SetAccountSettings
// as scripted (saved writes are merged into what it keeps).

#include <QList>
#include <QPointer>
#include <QString>
#include <cstdint>

#include "qk/v0/envelope.pb.h"
#include "test_gateway/gateway_messages.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

struct AccountSettingsFields {
  QString locale;
  QString theme;
  QString orderStyleDesktop = QStringLiteral("confirm");
  QString orderStylePhone = QStringLiteral("confirm");
  int64_t oneClickConsentUs = 0;
  int64_t confirmAboveVolume = 0;
  bool oneClickAllowed = true;
};

v0::AccountSettings accountSettingsOf(const AccountSettingsFields& fields);
v0::ServerMessage accountSettingsPush(const v0::AccountSettings& settings);

class GatewaySettings {
 public:
  enum class Reply {
    saved,          // RequestResult ok
    refused,        // RequestResult not ok
    badRequest,     // Error BAD_REQUEST for the command's sequence number
    internalError,  // Error INTERNAL for the command's sequence number
    otherSeqError,  // Error BAD_REQUEST for another sequence number, then silence
    silent,         // no answer
    held,           // kept until answerHeld()
  };

  explicit GatewaySettings(TestGateway& gateway, AccountSettingsFields kept = {});

  // Logins are answered with this LoginAck followed by the kept settings
  // (no push when `push` is false).
  void answerLogins(LoginAckFields ack = {}, bool push = true);
  void setReply(Reply reply) { _reply = reply; }
  // Also push the merged settings after each saved write.
  void setPushAfterSave(bool on) { _pushAfterSave = on; }
  void setKept(const AccountSettingsFields& fields) { _kept = accountSettingsOf(fields); }
  const v0::AccountSettings& kept() const { return _kept; }

  // Pushes the kept settings to the peer.
  void push(GatewayPeer& peer) const;
  // Answers the oldest held write, on its own peer or on `peer` when given.
  bool answerHeld(bool ok = true, GatewayPeer* peer = nullptr);
  int heldCount() const { return int(_held.size()); }
  // Every SetAccountSettings received, in order.
  QList<v0::SetAccountSettings> writes() const;

 private:
  struct Held {
    QPointer<GatewayPeer> peer;
    v0::SetAccountSettings write;
  };
  void handle(GatewayPeer& peer, const v0::ClientMessage& message);
  void save(GatewayPeer& peer, const v0::SetAccountSettings& write, bool ok);

  TestGateway& _gateway;
  v0::AccountSettings _kept;
  Reply _reply = Reply::saved;
  bool _pushAfterSave = false;
  QList<Held> _held;
};

}  // namespace qk::test
