#pragma once

#include <QString>

#include "qk/v0/envelope.pb.h"

namespace qk {

// The body members of a ServerMessage, named like the envelope's fields.
// Each member's value is its field number; notSet is 0.
enum class ServerMessage_Body : int {
  notSet = 0,
  loginAck = 10,
  heartbeat = 11,
  tick = 12,
  serverTime = 13,
  error = 14,
  symbolList = 15,
  executionReport = 16,
  positionUpdate = 17,
  accountUpdate = 18,
  snapshot = 19,
  requestResult = 20,
  accountEvent = 21,
  bars = 22,
  barUpdate = 23,
  symbolSpec = 24,
  dayStats = 25,
  signupResult = 30,
  demoOptions = 31,
  mfaEnrollChallenge = 32,
  mfaRecoveryCodes = 33,
  deviceList = 34,
  historyPage = 35,
  alertInfo = 36,
  alertList = 37,
  alertFired = 38,
  accountSettings = 39,
  statementList = 50,
  statement = 51,
  apiKeyCreated = 52,
  apiKeyList = 53,
  apiChallenge = 54,
  logoutAck = 55,
  sessionRenewed = 56,
  apiKeyRevoked = 57,
  apiLoginAck = 58,
  withdrawalResult = 61,
  withdrawalList = 64,
  appVersionInfo = 82,
  deleteAccountResult = 83,
};

// The body member present in the envelope; notSet when there is none.
ServerMessage_Body whichBody(const v0::ServerMessage& message);

// "ServerMessage_Body." followed by the member name, e.g.
// "ServerMessage_Body.tick".
QString toString(ServerMessage_Body body);

}  // namespace qk
