#pragma once

// The gateway's side of the trading history: each account's closed and open
// positions with their deals and its money movements, served page by page
// with opaque cursors and the totals of the asked range. Scripts make a
// request refuse, stay silent or answer oddly instead. Test infrastructure
// only.

#include <QHash>
#include <QList>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

class GatewayHistory {
 public:
  enum class Reply {
    byRules,
    error,          // an Error with the script's code for the command's sequence number
    silent,
    otherId,        // a page carrying another request id, then silence
    otherSeqError,  // an Error for another sequence number, then silence
    noTotals,       // the page without its totals
    repeatCursor,   // the page's next cursor is the cursor asked with
    wrongTotals,    // totals off by one unit
  };
  struct Script {
    Reply reply = Reply::byRules;
    v0::ErrorCode code = v0::ERROR_CODE_INTERNAL;
  };
  struct Book {
    std::vector<v0::PositionRow> positions;  // each with its deals, by opening time
    std::vector<v0::LedgerRow> ledger;       // by time
    std::vector<v0::DealRow> looseDeals;     // deals of no listed position
  };

  explicit GatewayHistory(TestGateway& gateway);

  // The account a socket is signed in to; without it every socket shares account 0.
  std::function<uint64_t(GatewayPeer&)> accountOf;
  // Made for an account on first use (empty without it).
  std::function<Book(uint64_t accountId)> makeBook;

  Book& book(uint64_t accountId);
  // One answer per request, in order; byRules once the queue is empty.
  std::deque<Script> scripts;
  QList<v0::HistoryRequest> requests;
  // While held, answers wait until release() (in arrival order).
  void hold(bool held);
  void release() { hold(false); }
  int heldCount() const { return int(_held.size()); }

  // All deals of a book in time order (ties by id).
  static std::vector<v0::DealRow> dealsOf(const Book& book);
  // The page for one request by the rules.
  static v0::HistoryPage pageFor(const Book& book, const v0::HistoryRequest& request);

  // A book like a real account's: months of deals on several symbols,
  // positions closed in one to three parts, open ones, stop closes and
  // money movements, ending at `nowUs`. It adds up: each money row's
  // balance after follows the deals and movements before it, and a demo
  // reset two days back, after the last deal, leaves the balance at
  // `balanceE8`, the account's balance now.
  static Book demoBook(uint64_t accountId, int64_t nowUs, int64_t balanceE8 = int64_t(10'000) * 100'000'000);
  // The book of an account opened just now: its opening deposit alone.
  static Book openingBook(int64_t balanceE8, int64_t nowUs);
  // The balance a book ends at: its money movements (but credit) and the
  // net of its deals.
  static int64_t balanceOf(const Book& book);
  // A fill of the session: opens a position or closes part of one. With
  // `profitE8` (what the balance took) the close carries that profit and no
  // commission; without it, a point is worth a dollar a lot.
  void recordFill(uint64_t accountId, const v0::Position& position, bool opening, int64_t volume, int64_t price,
                  int64_t tsUs, v0::CloseReason reason, std::optional<int64_t> profitE8 = std::nullopt);
  // A money movement of the session (a demo reset, say), after the book's rows.
  void recordMoney(uint64_t accountId, const std::string& type, int64_t amountE8, int64_t balanceAfterE8,
                   int64_t tsUs, const std::string& note);

 private:
  void onRequest(GatewayPeer& peer, const v0::ClientMessage& message);
  void answer(GatewayPeer& peer, const v0::ClientMessage& message);

  TestGateway& _gateway;
  bool _holding = false;
  std::vector<std::function<void()>> _held;
  std::map<uint64_t, Book> _books;
  uint64_t _nextDealId = 9'000'001;

 public:
  // Where the ids of recorded deals come from; none: the counter.
  std::function<uint64_t()> ids;
};

}  // namespace qk::test
