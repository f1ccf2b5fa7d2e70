/*
 * Turns the positions and pending orders of one symbol into chart lines, and drags of those lines
 * into modify commands. Changes in the sources or in local state lead to _push(), which rebuilds
 * the list and sends it with the next frame. A drop becomes the single draft with its question;
 * confirm() turns it into a request that locks its subject, and _onChange() follows that request
 * through the outbox until the published record catches up or a rejection arrives. Drafts,
 * requests and line ids share one subject key, such as p42 or o7.
 */
#include "chart/trade_lines/trade_lines_controller.h"

#include "chart/chart_bridge.h"
#include "core/frame_clock.h"
#include "core/log.h"
#include "l10n/texts_at.h"
#include "market/lot_format.h"
#include "qk_ui/format/money_format.h"
#include "trade/order_outbox.h"
#include "trade/ticket/order_formats.h"

#include <array>
#include <set>

namespace qk {

namespace {

constexpr const char* kStoringContext = "while storing a change made on the chart";

// A pending order as compared for "published anew": its live price left out.
DisplayPendingOrder recordOf(const DisplayPendingOrder& order) {
  // _onChange() compares such records to see whether an order was published again. With the live
  // price left in, a mere price tick would look like a new record and end a confirmed request too
  // early.
  DisplayPendingOrder r = order;
  r.currentPrice.reset();
  return r;
}

}  // namespace

// The letter keeps position 7 and order 7 apart, as both kinds share the _requests map and the one
// draft.
QString positionSubjectKey(uint64_t positionId) { return QStringLiteral("p") + QString::number(positionId); }
QString orderSubjectKey(uint64_t orderId) { return QStringLiteral("o") + QString::number(orderId); }

TradeLinesController::TradeLinesController(std::function<bool()> oneClick, int digits, const AppLocalizations* l10n,
                                           OrdersValue* pendingOrders, OrderOutbox& outbox,
                                           PositionsValue* positions, const QString& symbol, FrameClock* frames,
                                           QObject* parent)
    : QObject(parent),
      _oneClick(std::move(oneClick)),
      _digits(digits),
      _l10n(l10n),
      _orders(pendingOrders),
      _outbox(&outbox),
      _entries(&outbox.entries()),
      _positions(positions),
      _symbol(symbol),
      _frames(frames ? *frames : FrameClock::instance()) {
  // Positions and orders may be null and are skipped. The list built after this stays local until
  // attach() brings a page.
  for (ObservableBase* source : std::initializer_list<ObservableBase*>{_positions, _orders, _entries}) {
    if (source) _sourceSubs << connect(source, &ObservableBase::changed, this, [this] { _onChange(); });
  }
  _lines = _build();
}

TradeLinesController::~TradeLinesController() { dispose(); }

const AppLocalizations& TradeLinesController::l10n() const { return _l10n ? *_l10n : englishTexts(); }

void TradeLinesController::dispose() {
  // Runs a second time from the destructor when the owner has already disposed the controller.
  if (_disposed) return;
  _disposed = true;
  // Ends the life first, so that a queued frame callback or a confirm() waiting on the outbox
  // finds it gone and leaves the members alone.
  _life.end();
  disconnect(_actionSub);
  for (const auto& c : _sourceSubs) disconnect(c);
  _sourceSubs.clear();
  _bridge.clear();
}

void TradeLinesController::attach(ChartBridge& bridge) {
  if (_disposed) return;
  if (_bridge != &bridge) {
    disconnect(_actionSub);
    _bridge = &bridge;
    _actionSub = connect(&bridge, &ChartBridge::userAction, this, [this](const ChartUserAction& a) { _onAction(a); });
  }
  // Forced, even for the same bridge: a page that has loaded again has no lines, although the text
  // equals the last one sent.
  _push(true);
}

void TradeLinesController::setSymbol(const QString& symbol, int digits) {
  if (_disposed || (symbol == _symbol && digits == _digits)) return;
  _symbol = symbol;
  _digits = digits;
  // Draft, prompt and requests belong to the old symbol. A confirm() still waiting then finds its
  // request missing and returns without a notice.
  _draft.reset();
  _prompt.reset();
  _requests.clear();
  _lines = _build();
  // Forgets both texts, so the next push counts as new even if its text is the same, and a frame
  // already asked for finds nothing to send.
  _lastSent.reset();
  _queued.reset();
  emit changed();
}

void TradeLinesController::setL10n(const AppLocalizations* l10n) {
  if (_disposed || l10n == _l10n) return;
  _l10n = l10n;
  // The words are part of the lines, so the list has to be built again in the new language.
  _push();
}

// ---- building ----

TradeLinesController::Modifies TradeLinesController::_openModifies() const {
  Modifies out;
  if (!_entries || !_entries->value()) return out;
  for (const OutboxEntry& e : *_entries->value()) {
    // Entries that are answered or carry no command do not hold a subject. If two open entries
    // modify the same subject, the later one in the list is kept.
    if (!isUnanswered(e.state) || !e.command) continue;
    if (e.command->has_modify_position()) out[positionSubjectKey(e.command->modify_position().position_id())] = e.command;
    else if (e.command->has_modify_order()) out[orderSubjectKey(e.command->modify_order().order_id())] = e.command;
  }
  return out;
}

QList<ChartTradeLine> TradeLinesController::_build() const {
  QList<ChartTradeLine> out;
  const Modifies modifies = _openModifies();
  if (_positions && _positions->value()) {
    const PositionsView& view = *_positions->value();
    // Compared in the wire's form: no text made per position on each change.
    const std::string symbol = _symbol.toStdString();
    for (const DisplayPositionPtr& dp : view.positions) {
      const v0::Position& p = *dp->position;
      if (p.symbol() != symbol || p.closed()) continue;
      Subject s;
      s.key = positionSubjectKey(p.position_id());
      // Any side other than sell is drawn as a buy; _onDrop() uses the same test, so the drawing
      // and the choice of stop agree.
      s.buy = p.side() != v0::SIDE_SELL;
      s.position = true;
      s.price = p.open_price();
      s.sl = p.sl();
      s.tp = p.tp();
      s.lots = formatLots(p.volume());
      s.word = s.buy ? l10n().chartTradeBuy() : l10n().chartTradeSell();
      if (view.account) {
        s.profit = formatSignedMoney(dp->profitE8, QString::fromStdString(view.account->currency()));
        // At zero profitUp stays unset, so the line is marked neither as gain nor as loss.
        if (dp->profitE8 != 0) s.profitUp = dp->profitE8 > 0;
      }
      _subjectLines(out, s, modifies);
    }
  }
  if (_orders && _orders->value()) {
    for (const DisplayPendingOrderPtr& o : *_orders->value()) {
      if (!o->described || o->symbol != _symbol) continue;
      Subject s;
      s.key = orderSubjectKey(o->orderId);
      s.buy = o->type != v0::ORDER_TYPE_SELL_LIMIT && o->type != v0::ORDER_TYPE_SELL_STOP;
      s.position = false;
      s.price = o->price;
      s.sl = o->sl;
      s.tp = o->tp;
      s.lots = formatLots(o->volume);
      s.word = pendingTypeLabel(l10n(), o->type);
      _subjectLines(out, s, modifies);
    }
  }
  return out;
}

void TradeLinesController::_subjectLines(QList<ChartTradeLine>& out, const Subject& s, const Modifies& modifies) const {
  const auto reqIt = _requests.constFind(s.key);
  const Request* request = reqIt == _requests.cend() ? nullptr : &*reqIt;
  const Draft* draft = _draft && _draft->key == s.key ? &*_draft : nullptr;
  const auto modIt = modifies.find(s.key);
  const v0::ClientMessage* modify = modIt == modifies.end() ? nullptr : modIt->second.get();

  // Shown values by target: stop loss, take profit, order price.
  std::array<int64_t, 3> stored{s.sl, s.tp, s.price};
  // Indexed by the number of the TradeLineTarget, so the enum must keep stop loss at 0, take
  // profit at 1 and order price at 2.
  std::array<int64_t, 3> shown = stored;
  std::set<TradeLineTarget> changing;
  // A draft does not lock its subject: the user may drag the line again before confirming.
  const bool locked = request || modify;
  // An open modify in the outbox wins over a request, and a request over a draft. With a stored
  // stop of 90, a request for 95 shows 95 as pending, while a draft at 95 shows 95 without the
  // pending mark.
  if (!modify) {
    if (request) {
      shown[int(request->target)] = request->price;
      changing.insert(request->target);
    } else if (draft) {
      shown[int(draft->target)] = draft->price;
    }
  } else {
    if (modify->has_modify_position()) {
      shown[0] = modify->modify_position().sl();
      shown[1] = modify->modify_position().tp();
    } else if (modify->has_modify_order()) {
      shown[0] = modify->modify_order().sl();
      shown[1] = modify->modify_order().tp();
      shown[2] = modify->modify_order().price();
    }
    // A modify carries all its values, so the ones that really change are found by comparison:
    // stored 90 and 120 against a modify with 95 and 120 marks the stop loss alone.
    for (int t = 0; t < 3; ++t)
      if (shown[t] != stored[t]) changing.insert(TradeLineTarget(t));
    if (request) changing.insert(request->target);
  }

  ChartTradeLine main;
  main.buy = s.buy;
  main.draggable = !locked;
  main.label = s.word + QStringLiteral(" ") + s.lots;
  main.word = s.word;
  main.volume = s.lots;
  main.closable = true;
  if (s.position) {
    // The part after the colon is read back by _onDrop() and _onCloseX(), so the names open,
    // price, sl and tp must match there.
    main.id = s.key + QStringLiteral(":open");
    main.kind = ChartTradeLine::Kind::positionOpen;
    main.price = s.price;
    main.profit = s.profit;
    main.profitUp = s.profitUp;
    main.slWord = l10n().chartTradeSl();
    main.tpWord = l10n().chartTradeTp();
  } else {
    main.id = s.key + QStringLiteral(":price");
    main.kind = ChartTradeLine::Kind::orderPrice;
    main.price = shown[2];
    main.pending = changing.count(TradeLineTarget::orderPrice) > 0;
    // Built from the shown values, so the order's detail already follows a stop that is being
    // changed.
    const QString detail = _stopsDetail(shown[0], shown[1]);
    if (!detail.isEmpty()) main.detail = detail;
  }
  out << main;
  const auto stop = [&](TradeLineTarget target, const char* part, ChartTradeLine::Kind kind, const QString& word) {
    // Zero means no stop, hence no line. An open modify that sets the take profit to 0 thus
    // removes its line while the stored value is still there.
    if (shown[int(target)] <= 0) return;
    ChartTradeLine l;
    l.id = s.key + QLatin1Char(':') + QLatin1String(part);
    l.kind = kind;
    l.buy = s.buy;
    l.price = shown[int(target)];
    l.label = word;
    l.draggable = !locked;
    l.pending = changing.count(target) > 0;
    out << l;
  };
  stop(TradeLineTarget::stopLoss, "sl", ChartTradeLine::Kind::stopLoss, l10n().chartTradeSl());
  stop(TradeLineTarget::takeProfit, "tp", ChartTradeLine::Kind::takeProfit, l10n().chartTradeTp());
}

QString TradeLinesController::_stopsDetail(int64_t sl, int64_t tp) const {
  QStringList parts;
  if (sl > 0) parts << l10n().chartTradeSl() + QStringLiteral(" ") + formatScaledPrice(sl, _digits);
  if (tp > 0) parts << l10n().chartTradeTp() + QStringLiteral(" ") + formatScaledPrice(tp, _digits);
  return parts.join(QStringLiteral(" · "));
}

void TradeLinesController::_push(bool force) {
  if (_disposed) return;
  _lines = _build();
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ChartTradeLine& l : _lines) list.push_back(l.toJson());
  std::string text = list.dump();
  // Compared with the text still waiting for its frame, if there is one, since that is what the
  // page will show next. Comparing with the last sent text would lose a change back to it.
  const std::optional<std::string>& latest = _queued ? _queued : _lastSent;
  if (!force && latest && *latest == text) return;
  if (!_bridge) return;
  _queued = std::move(text);
  // One frame callback serves all pushes made before it runs; later ones just replace the queued
  // text.
  if (_frameAsked) return;
  _frameAsked = true;
  _frames.requestFrameCallback(_life.guard([this] { _sendQueued(); }));
}

void TradeLinesController::_sendQueued() {
  // Cleared before the checks, so that a frame with nothing to send does not block later requests.
  _frameAsked = false;
  if (_disposed || !_queued || !_bridge) return;
  _lastSent = std::move(_queued);
  _queued.reset();
  // Sends the list of the latest _push(), which is the one the queued text was made from.
  _bridge->setTradeLines(_lines);
}

// ---- subjects ----

bool TradeLinesController::_locked(const QString& key) const {
  // Covers the time before the outbox has stored the change, through the request, and modifies
  // that did not start on this chart, through the outbox.
  return _requests.contains(key) || _openModifies().count(key) > 0;
}

DisplayPositionPtr TradeLinesController::_position(const QString& key) const {
  if (!_positions || !_positions->value()) return nullptr;
  for (const DisplayPositionPtr& p : _positions->value()->positions) {
    if (p->symbol() == _symbol && positionSubjectKey(p->id()) == key) return p;
  }
  return nullptr;
}

DisplayPendingOrderPtr TradeLinesController::_order(const QString& key) const {
  if (!_orders || !_orders->value()) return nullptr;
  for (const DisplayPendingOrderPtr& o : *_orders->value()) {
    if (o->described && o->symbol == _symbol && orderSubjectKey(o->orderId) == key) return o;
  }
  return nullptr;
}

// ---- confirming and following ----

QCoro::Task<void> TradeLinesController::confirm() {
  if (_disposed || !_draft) co_return;
  // Copied, because _draft is reset below while its values are still needed after the wait.
  const Draft draft = *_draft;
  if (_locked(draft.key)) co_return;
  const DisplayPositionPtr position = _position(draft.key);
  const DisplayPendingOrderPtr order = position ? nullptr : _order(draft.key);
  // The subject can close or leave the list while the question is open; the draft then has nothing
  // left to change.
  if (!position && !order) {
    cancel();
    co_return;
  }
  Request request;
  request.key = draft.key;
  request.target = draft.target;
  request.price = draft.price;
  // An identity for this one request. The key alone would not do, since after a symbol change and
  // back a newer request can stand under the same key.
  request.id = std::make_shared<int>(0);
  const std::weak_ptr<int> mine = request.id;
  // The request takes over before the draft goes and the lines are pushed, so the line stays at
  // the dropped price, now locked and pending.
  _requests.insert(draft.key, request);
  _draft.reset();
  _prompt.reset();
  _push();
  OrderOutbox* outbox = _outbox;
  const QkLifeToken life = _life.token();
  emit changed();
  // A listener may have ended this controller: then nothing is sent.
  if (!life) co_return;
  std::optional<OutboxEntry> entry;
  try {
    if (position) {
      const v0::Position& p = *position->position;
      v0::ModifyPosition m;
      m.set_position_id(p.position_id());
      // The command states both stops, so the untouched one is filled from the record: moving the
      // stop loss to 95 with a take profit of 120 sends 95 and 120. Leaving it out would send 0
      // for it.
      m.set_sl(draft.target == TradeLineTarget::stopLoss ? draft.price : p.sl());
      m.set_tp(draft.target == TradeLineTarget::takeProfit ? draft.price : p.tp());
      m.set_trailing_points(p.trailing_points());
      entry = co_await outbox->submitModifyPosition(std::move(m));
    } else {
      v0::ModifyOrder m;
      m.set_order_id(order->orderId);
      m.set_price(draft.target == TradeLineTarget::orderPrice ? draft.price : order->price);
      m.set_sl(draft.target == TradeLineTarget::stopLoss ? draft.price : order->sl);
      m.set_tp(draft.target == TradeLineTarget::takeProfit ? draft.price : order->tp);
      m.set_expiration_us(order->expirationUs);
      entry = co_await outbox->submitModifyOrder(std::move(m));
    }
  } catch (...) {
    // A failure to store ends here: it is logged, entry stays empty, and the code below shows the
    // save failed notice.
    logLine(QStringLiteral("trade lines: ") + describeError(std::current_exception()) + QStringLiteral(" (") +
            QLatin1String(kStoringContext) + QStringLiteral(")"));
  }
  if (!life) co_return;
  const auto it = _requests.find(draft.key);
  // Continues only if this very request is still in the map. When it is gone, mine.lock() gives
  // null, which no stored id equals.
  if (it == _requests.end() || it->id != mine.lock()) co_return;
  if (entry) {
    it->outboxKey = entry->key;
  } else {
    _requests.erase(it);
    _prompt = TradeLinesSaveFailed{};
    emit changed();
  }
  // The outbox may have moved on before the key was known here, and _onChange() skips requests
  // without a key, so they are checked once more.
  _onChange();
}

void TradeLinesController::_onChange() {
  if (_disposed) return;
  bool notify = false;
  const OutboxList entries = _entries ? _entries->value() : nullptr;
  // Walks a copy of the keys, because requests are erased on the way.
  for (const QString& key : _requests.keys()) {
    const auto it = _requests.find(key);
    if (it == _requests.end() || !it->outboxKey) continue;
    const OutboxEntry* entry = nullptr;
    if (entries) {
      for (const OutboxEntry& e : *entries) {
        if (e.key == *it->outboxKey) {
          entry = &e;
          break;
        }
      }
    }
    const DisplayPositionPtr position = _position(key);
    const DisplayPendingOrderPtr order = position ? nullptr : _order(key);
    // With the entry or the subject gone there is nothing left to wait for; the lines fall back to
    // the published values.
    if (!entry || (!position && !order)) {
      _requests.erase(it);
      continue;
    }
    switch (entry->state) {
      case OutboxState::sending:
      case OutboxState::unknown:
      case OutboxState::routed: break;
      case OutboxState::rejected:
        // There is one prompt for the whole chart, so the notice replaces an open question and
        // that question's draft has to go with it.
        _prompt = TradeLinesRejected{*entry};
        _draft.reset();
        _requests.erase(it);
        notify = true;
        break;
      case OutboxState::confirmed: {
        // The confirmation can come before the new record. A stop asked for at 95 while 90 is
        // still published keeps its request, so the line does not jump back. The record seen at
        // that moment is remembered, and a different one later ends the request.
        const Seen now = position ? Seen(position->position) : Seen(recordOf(*order));
        if (!it->confirmed) {
          it->confirmed = true;
          it->seen = now;
        }
        // The letter in the key keeps a subject from changing its kind, so seen holds the same
        // alternative here as when it was stored.
        const bool sameRecord = position ? std::get<0>(*it->seen) == position->position
                                         : std::holds_alternative<DisplayPendingOrder>(*it->seen) &&
                                               std::get<1>(*it->seen) == std::get<1>(now);
        if (!sameRecord) {
          _requests.erase(it);
          break;
        }
        int64_t value = 0;
        if (position) {
          value = it->target == TradeLineTarget::stopLoss ? position->position->sl() : position->position->tp();
        } else {
          value = it->target == TradeLineTarget::stopLoss     ? order->sl
                  : it->target == TradeLineTarget::takeProfit ? order->tp
                                                              : order->price;
        }
        // A result marked as duplicate ends the request without waiting for the value to match.
        if ((entry->result && entry->result->duplicate()) || value == it->price) _requests.erase(it);
        break;
      }
    }
  }
  // The lines go out before changed() is emitted, as a listener may end this controller.
  _push();
  if (notify) emit changed();
}

void TradeLinesController::cancel() {
  if (_disposed) return;
  // Leaves a reject or save notice alone; that one is closed by dismiss().
  if (!_draft && !(_prompt && std::holds_alternative<TradeLinesConfirm>(*_prompt))) return;
  _draft.reset();
  _prompt.reset();
  _push();
  emit changed();
}

void TradeLinesController::dismiss() {
  if (_disposed || !_prompt || std::holds_alternative<TradeLinesConfirm>(*_prompt)) return;
  _prompt.reset();
  _draft.reset();
  _push();
  emit changed();
}

// ---- page reports ----

void TradeLinesController::_onAction(const ChartUserAction& action) {
  if (_disposed) return;
  if (const auto* drag = std::get_if<ChartLineDrag>(&action)) {
    if (!drag->released) {
      // A drag in progress clears an old notice but keeps an open question, which the drop may
      // then replace.
      if (_prompt && !std::holds_alternative<TradeLinesConfirm>(*_prompt)) {
        _prompt.reset();
        emit changed();
      }
      return;
    }
    // Set before the drop is handled, because the listeners of changed() read dropLower() to place
    // the chip.
    _dropLower = drag->lower;
    const int colon = drag->id.indexOf(QLatin1Char(':'));
    const QString part = colon < 0 ? QString() : drag->id.mid(colon + 1);
    // Asked before _onDrop(): with one click sending the drop itself locks the subject, and the
    // signal would be missed.
    if ((part == QLatin1String("sl") || part == QLatin1String("tp")) && drag->price >= 1 &&
        !_locked(drag->id.left(colon)) && lineDropped) {
      lineDropped();
    }
    const QkLifeToken life = _life.token();
    _onDrop(drag->id, drag->price);
    // Forced, because a drop that changes nothing leaves the same text, which would not be sent
    // again. The token is needed as a listener may have ended the controller during the drop.
    if (life) _push(true);
    return;
  }
  if (const auto* close = std::get_if<ChartLineClose>(&action)) {
    std::optional<QPointF> point;
    if (close->x && close->y) point = QPointF(*close->x, *close->y);
    _onCloseX(close->id, point);
  }
}

void TradeLinesController::_onDrop(const QString& id, int64_t price) {
  const int colon = id.indexOf(QLatin1Char(':'));
  // An id such as p42:sl splits into the key p42 and the part sl. Ids without a colon and prices
  // of zero or less are ignored.
  if (colon < 0 || price <= 0) return;
  const QString key = id.left(colon), part = id.mid(colon + 1);
  if (_locked(key)) return;
  TradeLineTarget target;
  int64_t current = 0;
  if (const DisplayPositionPtr dp = _position(key)) {
    const v0::Position& p = *dp->position;
    const bool buy = p.side() != v0::SIDE_SELL;
    if (part == QLatin1String("open")) {
      if (price == p.open_price()) return;
      // Dragging the open line creates a stop on the side it was dropped. For a buy opened at 100,
      // 90 is a stop loss and 110 a take profit; for a sell it is the other way round.
      const bool below = price < p.open_price();
      target = (buy && below) || (!buy && !below) ? TradeLineTarget::stopLoss : TradeLineTarget::takeProfit;
    } else if (part == QLatin1String("sl")) {
      target = TradeLineTarget::stopLoss;
    } else if (part == QLatin1String("tp")) {
      target = TradeLineTarget::takeProfit;
    } else {
      return;
    }
    current = target == TradeLineTarget::stopLoss ? p.sl() : p.tp();
  } else if (const DisplayPendingOrderPtr o = _order(key)) {
    if (part == QLatin1String("price")) target = TradeLineTarget::orderPrice;
    else if (part == QLatin1String("sl")) target = TradeLineTarget::stopLoss;
    else if (part == QLatin1String("tp")) target = TradeLineTarget::takeProfit;
    else return;
    current = target == TradeLineTarget::stopLoss     ? o->sl
              : target == TradeLineTarget::takeProfit ? o->tp
                                                      : o->price;
  } else {
    return;
  }
  // Dropped where it already is: nothing to ask. A draft of this subject is withdrawn, while one
  // of another subject stays.
  if (price == current) {
    if (_draft && _draft->key == key) cancel();
    return;
  }
  // Decides between the wording for setting a stop and for moving one: a current value of 0 means
  // there was none.
  const bool adding = target != TradeLineTarget::orderPrice && current == 0;
  _draft = Draft{key, target, price, adding};
  _prompt = TradeLinesConfirm{target, price, adding};
  // confirm() runs up to its first wait within this call and clears the prompt before it emits
  // changed(), so with one click the question is not shown.
  if (_oneClick && _oneClick()) {
    confirm();
  } else {
    emit changed();
  }
}

void TradeLinesController::_onCloseX(const QString& id, std::optional<QPointF> point) {
  const int colon = id.lastIndexOf(QLatin1Char(':'));
  if (colon < 0) return;
  const QString key = id.left(colon), part = id.mid(colon + 1);
  if (part == QLatin1String("open")) {
    if (!_positions || !_positions->value()) return;
    for (const DisplayPositionPtr& p : _positions->value()->positions) {
      // Compares whole keys among the open positions; the first match is handed to the owner, and
      // without a closePosition callback nothing happens.
      if (!p->position->closed() && positionSubjectKey(p->id()) == key) {
        if (closePosition) closePosition(*p->position, point);
        return;
      }
    }
  } else if (part == QLatin1String("price")) {
    if (!_orders || !_orders->value()) return;
    for (const DisplayPendingOrderPtr& o : *_orders->value()) {
      if (orderSubjectKey(o->orderId) == key) {
        // The close control of a pending order hands it to the owner's editOrder; no command is
        // sent from here.
        if (editOrder) editOrder(*o);
        return;
      }
    }
  }
}

}  // namespace qk
