/*
 * Turns each trading command a peer sends into a list of steps, and each step into a server
 * message. The steps come from the first source that applies: a script for the key, the stored
 * answer of an executed key, the next general script, the check, then a default. Each answer that
 * is not an error is stored under the key and shown to onAnswered before it is sent. While holding
 * is on, answers queue up in order and the bookkeeping goes on as usual.
 */
#include "test_gateway/gateway_orders.h"

#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

using Body = v0::ClientMessage::BodyCase;

constexpr Body kTradingBodies[] = {Body::kNewOrder,      Body::kClosePosition,  Body::kCancelOrder,
                                   Body::kModifyOrder,   Body::kModifyPosition, Body::kRequoteAnswer};

bool isFill(v0::OrderStatus s) { return s == v0::ORDER_STATUS_FILLED || s == v0::ORDER_STATUS_PARTIAL; }

}  // namespace

GatewayOrders::GatewayOrders(TestGateway& gateway, QObject* parent) : QObject(parent), _gateway(gateway) {
  // The gateway keeps these handlers, so they hold a QPointer and do nothing once this object is
  // gone.
  QPointer<GatewayOrders> self(this);
  for (Body body : kTradingBodies) {
    _gateway.on(body, [self](GatewayPeer& peer, const v0::ClientMessage& m) {
      if (self) self->onCommand(peer, m);
    });
  }
}

GatewayOrders::~GatewayOrders() = default;

QString GatewayOrders::keyOf(const v0::ClientMessage& m) {
  switch (m.body_case()) {
    case Body::kNewOrder: return QString::fromStdString(m.new_order().client_order_id());
    case Body::kClosePosition: return QString::fromStdString(m.close_position().client_order_id());
    case Body::kCancelOrder: return QString::fromStdString(m.cancel_order().client_request_id());
    case Body::kModifyOrder: return QString::fromStdString(m.modify_order().client_request_id());
    case Body::kModifyPosition: return QString::fromStdString(m.modify_position().client_request_id());
    case Body::kRequoteAnswer: return QString::fromStdString(m.requote_answer().client_request_id());
    default: return {};
  }
}

int GatewayOrders::totalExecutions() const {
  int n = 0;
  for (int e : _executions) n += e;
  return n;
}

void GatewayOrders::hold(bool held) {
  _holding = held;
  if (held) return;
  // The queue is moved out before sending, so anything sent or held during the loop works on a
  // fresh list.
  auto waiting = std::move(_held);
  _held.clear();
  for (Held& h : waiting) {
    // A peer that was destroyed while its answer waited is skipped.
    if (h.peer) h.peer->send(std::move(h.message));
  }
}

void GatewayOrders::send(GatewayPeer& peer, v0::ServerMessage message) {
  if (_holding) {
    _held.push_back({QPointer<GatewayPeer>(&peer), std::move(message)});
    return;
  }
  peer.send(std::move(message));
}

void GatewayOrders::onCommand(GatewayPeer& peer, const v0::ClientMessage& m) {
  // An intercepted command leaves no trace here: no arrival, no key, no signal.
  if (intercept && intercept(peer, m)) return;
  const QString key = keyOf(m);
  if (!_arrivals.contains(key)) _keys << key;
  ++_arrivals[key];
  emit commandArrived(key);
  std::vector<OrderStep> steps;
  // A key script goes first, so it can replace the repeat answer of an executed key. A used-up
  // queue stays in the hash, hence the test for empty.
  if (auto it = _keyScripts.find(key); it != _keyScripts.end() && !it->empty()) {
    steps = std::move(it->front());
    it->pop_front();
  } else if (_executions.value(key) > 0) {
    // Executed before: the same answer again, marked as a repeat.
    v0::ServerMessage again = _lastAnswers.value(key);
    again.set_seq(0);
    if (again.has_execution_report()) again.mutable_execution_report()->set_duplicate(true);
    if (again.has_request_result()) again.mutable_request_result()->set_duplicate(true);
    send(peer, std::move(again));
    return;
  } else if (!_scripts.empty()) {
    // Repeats return above, so a resent key does not use up a script meant for the next new one.
    steps = std::move(_scripts.front());
    _scripts.pop_front();
  } else if (auto refusal = _check ? _check(m) : std::nullopt) {
    steps = {*refusal};
  } else if (m.has_new_order()) {
    const bool market = m.new_order().type() == v0::ORDER_TYPE_MARKET;
    steps = {OrderStep::report(market ? v0::ORDER_STATUS_FILLED : v0::ORDER_STATUS_PENDING)};
  } else if (m.has_close_position()) {
    steps = {OrderStep::report(v0::ORDER_STATUS_FILLED)};
  } else {
    steps = {OrderStep::result(true)};
  }
  // Taken once per command, so all steps of a script share the id: PENDING and then FILLED both
  // report 5001 for the first command on the counters.
  const uint64_t orderId = take(_nextOrderId);
  for (const OrderStep& step : steps) {
    v0::ServerMessage answer = answerOf(m, step, orderId);
    // An error records nothing, so a key answered only by errors is handled as new when it comes
    // again. A rejection does count as executed.
    if (!step.error) {
      _executions[key] = 1;
      _lastAnswers[key] = answer;
      // Runs before the answer goes out or is held, so messages the listener sends itself can
      // reach the peer ahead of this answer.
      if (onAnswered) onAnswered(peer, m, answer);
    }
    send(peer, std::move(answer));
  }
}

v0::ServerMessage GatewayOrders::answerOf(const v0::ClientMessage& m, const OrderStep& step, uint64_t orderId) {
  v0::ServerMessage s;
  const QString key = keyOf(m);
  // When a step sets more than one kind, error wins over ok, and ok over status.
  if (step.error) {
    v0::Error* e = s.mutable_error();
    e->set_code(*step.error);
    e->set_message(step.errorMessage.toStdString());
    e->set_ref_client_seq(m.client_seq());
    return s;
  }
  if (step.ok) {
    v0::RequestResult* r = s.mutable_request_result();
    r->set_client_request_id(key.toStdString());
    r->set_ok(*step.ok);
    r->set_reject_code(step.rejectCode);
    return s;
  }
  v0::ExecutionReport* r = s.mutable_execution_report();
  r->set_client_order_id(key.toStdString());
  r->set_order_id(step.orderId.value_or(orderId));
  const v0::OrderStatus status = step.status.value_or(v0::ORDER_STATUS_FILLED);
  r->set_status(status);
  r->set_reject_code(step.rejectCode);
  if (status == v0::ORDER_STATUS_REJECTED && step.rejectCode == v0::REJECT_CODE_NONE) {
    r->set_reject_code(v0::REJECT_CODE_PROVIDER_REJECTED);
  }
  if (m.has_new_order()) {
    const v0::NewOrder& o = m.new_order();
    r->set_symbol(o.symbol());
    r->set_side(o.side());
    r->set_volume(o.volume());
    r->set_requested_price(o.price());
    if (isFill(status)) {
      // A partial fill is half the volume, rounded down: 1'000 fills 500, and 5 fills 2.
      r->set_filled_volume(status == v0::ORDER_STATUS_PARTIAL ? o.volume() / 2 : o.volume());
      r->set_fill_price(o.price());
      r->set_deal_id(take(_nextDealId));
      r->set_position_id(take(_nextPositionId));
    }
  } else if (m.has_close_position()) {
    const v0::ClosePosition& c = m.close_position();
    r->set_position_id(c.position_id());
    // onCommand calls onAnswered only after this report is built, so a book that follows the
    // answers still has the position here.
    const auto position = closedPosition ? closedPosition(c) : std::nullopt;
    int64_t volume = c.volume();
    if (position) {
      r->set_symbol(position->symbol());
      // The report carries the side of the closing deal, the opposite of the position's.
      r->set_side(position->side() == v0::SIDE_BUY ? v0::SIDE_SELL : v0::SIDE_BUY);
      if (volume <= 0) volume = position->volume();
      r->set_volume(volume);
    }
    if (isFill(status)) {
      r->set_filled_volume(volume);
      if (closePrice) r->set_fill_price(closePrice(m.close_position()));
      r->set_deal_id(take(_nextDealId));
    }
  }
  return s;
}

}  // namespace qk::test
