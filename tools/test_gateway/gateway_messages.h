#pragma once

// Server envelopes the tests and the program script the gateway with.
// Every builder leaves seq at 0 so GatewayPeer::send stamps it.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

struct LoginAckFields {
  QString sessionId = QStringLiteral("test-session");
  uint64_t accountId = 1;
  int64_t serverTimeUs = 0;  // 0: the real clock now
  QString protocolVersion = QStringLiteral("0.1.0");
  QString sessionToken;
  QString refreshToken;
  QByteArray deviceKey;
  QString latestAppVersion;
  int64_t updateRequiredFromUs = 0;
  QString login;
  bool mfaRequired = false;
  bool withProfile = true;
};

v0::ServerMessage loginAck(const LoginAckFields& fields = {});
v0::ServerMessage mfaRequiredAck();
v0::ServerMessage errorMessage(v0::ErrorCode code, const QString& text = {}, uint64_t refClientSeq = 0);
v0::ServerMessage serverTime(int64_t tsUs);
v0::ServerMessage heartbeatEcho(int64_t tsUs, int64_t echoTsUs);
v0::ServerMessage logoutAck(const QString& clientRequestId);
v0::ServerMessage tickMessage(const QString& symbol, int64_t bid = 100, int64_t ask = 101, int64_t tsUs = 0,
                              int64_t gwTsUs = 0);
v0::ServerMessage dayStatsMessage(const QString& symbol, int64_t open = 1);
// A symbol list of five-digit currency pairs quoted in USD (lots of 100,000,
// volumes 0.01 to 100 in steps of 0.01).
v0::ServerMessage fxSymbolList(const QStringList& names);
v0::ServerMessage sessionRenewed(const QString& sessionToken, const QString& refreshToken);
v0::ServerMessage requestResult(const QString& clientRequestId, bool ok = true);
// The real wall clock in µs.
int64_t wallNowUs();

}  // namespace qk::test
