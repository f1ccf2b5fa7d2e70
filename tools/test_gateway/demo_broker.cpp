#include "test_gateway/demo_broker.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

using Body = v0::ClientMessage::BodyCase;

constexpr int64_t kMoney = 100'000'000;  // money fields are amounts times 10^8

v0::SymbolBrief symbol(const char* name, uint32_t digits, const char* description, const char* assetClass,
                       int64_t contractSize, const char* quoteCurrency, int64_t marginRateE8) {
  v0::SymbolBrief s;
  s.set_name(name);
  s.set_digits(digits);
  s.set_description(description);
  s.set_asset_class(assetClass);
  s.set_min_volume(100);         // 0.01 lot
  s.set_max_volume(1'000'000);   // 100 lots
  s.set_volume_step(100);
  s.set_contract_size(contractSize);
  s.set_quote_currency(quoteCurrency);
  s.set_margin_rate_e8(marginRateE8);
  s.set_price_origin(v0::PRICE_ORIGIN_SIMULATED);
  return s;
}

// Compares without stopping at the first difference.
bool sameText(const QString& a, const QString& b) {
  const QByteArray x = QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256);
  const QByteArray y = QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Sha256);
  unsigned char diff = 0;
  for (int i = 0; i < x.size(); ++i) diff |= uchar(x[i] ^ y[i]);
  return diff == 0;
}

}  // namespace

DemoBroker::DemoBroker(TestGateway& gateway, DemoBrokerSettings settings, QObject* parent)
    : QObject(parent), _gateway(gateway), _settings(std::move(settings)) {
  _deviceKey.resize(32);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(_deviceKey.data()), 8);

  _accountSettings = std::make_unique<GatewaySettings>(_gateway);
  _gateway.on(Body::kLogin, [this](GatewayPeer& peer, const v0::ClientMessage& m) { onLogin(peer, m); });
  _gateway.on(Body::kHeartbeat, [](GatewayPeer& peer, const v0::ClientMessage& m) {
    peer.send(heartbeatEcho(wallNowUs(), m.heartbeat().ts_us()));
  });
  _gateway.on(Body::kAppVersionCheck, [](GatewayPeer& peer, const v0::ClientMessage& m) {
    // Whatever version asks is the newest one.
    v0::ServerMessage answer;
    answer.mutable_app_version_info()->set_latest_app_version(m.app_version_check().app_version());
    peer.send(answer);
  });
  _gateway.answerLogout();
}

std::vector<v0::SymbolBrief> DemoBroker::symbols() {
  return {
      symbol("EURUSD", 5, "Euro vs US Dollar", "fx", 100'000, "USD", 1'000'000),
      symbol("GBPUSD", 5, "Great Britain Pound vs US Dollar", "fx", 100'000, "USD", 1'000'000),
      symbol("USDJPY", 3, "US Dollar vs Japanese Yen", "fx", 100'000, "JPY", 1'000'000),
      symbol("XAUUSD", 2, "Gold vs US Dollar", "metal", 100, "USD", 2'000'000),
      symbol("BTCUSD", 2, "Bitcoin vs US Dollar", "crypto", 1, "USD", 50'000'000),
      symbol("US500", 1, "US 500 Index", "index", 1, "USD", 5'000'000),
  };
}

v0::AccountUpdate DemoBroker::accountFigures() const {
  v0::AccountUpdate a;
  a.set_account_id(_settings.accountId);
  a.set_currency("USD");
  a.set_balance(10'000 * kMoney);
  a.set_equity(10'000 * kMoney);
  a.set_free_margin(10'000 * kMoney);
  a.set_status(v0::ACCOUNT_STATUS_ACTIVE);
  a.set_withdrawable_e8(10'000 * kMoney);
  return a;
}

DemoBroker::Credentials DemoBroker::check(const v0::Login& login) const {
  const QString name = QString::fromStdString(login.login()).trimmed();
  const QString password = QString::fromStdString(login.password());
  if (!name.isEmpty()) {
    const bool ok = sameText(name, _settings.login) & sameText(password, _settings.password);
    return ok ? Credentials::accepted : Credentials::refused;
  }
  const QString session = QString::fromStdString(login.session_token());
  const QString refresh = QString::fromStdString(login.refresh_token());
  if (!session.isEmpty() && _sessionTokens.contains(session)) return Credentials::accepted;
  if (!refresh.isEmpty() && _refreshTokens.contains(refresh)) return Credentials::accepted;
  // A token this broker never gave out (an earlier run's) has run out.
  if (!session.isEmpty() || !refresh.isEmpty()) return Credentials::expired;
  return Credentials::refused;
}

QString DemoBroker::issue(QHash<QString, bool>& tokens) {
  const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
  tokens.insert(token, true);
  return token;
}

void DemoBroker::onLogin(GatewayPeer& peer, const v0::ClientMessage& message) {
  switch (check(message.login())) {
    case Credentials::refused:
      peer.send(errorMessage(v0::ERROR_CODE_AUTH_FAILED, QStringLiteral("wrong login or password"),
                             message.client_seq()));
      return;
    case Credentials::expired:
      peer.send(errorMessage(v0::ERROR_CODE_AUTH_EXPIRED, QStringLiteral("session expired"),
                             message.client_seq()));
      return;
    case Credentials::accepted:
      break;
  }
  LoginAckFields fields;
  fields.sessionId = QStringLiteral("demo-session-%1").arg(++_sessions);
  fields.accountId = _settings.accountId;
  fields.sessionToken = issue(_sessionTokens);
  fields.refreshToken = issue(_refreshTokens);
  fields.deviceKey = _deviceKey;
  fields.login = _settings.login;
  v0::ServerMessage ack = loginAck(fields);
  auto* profile = ack.mutable_login_ack()->mutable_profile();
  profile->set_is_demo(true);
  profile->set_display_name("Demo Trader");
  profile->set_leverage(100);
  profile->set_api_access(v0::API_ACCESS_ON);
  peer.send(ack);
  startSession(peer);
}

void DemoBroker::startSession(GatewayPeer& peer) {
  peer.send(serverTime(wallNowUs()));
  v0::ServerMessage list;
  for (const auto& s : symbols()) *list.mutable_symbol_list()->add_symbols() = s;
  peer.send(list);
  v0::ServerMessage figures;
  *figures.mutable_account_update() = accountFigures();
  peer.send(figures);
  _accountSettings->push(peer);

  // The gateway's clock goes out now and then, as a live gateway's does;
  // the timer ends with the socket.
  auto* clock = new QTimer(&peer);
  QObject::connect(clock, &QTimer::timeout, &peer, [&peer] {
    if (peer.isOpen()) peer.send(serverTime(wallNowUs()));
  });
  clock->start(_settings.serverTimeInterval);
}

}  // namespace qk::test
