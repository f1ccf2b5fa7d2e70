/*
 * Builds single server messages from plain values, converting Qt strings to the protobuf ones;
 * nothing is sent or remembered here. Callers supply the ids and sequence numbers that tie an
 * answer to its request. Login acknowledgements and ticks replace a zero time with the present,
 * while the other builders store times as given.
 */
#include "test_gateway/gateway_messages.h"

#include <QDateTime>

namespace qk::test {

// The unit is microseconds but the clock steps in milliseconds, so two calls within one
// millisecond return the same value.
int64_t wallNowUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

v0::ServerMessage loginAck(const LoginAckFields& f) {
  v0::ServerMessage m;
  auto* ack = m.mutable_login_ack();
  // Returns early with the flag alone, so an acknowledgement asking for the second step carries no
  // session, tokens or account.
  if (f.mfaRequired) {
    ack->set_mfa_required(true);
    return m;
  }
  ack->set_session_id(f.sessionId.toStdString());
  ack->set_account_id(f.accountId);
  ack->set_server_time_us(f.serverTimeUs ? f.serverTimeUs : wallNowUs());
  ack->set_heartbeat_interval_ms(5000);
  ack->set_protocol_version(f.protocolVersion.toStdString());
  ack->set_session_token(f.sessionToken.toStdString());
  ack->set_refresh_token(f.refreshToken.toStdString());
  ack->set_device_key(f.deviceKey.toStdString());
  ack->set_latest_app_version(f.latestAppVersion.toStdString());
  ack->set_update_required_from_us(f.updateRequiredFromUs);
  ack->set_login(f.login.toStdString());
  // Without this the profile stays absent, which a reader can tell apart from an empty one.
  if (f.withProfile) {
    ack->mutable_profile()->set_display_name("Test Trader");
    ack->mutable_profile()->set_leverage(100);
  }
  return m;
}

v0::ServerMessage mfaRequiredAck() {
  LoginAckFields f;
  f.mfaRequired = true;
  return loginAck(f);
}

// refClientSeq names the client command that the error answers.
v0::ServerMessage errorMessage(v0::ErrorCode code, const QString& text, uint64_t refClientSeq) {
  v0::ServerMessage m;
  m.mutable_error()->set_code(code);
  m.mutable_error()->set_message(text.toStdString());
  m.mutable_error()->set_ref_client_seq(refClientSeq);
  return m;
}

v0::ServerMessage serverTime(int64_t tsUs) {
  v0::ServerMessage m;
  m.mutable_server_time()->set_ts_us(tsUs);
  return m;
}

v0::ServerMessage heartbeatEcho(int64_t tsUs, int64_t echoTsUs) {
  v0::ServerMessage m;
  m.mutable_heartbeat()->set_ts_us(tsUs);
  m.mutable_heartbeat()->set_echo_ts_us(echoTsUs);
  return m;
}

v0::ServerMessage logoutAck(const QString& clientRequestId) {
  v0::ServerMessage m;
  m.mutable_logout_ack()->set_client_request_id(clientRequestId.toStdString());
  return m;
}

// Only tsUs has the zero rule; gwTsUs is stored as given, zero included.
v0::ServerMessage tickMessage(const QString& symbol, int64_t bid, int64_t ask, int64_t tsUs, int64_t gwTsUs) {
  v0::ServerMessage m;
  auto* t = m.mutable_tick();
  t->set_symbol(symbol.toStdString());
  t->set_bid(bid);
  t->set_ask(ask);
  t->set_ts_us(tsUs ? tsUs : wallNowUs());
  t->set_gw_ts_us(gwTsUs);
  return m;
}

// High and low stay unset and read as 0 until a caller such as dayStatsOf fills them in.
v0::ServerMessage dayStatsMessage(const QString& symbol, int64_t open) {
  v0::ServerMessage m;
  m.mutable_day_stats()->set_symbol(symbol.toStdString());
  m.mutable_day_stats()->set_day_open(open);
  return m;
}

// Every name gets the same terms, quoted in USD whatever the name says. An empty list of names
// leaves symbol_list unset, because it is created only when the first symbol is added.
v0::ServerMessage fxSymbolList(const QStringList& names) {
  v0::ServerMessage list;
  for (const QString& name : names) {
    auto* s = list.mutable_symbol_list()->add_symbols();
    s->set_name(name.toStdString());
    s->set_digits(5);
    s->set_contract_size(100'000);
    s->set_min_volume(1000);
    s->set_volume_step(1000);
    s->set_max_volume(10'000'000);
    s->set_quote_currency("USD");
  }
  return list;
}

v0::ServerMessage sessionRenewed(const QString& sessionToken, const QString& refreshToken) {
  v0::ServerMessage m;
  m.mutable_session_renewed()->set_session_token(sessionToken.toStdString());
  m.mutable_session_renewed()->set_refresh_token(refreshToken.toStdString());
  return m;
}

v0::ServerMessage requestResult(const QString& clientRequestId, bool ok) {
  v0::ServerMessage m;
  m.mutable_request_result()->set_client_request_id(clientRequestId.toStdString());
  m.mutable_request_result()->set_ok(ok);
  return m;
}

}  // namespace qk::test
