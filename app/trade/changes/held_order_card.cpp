/*
 * Draws dealer-held orders as a column of cards and turns button presses into calls on the store.
 * A card's widgets are built once; after that a changed card or a language change rewrites the
 * texts and the visibility of the parts, while a tick touches just the status line and the
 * buttons. The wording comes from free functions that take an order or a card as plain data.
 * Heights are computed for a given width rather than read from a finished layout, because the
 * column's height cap and the wide and narrow forms of a card both depend on them.
 */
#include "trade/changes/held_order_card.h"

#include "qk_ui/components/qk_accessibility.h"

#include <cmath>

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "market/lot_format.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/order_outbox.h"
#include "trade/ticket/order_formats.h"

namespace qk {

namespace {

// Picks the sentence for a request whose display is rejected. Without a gateway result the error
// code decides, if there is one. With a result, a reject code decides first, and a result without
// a code falls through to a sentence that differs for a cancel and for an answer to a requote.
QString refusal(const AppLocalizations& l, const HeldRequest& r, bool demo) {
  const OutboxEntry& e = r.entry;
  if (!e.result) {
    if (e.errorCode) return gatewayErrorSentence(l, *e.errorCode, e.errorMessage.value_or(QString()));
    return l.rejectNone();
  }
  const v0::RejectCode code = e.result->reject_code();
  // Tested ahead of the general branch below, which would otherwise take this code too and give it
  // the generic reject sentence.
  if (code == v0::REJECT_CODE_REQUOTE_NOT_ACCEPTED) return l.heldTooLate();
  if (code != v0::REJECT_CODE_NONE) return rejectCodeSentence(l, code, demo);
  if (r.kind == HeldRequestKind::cancel) return l.heldNoLongerWaitingDealer();
  return l.heldNoLongerWaitingAnswer();
}

// A cancelled order counts as a fill once part of it was executed: CANCELLED with a filled volume
// of 0 gives false, with anything above 0 true. _apply() uses this to drop the description line,
// since the headline of a fill already identifies the order.
bool isFillResult(const HeldOrder& o) {
  if (!o.result) return false;
  const auto s = o.result->status;
  return s == v0::ORDER_STATUS_FILLED || s == v0::ORDER_STATUS_PARTIAL ||
         (s == v0::ORDER_STATUS_CANCELLED && o.result->filledVolume > 0);
}

// The compact row of a hidden card: one button that shows the card again.
class HeldChip : public QWidget {
 public:
  HeldChip(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    // A button that opens the card again: announced as collapsed.
    qkInstallAccessibility();
    setProperty(kQkExpanded, false);
  }
  void press() { if (_onTap) _onTap(); }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override { press(); }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The arrow is centred 16 px from the right edge and reaches 4 px to each side, so it stays
    // within the 30 px right margin that _make() gives the row and the texts do not run under it.
    const double cx = width() - 16, cy = height() / 2.0;
    p.setPen(QPen(QColor::fromRgba(t.textSecondary), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(cx - 4, cy - 2), QPointF(cx, cy + 2), QPointF(cx + 4, cy - 2)});
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

// Testing for sell alone is enough: the store copies symbol, side and volume together from a
// description, and Desc::whole() refuses an unspecified side. An order without a description is
// named by its number.
QString heldOrderWhat(const AppLocalizations& l, const HeldOrder& o) {
  if (o.described()) {
    const QString side = o.side == v0::SIDE_SELL ? l.tradeSell() : l.tradeBuy();
    return o.symbol + QStringLiteral(" ") + side + QStringLiteral(" ") + formatLots(o.volumeUnits);
  }
  return l.tradeOrderNoDetails(QString::number(o.orderId));
}

// Null means that nothing can be told: there is no result yet, or the order was filled in part and
// has no description. The order of the tests matters for a cancelled order: with nothing filled it
// reads as cancelled, otherwise it falls through and reads as bought or sold with the filled lots.
std::optional<QString> heldResultText(const AppLocalizations& l, const HeldOrder& o, bool demo) {
  if (!o.result) return std::nullopt;
  const HeldResult& r = *o.result;
  if (r.status == v0::ORDER_STATUS_REJECTED) return rejectCodeSentence(l, r.rejectCode, demo);
  if (r.status == v0::ORDER_STATUS_CANCELLED && r.filledVolume == 0) return l.tradeOrderCancelled();
  if (o.described()) {
    const QString lots = formatLots(r.filledVolume);
    // Without the symbol's digit count the scaled price cannot be written out, so a dash takes its
    // place and the lots and symbol are still told.
    const QString price = o.digits ? formatScaledPrice(r.fillPrice, int(*o.digits)) : QStringLiteral("\u2014");
    return o.side == v0::SIDE_SELL ? l.orderTicketSold(lots, o.symbol, price) : l.orderTicketBought(lots, o.symbol, price);
  }
  if (r.status == v0::ORDER_STATUS_FILLED) return l.heldFilled(QString::number(o.orderId));
  return std::nullopt;
}

// The first match wins: a failed write, then a request that ended unknown with an error, then the
// outbox's display state. Null tells _status() to fall back to the countdown.
std::optional<QString> heldNoteText(const AppLocalizations& l, const HeldCard& c, bool demo) {
  if (c.writeFailed) {
    return l.tradeSaveFailed();
  }
  if (!c.request) return std::nullopt;
  const OutboxEntry& e = c.request->entry;
  // HeldCard::canAct() makes the same test, so while this error is shown the trader can send the
  // request again.
  if (e.state == OutboxState::unknown && e.errorCode) {
    return gatewayErrorSentence(l, *e.errorCode, e.errorMessage.value_or(QString()));
  }
  switch (c.request->display) {
    case OutboxDisplay::sending: return l.tradeSending();
    case OutboxDisplay::checking: return l.tradeChecking();
    case OutboxDisplay::statusUnknown: return l.heldNoAnswer();
    case OutboxDisplay::pendingConfirmation:
    // A confirmed request is not yet the end of the order. The card goes on waiting until an
    // execution report or a snapshot changes the order itself.
    case OutboxDisplay::confirmed: return l.heldWaitingResult();
    case OutboxDisplay::rejected: return refusal(l, *c.request, demo);
  }
  return std::nullopt;
}

// ---- the card ----

namespace {

// A part of the card shown or not; it carries its key only while shown, so
// that a lookup by key finds what the trader sees.
void showKeyed(QWidget* w, const QString& key, bool shown) {
  w->setObjectName(shown ? key : QString());
  w->setVisible(shown);
}

}  // namespace

// _make() has to come first, as _apply() writes to the widgets it creates. The object name is
// taken from the order id once, so setCard() is for newer states of the same order.
HeldOrderCard::HeldOrderCard(HeldOrderCardInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("held-order-card-%1").arg(_in.card.order.orderId));
  _make();
  _syncTicker();
  _apply();
  qkFollowTexts(this, [this] { _apply(); });
}

HeldOrderCard::~HeldOrderCard() = default;

void HeldOrderCard::setCard(const HeldCard& card) {
  // Each new list reaches the cards of unchanged orders too; the early return leaves their widgets
  // alone.
  if (card == _in.card) return;
  _in.card = card;
  _syncTicker();
  _apply();
}

// Zero stands for "no deadline", both in the phases that have none and when a report left the time
// unset.
int64_t HeldOrderCard::deadlineUs() const {
  switch (_in.card.order.phase) {
    case HeldPhase::waiting: return _in.card.order.decideByUs;
    case HeldPhase::requoted: return _in.card.order.answerByUs;
    default: return 0;
  }
}

// Null when there is no deadline or the gateway time is not known. In that case no countdown is
// shown and atZero() is false, so time does not bar an answer.
std::optional<int64_t> HeldOrderCard::secondsLeft() const {
  const int64_t deadline = deadlineUs();
  if (deadline == 0 || !_in.nowUs) return std::nullopt;
  const auto now = _in.nowUs();
  if (!now) return std::nullopt;
  const int64_t d = deadline - *now;
  if (d <= 0) return 0;
  // Rounds up, so that 0 appears only once the deadline is reached: 1 µs left gives 1, 1,000,000
  // µs gives 1 and 1,000,001 µs gives 2. atZero() relies on this.
  return (d + 999'999) / 1'000'000;
}

bool HeldOrderCard::atZero() const {
  const auto s = secondsLeft();
  return s && *s == 0;
}

bool HeldOrderCard::ticking() const { return _ticker && _ticker->isActive(); }

// Keeps a timer only while the phase has a deadline. One that is already running is left as it is,
// so the step from waiting to requoted does not restart its second.
void HeldOrderCard::_syncTicker() {
  if (deadlineUs() == 0) {
    _ticker.reset();
    return;
  }
  if (_ticker && _ticker->isActive()) return;
  Clock& clock = _in.clock ? *_in.clock : Clock::system();
  _ticker = clock.createTimer(this);
  _ticker->setSingleShot(false);
  // A tick moves the countdown only: the status line and whether the
  // answer buttons are enabled.
  connect(_ticker.get(), &Timer::timeout, this, [this] {
    // Skipped only when neither the card nor its parent is visible. The seconds are computed anew
    // from the gateway time and not counted down, so a skipped tick causes no drift.
    if (isVisible() || !parentWidget() || parentWidget()->isVisible()) {
      _applyStatus();
      _applyButtons();
    }
  });
  _ticker->start(std::chrono::seconds(1));
}

// A note about the trader's request or a failed write goes before the countdown. At zero the text
// turns to waiting for the result although the phase stays as it was, because phases change only
// through the store.
std::optional<QString> HeldOrderCard::_status() const {
  const bool demo = PublicDemoScope::isOn(this);
  const AppLocalizations& l = textsAt(this);
  if (auto note = heldNoteText(l, _in.card, demo)) return note;
  const auto s = secondsLeft();
  if (!s) return std::nullopt;
  if (*s == 0) return l.heldWaitingResult();
  if (_in.card.order.phase == HeldPhase::requoted) return l.heldYouHaveSeconds(*s);
  return l.heldDealerHasSeconds(*s);
}

QString HeldOrderCard::statusText() const { return _statusShown; }

// Checks the deadline again at the moment of the press: up to a second may have passed since the
// last tick, during which the buttons still looked enabled.
void HeldOrderCard::_answer(const std::function<void()>& action) {
  if (atZero()) {
    // Too late: the buttons show disabled and nothing is sent.
    _applyStatus();
    _applyButtons();
    return;
  }
  if (action) action();
}

void HeldOrderCard::_make() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto text = [](const QkTextStyle& style, QkColorRole role, QWidget* parent) {
    return new QkTextView(QString(), style, role, parent);  // outside text: drawn as plain text
  };

  // The hidden card's compact row: one button that shows the card again.
  _chip = new HeldChip([this] { if (_in.onShow) _in.onShow(); }, this);
  auto* h = new QHBoxLayout(_chip);
  h->setContentsMargins(14, 6, 30, 6);
  h->setSpacing(10);
  _chipText = text(QkText::ui(13, {.weight = 700}), QkColorRole::textPrimary, _chip);
  h->addWidget(_chipText);
  _chipStatus = text(QkText::ui(12), QkColorRole::textSecondary, _chip);
  h->addWidget(_chipStatus);
  h->addStretch(1);
  outer->addWidget(_chip);

  // The full card: the texts, and the buttons beside or below them.
  _full = new QWidget(this);
  _fullLayout = new QBoxLayout(QBoxLayout::LeftToRight, _full);
  _fullLayout->setContentsMargins(14, 10, 12, 10);
  auto* texts = _texts = new QWidget(_full);
  auto* tcol = new QVBoxLayout(texts);
  tcol->setContentsMargins(0, 0, 0, 0);
  tcol->setSpacing(3);
  _headline = text(QkText::ui(13, {.weight = 700}), QkColorRole::textPrimary, texts);
  _what = text(QkText::ui(12), QkColorRole::textSecondary, texts);
  _price = text(QkText::ui(13, {.weight = 700}), QkColorRole::textPrimary, texts);
  _fullStatus = text(QkText::ui(12), QkColorRole::textSecondary, texts);
  for (QWidget* w : {_headline, _what, _price, _fullStatus}) tcol->addWidget(w);
  tcol->addStretch(1);
  // Room for every line in every phase, so the card (and all below it)
  // stays put while the order moves from waiting to requoted to done.
  double lines = 3 * tcol->spacing();
  // Each line is rounded up before it is added: four lines of 17.2 px with three gaps of 3 px give
  // 4 × 18 + 9 = 81. heightAt() reads this minimum back.
  for (QkTextView* w : {_headline, _what, _price, _fullStatus}) lines += std::ceil(w->lineHeight());
  texts->setMinimumHeight(int(std::ceil(lines)));
  _buttons = new QWidget(_full);
  auto* brow = new QHBoxLayout(_buttons);
  brow->setContentsMargins(0, 0, 0, 0);
  brow->setSpacing(8);
  auto button = [&](QkButtonVariant variant) {
    auto* b = new QkButton(QString(), variant, _buttons);
    b->setHeight(32);
    brow->addWidget(b);
    return b;
  };
  _cancel = button(QkButtonVariant::outlined);
  _accept = button(QkButtonVariant::primary);
  _decline = button(QkButtonVariant::outlined);
  _hide = button(QkButtonVariant::quiet);
  // Hide gets its action here once, as it works whatever the state of the request. The other three
  // buttons get theirs from _applyButtons().
  _hide->setOnPressed([this] { if (_in.onHide) _in.onHide(); });
  _fullLayout->addWidget(texts, 1);
  _fullLayout->addWidget(_buttons, 0);
  outer->addWidget(_full);
  // Comes last, because the alignment of _buttons can be set only after the layout holds it.
  _applyWidth();
}

void HeldOrderCard::_applyWidth() {
  // At least 560 wide: texts left, buttons at the right; narrower, the
  // buttons wrap below the texts, aligned to the start.
  const bool wide = width() >= 560;
  const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // The spacing is compared as well as the direction. The layout is created left to right, so a
  // wide first call would otherwise find nothing to change and never set the spacing and the
  // alignment.
  if (_fullLayout->direction() != direction || _fullLayout->spacing() != (wide ? 12 : 6)) {
    _fullLayout->setDirection(direction);
    _fullLayout->setSpacing(wide ? 12 : 6);
    _fullLayout->setAlignment(_buttons, wide ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignLeft);
  }
}

// Works for widths the card does not have yet. With texts 81 high and buttons 32, a width of 560
// gives 10 + 81 + 10 = 101, and 559 gives 10 + 81 + 6 + 32 + 10 = 139. The 560 and the 6 must stay
// equal to those in _applyWidth().
int HeldOrderCard::heightAt(int width) const {
  if (_in.card.hidden) return _chip->sizeHint().height();
  const QMargins m = _fullLayout->contentsMargins();
  const int texts = std::max(_texts->minimumHeight(), _texts->sizeHint().height());
  const int buttons = _buttons->sizeHint().height();
  // The same rule as the layout's: beside each other from 560 on.
  if (width >= 560) return m.top() + std::max(texts, buttons) + m.bottom();
  return m.top() + texts + 6 + buttons + m.bottom();
}

QSize HeldOrderCard::sizeHint() const {
  const QSize hint = QWidget::sizeHint();
  const int w = width() > 0 ? width() : (window() ? window()->width() : hint.width());
  return {hint.width(), heightAt(w)};
}

void HeldOrderCard::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A width across the wide form's edge changes the height: the column is
  // told before it lays out again.
  if (heightAt(e->size().width()) != heightAt(e->oldSize().width())) updateGeometry();
  _applyWidth();
}

// Writes the texts of both faces, shown or not, and then decides from the phase which parts are
// visible. The _applyStatus() call must stay below the chip's text, which it reads to build the
// accessible name.
void HeldOrderCard::_apply() {
  const HeldCard& c = _in.card;
  const HeldOrder& o = c.order;
  const QString id = QString::number(o.orderId);
  const AppLocalizations& l = textsAt(this);

  showKeyed(_chip, QStringLiteral("held-order-chip-") + id, c.hidden);
  showKeyed(_chipText, QStringLiteral("held-order-chip-text-") + id, c.hidden);
  _chipText->setText(l.heldChip());
  _full->setVisible(!c.hidden);

  QString headline;
  switch (o.phase) {
    case HeldPhase::waiting: headline = l.heldWaiting(); break;
    case HeldPhase::requoted: headline = l.heldRequoted(); break;
    case HeldPhase::routed: headline = l.tradePendingConfirmation(); break;
    case HeldPhase::ended: headline = heldResultText(l, o, PublicDemoScope::isOn(this)).value_or(QString()); break;
  }
  _headline->setText(headline);
  showKeyed(_headline, QStringLiteral("held-order-headline-") + id, !c.hidden);
  _what->setText(heldOrderWhat(l, o));
  showKeyed(_what, QStringLiteral("held-order-what-") + id, !c.hidden && !(o.phase == HeldPhase::ended && isFillResult(o)));
  // The digit count is read without a check of its own, so canShowPrice() has to imply that it is
  // known.
  _price->setText(o.canShowPrice() ? l.heldNewPrice(formatScaledPrice(o.dealerPrice, int(*o.digits))) : l.heldNoPrice());
  showKeyed(_price, QStringLiteral("held-order-price-") + id, !c.hidden && o.phase == HeldPhase::requoted);

  _cancel->setLabel(l.tradeCancel());
  _accept->setLabel(l.heldAccept());
  _decline->setLabel(l.heldDecline());
  _hide->setLabel(l.heldHide());
  _hide->setToolTip(l.heldHideTip());
  _hide->setSemanticLabel(_hide->toolTip());
  showKeyed(_cancel, QStringLiteral("held-order-cancel-") + id, !c.hidden && o.phase == HeldPhase::waiting);
  // Without a price to show, only Decline is offered. The store's answer() makes the same check
  // before it sends an acceptance.
  showKeyed(_accept, QStringLiteral("held-order-accept-") + id,
            !c.hidden && o.phase == HeldPhase::requoted && o.canShowPrice());
  showKeyed(_decline, QStringLiteral("held-order-decline-") + id, !c.hidden && o.phase == HeldPhase::requoted);
  showKeyed(_hide, QStringLiteral("held-order-hide-") + id, !c.hidden);
  _applyStatus();
  _applyButtons();
  update();
}

void HeldOrderCard::_applyStatus() {
  const auto status = _status();
  _statusShown = status.value_or(QString());
  const QString key = QStringLiteral("held-order-status-%1").arg(_in.card.order.orderId);
  const bool hidden = _in.card.hidden;
  // Only the status line of the face shown carries the key.
  QkTextView* shown = hidden ? _chipStatus : _fullStatus;
  QkTextView* other = hidden ? _fullStatus : _chipStatus;
  // The other face gives up the key before the shown one takes it, so two widgets do not carry it
  // at once.
  showKeyed(other, key, false);
  // This runs on each tick, so the text, and below it the accessible name, are written only when
  // they differ.
  if (shown->plainText() != _statusShown) shown->setText(_statusShown);
  showKeyed(shown, key, status.has_value());
  // The compact row is read by its words.
  QString words = _chipText->plainText();
  if (hidden && !_statusShown.isEmpty()) words += QStringLiteral(" ") + _statusShown;
  if (_chip->accessibleName() != words) _chip->setAccessibleName(words);
}

void HeldOrderCard::_applyButtons() {
  const HeldCard& c = _in.card;
  const bool canAct = c.canAct();
  const bool enabled = canAct && !atZero();
  // The actions are set again only when enabled-ness changes, so that a
  // tick leaves a button's press and focus alone.
  auto enable = [](QkButton* b, bool on, const std::function<void()>& action) {
    if (b->isActionEnabled() == on) return;
    b->setOnPressed(on ? action : std::function<void()>());
  };
  // Cancel depends on canAct alone, so it stays available after the dealer's deadline has passed.
  // Accept and Decline are also barred at zero. The callbacks are looked up in _in at the press,
  // not when the action is set.
  enable(_cancel, canAct && c.order.phase == HeldPhase::waiting, [this] { if (_in.onCancel) _in.onCancel(); });
  enable(_accept, enabled, [this] { _answer(_in.onAccept); });
  enable(_decline, enabled, [this] { _answer(_in.onDecline); });
}

// The 3 px strip at the left shows the phase: a warning colour while requoted, a strong border
// once ended, the accent otherwise. A hidden card keeps the accent.
void HeldOrderCard::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(t.surfaceRaised));
  QRgb edge = t.accent;
  if (!_in.card.hidden) {
    if (_in.card.order.phase == HeldPhase::requoted) edge = t.warning;
    else if (_in.card.order.phase == HeldPhase::ended) edge = t.borderStrong;
  }
  p.fillRect(QRect(0, 0, 3, height()), QColor::fromRgba(edge));
  p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(t.divider));
}

// ---- the stack ----

HeldOrderCards::HeldOrderCards(HeldOrdersStore& store, Clock* clock, QWidget* parent)
    : QWidget(parent), _store(&store), _clock(clock) {
  setObjectName(QStringLiteral("held-order-cards"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  _column = new QkKeyedColumn(this, QkKeyedColumn::Scrolling::vertical);
  l->addWidget(_column->outer());
  _cards = std::make_unique<QkKeyedRows<HeldCard, HeldOrderCard, uint64_t>>(
      _column, [this](const HeldCard& card, QWidget* parent) { return _make(card, parent); });
  // Takes the store's present list. Nothing here listens to the store, so later lists have to be
  // passed to setCards().
  setCards(store.cards().value());
}

HeldOrderCards::~HeldOrderCards() = default;

HeldOrderCard* HeldOrderCards::cardFor(uint64_t orderId) const { return _cards->row(orderId); }

// The callbacks keep the order id and a guarded pointer to the store, so a press after the store
// is gone does nothing. The tasks returned by cancel() and answer() are not awaited; their outcome
// comes back as a changed card.
HeldOrderCard* HeldOrderCards::_make(const HeldCard& card, QWidget* parent) {
  const uint64_t id = card.order.orderId;
  QPointer<HeldOrdersStore> store = _store;
  HeldOrderCardInputs in;
  in.card = card;
  in.clock = _clock;
  in.nowUs = [store] { return store ? store->serverNowUs() : std::nullopt; };
  in.onCancel = [store, id] { if (store) store->cancel(id); };
  in.onAccept = [store, id] { if (store) store->answer(id, true); };
  in.onDecline = [store, id] { if (store) store->answer(id, false); };
  in.onHide = [this, id] {
    // Passes the phase the card is showing, so that the store can ignore the press if the order
    // has moved on since.
    if (HeldOrderCard* c = cardFor(id); c && _store) _store->hide(id, c->card().order.phase);
  };
  in.onShow = [store, id] { if (store) store->show(id); };
  return new HeldOrderCard(std::move(in), parent);
}

// A null list is shown as an empty one. Rows are matched by order id, and the size hint is renewed
// because the number of cards sets the height.
void HeldOrderCards::setCards(const HeldCards& cards) {
  static const std::vector<HeldCard> none;
  _cards->setItems(cards ? *cards : none, [](const HeldCard& c) { return c.order.orderId; });
  updateGeometry();
}

QSize HeldOrderCards::sizeHint() const {
  const int w = width() > 0 ? width() : (window() ? window()->width() : _column->sizeHint().width());
  return {_column->sizeHint().width(), heightAt(w)};
}

int HeldOrderCards::heightAt(int width) const {
  int content = 0;
  // isHidden() is asked and not isVisible(), which is false for every card until the window is
  // shown and would make the height 0 by then.
  for (HeldOrderCard* card : _cards->rows())
    if (!card->isHidden()) content += card->heightAt(width);
  // In a window 900 high the cap is 900 × 2 / 5 = 360: three cards of 101 fit with 303, while four
  // would need 404 and are cut to 360.
  const int cap = window() ? window()->height() * 2 / 5 : content;
  return std::min(content, std::max(cap, 0));
}

}  // namespace qk

namespace qk {

// A new width can move cards between their two forms. The parent layout is told only if that
// changes the total height, so other resizes start no further layout pass.
void HeldOrderCards::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (heightAt(e->size().width()) != heightAt(e->oldSize().width())) updateGeometry();
}

}  // namespace qk
