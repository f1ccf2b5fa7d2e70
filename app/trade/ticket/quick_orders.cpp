/*
 * Takes a market order from one press to a note that tells its outcome. A press goes to the
 * ticket, the confirmation or a direct send, by the style for its volume. A direct send has to
 * pass the block reasons first; then the order is stored in the outbox and a follower is left on
 * the window. The follower looks its entry up by key whenever the outbox list changes and shows a
 * note when the text is new. Reasons and menu entries are worked out from the state passed in, so
 * callers ask again when that state changes.
 */
#include "trade/ticket/quick_orders.h"

#include <QVBoxLayout>
#include <exception>

#include "core/clock.h"
#include "core/log.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "l10n/texts_at.h"
#include "qk_ui/format/money_format.h"
#include "trade/order_outbox.h"
#include "trade/ticket/order_formats.h"
#include "trade/ticket/order_styles.h"
#include "trade/ticket/quick_toast.h"

namespace qk {

namespace {


// An unknown entry counts only while it has no error code; once it has one, it no longer holds
// back the next order for the symbol.
bool isUnansweredNewOrder(const OutboxEntry& e) {
  if (!e.isNewOrder()) return false;
  return e.state == OutboxState::sending || (e.state == OutboxState::unknown && !e.errorCode);
}

}  // namespace

QCoro::Task<OutboxEntry> sendQuickOrder(OrderOutbox& outbox, int64_t price, v0::Side side, const QString& symbol,
                                        int64_t volumeUnits) {
  v0::NewOrder order;
  order.set_symbol(symbol.toStdString());
  order.set_side(side);
  order.set_type(v0::ORDER_TYPE_MARKET);
  order.set_volume(volumeUnits);
  order.set_price(price);
  order.set_max_deviation_points(0);
  // The entry that comes back carries the key by which followQuickOrder finds the order again.
  auto submit = outbox.submitOrder(std::move(order));
  OutboxEntry entry = co_await std::move(submit);
  co_return entry;
}

std::optional<OutboxEntry> openNewOrderFor(const OrderOutbox& constOutbox, const SessionState& connected,
                                           const QString& symbol) {
  if (!connected.is(SessionState::Kind::connected)) return std::nullopt;
  // The cast is there to reach the outbox's observable lists; this function only reads them.
  auto& outbox = const_cast<OrderOutbox&>(constOutbox);
  const int64_t account = int64_t(connected.accountId());
  const std::string name = symbol.toStdString();
  // Account and server must both match, so an open order of another account or gateway does not
  // block this one. The new-order test stands before the symbol test because the command is read
  // as a new order there.
  auto matches = [&](const OutboxEntry& e) {
    return e.accountId == account && e.server == outbox.server() && isUnansweredNewOrder(e) &&
           e.command->new_order().symbol() == name;
  };
  // Rows still being stored are newer than every listed entry.
  if (const OutboxList& storing = outbox.storing().value()) {
    // Read from the back, so of two open orders for the symbol the later one is returned.
    for (auto it = storing->rbegin(); it != storing->rend(); ++it) {
      if (matches(*it)) return *it;
    }
  }
  if (const OutboxList& list = outbox.entries().value()) {
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      if (matches(*it)) return *it;
    }
  }
  return std::nullopt;
}

// A null outbox skips the last check and gives no reason of its own, so a caller that is about to
// send has to test the outbox itself, as quickMenuPress does. A quote that is there but stale or
// cached counts as no price.
std::optional<QString> quickBlockReason(const AppLocalizations& l, bool pricesDelayed, const OrderOutbox* outbox,
                                        PriceDelayPolicy policy, const QuotePtr& freshQuote,
                                        const SessionState& session, const QString& symbol) {
  if (!session.is(SessionState::Kind::connected)) return l.quickNotConnected();
  if (newOrdersPaused(pricesDelayed, policy)) return pricesDelayedReason(l, policy);
  if (!freshQuote || freshQuote->stale || freshQuote->cached) return l.quickNoPrice(symbol);
  if (outbox && openNewOrderFor(*outbox, session, symbol)) return l.quickWaiting(symbol);
  return std::nullopt;
}

QList<QuickMenuEntry> quickMenuEntries(const AppLocalizations& l, const QString& symbol,
                                       const std::optional<QString>& blockReason,
                                       const std::function<OrderStyle(int64_t)>& styleFor,
                                       const std::function<int64_t()>& volumeOf) {
  // Read once for both entries, so that label, style and volume agree with each other within one
  // menu.
  const int64_t volume = volumeOf();
  const OrderStyle style = styleFor(volume);
  const QString lots = formatLots(volume);
  auto entry = [&](QuickAction action) {
    QuickMenuEntry e;
    e.action = action;
    const bool sell = action == QuickAction::sell;
    e.key = sell ? QStringLiteral("quote-menu-quick-sell") : QStringLiteral("quote-menu-quick-buy");
    e.label = sell ? l.quickSellEntry(lots, symbol) : l.quickBuyEntry(lots, symbol);
    e.icon = sell ? kQuickSellGlyph : kQuickBuyGlyph;
    // A blocked entry stays in the menu, disabled and with the reason under its label, so the
    // trader sees why it cannot be pressed.
    e.enabled = !blockReason;
    e.iconRole = !e.enabled ? QkColorRole::textDisabled : sell ? QkColorRole::sell : QkColorRole::buy;
    e.detail = blockReason.value_or(QString());
    e.style = style;
    e.styleName = orderStyleShortName(l, style);
    e.volumeUnits = volume;
    return e;
  };
  QuickMenuEntry divider;
  divider.divider = true;
  divider.height = 16;
  return {entry(QuickAction::sell), entry(QuickAction::buy), divider};
}

// ---- quick note ----

namespace {

constexpr auto kNoteTime = std::chrono::milliseconds(4000);
const char* const kNoteName = "quick-note";

// The note over the window's content, bottom centre, 24 px from the edge.
class QuickNoteHolder : public QWidget {
 public:
  QuickNoteHolder(QWidget* window, QWidget* opener, const QString& text) : QWidget(window) {
    setObjectName(QString::fromLatin1(kNoteName));
    // On the window, outside the root's scope: it speaks its opener's language.
    LocalizationScope::openedFrom(this, opener);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QuickToastSpec spec;
    spec.title = text;
    spec.key = QStringLiteral("quick-note-toast");
    spec.icon = 0xF36E;  // info
    spec.onDismiss = [this] { deleteLater(); };
    // Looked up after the scope is set above, as the text is found through this widget.
    spec.dismissLabel = textsAt(this).ticketClose();
    _toast = new QuickToast(spec, this);
    column->addWidget(_toast);
    // No layout of the window places this note, so it watches the window's resizes and places
    // itself again.
    window->installEventFilter(this);
    place();
    show();
    raise();
  }
  QString text() const { return _toast->spec().title; }
  std::unique_ptr<Timer> timer;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) place();
    // False lets the window go on to handle the event itself.
    return false;
  }

 private:
  void place() {
    auto* w = parentWidget();
    // The window's width less 24 px on both sides, held between 200 and 420: a window of 300 gives
    // 252, one of 800 gives 420.
    const int width = std::min(420, std::max(200, w->width() - 48));
    // Zero or less means the toast has no height that depends on its width; its size hint is used
    // then.
    const int h = _toast->heightForWidth(width) > 0 ? _toast->heightForWidth(width) : _toast->sizeHint().height();
    setGeometry((w->width() - width) / 2, w->height() - h - 24, width, h);
  }
  QuickToast* _toast;
};

}  // namespace

QWidget* currentQuickNote(QWidget* context) {
  if (!context) return nullptr;
  QWidget* window = context->window();
  for (QObject* child : window->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // deleteLater frees a note when control is back in the event loop. Until then it is still a
    // child of the window, and the "leaving" mark keeps it from being taken for the current one.
    if (w && w->objectName() == QLatin1String(kNoteName) && !w->property("leaving").toBool()) return w;
  }
  return nullptr;
}

void showQuickNote(QWidget* context, const QString& text, bool timed, Clock* clock) {
  if (!context) return;
  QWidget* window = context->window();
  if (QWidget* old = currentQuickNote(window)) {
    // Marked and hidden at once, so the old note neither shows beside the new one nor is found
    // again before it is deleted.
    old->setProperty("leaving", true);
    old->hide();
    old->deleteLater();
  }
  auto* note = new QuickNoteHolder(window, context, text);
  if (timed) {
    note->timer = (clock ? *clock : Clock::system()).createTimer(note);
    // The note holds the timer and is also the context of the connection, so a note dismissed
    // early takes both with it and the timeout cannot reach a deleted note.
    QObject::connect(note->timer.get(), &Timer::timeout, note, [note] {
      note->setProperty("leaving", true);
      note->deleteLater();
    });
    note->timer->start(kNoteTime);
  }
}

// ---- following ----

bool endedUnfilled(const OutboxEntry& e) {
  if (e.state != OutboxState::confirmed || !e.report || !e.command || !e.command->has_new_order()) return false;
  // Keeps other order types out. A market order cancelled with 0 filled gives true; cancelled
  // after 500 units were filled it gives false and is told as filled.
  if (e.command->new_order().type() != v0::ORDER_TYPE_MARKET) return false;
  const v0::OrderStatus status = e.report->status();
  return (status == v0::ORDER_STATUS_CANCELLED || status == v0::ORDER_STATUS_EXPIRED) && e.report->filled_volume() <= 0;
}

std::optional<QString> quickOutcomeText(const AppLocalizations& l, const OrderOutbox& outbox, const OutboxEntry& e,
                                        const v0::SymbolBrief& brief, bool demo) {
  const QString symbol = QString::fromStdString(brief.name());
  if (e.state == OutboxState::confirmed && !endedUnfilled(e)) {
    const v0::ExecutionReport* r = e.report.get();
    // The entry is expected to hold a new order: side, volume and price are taken from it where
    // the report has none.
    const v0::NewOrder& order = e.command->new_order();
    // What was really filled goes before what was asked: 1000 ordered and 400 filled is told as
    // 400, while a report without a filled volume leaves the 1000.
    const int64_t volume = r && r->filled_volume() > 0 ? r->filled_volume() : order.volume();
    const int64_t price = r && r->fill_price() != 0 ? r->fill_price() : order.price();
    // The position id is preferred, then the order id; without a report the number shown is 0.
    const uint64_t ticket = r ? (r->position_id() ? r->position_id() : r->order_id()) : 0;
    const QString lots = formatLots(volume);
    const QString priceText = formatScaledPrice(price, int(brief.digits()));
    const QString ticketText = QString::number(ticket);
    return order.side() == v0::SIDE_SELL ? l.quickFilledSell(lots, symbol, priceText, ticketText)
                                         : l.quickFilledBuy(lots, symbol, priceText, ticketText);
  }
  if (e.state == OutboxState::rejected || endedUnfilled(e)) {
    QString reason;
    // The most direct source of a reason goes first: the gateway's error, then the report, then
    // the result. With none of them the sentence for no reject code is used.
    if (e.errorCode) reason = gatewayErrorSentence(l, *e.errorCode, e.errorMessage.value_or(QString()));
    else if (e.report) reason = rejectCodeSentence(l, e.report->reject_code(), demo);
    else if (e.result) reason = rejectCodeSentence(l, e.result->reject_code(), demo);
    else reason = rejectCodeSentence(l, v0::REJECT_CODE_NONE, demo);
    return l.quickNotFilled(reason);
  }
  if (outbox.displayOf(e) == OutboxDisplay::statusUnknown) return l.quickStatusUnknown(symbol);
  return std::nullopt;
}

namespace {

// Lives in the overlay until the outcome is told.
class QuickOrderFollower : public QObject {
 public:
  QuickOrderFollower(QWidget* overlay, QWidget* textsFrom, OrderOutbox& outbox, QString key, v0::SymbolBrief brief,
                     bool demo, Clock* clock)
      : QObject(overlay), _overlay(overlay), _textsFrom(textsFrom), _outbox(&outbox), _key(std::move(key)),
        _brief(std::move(brief)), _demo(demo), _clock(clock) {
    setObjectName(QStringLiteral("quick-order-follower"));
    connect(&outbox.entries(), &ObservableBase::changed, this, [this] { check(); });
    // Covers an entry that was settled before the connection was made, for which no further change
    // might come.
    check();
  }

 private:
  void check() {
    // deleteLater leaves the follower alive for a while; the flag keeps a check in that time from
    // telling anything more.
    if (_ended) return;
    auto entry = _outbox->entry(_key);
    if (!entry) {
      end();  // the entry left the outbox: nothing more will be told
      return;
    }
    QWidget* place = _textsFrom ? _textsFrom.data() : _overlay.data();
    const auto text = quickOutcomeText(textsAt(place), *_outbox, *entry, _brief, _demo);
    // The signal stands for the whole list, so changes to other orders arrive here too. Comparing
    // with the last text keeps the same note from being shown again.
    if (!text || *text == _told) return;
    _told = *text;
    showQuickNote(place, *text, true, _clock);
    // The outcome, or "no answer yet" (which sends the trader to the Trade
    // tab), is the last note of a quick order.
    if (!isOpen(entry->state) || _outbox->displayOf(*entry) == OutboxDisplay::statusUnknown) end();
  }
  void end() {
    _ended = true;
    disconnect(&_outbox->entries(), nullptr, this, nullptr);
    deleteLater();
  }

  QPointer<QWidget> _overlay;
  // The scope's own widget: the opener (a menu line, a window) may go first.
  QPointer<QWidget> _textsFrom;
  // A plain pointer, so the outbox has to outlive the follower.
  OrderOutbox* _outbox;
  QString _key;
  v0::SymbolBrief _brief;
  bool _demo;
  Clock* _clock;
  QString _told;
  bool _ended = false;
};

}  // namespace

void followQuickOrder(QWidget* context, OrderOutbox& outbox, const QString& key, const v0::SymbolBrief& brief,
                      QWidget* overlay, Clock* clock) {
  // A given overlay wins over the window of the context; with neither there is no place for a note
  // and nothing is followed.
  QWidget* host = overlay ? overlay : context ? context->window() : nullptr;
  if (!host) return;
  // The host becomes the QObject parent and owns the follower, which is why the result of new is
  // not kept.
  new QuickOrderFollower(host, LocalizationScope::hostOf(context ? context : host), outbox, key, brief,
                         PublicDemoScope::isOn(context ? context : host), clock);
}

// ---- the press ----

void quickMenuPress(QWidget* context, const QuickPress& press) {
  const OrderStyle style = effectiveStyle(press.settings, press.volumeUnits);
  if (style == OrderStyle::ticket) {
    if (press.ticket) press.ticket(press.side, press.volumeUnits);
    return;
  }
  if (style == OrderStyle::confirm) {
    if (press.confirm) press.confirm(press.side, press.volumeUnits);
    return;
  }
  const QString symbol = QString::fromStdString(press.brief.name());
  // A missing session is read as connecting, so the press ends in the "not connected" note.
  const SessionState& session = press.session ? *press.session : *SessionState::connecting();
  const auto reason = quickBlockReason(textsAt(context), press.pricesDelayed, press.outbox, press.policy,
                                       press.freshQuote, session, symbol);
  if (reason || !press.outbox) {
    showQuickNote(context, reason.value_or(textsAt(context).quickNotConnected()), false, press.clock);
    return;
  }
  // The quote can be read here: a null one has already returned above with a reason.
  const int64_t price = press.side == v0::SIDE_SELL ? press.freshQuote->bid : press.freshQuote->ask;
  // All that is needed after the wait is passed as a parameter, since parameters are kept in the
  // coroutine's frame. Captures would belong to the lambda object, which is gone after this
  // statement while the coroutine may still be waiting.
  [](QPointer<QWidget> context, OrderOutbox* outbox, QuickPress press, int64_t price) -> QCoro::Task<void> {
    try {
      auto sending = sendQuickOrder(*outbox, price, press.side, QString::fromStdString(press.brief.name()),
                                    press.volumeUnits);
      OutboxEntry entry = co_await std::move(sending);
      // The context may have been closed during the wait. The order is stored all the same, but no
      // follower is started for it.
      if (context) followQuickOrder(context, *outbox, entry.key, press.brief, nullptr, press.clock);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("%1 (while storing a quick order)").arg(QString::fromUtf8(e.what())));
      if (context) showQuickNote(context, textsAt(context).quickCouldNotSave(), true, press.clock);
    }
  }(QPointer<QWidget>(context), press.outbox, press, price);
}

}  // namespace qk
