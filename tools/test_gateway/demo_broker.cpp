/*
 * Plays a broker's server on top of a TestGateway: it checks sign-ins, keeps accounts and
 * balances, and joins orders, positions, history and the dealer through callbacks. A sign-in goes
 * through check and onLogin to startSession, which sends the session's first messages. _signedIn
 * ties a connection to a login, and handlers look the account up from it anew at each request.
 * Profit of a close is recorded in the history, then added to the balance, and sendMovedFigures
 * tells the clients. Bars and the account requests start only when their own serve methods are
 * called.
 */
#include "test_gateway/demo_broker.h"
#include "test_gateway/gateway_bars.h"

#include "test_gateway/gateway_account_services.h"
#include "test_gateway/gateway_market.h"

#include <QCryptographicHash>
#include <algorithm>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

#include "test_gateway/gateway_messages.h"
#include "test_gateway/demo_dealing.h"
#include "test_gateway/gateway_order_checks.h"
#include "test_gateway/gateway_dealer.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_positions.h"
#include "test_gateway/gateway_reset.h"
#include "test_gateway/gateway_history.h"
#include "test_gateway/gateway_alerts.h"
#include "test_gateway/gateway_keys.h"
#include "test_gateway/gateway_security.h"
#include "test_gateway/gateway_signup.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

using Body = v0::ClientMessage::BodyCase;

constexpr int64_t kMoney = 100'000'000;  // money fields are amounts times 10^8

// Compares without stopping at the first difference.
bool sameText(const QString& a, const QString& b) {
  // Both texts become 32-byte digests first, so the loop has the same length whatever the lengths
  // of the inputs and cannot run past the shorter one.
  const QByteArray x = QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256);
  const QByteArray y = QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Sha256);
  unsigned char diff = 0;
  // Equal bytes give 0 under the xor, and a bit once set in diff stays set, so diff is 0 at the
  // end only if all bytes match.
  for (int i = 0; i < x.size(); ++i) diff |= uchar(x[i] ^ y[i]);
  return diff == 0;
}

}  // namespace

DemoBroker::DemoBroker(TestGateway& gateway, DemoBrokerSettings settings, QObject* parent)
    : QObject(parent), _gateway(gateway), _settings(std::move(settings)) {
  // The size must be set before the fill, which writes eight 32-bit words, 32 bytes, straight into
  // the buffer. One key serves all logins of this broker.
  _deviceKey.resize(32);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(_deviceKey.data()), 8);

  // This account goes in first because accountFigures() without an argument reads the front of the
  // list. The optional accounts below start as copies of it, password included, and are left out
  // when their login is not set.
  DemoAccount demo;
  demo.login = _settings.login;
  demo.password = _settings.password;
  demo.accountId = _settings.accountId;
  demo.email = _settings.email;
  _accounts.push_back(demo);
  if (!_settings.twoStepLogin.isEmpty()) {
    DemoAccount twoStep = demo;
    twoStep.login = _settings.twoStepLogin;
    twoStep.accountId = _settings.twoStepAccountId;
    twoStep.email = _settings.twoStepEmail;
    twoStep.twoStep = true;
    _accounts.push_back(twoStep);
  }
  if (!_settings.apiOffLogin.isEmpty()) {
    DemoAccount apiOff = demo;
    apiOff.login = _settings.apiOffLogin;
    apiOff.accountId = _settings.apiOffAccountId;
    // The copy would otherwise share the demo account's address, and findByEmail returns just one
    // account for an address.
    apiOff.email.clear();
    apiOff.apiAccessOff = true;
    _accounts.push_back(apiOff);
  }
  if (!_settings.ordersLogin.isEmpty()) {
    DemoAccount orders = demo;
    orders.login = _settings.ordersLogin;
    orders.accountId = _settings.ordersAccountId;
    orders.email.clear();
    _accounts.push_back(orders);
  }
  if (!_settings.liveLogin.isEmpty()) {
    DemoAccount live = demo;
    live.login = _settings.liveLogin;
    live.accountId = _settings.liveAccountId;
    live.email = _settings.liveEmail;
    live.displayName = QStringLiteral("Live Trader");
    live.twoStep = true;
    live.live = true;
    _accounts.push_back(live);
  }

  _accountSettings = std::make_unique<GatewaySettings>(_gateway);
  _gateway.on(Body::kLogin, [this](GatewayPeer& peer, const v0::ClientMessage& m) { onLogin(peer, m); });
  // The client's own timestamp goes back beside the broker's clock, so the client can match the
  // echo to what it sent.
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
  // Market orders fill, pending orders rest, requests are accepted.
  _orders = std::make_unique<GatewayOrders>(_gateway);
  // Built on the orders, and the dealing and the dealer on both, so this order of construction has
  // to stay.
  _positions = std::make_unique<GatewayPositions>(*_orders);
  // Pending orders of the gateway alone only where a test asks for them.
  _positions->seedsOrders = [this](uint64_t accountId) {
    return !_settings.ordersLogin.isEmpty() && accountId == _settings.ordersAccountId;
  };
  _dealing = std::make_unique<DemoDealing>(*_orders, *_positions, symbols());
  _history = std::make_unique<GatewayHistory>(_gateway);
  // Account id 0 stands for a connection that is not signed in.
  _history->accountOf = [this](GatewayPeer& peer) -> uint64_t {
    const DemoAccount* a = accountOn(peer);
    return a ? a->accountId : 0;
  };
  // The history ends at the balance the account has when it is first
  // asked for (at sign-in at the latest): a demo login's months of trading,
  // an account opened here its opening deposit alone.
  _history->makeBook = [this](uint64_t accountId) {
    const DemoAccount* a = findById(accountId);
    const int64_t balance = a ? a->balanceE8 : DemoAccount{}.balanceE8;
    if (a && a->openedHere) return GatewayHistory::openingBook(balance, wallNowUs());
    return GatewayHistory::demoBook(accountId, wallNowUs(), balance);
  };
  // Prices are asked for at each calculation, not stored. Money needs prices from the positions
  // and the positions need profits from money, so the two are joined by callbacks once both exist.
  _money = std::make_unique<DemoMoney>(symbols(), DemoAccount{}.currency, [this](const QString& symbol) {
    return _positions->priceOf(symbol);
  });
  _positions->profitOf = [this](const v0::Position& p, int64_t volume, int64_t price) {
    return _money->profitE8(p, volume, price);
  };
  // An opening fill has profit 0 and leaves the balance alone. A close adds its profit, or 0 when
  // none can be worked out.
  _positions->onFill = [this](uint64_t account, const v0::Position& p, bool opening, int64_t volume, int64_t price,
                              int64_t ts) {
    // The history's close carries the profit the balance takes.
    const int64_t profit = opening ? 0 : _money->profitE8(p, volume, price).value_or(0);
    // Recorded before realize changes the balance, since a book made on first use ends at the
    // balance it finds.
    _history->recordFill(account, p, opening, volume, price, ts, v0::CLOSE_REASON_CLIENT, profit);
    if (!opening) realize(account, profit);
  };
  // Closes by stop loss, take profit, the dealer or a stop-out.
  _positions->onServerClose = [this](uint64_t account, const v0::Position& p) {
    // The position already carries its close price, time, reason and profit here, so nothing is
    // worked out again and the whole volume counts as closed.
    _history->recordFill(account, p, false, p.volume(), p.close_price(), p.close_ts_us(), p.close_reason(), p.profit());
    realize(account, p.profit());
  };
  _dealer = std::make_unique<GatewayDealer>(gateway, *_orders, *_positions, _settings.accountId,
                                            [this] { return accountFigures(); });
  // Orders, positions, dealer and history draw from one source, so their ids form one sequence.
  // The lambda holds a plain pointer, so _ids must live as long as those four may ask for an id.
  if (_settings.idsFromClock) {
    _ids = std::make_unique<ClockIds>();
    const auto next = [ids = _ids.get()] { return ids->next(); };
    _orders->ids = next;
    _positions->ids = next;
    _dealer->ids = next;
    _history->ids = next;
  }
  _figuresTimer = new QTimer(this);
  // Open positions change the figures as prices move, without any fill to announce it, so they are
  // looked at on a timer too.
  connect(_figuresTimer, &QTimer::timeout, this, [this] { sendMovedFigures(); });
  _figuresTimer->start(_settings.figuresInterval);
  _alerts = std::make_unique<GatewayAlerts>(_gateway);
  _alerts->accountOf = [this](GatewayPeer& peer) {
    const DemoAccount* a = accountOn(peer);
    return a ? a->login : QString();
  };
}

DemoBroker::~DemoBroker() = default;

void DemoBroker::serveBars(std::function<std::optional<int64_t>(const QString&)> lastBid) {
  _bars = std::make_unique<GatewayBars>(_gateway, symbols(), std::move(lastBid));
}

// The password is held both in the settings and in the account, and the two must change together.
// The password change and the reset below do the same for this login.
void DemoBroker::setPassword(const QString& password) {
  _settings.password = password;
  if (DemoAccount* demo = find(_settings.login)) demo->password = password;
}

std::vector<v0::SymbolBrief> DemoBroker::symbols() { return demoMarketSymbols(); }

v0::AccountUpdate DemoBroker::accountFigures() const { return accountFigures(_accounts.front()); }

// The balance goes in first, then _money->figures works out the rest from the open positions, and
// only then is the free margin there to limit what can be withdrawn.
v0::AccountUpdate DemoBroker::accountFigures(const DemoAccount& account) const {
  v0::AccountUpdate a;
  a.set_account_id(account.accountId);
  a.set_currency(account.currency.toStdString());
  a.set_balance(account.balanceE8);
  a.set_status(v0::ACCOUNT_STATUS_ACTIVE);
  a.set_withdrawable_e8(account.balanceE8);
  std::vector<v0::Position> open;
  for (const auto& [id, p] : _positions->book(account.accountId).positions) open.push_back(p);
  a = _money->figures(a, open);
  // With a balance of 10,000, a free margin of 12,000 gives 10,000 to withdraw, one of 7,000 gives
  // 7,000 and one of -500 gives 0.
  a.set_withdrawable_e8(std::clamp<int64_t>(a.free_margin(), 0, account.balanceE8));
  // Applied last so that nothing above overwrites it, and only to the account the dealer was made
  // for. The null test covers figures asked for before the dealer exists.
  if (_dealer && account.accountId == _settings.accountId) _dealer->applyState(a);
  return a;
}

// The result points into _accounts, so look it up again after an account is added or removed.
DemoAccount* DemoBroker::findById(uint64_t accountId) {
  for (auto& a : _accounts) {
    if (a.accountId == accountId) return &a;
  }
  return nullptr;
}

// Amounts are times 10^8 and a loss is negative: a balance of 1,000,000,000,000 (10,000.00) with
// -250,000,000 (-2.50) becomes 999,750,000,000 (9,997.50). The figures go out at once, without
// waiting for the timer.
void DemoBroker::realize(uint64_t accountId, int64_t profitE8) {
  if (DemoAccount* a = findById(accountId)) a->balanceE8 += profitE8;
  sendMovedFigures();
}

void DemoBroker::sendMovedFigures() {
  for (auto it = _signedIn.cbegin(); it != _signedIn.cend(); ++it) {
    GatewayPeer* peer = it.key();
    const DemoAccount* a = find(it.value());
    // A closed connection stays in _signedIn until its object is destroyed, and a removed account
    // no longer has an entry to find.
    if (!a || !peer->isOpen()) continue;
    v0::ServerMessage m;
    *m.mutable_account_update() = accountFigures(*a);
    std::string encoded = m.account_update().SerializeAsString();
    // Comparing the encoded message catches a change in any field, and a client whose figures
    // stand still gets nothing.
    if (_figuresSent.value(peer) == encoded) continue;
    _figuresSent.insert(peer, std::move(encoded));
    peer->send(m);
  }
}

DemoAccount* DemoBroker::find(const QString& login) {
  for (auto& a : _accounts) {
    if (a.login == login) return &a;
  }
  return nullptr;
}

DemoAccount* DemoBroker::findByEmail(const QString& email) {
  // Some accounts have no address, and an empty search would match the first of them.
  if (email.isEmpty()) return nullptr;
  for (auto& a : _accounts) {
    if (a.email.compare(email, Qt::CaseInsensitive) == 0) return &a;
  }
  return nullptr;
}

const DemoAccount* DemoBroker::account(const QString& login) const {
  // The cast only lets find be reused: it changes nothing, and the caller gets a const pointer.
  return const_cast<DemoBroker*>(this)->find(login);
}

void DemoBroker::addAccount(DemoAccount account) { _accounts.push_back(std::move(account)); }

// Gives null when the connection never signed in, and also when its account has been removed
// since, so callers must test the result.
DemoAccount* DemoBroker::accountOn(GatewayPeer& peer) {
  const auto it = _signedIn.constFind(&peer);
  return it == _signedIn.cend() ? nullptr : find(*it);
}

// A login name leads to the password check and, for two-step accounts, the code. Without a name
// the tokens decide. The caller may use who only when the answer is accepted, as it is already
// filled in when a code is missing or wrong.
DemoBroker::Credentials DemoBroker::check(const v0::Login& login, QString& who) {
  const QString name = QString::fromStdString(login.login()).trimmed();
  const QString password = QString::fromStdString(login.password());
  if (!name.isEmpty()) {
    // Every account is compared, so the time taken does not tell which logins exist.
    DemoAccount* match = nullptr;
    for (auto& a : _accounts) {
      // The single & runs both comparisons; && would skip the password whenever the login differs.
      const bool ok = sameText(name, a.login) & sameText(password, a.password);
      if (ok) match = &a;
    }
    if (!match) return Credentials::refused;
    who = match->login;
    if (!match->twoStep) return Credentials::accepted;
    const QString code = QString::fromStdString(login.mfa_code()).trimmed();
    if (code.isEmpty()) return Credentials::codeNeeded;
    if (sameText(code, _settings.twoStepCode)) return Credentials::accepted;
    // A recovery code works once. The used ones are kept as login and code together, such as
    // "demo:1234", so using one up does not affect the same code on another account.
    if (match->recoveryCodes.contains(code) && !_usedRecoveryCodes.contains(match->login + u':' + code)) {
      _usedRecoveryCodes << match->login + u':' + code;
      return Credentials::accepted;
    }
    return Credentials::codeWrong;
  }
  // Reached only without a login name. The session token is tried first and the refresh token only
  // if that one is not known.
  const QString session = QString::fromStdString(login.session_token());
  const QString refresh = QString::fromStdString(login.refresh_token());
  // A resume carries the tokens of a sign-in that already passed two-step.
  if (!session.isEmpty() && _sessionTokens.contains(session)) who = _sessionTokens.value(session);
  else if (!refresh.isEmpty() && _refreshTokens.contains(refresh)) who = _refreshTokens.value(refresh);
  // The account must still exist, because onLogin dereferences the result of find without a test.
  if (!who.isEmpty() && find(who)) return Credentials::accepted;
  // A token this broker never gave out (an earlier run's) has run out.
  if (!session.isEmpty() || !refresh.isEmpty()) return Credentials::expired;
  return Credentials::refused;
}

// Each call adds a new random token and leaves the login's earlier ones in place, so several
// sessions of one login can be resumed.
QString DemoBroker::issue(QHash<QString, QString>& tokens, const QString& login) {
  const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
  tokens.insert(token, login);
  return token;
}

void DemoBroker::onLogin(GatewayPeer& peer, const v0::ClientMessage& message) {
  QString who;
  // Every answer but accepted replies and returns here, so the code after the switch can rely on a
  // known account.
  switch (check(message.login(), who)) {
    case Credentials::refused:
      peer.send(errorMessage(v0::ERROR_CODE_AUTH_FAILED, QStringLiteral("wrong login or password"),
                             message.client_seq()));
      return;
    case Credentials::expired:
      peer.send(errorMessage(v0::ERROR_CODE_AUTH_EXPIRED, QStringLiteral("session expired"),
                             message.client_seq()));
      return;
    // A missing code is answered with a request for it rather than an error; the client then signs
    // in again with the code.
    case Credentials::codeNeeded: peer.send(mfaRequiredAck()); return;
    case Credentials::codeWrong:
      peer.send(errorMessage(v0::ERROR_CODE_MFA_INVALID, QStringLiteral("wrong code"), message.client_seq()));
      return;
    case Credentials::accepted: break;
  }
  const DemoAccount& account = *find(who);
  LoginAckFields fields;
  fields.sessionId = QStringLiteral("demo-session-%1").arg(++_sessions);
  fields.accountId = account.accountId;
  // A resume passes here too, so it also ends with a fresh pair of tokens.
  fields.sessionToken = issue(_sessionTokens, account.login);
  fields.refreshToken = issue(_refreshTokens, account.login);
  fields.deviceKey = _deviceKey;
  fields.login = account.login;
  fields.protocolVersion = QStringLiteral("0.15.0");
  v0::ServerMessage ack = loginAck(fields);
  auto* profile = ack.mutable_login_ack()->mutable_profile();
  profile->set_is_demo(!account.live);
  profile->set_display_name(account.displayName.toStdString());
  profile->set_leverage(account.leverage);
  profile->set_api_access(account.apiAccessOff ? v0::API_ACCESS_OFF : v0::API_ACCESS_ON);
  peer.send(ack);
  // A client may sign in again on the same connection, and the cleanup must be connected only
  // once. The test has to come before the insert below, which makes it false.
  if (!_signedIn.contains(&peer)) {
    // The pointer serves only as a key here, as the peer is already being destroyed. Without this,
    // both tables would keep dead pointers that sendMovedFigures goes on to use.
    QObject::connect(&peer, &QObject::destroyed, this, [this, p = &peer] {
      _signedIn.remove(p);
      _figuresSent.remove(p);
    });
  }
  // A second sign-in on the same connection replaces the first login.
  _signedIn.insert(&peer, account.login);
  startSession(peer, account);
}

void DemoBroker::startSession(GatewayPeer& peer, const DemoAccount& account) {
  peer.send(serverTime(wallNowUs()));
  v0::ServerMessage list;
  for (const auto& s : symbols()) *list.mutable_symbol_list()->add_symbols() = s;
  peer.send(list);
  v0::ServerMessage figures;
  *figures.mutable_account_update() = accountFigures(account);
  // Noted as sent, so the timer does not repeat the same figures right after sign-in.
  _figuresSent.insert(&peer, figures.account_update().SerializeAsString());
  peer.send(figures);
  _accountSettings->push(peer);
  _positions->startSession(peer, account.accountId, accountFigures(account));
  // Made now, before anything of this session moves the balance.
  _history->book(account.accountId);

  // The gateway's clock goes out now and then, as a live gateway's does;
  // the timer ends with the socket.
  auto* clock = new QTimer(&peer);
  QObject::connect(clock, &QTimer::timeout, &peer, [&peer] {
    // The socket can be closed for a while before the object, and this timer with it, is gone.
    if (peer.isOpen()) peer.send(serverTime(wallNowUs()));
  });
  clock->start(_settings.serverTimeInterval);
}

void DemoBroker::resetDemo(GatewayPeer& peer) {
  DemoAccount* a = accountOn(peer);
  if (!a) return;
  // Kept so that the history gets the difference: a balance 1,500 below the starting one is
  // recorded as +1,500, one 200 above it as -200.
  const int64_t before = a->balanceE8;
  a->balanceE8 = DemoAccount{}.balanceE8;
  _history->recordMoney(a->accountId, "demo_reset", a->balanceE8 - before, a->balanceE8, wallNowUs(),
                        "Demo account reset");
  // The book is emptied in place, with no closing fills, so no profit reaches the balance. This
  // must come before the figures below, which count the open positions.
  GatewayPositions::Book& book = _positions->book(a->accountId);
  book.positions.clear();
  book.orders.clear();
  book.placed.clear();
  v0::ServerMessage figures;
  *figures.mutable_account_update() = accountFigures(*a);
  peer.send(figures);
  _positions->startSession(peer, a->accountId, accountFigures(*a));
}

void DemoBroker::removeAccount(const QString& login) {
  // A connection still signed in to this login stays open, but accountOn then finds no account for
  // it.
  std::erase_if(_accounts, [&](const DemoAccount& a) { return a.login == login; });
  // With its tokens gone from both tables, a later resume is answered as expired.
  for (QHash<QString, QString>* tokens : {&_sessionTokens, &_refreshTokens}) tokens->removeIf([&](auto it) {
    return it.value() == login;
  });
}

void DemoBroker::serveAccountRequests(std::function<void(const QString&, const QString&)> onResetLink) {
  // Sign-up: the new account takes the group's currency and leverage and the
  // chosen deposit, and signs in with the password it was opened with.
  // The gateway's handlers own the script; its own hook holds it only
  // weakly, or the two would keep each other alive for good.
  auto signup = installSignup(_gateway);
  signup->open = [this, script = std::weak_ptr<SignupScript>(signup)](const v0::SignupRequest& r) {
    const auto signup = script.lock();
    DemoAccount opened;
    // The number is both account id and login: id 7001 signs in as "7001".
    opened.accountId = _nextSignupId++;
    opened.login = QString::number(opened.accountId);
    opened.password = QString::fromStdString(r.password());
    opened.email = QString::fromStdString(r.email());
    opened.displayName = QString::fromStdString(r.name());
    // Makes the history of this account start from its deposit and not from invented months of
    // trading.
    opened.openedHere = true;
    const v0::DemoOptions options = signup->options.value_or(demoOptionsSample());
    // A group id that is not among the options leaves the default currency and leverage.
    for (const auto& g : options.groups()) {
      if (g.group_id() == r.group_id()) {
        opened.currency = QString::fromStdString(g.currency());
        opened.leverage = g.leverage();
      }
    }
    // Without a deposit the account keeps the default balance.
    if (r.deposit_e8() > 0) opened.balanceE8 = r.deposit_e8();
    signup->takenEmails << opened.email;
    // Handed over as a copy, because the return below still reads opened.
    addAccount(opened);
    return std::pair{opened.login, int64_t(opened.accountId)};
  };

  // The password change and two-step enrolment act on the signed-in account.
  _security = std::make_unique<GatewaySecurity>(_gateway);
  _security->currentCode = _settings.twoStepCode;
  // The security script holds a single password and two-step flag for all connections, so they are
  // loaded from the asking account before each request.
  _security->beforeRequest = [this](GatewayPeer& peer) {
    if (const DemoAccount* a = accountOn(peer)) {
      _security->password = a->password;
      _security->mfaOn = a->twoStep;
    } else {
      // Not signed in on this socket: nothing matches.
      _security->password = QUuid::createUuid().toString();
      _security->mfaOn = false;
    }
  };
  _security->onPasswordChanged = [this](GatewayPeer& peer, const QString& fresh) {
    if (DemoAccount* a = accountOn(peer)) {
      a->password = fresh;
      if (a->login == _settings.login) _settings.password = fresh;
    }
  };
  _security->onEnrolled = [this](GatewayPeer& peer) {
    if (DemoAccount* a = accountOn(peer)) {
      a->twoStep = true;
      // Copied to the account because check and the API key handler look for recovery codes there.
      a->recoveryCodes = _security->recoveryCodes;
    }
  };

  // API keys and devices are kept per account; two-step is the account's.
  _keys = std::make_unique<GatewayKeys>(_gateway);
  _keys->currentCode = _settings.twoStepCode;
  // Follows the same rule as check and shares its list of used codes, so a recovery code spent at
  // sign-in is refused here, and the other way round.
  _keys->codeOkOf = [this](GatewayPeer& peer, const QString& code) {
    const DemoAccount* a = accountOn(peer);
    if (!a) return false;
    if (sameText(code, _settings.twoStepCode)) return true;
    const QString used = a->login + u':' + code;
    if (!a->recoveryCodes.contains(code) || _usedRecoveryCodes.contains(used)) return false;
    _usedRecoveryCodes << used;
    return true;
  };
  _keys->accountOf = [this](GatewayPeer& peer) {
    const DemoAccount* a = accountOn(peer);
    return a ? a->login : QString();
  };
  _keys->mfaOnOf = [this](GatewayPeer& peer) {
    const DemoAccount* a = accountOn(peer);
    return a && a->twoStep;
  };
  _keys->onMfaOff = [this](GatewayPeer& peer) {
    if (DemoAccount* a = accountOn(peer)) a->twoStep = false;
  };
  _services = serveDemoAccountServices(*this, _gateway);
  _keys->apiAccessOf = [this](GatewayPeer& peer) {
    const DemoAccount* a = accountOn(peer);
    return a && !a->apiAccessOff;
  };

  // A reset link per request for an address that has an account; the
  // confirmation sets that account's password.
  ResetScript reset;
  reset.commonPasswords.clear();
  auto resetScript = installReset(_gateway, reset);
  resetScript->issueToken = [this, onResetLink](const QString& email) {
    // An address without an account gets an empty token, and no link is reported.
    if (!findByEmail(email)) return QString();
    // 32 random bytes become 43 characters of URL-safe Base64 without padding, so the token fits
    // in a link as it is.
    QByteArray raw(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), 8);
    const QString token =
        QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Stored before the callback runs, so the token already works when the link is handed out.
    _resetTokens.insert(token, email);
    if (onResetLink) onResetLink(email, token);
    return token;
  };
  resetScript->mfaCodeFor = [this](const QString& token) {
    // Only reads the token, which must still be there for the confirmation. An unknown one gives
    // no address, so no account and no code.
    const DemoAccount* a = findByEmail(_resetTokens.value(token));
    return a && a->twoStep ? _settings.twoStepCode : QString();
  };
  resetScript->onChanged = [this](const QString& token, const QString& password) {
    // take removes the token as it reads it, so each link sets a password once.
    if (DemoAccount* a = findByEmail(_resetTokens.take(token))) {
      a->password = password;
      if (a->login == _settings.login) _settings.password = password;
    }
  };
}

}  // namespace qk::test
