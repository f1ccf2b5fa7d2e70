#pragma once

// Quick trading: a market order at the shown price in one press, the
// reasons a press must not send, the quick entries of a row menu, what a
// press does by the order-sending style, and the note that tells the
// outcome.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/connection/price_delay.h"
#include "core/connection/session_state.h"
#include "market/quote.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/theme/qk_color_tokens.h"
#include "settings/account_settings_value.h"
#include "trade/outbox_entry.h"

namespace qk {

class AppLocalizations;
class Clock;
class OrderOutbox;
class QuickVolumes;

// Submits a market NewOrder at `price` with a maximum deviation of 0 and
// gives the stored entry; fails when storing fails.
QCoro::Task<OutboxEntry> sendQuickOrder(OrderOutbox& outbox, int64_t price, v0::Side side, const QString& symbol,
                                        int64_t volumeUnits);

// The last unanswered new order for `symbol` of the connected account and
// the outbox's gateway (`sending`, or `unknown` without an error code),
// counting the orders whose rows are still being stored; none when the
// session is not connected.
std::optional<OutboxEntry> openNewOrderFor(const OrderOutbox& outbox, const SessionState& connected,
                                           const QString& symbol);

// Why a quick press must not send, the first that applies: not connected,
// new orders paused by delayed prices, no fresh quote, an unanswered new
// order for the symbol. None: the press may send.
std::optional<QString> quickBlockReason(const AppLocalizations& l10n, bool pricesDelayed, const OrderOutbox* outbox,
                                        PriceDelayPolicy policy, const QuotePtr& freshQuote,
                                        const SessionState& session, const QString& symbol);

enum class QuickAction { sell, buy };

// One quick entry of a row menu, or its divider.
struct QuickMenuEntry {
  bool divider = false;
  double height = 0;  // the divider's
  QuickAction action = QuickAction::buy;
  QString key;         // "quote-menu-quick-sell" / "quote-menu-quick-buy"
  QString label;       // "Sell 0.10 EURUSD"
  char32_t icon = 0;   // arrow down / up
  QkColorRole iconRole = QkColorRole::buy;
  bool enabled = true;
  QString detail;      // the block reason, under the label
  OrderStyle style = OrderStyle::confirm;
  QString styleName;   // at the right
  int64_t volumeUnits = 0;
};

inline constexpr char32_t kQuickSellGlyph = 0xF13C;  // arrow-down
inline constexpr char32_t kQuickBuyGlyph = 0xF15B;   // arrow-up

// Sell, Buy and a 16-pixel divider. The caller builds them again when the
// quick volumes change.
QList<QuickMenuEntry> quickMenuEntries(const AppLocalizations& l10n, const QString& symbol,
                                       const std::optional<QString>& blockReason,
                                       const std::function<OrderStyle(int64_t)>& styleFor,
                                       const std::function<int64_t()>& volumeOf);

// What one quick press needs.
struct QuickPress {
  v0::Side side = v0::SIDE_BUY;
  v0::SymbolBrief brief;
  int64_t volumeUnits = 0;
  AccountSettingsValue settings;
  OrderOutbox* outbox = nullptr;
  SessionStatePtr session;
  bool pricesDelayed = false;
  PriceDelayPolicy policy = PriceDelayPolicy::warnOnly;
  QuotePtr freshQuote;
  std::function<void(v0::Side, int64_t)> ticket;   // the ticket style
  std::function<void(v0::Side, int64_t)> confirm;  // the confirm style
  Clock* clock = nullptr;                          // null: the system clock
};

// Acts by the style in force for the volume: ticket, confirm, or (one
// click) a block reason as a note that stays, else a market order at the
// shown ask (buy) or bid (sell), followed to its outcome.
void quickMenuPress(QWidget* context, const QuickPress& press);

// Shows `text` as a quick note in the window of `context`; a timed note goes
// after 4 s, an untimed one stays until the next note or a press on it.
void showQuickNote(QWidget* context, const QString& text, bool timed, Clock* clock = nullptr);
// The note shown in that window, or null.
QWidget* currentQuickNote(QWidget* context);

// Follows the entry with `key` until its outcome and tells it as a quick
// note in `overlay` (the window of `context` when none); the follower lives
// with the window, so it outlasts the screen that sent the order.
void followQuickOrder(QWidget* context, OrderOutbox& outbox, const QString& key, const v0::SymbolBrief& brief,
                      QWidget* overlay = nullptr, Clock* clock = nullptr);

// A market order the outbox counts as settled although nothing traded: a
// cancel or an expiry with no volume filled. Shown as not filled.
bool endedUnfilled(const OutboxEntry& entry);

// The note text of an entry's outcome; none while it is still open and its
// status is known.
std::optional<QString> quickOutcomeText(const AppLocalizations& l10n, const OrderOutbox& outbox,
                                        const OutboxEntry& entry, const v0::SymbolBrief& brief, bool demo);

}  // namespace qk
