/*
 * Turns the one-of case of a received protobuf message into the program's own enumeration and
 * gives its members printable names. Both functions go through one table, kBodies: whichBody uses
 * it to tell known cases from unknown ones, toString to find the name. Compile-time checks tie the
 * enumeration's values to the generated case numbers, which is what lets whichBody convert with a
 * plain cast.
 */
#include "core/wire/server_message_body.h"

#include <array>
#include <string_view>

namespace qk {

namespace {

struct BodyName {
  ServerMessage_Body body;
  const char* name;
};

// Builds the value and its text from the same token, so a name cannot drift from its member.
#define QK_BODY(member) BodyName{ServerMessage_Body::member, #member}

// The array's size follows from the entries. Their order does not matter, because find compares
// each one. A member left out here would be reported as notSet by whichBody, even with a matching
// assertion below.
constexpr std::array kBodies = {
    QK_BODY(notSet),
    QK_BODY(loginAck),
    QK_BODY(heartbeat),
    QK_BODY(tick),
    QK_BODY(serverTime),
    QK_BODY(error),
    QK_BODY(symbolList),
    QK_BODY(executionReport),
    QK_BODY(positionUpdate),
    QK_BODY(accountUpdate),
    QK_BODY(snapshot),
    QK_BODY(requestResult),
    QK_BODY(accountEvent),
    QK_BODY(bars),
    QK_BODY(barUpdate),
    QK_BODY(symbolSpec),
    QK_BODY(dayStats),
    QK_BODY(signupResult),
    QK_BODY(demoOptions),
    QK_BODY(mfaEnrollChallenge),
    QK_BODY(mfaRecoveryCodes),
    QK_BODY(deviceList),
    QK_BODY(historyPage),
    QK_BODY(alertInfo),
    QK_BODY(alertList),
    QK_BODY(alertFired),
    QK_BODY(accountSettings),
    QK_BODY(statementList),
    QK_BODY(statement),
    QK_BODY(apiKeyCreated),
    QK_BODY(apiKeyList),
    QK_BODY(apiChallenge),
    QK_BODY(logoutAck),
    QK_BODY(sessionRenewed),
    QK_BODY(apiKeyRevoked),
    QK_BODY(apiLoginAck),
    QK_BODY(withdrawalResult),
    QK_BODY(withdrawalList),
    QK_BODY(appVersionInfo),
    QK_BODY(deleteAccountResult),
};

#undef QK_BODY

// Member values are the generated one-of case numbers; a renumbered field
// in the schema breaks the build here instead of misrouting messages.
using SM = v0::ServerMessage;
// A new body needs three things: the enumeration member, its entry in kBodies and its line here.
// These assertions compare numbers only and do not notice a missing table entry.
static_assert(int(ServerMessage_Body::notSet) == SM::BODY_NOT_SET);
static_assert(int(ServerMessage_Body::loginAck) == SM::kLoginAck);
static_assert(int(ServerMessage_Body::heartbeat) == SM::kHeartbeat);
static_assert(int(ServerMessage_Body::tick) == SM::kTick);
static_assert(int(ServerMessage_Body::serverTime) == SM::kServerTime);
static_assert(int(ServerMessage_Body::error) == SM::kError);
static_assert(int(ServerMessage_Body::symbolList) == SM::kSymbolList);
static_assert(int(ServerMessage_Body::executionReport) == SM::kExecutionReport);
static_assert(int(ServerMessage_Body::positionUpdate) == SM::kPositionUpdate);
static_assert(int(ServerMessage_Body::accountUpdate) == SM::kAccountUpdate);
static_assert(int(ServerMessage_Body::snapshot) == SM::kSnapshot);
static_assert(int(ServerMessage_Body::requestResult) == SM::kRequestResult);
static_assert(int(ServerMessage_Body::accountEvent) == SM::kAccountEvent);
static_assert(int(ServerMessage_Body::bars) == SM::kBars);
static_assert(int(ServerMessage_Body::barUpdate) == SM::kBarUpdate);
static_assert(int(ServerMessage_Body::symbolSpec) == SM::kSymbolSpec);
static_assert(int(ServerMessage_Body::dayStats) == SM::kDayStats);
static_assert(int(ServerMessage_Body::signupResult) == SM::kSignupResult);
static_assert(int(ServerMessage_Body::demoOptions) == SM::kDemoOptions);
static_assert(int(ServerMessage_Body::mfaEnrollChallenge) == SM::kMfaEnrollChallenge);
static_assert(int(ServerMessage_Body::mfaRecoveryCodes) == SM::kMfaRecoveryCodes);
static_assert(int(ServerMessage_Body::deviceList) == SM::kDeviceList);
static_assert(int(ServerMessage_Body::historyPage) == SM::kHistoryPage);
static_assert(int(ServerMessage_Body::alertInfo) == SM::kAlertInfo);
static_assert(int(ServerMessage_Body::alertList) == SM::kAlertList);
static_assert(int(ServerMessage_Body::alertFired) == SM::kAlertFired);
static_assert(int(ServerMessage_Body::accountSettings) == SM::kAccountSettings);
static_assert(int(ServerMessage_Body::statementList) == SM::kStatementList);
static_assert(int(ServerMessage_Body::statement) == SM::kStatement);
static_assert(int(ServerMessage_Body::apiKeyCreated) == SM::kApiKeyCreated);
static_assert(int(ServerMessage_Body::apiKeyList) == SM::kApiKeyList);
static_assert(int(ServerMessage_Body::apiChallenge) == SM::kApiChallenge);
static_assert(int(ServerMessage_Body::logoutAck) == SM::kLogoutAck);
static_assert(int(ServerMessage_Body::sessionRenewed) == SM::kSessionRenewed);
static_assert(int(ServerMessage_Body::apiKeyRevoked) == SM::kApiKeyRevoked);
static_assert(int(ServerMessage_Body::apiLoginAck) == SM::kApiLoginAck);
static_assert(int(ServerMessage_Body::withdrawalResult) == SM::kWithdrawalResult);
static_assert(int(ServerMessage_Body::withdrawalList) == SM::kWithdrawalList);
static_assert(int(ServerMessage_Body::appVersionInfo) == SM::kAppVersionInfo);
static_assert(int(ServerMessage_Body::deleteAccountResult) == SM::kDeleteAccountResult);

// A linear search over a few dozen entries. The result points into the constant table, so it stays
// valid for the whole run; null means that the value is not listed.
const BodyName* find(ServerMessage_Body body) {
  for (const BodyName& b : kBodies) {
    if (b.body == body) return &b;
  }
  return nullptr;
}

}  // namespace

// The cast comes first and the check after it, so callers only ever receive a listed member. An
// empty message gives notSet as well, so the two cases look the same to the caller.
ServerMessage_Body whichBody(const v0::ServerMessage& message) {
  const auto body = static_cast<ServerMessage_Body>(message.body_case());
  // Every generated case has a member (checked above); anything else would
  // be a schema newer than this enumeration.
  return find(body) ? body : ServerMessage_Body::notSet;
}

// Gives "ServerMessage_Body.tick" for a listed member and the bare number after the dot for any
// other value, so a log line still shows what came in. The names are C++ identifiers in plain
// ASCII, so Latin-1 decoding loses nothing.
QString toString(ServerMessage_Body body) {
  const BodyName* b = find(body);
  return QStringLiteral("ServerMessage_Body.") +
         (b ? QString::fromLatin1(b->name) : QString::number(int(body)));
}

}  // namespace qk
