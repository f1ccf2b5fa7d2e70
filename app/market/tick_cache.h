#pragma once

// The market watch's latest quote per symbol. Quotes that arrive between two
// frames are coalesced into one update per symbol at the start of the next
// frame (the last one wins); each shown quote remembers the connection
// session it arrived in, so trading can ask for a fresh one; quotes seeded
// from the quote cache are kept apart (shown, never traded from), as are the
// quotes of a previous login.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <deque>
#include <utility>
#include <vector>

#include "core/observable.h"
#include "market/quote.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class FrameClock;

using QuoteNotifier = Observable<QuotePtr>;

// Character counts the quote table measures its columns from.
struct QuoteWidths {
  int change = 0;
  int price = 0;
  int spread = 0;
  friend bool operator==(const QuoteWidths&, const QuoteWidths&) = default;
};

// A view of one symbol's notifier that hides a seeded quote: the order
// ticket reads its starting price from it, so a cached price never becomes
// one. Listening goes straight to the notifier.
class LiveOnly {
 public:
  explicit LiveOnly(QuoteNotifier* notifier) : _notifier(notifier) {}
  QuotePtr value() const;
  // The notifier to listen to (null once the cache is gone).
  ObservableBase* listenable() const { return _notifier.data(); }

 private:
  QPointer<QuoteNotifier> _notifier;
};

class TickCache : public QObject {
  Q_OBJECT
 public:
  explicit TickCache(FrameClock& frames, QObject* parent = nullptr);
  ~TickCache() override;

  // A quote made from a Tick.
  void put(QuotePtr quote);
  // One DayStats: merged into the pending or shown quote, or kept for the
  // next tick.
  void putDayStats(const QString& symbol, int64_t open, int64_t high, int64_t low);
  // A quote seeded from the quote cache; never replaces a live one.
  void putCached(QuotePtr quote);
  // Drops seeded quotes of every symbol `keep` refuses (all without `keep`).
  void dropCached(const std::function<bool(const QString&)>& keep = {});

  // The symbol's observable quote, created empty on first request.
  QuoteNotifier& notifierFor(const QString& symbol);
  LiveOnly liveNotifierFor(const QString& symbol);
  // The shown quote when it came from a non-stale tick of the live session.
  QuotePtr freshQuote(const QString& symbol) const;
  // Symbol and shown quote, in the given order, for the symbols that have
  // one and did not show it under a previous login.
  std::vector<std::pair<QString, QuotePtr>> shownQuotes(const std::vector<QString>& symbols) const;
  QSet<QString> cachedSymbols() const { return _cachedSymbols; }

  Observable<QuoteWidths>& widths() { return *_widths; }
  Observable<int>& cachedCount() { return *_cachedCount; }

  void sessionStarted(int64_t accountId);
  void sessionLost();

  // Runs after every flush; empty to clear.
  void setFlushHook(std::function<void()> hook) { _flushHook = std::move(hook); }

  void dispose();
  bool isDisposed() const { return _disposed; }
  // Runs the flush now (the frame callback; benchmarks call it directly).
  void flush();

 private:
  void _schedule();
  static void _widen(QuoteWidths& widths, const Quote& quote);

  // Everything the cache keeps for one symbol, found with one lookup per tick.
  struct Slot {
    QString symbol;
    QuoteNotifier* notifier = nullptr;  // created on first request or flush
    QuotePtr pending;                   // the quote waiting for the frame
    std::optional<int> pendingEpoch;
    int shownEpoch = -1;  // -1: not fresh
    bool hasDay = false;
    int64_t dayOpen = 0, dayHigh = 0, dayLow = 0;
    bool cached = false;         // its shown quote came from the quote cache
    bool previousLogin = false;  // shown before a login with another account
  };
  Slot& _slot(const QString& symbol);
  QuoteNotifier& _notifier(Slot& slot);
  void _queue(Slot& slot, QuotePtr quote);

  FrameClock& _frames;
  // Slots live in the deque (stable addresses, so the pending list can hold
  // them); the hash finds them.
  std::deque<Slot> _slotStore;
  QHash<QString, Slot*> _slots;
  std::unique_ptr<Observable<QuoteWidths>> _widths;
  std::unique_ptr<Observable<int>> _cachedCount;
  // In the order of each symbol's first pending quote of the frame.
  std::vector<Slot*> _pendingOrder;
  bool _frameScheduled = false;
  int _epoch = 0;
  bool _live = true;
  QSet<QString> _cachedSymbols;
  std::optional<int64_t> _lastAccount;
  std::function<void()> _flushHook;
  bool _disposed = false;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
