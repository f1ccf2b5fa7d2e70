/*
 * Keeps one in-memory book per account and answers history requests out of it. A request is
 * logged, then queued while the history is held or answered at once; the answer takes the next
 * script, builds the page from the account's book and alters it where the script says so. Fills
 * and money movements of the session are added to the same books, so later requests see them.
 * Filtering and summing come before paging, so the totals cover the whole asked range on each
 * page. Two builders make starting books, one with generated months of trading and one with a
 * single deposit.
 */
#include "test_gateway/gateway_history.h"

#include <QByteArray>
#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>

#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

using Body = v0::ClientMessage::BodyCase;

constexpr int64_t kDayUs = 86'400'000'000LL;

// The range is half open: from 100 to 200 takes rows at 100 and 199 but not at 200, so two
// adjoining ranges do not share a row.
bool inRange(int64_t ts, const v0::HistoryRequest& r) { return ts >= r.from_us() && ts < r.to_us(); }
bool symbolMatches(const std::string& s, const v0::HistoryRequest& r) { return r.symbol().empty() || s == r.symbol(); }

// The cursor carries a row offset, not a page number: after 500 rows it is "page:500" in Base64.
// offsetOf must read back exactly this form.
QString cursorFor(size_t offset) { return QString::fromLatin1(QByteArray("page:" + QByteArray::number(qulonglong(offset))).toBase64()); }
// A cursor that does not decode to the expected prefix, or has no number after it, starts again at
// the first row instead of failing.
size_t offsetOf(const std::string& cursor) {
  if (cursor.empty()) return 0;
  const QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(cursor));
  return raw.startsWith("page:") ? size_t(raw.mid(5).toULongLong()) : 0;
}

// Copies one page of the already filtered rows. With 1,200 rows and a limit of 0 the pages cover
// rows 0 to 499, 500 to 999 and 1,000 to 1,199, and the last one has no next cursor, which is how
// a client knows to stop.
template <typename Row, typename Add>
void pageInto(const std::vector<Row>& rows, const v0::HistoryRequest& r, v0::HistoryPage& page, Add add) {
  const size_t limit = r.limit() == 0 ? 500 : r.limit();
  // An offset past the end is cut to the row count, so it gives an empty page and no read outside
  // the vector.
  const size_t from = std::min(offsetOf(r.cursor()), rows.size());
  const size_t to = std::min(rows.size(), from + limit);
  for (size_t i = from; i < to; ++i) *add(page) = rows[i];
  if (to < rows.size()) page.set_next_cursor(cursorFor(to).toStdString());
}

// Profit of a close in 10^-8 USD: a point is worth one dollar a lot.
int64_t profitOf(const v0::PositionRow& p, int64_t closeVolume, int64_t closePrice) {
  // The sign turns for a sell, which gains when the price falls. A buy of volume 100 opened at
  // 108,500 and closed at 108,540 makes 40 * 100 * 10,000 = 40,000,000, or 0.40 USD; one lot is
  // thus 10,000 volume units.
  const int64_t points = (closePrice - p.open_price()) * (p.side() == v0::SIDE_SELL ? -1 : 1);
  return points * closeVolume * 10'000;
}

}  // namespace

// The handler keeps a pointer to this object, so the history must live for as long as the gateway
// can dispatch requests.
GatewayHistory::GatewayHistory(TestGateway& gateway) : _gateway(gateway) {
  _gateway.on(Body::kHistoryRequest, [this](GatewayPeer& peer, const v0::ClientMessage& m) { onRequest(peer, m); });
}

// The book is made once and then kept, so setting makeBook later does not change accounts already
// used. References stay valid while other accounts are added, because a std::map does not move its
// elements.
GatewayHistory::Book& GatewayHistory::book(uint64_t accountId) {
  auto it = _books.find(accountId);
  if (it == _books.end()) it = _books.emplace(accountId, makeBook ? makeBook(accountId) : Book{}).first;
  return it->second;
}

// Deals live inside their positions, so each call gathers and sorts fresh copies; changing the
// result leaves the book as it was. pageFor and demoBook depend on the time order.
std::vector<v0::DealRow> GatewayHistory::dealsOf(const Book& book) {
  std::vector<v0::DealRow> deals = book.looseDeals;
  for (const auto& p : book.positions) deals.insert(deals.end(), p.deals().begin(), p.deals().end());
  std::stable_sort(deals.begin(), deals.end(), [](const v0::DealRow& a, const v0::DealRow& b) {
    return a.ts_us() != b.ts_us() ? a.ts_us() < b.ts_us() : a.deal_id() < b.deal_id();
  });
  return deals;
}

namespace {
// Totals of crafted books (a deal at the int64 limit) stay at the limit.
int64_t addClamped(int64_t a, int64_t b) {
  // A sum can only overflow when both numbers have the same sign, so the sign of b alone tells
  // which limit was passed.
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
}  // namespace

v0::HistoryPage GatewayHistory::pageFor(const Book& book, const v0::HistoryRequest& r) {
  v0::HistoryPage page;
  page.set_request_id(r.request_id());
  // The totals are filled before the kind is looked at, so a request for positions or money
  // carries the same deal and money sums as one for deals.
  v0::HistoryTotals* t = page.mutable_totals();
  std::vector<v0::DealRow> deals;
  for (const auto& d : dealsOf(book)) {
    if (!inRange(d.ts_us(), r) || !symbolMatches(d.symbol(), r)) continue;
    deals.push_back(d);
    t->set_profit_e8(addClamped(t->profit_e8(), d.profit_e8()));
    t->set_commission_e8(addClamped(t->commission_e8(), d.commission_e8()));
    t->set_swap_e8(addClamped(t->swap_e8(), d.swap_e8()));
    t->set_net_e8(addClamped(t->net_e8(), d.net_e8()));
  }
  std::vector<v0::LedgerRow> ledger;
  // Ledger rows are filtered by time alone: a request for one symbol still gets the range's money
  // movements and their totals.
  for (const auto& l : book.ledger) {
    if (!inRange(l.ts_us(), r)) continue;
    ledger.push_back(l);
    // Only these two types are summed; fees, credits and corrections appear as rows without
    // entering a total. Amounts keep their sign, so a withdrawal of 1,000 USD adds -1,000 USD to
    // its total.
    if (l.type() == "deposit") t->set_deposits_e8(addClamped(t->deposits_e8(), l.amount_e8()));
    if (l.type() == "withdrawal") t->set_withdrawals_e8(addClamped(t->withdrawals_e8(), l.amount_e8()));
  }
  switch (r.kind()) {
    case v0::HistoryRequest::KIND_DEALS:
      pageInto(deals, r, page, [](v0::HistoryPage& p) { return p.add_deals(); });
      break;
    case v0::HistoryRequest::KIND_POSITIONS: {
      // A position belongs to a range when one of its deals lies in it.
      std::vector<v0::PositionRow> positions;
      for (const auto& p : book.positions) {
        if (!symbolMatches(p.symbol(), r)) continue;
        const bool any = std::any_of(p.deals().begin(), p.deals().end(),
                                     [&](const v0::DealRow& d) { return inRange(d.ts_us(), r); });
        // The position goes out whole, with its deals outside the range too, while the totals
        // count only the deals inside it. Summing the rows of such a page can therefore differ
        // from the totals.
        if (any) positions.push_back(p);
      }
      pageInto(positions, r, page, [](v0::HistoryPage& p) { return p.add_positions(); });
      break;
    }
    case v0::HistoryRequest::KIND_MONEY:
    case v0::HistoryRequest::KIND_LEDGER:
      pageInto(ledger, r, page, [](v0::HistoryPage& p) { return p.add_ledger(); });
      break;
    // Any other kind gets a page with totals, no rows and no next cursor.
    default: break;
  }
  return page;
}

void GatewayHistory::hold(bool held) {
  _holding = held;
  if (held) return;
  // The queue is moved out before it is run, so that the loop walks a list which nothing called
  // from it can change. The clear is needed because a moved-from vector has no promised content.
  auto waiting = std::move(_held);
  _held.clear();
  for (auto& send : waiting) send();
}

void GatewayHistory::onRequest(GatewayPeer& peer, const v0::ClientMessage& message) {
  if (_holding) {
    // The peer may be gone by the time of release. The QPointer is then null and the answer is
    // dropped without using up a script. The message is captured by copy because the reference
    // need not outlive this call.
    QPointer<GatewayPeer> p(&peer);
    _held.push_back([this, p, message] {
      if (p) answer(*p, message);
    });
    // Logged on arrival, so a test can see a held request before its answer is sent.
    requests << message.history_request();
    return;
  }
  requests << message.history_request();
  answer(peer, message);
}

void GatewayHistory::answer(GatewayPeer& peer, const v0::ClientMessage& message) {
  const v0::HistoryRequest& r = message.history_request();
  // Scripts are taken when the answer is made, not when the request arrives: a script added while
  // requests are held still applies to them. A silent reply uses up its script as well.
  const Script s = scripts.empty() ? Script{} : scripts.front();
  if (!scripts.empty()) scripts.pop_front();
  v0::ServerMessage out;
  switch (s.reply) {
    case Reply::silent: return;
    case Reply::error:
    case Reply::otherSeqError: {
      v0::Error* e = out.mutable_error();
      e->set_code(s.code);
      e->set_message("history refused");
      e->set_ref_client_seq(s.reply == Reply::error ? message.client_seq() : message.client_seq() + 1000);
      peer.send(out);
      return;
    }
    default: break;
  }
  // The book is looked up only for replies that need a page, so a scripted error or silence does
  // not cause an account's book to be made.
  const uint64_t account = accountOf ? accountOf(peer) : 0;
  *out.mutable_history_page() = pageFor(book(account), r);
  v0::HistoryPage& page = *out.mutable_history_page();
  if (s.reply == Reply::otherId) page.set_request_id(r.request_id() + "-other");
  if (s.reply == Reply::noTotals) page.clear_totals();
  // A first request has no cursor to repeat, so it gets the one for offset 0, which leads back to
  // the first row. A client that follows these cursors keeps receiving the same page.
  if (s.reply == Reply::repeatCursor) page.set_next_cursor(r.cursor().empty() ? cursorFor(0).toStdString() : r.cursor());
  if (s.reply == Reply::wrongTotals) page.mutable_totals()->set_profit_e8(page.totals().profit_e8() + 1);
  peer.send(out);
}

void GatewayHistory::recordMoney(uint64_t accountId, const std::string& type, int64_t amountE8,
                                 int64_t balanceAfterE8, int64_t tsUs, const std::string& note) {
  Book& b = book(accountId);
  v0::LedgerRow l;
  uint64_t last = 0;
  // The new id is one above the highest in the book: 880,010 after a demo book, whose nine rows
  // end at 880,009, and 1 in an empty book.
  for (const v0::LedgerRow& r : b.ledger) last = std::max<uint64_t>(last, r.entry_id());
  l.set_entry_id(last + 1);
  l.set_type(type);
  l.set_amount_e8(amountE8);
  // The balance is taken as the caller gives it, not worked out from the rows, while the credit is
  // carried over from the last row.
  l.set_balance_after_e8(balanceAfterE8);
  l.set_credit_after_e8(b.ledger.empty() ? 0 : b.ledger.back().credit_after_e8());
  l.set_ts_us(tsUs);
  l.set_reference("ref-" + std::to_string(l.entry_id()));
  l.set_note(note);
  b.ledger.push_back(l);
}

// Builds the deal first, then either starts a new position row from it or books it against the
// existing one. The position's sums are updated along with each deal so that they stay equal to
// the sums over its deals.
void GatewayHistory::recordFill(uint64_t accountId, const v0::Position& position, bool opening, int64_t volume,
                                int64_t price, int64_t tsUs, v0::CloseReason reason, std::optional<int64_t> profitE8) {
  Book& b = book(accountId);
  v0::DealRow d;
  // An id source is asked twice, for the deal and then for its order. Without one, deal 9,000,001
  // belongs to order 9,100,001.
  d.set_deal_id(ids ? ids() : _nextDealId++);
  d.set_order_id(ids ? ids() : d.deal_id() + 100'000);
  d.set_position_id(position.position_id());
  d.set_symbol(position.symbol());
  d.set_volume(volume);
  d.set_price(price);
  d.set_ts_us(tsUs);
  // The balance takes a fill's profit alone: such fills carry no commission.
  d.set_commission_e8(profitE8 ? 0 : -volume * 7'000);
  auto it = std::find_if(b.positions.begin(), b.positions.end(),
                         [&](const v0::PositionRow& p) { return p.position_id() == position.position_id(); });
  // The opening is recorded from the position's own volume and price, then the close is run again.
  // A given profit is passed to the opening as 0, which only serves to make its commission zero
  // too. The ids drawn above are not used on this path, so there is a gap in the numbering.
  if (!opening && it == b.positions.end()) {
    // A position opened before this book began: its opening first.
    recordFill(accountId, position, true, position.volume(), position.open_price(),
               position.open_ts_us() ? position.open_ts_us() : tsUs, reason, profitE8 ? std::optional<int64_t>(0) : std::nullopt);
    // The row now exists, so this second call takes the normal closing path and the recursion
    // ends.
    recordFill(accountId, position, false, volume, price, tsUs, reason, profitE8);
    return;
  }
  if (opening) {
    v0::PositionRow p;
    p.set_position_id(position.position_id());
    p.set_symbol(position.symbol());
    p.set_side(position.side());
    p.set_volume(volume);
    p.set_open_price(price);
    p.set_open_ts_us(tsUs);
    p.set_remaining_volume(volume);
    d.set_side(position.side());
    d.set_entry("in");
    d.set_net_e8(d.commission_e8());
    p.set_commission_e8(d.commission_e8());
    p.set_net_e8(d.net_e8());
    *p.add_deals() = d;
    // Adding a row can move the others in memory, so the iterator found above must not be used
    // after this.
    b.positions.push_back(p);
    return;
  }
  v0::PositionRow& p = *it;
  // A close cannot take more than is left: asking for 500 with 300 remaining records a deal of
  // 300, and the remaining volume stops at zero.
  const int64_t closing = std::min(volume, p.remaining_volume());
  d.set_volume(closing);
  d.set_side(p.side() == v0::SIDE_BUY ? v0::SIDE_SELL : v0::SIDE_BUY);
  d.set_entry("out");
  // The test is whether a profit was given, not whether it is nonzero, so a given 0 is kept and
  // not replaced by the computed one.
  d.set_profit_e8(profitE8 ? *profitE8 : profitOf(p, closing, price));
  d.set_net_e8(d.profit_e8() + d.commission_e8());
  *p.add_deals() = d;
  p.set_remaining_volume(p.remaining_volume() - closing);
  p.set_commission_e8(p.commission_e8() + d.commission_e8());
  p.set_profit_e8(p.profit_e8() + d.profit_e8());
  p.set_net_e8(p.net_e8() + d.net_e8());
  p.set_close_ts_us(tsUs);
  p.set_close_price(price);  // the last close
  // A partial close leaves the reason unset; the close that empties the position decides it.
  if (p.remaining_volume() == 0) p.set_close_reason(reason);
}

GatewayHistory::Book GatewayHistory::demoBook(uint64_t accountId, int64_t nowUs, int64_t balanceE8) {
  struct Sym {
    const char* name;
    int64_t price;  // in 10^-digits
    int64_t point;  // a typical move
  };
  const Sym symbols[] = {{"EURUSD", 108'500, 40}, {"GBPUSD", 126'500, 50}, {"USDJPY", 157'200, 60},
                         {"XAUUSD", 235'000, 300}, {"EURJPY", 170'500, 70}, {"AUDUSD", 66'500, 30}};
  // The seed depends on the account alone, so the same account, time and balance give the same
  // book. Every draw shifts the ones after it: adding, removing or reordering a call to random or
  // pick changes the rest of the book.
  std::mt19937_64 random(accountId * 7919 + 17);
  // Both ends are included, and hi must not be below lo.
  const auto pick = [&](int64_t lo, int64_t hi) { return lo + int64_t(random() % uint64_t(hi - lo + 1)); };
  Book book;
  uint64_t dealId = 7'000'001;
  uint64_t positionId = 400'001;
  // The demo was reset two days ago; the trading before it reaches from
  // the day after the opening deposit (148 days back), several positions a
  // day, in the sizes a balance of ten thousand takes.
  const int64_t resetUs = nowUs - 2 * kDayUs;
  int64_t t = nowUs - 147 * kDayUs;
  int n = 0;
  // Openings stop an hour before the reset, which leaves room for their closes to be pulled back
  // to two minutes before it and still come after the opening.
  while (t < resetUs - 3'600'000'000LL) {
    const Sym& s = symbols[random() % std::size(symbols)];
    v0::PositionRow p;
    p.set_position_id(positionId++);
    p.set_symbol(s.name);
    p.set_side(random() % 2 ? v0::SIDE_BUY : v0::SIDE_SELL);
    const int64_t volume = pick(1, 20) * 100;
    p.set_volume(volume);
    // Opens up to 30 typical moves from the base price: EURUSD lies between 107,300 and 109,700.
    p.set_open_price(s.price + pick(-30, 30) * s.point);
    p.set_open_ts_us(t);
    v0::DealRow in;
    in.set_deal_id(dealId++);
    in.set_order_id(in.deal_id() + 100'000);
    in.set_position_id(p.position_id());
    in.set_symbol(s.name);
    in.set_side(p.side());
    in.set_entry("in");
    in.set_volume(volume);
    in.set_price(p.open_price());
    in.set_ts_us(t);
    in.set_commission_e8(-volume * 35'000);
    in.set_net_e8(in.commission_e8());
    *p.add_deals() = in;
    int64_t remaining = volume;
    // One, two or three closes; every ninth position stays partly open.
    const int parts = 1 + int(random() % 3);
    // A position that drew a single part is closed in full even on its turn, since leaving out the
    // last part would leave it with no close at all.
    const bool staysOpen = n % 9 == 4 && parts > 1;
    int64_t ts = t;
    for (int k = 0; k < parts && remaining > 0; ++k) {
      const bool last = k == parts - 1;
      if (last && staysOpen) break;
      // Closes half of the rest, rounded down to a multiple of 100 and at least 100; the last part
      // takes what remains. In three parts, 700 goes as 300, 200 and 200. A volume of 100 is gone
      // after the first close, which ends the loop early.
      const int64_t closing = last ? remaining : std::max<int64_t>(100, remaining / 2 / 100 * 100);
      ts += pick(10, 60 * 40) * 60'000'000LL;
      // Keeps each close before the reset, so that the reset row can count all deals. Several
      // parts of one position may end up at the same time.
      if (ts >= resetUs - 60'000'000) ts = resetUs - 120'000'000;
      v0::DealRow out;
      out.set_deal_id(dealId++);
      out.set_order_id(out.deal_id() + 100'000);
      out.set_position_id(p.position_id());
      out.set_symbol(s.name);
      out.set_side(p.side() == v0::SIDE_BUY ? v0::SIDE_SELL : v0::SIDE_BUY);
      out.set_entry("out");
      out.set_volume(closing);
      out.set_price(p.open_price() + pick(-25, 30) * s.point);
      out.set_ts_us(ts);
      out.set_commission_e8(-closing * 35'000);
      // Swap is charged only when more than a day has passed since the opening. pick is not called
      // otherwise, so the number of draws depends on the times.
      out.set_swap_e8(ts - t > kDayUs ? -closing * pick(1, 40) * 5'000 : 0);
      out.set_profit_e8(profitOf(p, closing, out.price()));
      out.set_net_e8(out.profit_e8() + out.commission_e8() + out.swap_e8());
      *p.add_deals() = out;
      remaining -= closing;
      p.set_close_ts_us(ts);
      p.set_close_price(out.price());
    }
    p.set_remaining_volume(remaining);
    if (remaining == 0) {
      const v0::CloseReason reasons[] = {v0::CLOSE_REASON_CLIENT, v0::CLOSE_REASON_CLIENT, v0::CLOSE_REASON_SL,
                                         v0::CLOSE_REASON_TP, v0::CLOSE_REASON_CLIENT, v0::CLOSE_REASON_STOP_OUT};
      p.set_close_reason(reasons[n % std::size(reasons)]);
    }
    int64_t commission = 0, swap = 0, profit = 0;
    for (const auto& d : p.deals()) {
      commission += d.commission_e8();
      swap += d.swap_e8();
      profit += d.profit_e8();
    }
    p.set_commission_e8(commission);
    p.set_swap_e8(swap);
    p.set_profit_e8(profit);
    p.set_net_e8(commission + swap + profit);
    book.positions.push_back(p);
    // One to nine hours apart: well over 400 deals in the last three
    // months, so the history pages.
    t += pick(60, 9 * 60) * 60'000'000LL;
    ++n;
  }
  std::stable_sort(book.positions.begin(), book.positions.end(),
                   [](const v0::PositionRow& a, const v0::PositionRow& b) { return a.open_ts_us() < b.open_ts_us(); });
  // Deal ids grow with time, as a real book's do.
  std::vector<v0::DealRow*> all;
  // The pointers go into the position rows, so the positions must not be sorted or resized until
  // the renumbering below is done.
  for (auto& p : book.positions) {
    for (auto& d : *p.mutable_deals()) all.push_back(&d);
  }
  std::stable_sort(all.begin(), all.end(), [](const v0::DealRow* a, const v0::DealRow* b) { return a->ts_us() < b->ts_us(); });
  // Ids were given out position by position, so a late close had a lower id than the next
  // position's earlier opening. Numbering again by time cures that, and the stable sort keeps
  // parts closed at the same time in order.
  uint64_t next = 7'000'001;
  for (v0::DealRow* d : all) {
    d->set_deal_id(next++);
    d->set_order_id(d->deal_id() + 100'000);
  }

  // Money: deposits, a withdrawal, a fee, a correction, a credit, a bonus
  // and, last, the demo reset back to the balance the account has now.
  struct Move {
    int daysAgo;
    const char* type;
    int64_t amountE8;
    const char* note;
  };
  // The rows must run from oldest to newest, because the loop below passes over the deals only
  // once.
  const Move moves[] = {{148, "deposit", 500'000'000'000LL, "Opening deposit"},
                        {120, "deposit", 250'000'000'000LL, "Bank transfer, ref 4471"},
                        {95, "fee", -2'500'000'000LL, "Wire fee"},
                        {80, "withdrawal", -100'000'000'000LL,
                         "To the bank account ending 4471, as asked for by phone; the bank's own charges, if any, "
                         "show on its statement and not here. Allow up to three working days."},
                        {60, "credit", 50'000'000'000LL, "Promotional credit"},
                        {41, "correction", 1'234'500'000LL, "=SUM(A1:A9)"},
                        {20, "deposit", 100'000'000'000LL, "Card top-up, \"quick\""},
                        {6, "bonus", 1'000'000'000LL, ""},
                        {2, "demo_reset", 0, "  Demo balance restored  "}};
  // The balance after each movement counts the deals closed before it.
  const std::vector<v0::DealRow> deals = dealsOf(book);
  size_t dealsIn = 0;
  int64_t balance = 0, credit = 0;
  uint64_t entryId = 880'001;
  for (const Move& m : moves) {
    const int64_t ts = nowUs - m.daysAgo * kDayUs;
    for (; dealsIn < deals.size() && deals[dealsIn].ts_us() <= ts; ++dealsIn) balance += deals[dealsIn].net_e8();
    v0::LedgerRow l;
    l.set_entry_id(entryId++);
    l.set_type(m.type);
    const bool reset = std::string(m.type) == "demo_reset";
    // The reset's amount is whatever is missing: at a balance of 9,200 USD and a target of 10,000
    // it is 800. It may be negative.
    const int64_t amount = reset ? balanceE8 - balance : m.amountE8;
    l.set_amount_e8(amount);
    // Credit is kept apart from the balance. balanceOf leaves out the same type, and the two must
    // agree for a demo book to end at balanceE8.
    if (std::string(m.type) == "credit") credit += amount;
    else balance += amount;
    l.set_balance_after_e8(balance);
    l.set_credit_after_e8(credit);
    l.set_ts_us(ts);
    l.set_reference("ref-" + std::to_string(l.entry_id()));
    l.set_note(m.note);
    book.ledger.push_back(l);
  }
  return book;
}

GatewayHistory::Book GatewayHistory::openingBook(int64_t balanceE8, int64_t nowUs) {
  Book book;
  v0::LedgerRow l;
  l.set_entry_id(880'001);
  l.set_type("deposit");
  l.set_amount_e8(balanceE8);
  l.set_balance_after_e8(balanceE8);
  // Dated a minute back, so a request whose range ends now, an end that is itself excluded, still
  // finds the deposit.
  l.set_ts_us(nowUs - 60'000'000);
  l.set_reference("ref-880001");
  l.set_note("Opening deposit");
  book.ledger.push_back(l);
  return book;
}

int64_t GatewayHistory::balanceOf(const Book& book) {
  int64_t balance = 0;
  for (const auto& l : book.ledger)
    if (l.type() != "credit") balance += l.amount_e8();
  // Uses the net, so commission and swap count as well as profit.
  for (const auto& d : dealsOf(book)) balance += d.net_e8();
  return balance;
}

}  // namespace qk::test
