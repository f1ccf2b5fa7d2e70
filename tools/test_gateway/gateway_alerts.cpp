/*
 * Keeps price alerts per account and serves the requests to set, list and delete them. Each
 * request first meets its script, which can replace the normal answer, and reaches the stored
 * alerts if the script lets it through. Incoming quotes take the other path: alerts they reach are
 * marked as fired, stay in the list and are pushed to the account's open sockets. A fired time of
 * zero is what marks an alert as active.
 */
#include "test_gateway/gateway_alerts.h"

#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

// Touching the price is enough: a bid of 110'000 reaches a bid-above alert at 110'000. An unknown
// condition does not fire.
bool reached(const v0::AlertSet& spec, int64_t bid, int64_t ask) {
  switch (spec.condition()) {
    case v0::AlertSet::CONDITION_BID_ABOVE: return bid >= spec.price();
    case v0::AlertSet::CONDITION_BID_BELOW: return bid <= spec.price();
    case v0::AlertSet::CONDITION_ASK_ABOVE: return ask >= spec.price();
    case v0::AlertSet::CONDITION_ASK_BELOW: return ask <= spec.price();
    default: return false;
  }
}

}  // namespace

GatewayAlerts::GatewayAlerts(TestGateway& gateway) : _gateway(gateway) {
  using Body = v0::ClientMessage::BodyCase;
  const auto handle = [this](void (GatewayAlerts::*step)(GatewayPeer&, const v0::ClientMessage&)) {
    return [this, step](GatewayPeer& p, const v0::ClientMessage& m) { (this->*step)(p, m); };
  };
  _gateway.on(Body::kAlertSet, handle(&GatewayAlerts::onSet));
  _gateway.on(Body::kAlertListRequest, handle(&GatewayAlerts::onList));
  _gateway.on(Body::kAlertDelete, handle(&GatewayAlerts::onDelete));
}

// The handlers hold this object's address, so they are replaced before it goes away.
GatewayAlerts::~GatewayAlerts() {
  using Body = v0::ClientMessage::BodyCase;
  for (Body body : {Body::kAlertSet, Body::kAlertListRequest, Body::kAlertDelete}) {
    _gateway.on(body, [](GatewayPeer&, const v0::ClientMessage&) {});
  }
}

// An account not seen before gets an empty list. Do not keep the reference while other accounts
// are added, as a growing QHash may move its values.
QList<v0::AlertInfo>& GatewayAlerts::alerts(const QString& account) { return _accounts[account]; }

QString GatewayAlerts::accountId(GatewayPeer& peer) const { return accountOf ? accountOf(peer) : QString(); }

int64_t GatewayAlerts::now() const { return nowUs ? nowUs() : wallNowUs(); }

// Skips the checks and the active limit of onSet but draws from the same counter, so ids are
// unique across accounts.
uint64_t GatewayAlerts::add(const v0::AlertSet& spec, int64_t createdUs, int64_t firedUs, const QString& account) {
  v0::AlertInfo a;
  a.set_alert_id(_nextId++);
  *a.mutable_spec() = spec;
  a.set_created_us(createdUs);
  a.set_fired_us(firedUs);
  alerts(account) << a;
  return a.alert_id();
}

// True means that the request is dealt with, even if nothing was sent. With times at 2, two
// requests get the scripted answer and the third goes by the rules; a negative count is not used
// up.
bool GatewayAlerts::scripted(GatewayPeer& peer, const v0::ClientMessage& m, Script& s, const std::string& requestId) {
  if (s.reply == Reply::byRules || s.times == 0) return false;
  if (s.times > 0) --s.times;
  switch (s.reply) {
    case Reply::byRules: return false;
    case Reply::error:
      peer.send(errorMessage(s.code, QString::fromStdString(s.message), m.client_seq()));
      return true;
    case Reply::notOk:
      peer.send(requestResult(QString::fromStdString(requestId), false));
      return true;
    case Reply::otherSeqError:
      peer.send(errorMessage(s.code, QString::fromStdString(s.message), m.client_seq() + 1000));
      return true;
    case Reply::silent: return true;
  }
  return false;
}

void GatewayAlerts::onSet(GatewayPeer& peer, const v0::ClientMessage& m) {
  const v0::AlertSet& spec = m.alert_set();
  if (scripted(peer, m, set, spec.client_request_id())) return;
  // This local name hides the script field called list.
  QList<v0::AlertInfo>& list = alerts(accountId(peer));
  int active = 0;
  // An expired alert that did not fire still counts as active here.
  for (const auto& a : list) active += a.fired_us() == 0;
  if (active >= kActiveLimit) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST,
                           QStringLiteral("100 active alerts is the limit; delete one first"), m.client_seq()));
    return;
  }
  if (spec.symbol().empty() || spec.price() <= 0) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("bad alert"), m.client_seq()));
    return;
  }
  v0::AlertInfo info;
  info.set_alert_id(_nextId++);
  *info.mutable_spec() = spec;
  info.set_created_us(now());
  list << info;
  v0::ServerMessage answer;
  *answer.mutable_alert_info() = info;
  peer.send(answer);
}

void GatewayAlerts::onList(GatewayPeer& peer, const v0::ClientMessage& m) {
  if (scripted(peer, m, list, {})) return;
  v0::ServerMessage answer;
  auto* out = answer.mutable_alert_list();
  for (const auto& a : alerts(accountId(peer))) *out->add_alerts() = a;
  peer.send(answer);
}

// Fired alerts can be deleted too. Deleting the same id twice answers ok first and then not ok.
void GatewayAlerts::onDelete(GatewayPeer& peer, const v0::ClientMessage& m) {
  const v0::AlertDelete& d = m.alert_delete();
  if (scripted(peer, m, remove, d.client_request_id())) return;
  QList<v0::AlertInfo>& list = alerts(accountId(peer));
  bool held = false;
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].alert_id() == d.alert_id()) {
      list.removeAt(i);
      held = true;
      break;
    }
  }
  peer.send(requestResult(QString::fromStdString(d.client_request_id()), held));
}

// An unknown id changes nothing and sends nothing. The push carries the alert's own price, not the
// quote that reached it.
void GatewayAlerts::fire(const QString& account, uint64_t alertId, int64_t tsUs) {
  for (v0::AlertInfo& a : alerts(account)) {
    if (a.alert_id() != alertId) continue;
    a.set_fired_us(tsUs);
    v0::ServerMessage push;
    auto* f = push.mutable_alert_fired();
    f->set_alert_id(alertId);
    f->set_symbol(a.spec().symbol());
    f->set_price(a.spec().price());
    f->set_ts_us(tsUs);
    for (const auto& peer : _gateway.peers()) {
      // An empty account is a real one when accountOf is unset, but means not signed in when it is
      // set, and is then left out.
      if (peer->isOpen() && accountId(*peer) == account && (!accountOf || !account.isEmpty())) peer->send(push);
    }
    return;
  }
}

// The time is read once, so alerts fired by one quote share their timestamp.
int GatewayAlerts::onPrice(const QString& symbol, int64_t bid, int64_t ask) {
  const int64_t t = now();
  int fired = 0;
  for (auto it = _accounts.begin(); it != _accounts.end(); ++it) {
    // The ids are gathered first because fire() looks the same list up again and writes to it.
    QList<uint64_t> due;
    for (const v0::AlertInfo& a : *it) {
      if (a.fired_us() != 0 || QString::fromStdString(a.spec().symbol()) != symbol) continue;
      // Zero means no expiry, and an alert whose expiry equals the present time is already
      // expired.
      if (a.spec().expires_us() != 0 && a.spec().expires_us() <= t) continue;
      if (reached(a.spec(), bid, ask)) due << a.alert_id();
    }
    const QString account = it.key();
    for (uint64_t id : due) {
      fire(account, id, t);
      ++fired;
    }
  }
  return fired;
}

}  // namespace qk::test
