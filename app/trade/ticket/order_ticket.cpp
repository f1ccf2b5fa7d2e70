/*
 * Runs the order ticket, from typed fields through the outbox to a result card, and the side panel
 * or sheet that can hold it. The widgets are built once; edits, quotes and connection changes lead
 * to sync(), which redraws from the members, while changes of kind or phase go through reshape().
 * A press is checked by reason() and validate(), then submit() writes the order to the outbox and
 * remembers its key. follow() watches that entry and moves the ticket from the sending phase to
 * the result phase, and newOrder() leads back to the form.
 */
#include "trade/ticket/order_ticket.h"
#include "l10n/localization_scope.h"

#include "core/connection/symbol_directory.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <exception>

#include "core/clock.h"
#include "core/log.h"
#include "core/outside_text.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "market/symbol_holds.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/result_card.h"
#include "qk_ui/components/ticket_parts.h"
#include "qk_ui/components/trade_buttons.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "trade/order_outbox.h"
#include "trade/ticket/order_formats.h"
#include "trade/ticket/quick_orders.h"
#include "trade/ticket/ticket_fields.h"

namespace qk {

namespace {


// Any type other than the two sell types counts as buy, the market type included, so callers use
// this for pending types.
bool sellType(v0::OrderType t) { return t == v0::ORDER_TYPE_SELL_LIMIT || t == v0::ORDER_TYPE_SELL_STOP; }

QString typeNote(const AppLocalizations& l, v0::OrderType t) {
  switch (t) {
    case v0::ORDER_TYPE_BUY_LIMIT: return l.ticketBuyLimitNote();
    case v0::ORDER_TYPE_SELL_LIMIT: return l.ticketSellLimitNote();
    case v0::ORDER_TYPE_BUY_STOP: return l.ticketBuyStopNote();
    case v0::ORDER_TYPE_SELL_STOP: return l.ticketSellStopNote();
    default: return {};
  }
}

// Never returns 0, which lets the stepper and validate() divide by it.
int64_t stepOf(const v0::SymbolBrief& b) { return b.volume_step() > 0 ? b.volume_step() : 1; }

// Money between two prices for a volume, 10^-8 of the quote currency; none
// past 64 bits.
std::optional<int64_t> moneyBetween(const v0::SymbolBrief& b, int64_t from, int64_t to, int64_t volume) {
  // Widened before subtracting, since the difference of two 64-bit prices may not fit 64 bits. The
  // sign is dropped; slTpResultText() puts it back from the direction.
  __int128 diff = __int128(to) - __int128(from);
  if (diff < 0) diff = -diff;
  __int128 v;
  if (__builtin_mul_overflow(diff, __int128(b.contract_size()), &v)) return std::nullopt;
  if (__builtin_mul_overflow(v, __int128(volume), &v)) return std::nullopt;
  if (__builtin_mul_overflow(v, __int128(10'000), &v)) return std::nullopt;  // × 10^8 / 10^4
  __int128 scale = 1;
  for (unsigned i = 0; i < b.digits(); ++i) scale *= 10;
  // Dividing last keeps the fraction until the end. From 108500 to 108600 with 5 digits, contract
  // 100,000 and one lot (10,000): 100 × 100,000 × 10,000 × 10,000 = 10^15, and / 10^5 gives 10^10,
  // or 100.00.
  v /= scale;
  if (v > std::numeric_limits<int64_t>::max()) return std::nullopt;
  return int64_t(v);
}

}  // namespace

// The ticket's own button around a tile or the place button: it takes the
// keyboard focus, acts on the activate keys (Enter, Space) and tracks presses
// by pointer and by key, and the ticket draws its child from that state.
class TicketButton : public QWidget {
 public:
  TicketButton(QkPressable* child, QWidget* parent) : QWidget(parent), _child(child) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
    // The filter only watches: the child still gets its mouse events and runs its own press
    // handler.
    child->installEventFilter(this);
    // Switching between pointer and keyboard changes whether the ring shows without any focus
    // event, so the ticket must be told here.
    connect(&QkFocusHighlight::instance(), &QkFocusHighlight::modeChanged, this, [this] { changed(); });
  }
  // Called for the keyboard only. Pointer presses reach the ticket through the child's own
  // handler, so calling this from eventFilter() as well would act twice.
  std::function<void()> onActivate;
  // Called after a change of press, focus or highlight. The ticket connects it to sync(), which
  // reads isDown() and showsFocus() again.
  std::function<void()> onChange;
  // Down by the pointer on the child or by an activate key.
  bool isDown() const { return _keyDown || _pointerDown; }
  // The focus ring shows: focused while the highlight is the keyboard's.
  bool showsFocus() const { return hasFocus() && QkFocusHighlight::instance().traditional(); }

 protected:
  static bool activateKey(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space ||
           e->key() == Qt::Key_Select;
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Enter on the numeric pad carries the keypad modifier, so that one is masked out. With any
    // other modifier the key goes to the base class and may serve as a shortcut.
    if (!activateKey(e) || (e->modifiers() & ~Qt::KeypadModifier)) {
      QWidget::keyPressEvent(e);
      return;
    }
    e->accept();
    // Auto-repeat and a second activate key are swallowed while one is held, so one hold leads to
    // one action.
    if (e->isAutoRepeat() || _keyDown) return;
    _keyDown = e->key();
    changed();
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    // Only the key that started the press can end it. A release whose press began in another
    // widget finds _keyDown at 0 and does nothing.
    if (e->isAutoRepeat() || !_keyDown || e->key() != _keyDown) {
      QWidget::keyReleaseEvent(e);
      return;
    }
    e->accept();
    // Cleared and announced before the action, so a sync() run by the action no longer sees the
    // button as held.
    _keyDown = 0;
    changed();
    if (onActivate) onActivate();
  }
  void focusInEvent(QFocusEvent* e) override {
    QWidget::focusInEvent(e);
    changed();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QWidget::focusOutEvent(e);
    // A key held while the focus leaves acts nowhere.
    _keyDown = 0;
    changed();
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == _child) {
      // Qt sends a double-click event in place of the second press, so both types count as down.
      if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && !_pointerDown) {
          _pointerDown = true;
          changed();
        }
      } else if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::Leave) {
        // The Leave test comes first so that the cast is made only on a real mouse event. Leaving
        // the child lifts the press, as releasing the left button does.
        if (_pointerDown && (e->type() == QEvent::Leave || static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)) {
          _pointerDown = false;
          changed();
        }
      }
    }
    return false;
  }

 private:
  void changed() {
    if (onChange) onChange();
  }
  QkPressable* _child;
  // The Qt key code of the activate key now held, or 0 for none; it serves both as a flag and to
  // match the release.
  int _keyDown = 0;
  bool _pointerDown = false;
};

// ---- the ticket ----

OrderTicket::OrderTicket(OrderTicketInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("order-ticket"));
  // The volume given by the opener comes first, then the symbol's minimum, then 1000 units, which
  // is 0.1 lot.
  _volumeText = formatLots(_in.volumeUnits.value_or(_in.brief.min_volume() > 0 ? _in.brief.min_volume() : 1000));
  if (_in.side == v0::SIDE_SELL) _pendingType = v0::ORDER_TYPE_SELL_LIMIT;
  if (_in.holds) _in.holds->hold(this, {symbol()});
  // Must run before the texts are bound, because applyTexts() writes into the widgets made here
  // and does not check them for null.
  build();
  listen();
  // Built once: a language or numbers-font change gives every part its new
  // words in place, so typed values, focus and scroll stay.
  qkBindTexts(this, [this](const AppLocalizations& l) { applyTexts(l); });
}

OrderTicket::~OrderTicket() {
  // Ended first: a submit() coroutine still waiting for the outbox sees its token expire and
  // returns without touching this ticket.
  _life.end();
  if (_in.holds) _in.holds->release(this);
}

void OrderTicket::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 16);
  column->setSpacing(0);
  _header = new QkTicketHeader(this);
  column->addWidget(_header);
  // Under the header the ticket scrolls when taller than its place, so no
  // field is ever squeezed; its edges fade where more lies beyond.
  auto* fades = new QkScrollEdgeFades(Qt::Vertical, QStringLiteral("ticket-body"), this);
  QScrollArea* scroll = fades->controller();
  scroll->setFocusPolicy(Qt::NoFocus);  // its fields are the stops
  scroll->setObjectName(QStringLiteral("order-ticket-scroll"));
  _content = new QWidget;
  _content->setObjectName(QStringLiteral("order-ticket-content"));
  _inner = new QVBoxLayout(_content);
  _inner->setContentsMargins(0, 0, 0, 0);
  _inner->setSpacing(0);
  // Needs _content as parent and _inner to insert into, so both exist by now. The block goes in at
  // index 0 and stays above the form whenever it is made again.
  makeMiddle();
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 12, 16, 0);
  body->setSpacing(12);
  _inner->addLayout(body);
  _form = new QWidget(_content);
  auto* form = new QVBoxLayout(_form);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(12);
  buildForm(form);
  body->addWidget(_form);
  // The form and this slot share one place; reshape() shows one and hides the other.
  _resultSlot = new QWidget(_content);
  auto* slot = new QVBoxLayout(_resultSlot);
  slot->setContentsMargins(0, 0, 0, 0);
  body->addWidget(_resultSlot);
  _resultSlot->hide();
  _inner->addStretch(1);
  fades->setContent(_content);
  _content->setAutoFillBackground(false);  // setWidget turns it on
  column->addWidget(fades, 1);
}

// The block under the header belongs to the symbol: a new symbol makes it anew.
void OrderTicket::makeMiddle() {
  if (_middle) {
    // deleteLater() waits for the event loop, so the old block is hidden at once and does not show
    // beside the new one.
    _middle->hide();
    _middle->deleteLater();
    _middle = nullptr;
  }
  if (!_in.middle) return;
  // The builder gets the blocking reason as it stands now, not a live value. It may return null,
  // and then the ticket has no block here.
  _middle = _in.middle(_content, symbol(), reason());
  if (_middle) _inner->insertWidget(0, _middle);
}

// Creates the fields with empty or blank words; applyTexts() fills them in. Both kinds' parts are
// made here and reshape() only shows or hides them, so a typed price or stop outlives a switch
// between market and pending.
void OrderTicket::buildForm(QVBoxLayout* body) {
  _kindChoice = new QkSegmented({{QString()}, {QString()}}, this);
  _kindChoice->setObjectName(QStringLiteral("order-ticket-kind"));
  _kindChoice->setKeys({QStringLiteral("market"), QStringLiteral("pending")});
  _kindChoice->setFill(true);
  _kindChoice->setSelected(_kind == Kind::market ? 0 : 1);
  _kindChoice->setOnChanged([this](int i) { setKind(i == 0 ? Kind::market : Kind::pending); });
  body->addWidget(_kindChoice);

  auto* type = new QkPendingType(this);
  type->setObjectName(QStringLiteral("order-ticket-pending-type"));
  // Held under a more general type, and reshape() casts it back to QkPendingType, so no other kind
  // of widget may be stored here.
  _pendingLine = type;
  body->addWidget(type);

  auto* reasonRow = new QHBoxLayout;
  reasonRow->setSpacing(8);
  _reasonLine = new QkReasonLine(this);
  _reasonLine->setObjectName(QStringLiteral("order-ticket-reason"));
  reasonRow->addWidget(_reasonLine, 1);
  _retry = new QkButton(QString(), QkButtonVariant::outlined, this);
  _retry->setObjectName(QStringLiteral("order-ticket-retry"));
  _retry->setSizes(32, 13, 8);
  _retry->setOnPressed([this] {
    if (_in.retryNow) _in.retryNow();
  });
  reasonRow->addWidget(_retry, 0, Qt::AlignVCenter);
  body->addLayout(reasonRow);

  _tiles = new QWidget(this);
  auto* tiles = new QHBoxLayout(_tiles);
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(8);
  const auto& m = TradeButtonMetrics::regular();
  // Makes sell, then buy, from left to right. `side` is captured by value, so each handler keeps
  // its own.
  for (v0::Side side : {v0::SIDE_SELL, v0::SIDE_BUY}) {
    auto* t = new QkTradeTile(side == v0::SIDE_SELL ? QkSide::sell : QkSide::buy, _tiles);
    t->setObjectName(side == v0::SIDE_SELL ? QStringLiteral("order-ticket-sell") : QStringLiteral("order-ticket-buy"));
    t->setSizes(m.labelSize, m.priceSize);
    t->setMinimumHeight(int(m.minHeight) + 8);
    t->setOnPressed([this, side] { press(side); });
    (side == v0::SIDE_SELL ? _sell : _buy) = t;
    auto* b = new TicketButton(t, _tiles);
    b->setObjectName(t->objectName() + QStringLiteral("-button"));
    // The keyboard's way to the same press() that the tile's own handler calls for the pointer.
    b->onActivate = [this, side] { press(side); };
    b->onChange = [this] { sync(); };
    (side == v0::SIDE_SELL ? _sellButton : _buyButton) = b;
    tiles->addWidget(b, 1);
  }
  body->addWidget(_tiles);

  QkStepperFieldSpec vs;
  vs.fieldKey = QStringLiteral("order-ticket-volume-field");
  // The limits line under the field; its words are set with the texts.
  vs.message = QStringLiteral(" ");
  // Moves along multiples of the step and brings an off-step volume onto them first. With step
  // 1000, "0.25" reads as 2500: up gives (2 + 1) × 1000 = 3000, while down gives 2000, not 1000.
  // Unreadable text counts as 0. The brief is read at each press, so the lambda stays right after
  // setSymbol().
  auto stepVolume = [this](int direction) {
    const int64_t step = stepOf(_in.brief);
    const int64_t now = parseScaledPrice(_volumeText, 4).value_or(0);
    int64_t next = (now / step + direction) * step;
    if (direction < 0 && now % step != 0) next = now / step * step;
    next = std::clamp<int64_t>(next, std::max<int64_t>(_in.brief.min_volume(), step),
                               _in.brief.max_volume() > 0 ? _in.brief.max_volume() : next);
    setVolumeText(formatLots(next));
  };
  vs.onDecrease = [stepVolume] { stepVolume(-1); };
  vs.onIncrease = [stepVolume] { stepVolume(+1); };
  vs.onChanged = [this](const QString& t) {
    _volumeText = t;
    // A refusal found by validate() belongs to the old text, so typing clears it; the price and
    // stop fields below do the same.
    _volumeMessage.clear();
    sync();
  };
  _volumeLabel = new QkTextView(QString(), QkText::ui(12.5, QkUiOptions{.weight = 500}), QkColorRole::textSecondary, this);
  body->addWidget(_volumeLabel);
  _volumeField = new QkStepperField(vs, this);
  _volumeField->setText(_volumeText);
  body->addWidget(_volumeField);

  // Holds for the symbol the ticket opens with; setSymbol() later gives the fields new digits
  // through setDigits().
  const int digits = int(_in.brief.digits());
  auto priceSpec = [&](const QString& key, int64_t value, std::function<void(int64_t)> on) {
    TicketPriceFieldSpec s;
    s.digits = digits;
    s.value = value;
    s.key = key;
    s.label = QStringLiteral(" ");  // the label is made; its words come with the texts
    s.onChanged = std::move(on);
    s.compact = true;
    return s;
  };
  // A value of 0 stands for an empty field in this field and in the two stops.
  _priceField = new TicketPriceField(priceSpec(QStringLiteral("order-ticket-price-field"), _price, [this](int64_t v) {
                                       _price = v;
                                       _priceMessage.clear();
                                       sync();
                                     }),
                                     this);
  body->addWidget(_priceField);
  _slField = new TicketPriceField(priceSpec(QStringLiteral("order-ticket-sl-field"), _sl,
                                            [this](int64_t v) {
                                              _sl = v;
                                              _slMessage.clear();
                                              sync();
                                            }),
                                  this);
  body->addWidget(_slField);
  _slResult = new QkSlTpResult(this);
  body->addWidget(_slResult);
  _tpField = new TicketPriceField(priceSpec(QStringLiteral("order-ticket-tp-field"), _tp,
                                            [this](int64_t v) {
                                              _tp = v;
                                              _tpMessage.clear();
                                              sync();
                                            }),
                                  this);
  body->addWidget(_tpField);
  _tpResult = new QkSlTpResult(this);
  body->addWidget(_tpResult);

  _preview = new QkLivePreview(this);
  _preview->setObjectName(QStringLiteral("order-ticket-margin"));
  body->addWidget(_preview);

  _place = new QkPlaceButton(sellType(_pendingType) ? QkSide::sell : QkSide::buy, this);
  _place->setObjectName(QStringLiteral("order-ticket-place"));
  _place->setOnPressed([this] { placePending(); });
  _placeButton = new TicketButton(_place, this);
  _placeButton->setObjectName(QStringLiteral("order-ticket-place-button"));
  _placeButton->onActivate = [this] { placePending(); };
  _placeButton->onChange = [this] { sync(); };
  body->addWidget(_placeButton);
}

void OrderTicket::applyTexts(const AppLocalizations& l) {
  applyHeader(l);
  _kindChoice->setSegments({{l.ticketMarket()}, {l.ticketPending()}});
  _kindChoice->setSemanticLabel(l.ticketOrderType());
  _retry->setLabel(l.connectionBannerRetryNow());
  _volumeLabel->setText(l.ticketVolume());
  _volumeField->decreaseButton()->setAccessibleName(l.ticketVolumeDecrease());
  _volumeField->increaseButton()->setAccessibleName(l.ticketVolumeIncrease());
  _volumeField->lineEdit()->setAccessibleName(l.ticketVolume());
  applyVolumeLimits(l);
  _priceField->setTexts(l.ticketPrice(), l.ticketPriceDecrease(), l.ticketPriceIncrease(), QString());
  _slField->setTexts(l.ticketStopLoss(), l.ticketLowerLevel(), l.ticketRaiseLevel(), l.ticketLevelEmpty());
  _tpField->setTexts(l.ticketTakeProfit(), l.ticketLowerLevel(), l.ticketRaiseLevel(), l.ticketLevelEmpty());
  // Covers the words that depend on kind, phase or price; reshape() sets some of them itself and
  // leaves the rest to sync().
  reshape();
}

void OrderTicket::applyHeader(const AppLocalizations& l) {
  QkTicketHeaderFields h;
  h.symbol = neutralisedBidi(symbol());
  h.subtitle = QString::fromStdString(_in.brief.description());
  h.symbolPrefix = l.ticketChangeSymbol();
  // The symbol can be tapped only in the form phase. That is why reshape() calls this again on
  // each phase change: while a result shows, the header must not offer another symbol.
  if (_in.symbols && _phase == Phase::form) {
    h.onSymbolTap = [this] {
      // Shown without waiting on it: the choice arrives as an action.
      auto* menu = new QMenu(this);
      menu->setObjectName(QStringLiteral("order-ticket-symbols"));
      menu->setAttribute(Qt::WA_DeleteOnClose);
      // The list may not have arrived yet; the menu then opens without entries.
      if (const SymbolListPtr& list = _in.symbols->value()) {
        for (const auto& b : *list) {
          const QString name = QString::fromStdString(b.name());
          // Queued: the menu closes before the ticket takes the new symbol.
          menu->addAction(neutralisedBidi(name), this, [this, name] {
            QMetaObject::invokeMethod(this, [this, name] { setSymbol(name); }, Qt::QueuedConnection);
          });
        }
      }
      menu->popup(_header->mapToGlobal(QPoint(18, _header->height())));
    };
  }
  h.closeKey = QStringLiteral("order-ticket-close");
  h.closeLabel = l.ticketClose();
  h.onClose = [this] { closeTicket(); };
  _header->setFields(h);
}

void OrderTicket::applyVolumeLimits(const AppLocalizations& l) {
  // The stepper's own neutral message: the limits of the symbol now shown.
  if (auto* limits = _volumeField->findChild<QkFieldMessage*>())
    limits->setMessage(l.ticketVolumeLimits(formatLots(_in.brief.min_volume()), formatLots(_in.brief.max_volume()),
                                            formatLots(stepOf(_in.brief))),
                       QkSeverity::neutral);
}

// Shows the parts of the kind and phase now chosen, each the same widget as
// before; only the result card is made for each outcome.
void OrderTicket::reshape() {
  const AppLocalizations& l = textsAt(this);
  const bool pending = _kind == Kind::pending;
  _kindChoice->setSelected(pending ? 1 : 0);
  static_cast<QkPendingType*>(_pendingLine)
      ->setFields({pendingTypeLabel(l, _pendingType), typeNote(l, _pendingType), l.ticketOrderType(), [this] {
                     QMenu menu(this);
                     for (auto t : {v0::ORDER_TYPE_BUY_LIMIT, v0::ORDER_TYPE_SELL_LIMIT, v0::ORDER_TYPE_BUY_STOP,
                                    v0::ORDER_TYPE_SELL_STOP})
                       menu.addAction(pendingTypeLabel(textsAt(this), t), this, [this, t] { setPendingType(t); });
                     menu.exec(QCursor::pos());
                   }});
  _pendingLine->setVisible(pending);
  _tiles->setVisible(!pending);
  _priceField->setVisible(pending);
  _placeButton->setVisible(pending);
  applyHeader(l);
  const bool result = _phase == Phase::result;
  // The focus stays in the ticket when the part holding it goes: on the
  // result's first action, or back on the volume.
  QWidget* focus = QApplication::focusWidget();
  // Worked out before anything is hidden, because Qt takes the focus away from a widget that gets
  // hidden and the answer would be lost.
  const bool focusGoes = focus && ((result && _form->isAncestorOf(focus)) ||
                                   (_result && _result->isAncestorOf(focus)));
  _form->setVisible(!result);
  _resultSlot->setVisible(result);
  if (_result) {
    _result->hide();
    _result->deleteLater();  // a press on one of its actions may have asked for this
    _result = nullptr;
  }
  if (result) buildResult(static_cast<QVBoxLayout*>(_resultSlot->layout()));
  if (focusGoes) {
    if (result && _result) {
      // Takes the first Tab stop in the card. isVisibleTo() asks whether the widget is shown
      // within the card, so it also works while the ticket itself is not on screen.
      for (QWidget* w : _result->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(_result)) {
          w->setFocus(Qt::OtherFocusReason);
          break;
        }
    } else if (!result) {
      takeFocus();
    }
  }
  sync();
}

// Turns the stored outcome into a card. It starts from "checking", which stays for an entry that
// is neither settled nor of unknown status.
void OrderTicket::buildResult(QVBoxLayout* body) {
  const AppLocalizations& l = textsAt(this);
  QList<QkResultAction> actions;
  actions << QkResultAction{l.ticketNewOrder(), QStringLiteral("order-ticket-new-order"), [this] { newOrder(); },
                            true};
  if (_in.showTrade)
    actions << QkResultAction{l.ticketShowTrade(), QStringLiteral("order-ticket-show-trade"), _in.showTrade, false};
  QkResultKind kind = QkResultKind::checking;
  QString title = l.ticketChecking();
  QString text = l.ticketCheckingBody();
  // submit() leaves the outcome empty when no entry came back from the outbox, so the text says
  // the order could not be saved.
  if (!_outcome) {
    kind = QkResultKind::rejected;
    title = l.ticketRejected();
    text = l.quickCouldNotSave();
  } else {
    const OutboxEntry& e = *_outcome;
    const v0::NewOrder& o = e.command->new_order();
    // A report with a filled volume wins over the volume asked for, so a partly filled order shows
    // what was really filled.
    const QString lots = formatLots(e.report && e.report->filled_volume() > 0 ? e.report->filled_volume() : o.volume());
    const int digits = int(_in.brief.digits());
    const QString sym = QString::fromStdString(o.symbol());
    // A confirmed entry can still have ended unfilled; it is kept out of this branch and shown as
    // rejected below.
    if (e.state == OutboxState::confirmed && !endedUnfilled(e)) {
      kind = QkResultKind::filled;
      const v0::ExecutionReport* r = e.report.get();
      if (o.type() == v0::ORDER_TYPE_MARKET) {
        // A missing report or a fill price of 0 falls back to the price that was sent.
        const QString price = formatScaledPrice(r && r->fill_price() ? r->fill_price() : o.price(), digits);
        title = o.side() == v0::SIDE_SELL ? l.ticketFilledSell(lots, sym, price) : l.ticketFilledBuy(lots, sym, price);
        // The position's number is preferred and the order's is used when there is none; without a
        // report the text shows 0.
        text = l.ticketTicketNumber(QString::number(r ? (r->position_id() ? r->position_id() : r->order_id()) : 0));
      } else {
        title = l.ticketPlaced(pendingTypeLabel(l, o.type()), lots, sym, formatScaledPrice(o.price(), digits));
        text = l.ticketTicketNumber(QString::number(r ? r->order_id() : 0));
      }
    } else if (e.state == OutboxState::rejected || endedUnfilled(e)) {
      kind = QkResultKind::rejected;
      title = l.ticketRejected();
      // A gateway error is looked at before the report's reject code. When neither is there, the
      // code is "none" and the sentence is the default of rejectCodeSentence().
      if (e.errorCode) {
        text = gatewayErrorSentence(l, *e.errorCode, e.errorMessage.value_or(QString()));
        if (auto tip = gatewayErrorTip(l, *e.errorCode, e.errorMessage.value_or(QString()))) text += u' ' + *tip;
      } else {
        const v0::RejectCode code = e.report ? e.report->reject_code() : v0::REJECT_CODE_NONE;
        text = rejectCodeSentence(l, code, _in.demo);
        if (auto tip = rejectCodeTip(l, code, _in.demo)) text += u' ' + *tip;
      }
    } else if (_in.outbox && _in.outbox->displayOf(e) == OutboxDisplay::statusUnknown) {
      kind = QkResultKind::unknown;
      title = l.ticketUnknown();
      text = l.ticketUnknownBody();
    }
  }
  _result = new QkResultCard(kind, qkPlainSpans(title), qkPlainSpans(text), actions, _resultSlot);
  _result->setObjectName(QStringLiteral("order-ticket-result"));
  body->addWidget(_result);
}

void OrderTicket::listen() {
  auto on = [this](ObservableBase* o) {
    // A source the opener did not supply is null and skipped; the code that reads it then uses a
    // default.
    if (o) _listening << connect(o, &ObservableBase::changed, this, [this] { sync(); });
  };
  on(_in.session);
  on(_in.pricesDelayed);
  on(_in.policy);
  on(_in.marketStates);
  on(_in.accountCurrency);
  if (_in.outbox) {
    on(&_in.outbox->entries());
    on(&_in.outbox->storing());
    // The entries get a second connection. The first redraws, since reason() looks for an open
    // order on the symbol; this one moves the ticket along with the order it sent itself.
    _listening << connect(&_in.outbox->entries(), &ObservableBase::changed, this, [this] { follow(); });
  }
  listenQuote();
}

void OrderTicket::listenQuote() {
  // Drops the earlier symbol's connection, so its quotes no longer redraw the ticket. On the first
  // call the handle is empty and Qt ignores it.
  disconnect(_quoteListening);
  if (!_in.liveQuote) return;
  if (ObservableBase* n = _in.liveQuote(symbol()).listenable())
    _quoteListening = connect(n, &ObservableBase::changed, this, [this] { sync(); });
}

void OrderTicket::takeFocus() {
  // Does nothing while the volume field is hidden, as it is during the result phase.
  if (!_volumeField || !_volumeField->isVisible()) return;
  QkBareLineEdit* edit = _volumeField->lineEdit();
  edit->setFocus(Qt::OtherFocusReason);
  // With the text selected, the first key typed replaces the suggested volume.
  edit->selectAll();
}

void OrderTicket::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (_focusTaken) return;  // moved between the dock and the floating window
  _focusTaken = true;
  // Waits for the event loop, so the focus is set after the show has finished. With `this` as
  // context the call is dropped if the ticket is destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) takeFocus();
  });
}

QWidget* OrderTicket::tileButton(v0::Side side) const { return side == v0::SIDE_SELL ? _sellButton : _buyButton; }

QWidget* OrderTicket::placeControl() const { return _placeButton; }

QuotePtr OrderTicket::quote() const { return _in.liveQuote ? _in.liveQuote(symbol()).value() : nullptr; }

// Gives the one reason that blocks new orders now, or none when an order may be sent. The first
// match wins, so the order of the checks decides which text the user reads. sync() disables the
// buttons by it, and press() and placePending() ask again when used.
std::optional<QString> OrderTicket::reason() const {
  const AppLocalizations& l = textsAt(this);
  // Without a session source the ticket behaves as if still connecting.
  const SessionStatePtr session = _in.session ? _in.session->value() : SessionState::connecting();
  const bool delayed = _in.pricesDelayed && _in.pricesDelayed->value();
  const PriceDelayPolicy policy = _in.policy ? _in.policy->value() : PriceDelayPolicy::warnOnly;
  const QuotePtr q = quote();
  // "Waiting for a price" is said only when connected and not paused; otherwise the missing price
  // has a deeper cause, which the next check is left to name.
  if (!q && session->is(SessionState::Kind::connected) && !newOrdersPaused(delayed, policy))
    return l.ticketWaitingForPrice(symbol());
  if (auto r = quickBlockReason(l, delayed, nullptr, policy, q, *session, symbol())) return r;
  if (_in.marketStates) {
    // A symbol without a recorded market state is not treated as closed.
    auto it = _in.marketStates->value().constFind(symbol());
    if (it != _in.marketStates->value().cend() && !it->isOpen())
      return it->closedUntil().isEmpty() ? l.ticketMarketClosed() : l.ticketMarketClosedUntil(it->closedUntil());
  }
  // One order at a time for a symbol: while an earlier one is open in the outbox, a further one
  // has to wait.
  if (_in.outbox && openNewOrderFor(*_in.outbox, *session, symbol())) return l.quickWaiting(symbol());
  return std::nullopt;
}

// Four decimals match 10,000 units to the lot, so "0.01" gives 100. Empty text parses as 0 and
// ends up as none, like unreadable text.
std::optional<int64_t> OrderTicket::volume() const {
  const auto v = parseScaledPrice(_volumeText, 4);
  if (!v || *v <= 0) return std::nullopt;
  return v;
}

v0::Side OrderTicket::pendingSide() const { return sellType(_pendingType) ? v0::SIDE_SELL : v0::SIDE_BUY; }

// The price that stops and margin are measured against: the typed price for a pending order,
// otherwise the bid for a sell and the ask for a buy. 0 means there is none yet, and callers test
// for that.
int64_t OrderTicket::referencePrice(v0::Side side) const {
  if (_kind == Kind::pending) return _price;
  const QuotePtr q = quote();
  if (!q) return 0;
  return side == v0::SIDE_SELL ? q->bid : q->ask;
}

std::optional<int64_t> OrderTicket::marginE8() const {
  const auto v = volume();
  // A market order has no side until a tile is pressed, so the preview uses the buy side and its
  // ask price.
  const v0::Side side = _kind == Kind::pending ? pendingSide() : v0::SIDE_BUY;
  const int64_t price = referencePrice(side);
  const QString currency = _in.accountCurrency ? _in.accountCurrency->value().value_or(QString()) : QString();
  if (!v || price <= 0) return std::nullopt;
  return orderMarginInE8(_in.brief, *v, price, currency);
}

// Returns the complaint about a stop on the wrong side, or none. A level of 0 is a stop not set,
// and without a reference nothing is judged. Equality is refused too: for a buy at 108500, a stop
// loss may be 108499 at most and a take profit 108501 at least.
std::optional<QString> OrderTicket::stopMessage(bool sl, v0::Side side, int64_t ref, int64_t level) const {
  if (level == 0 || ref <= 0) return std::nullopt;
  const AppLocalizations& l = textsAt(this);
  const QString price = formatScaledPrice(ref, int(_in.brief.digits()));
  const bool buy = side == v0::SIDE_BUY;
  if (sl && buy && level >= ref) return l.ticketSlBelow(price);
  if (sl && !buy && level <= ref) return l.ticketSlAbove(price);
  if (!sl && buy && level <= ref) return l.ticketTpAbove(price);
  if (!sl && !buy && level >= ref) return l.ticketTpBelow(price);
  return std::nullopt;
}

// Returns the points and the money in one string with a tab between them, which sync() splits
// again; an empty string means there is nothing to show.
QString OrderTicket::slTpResultText(bool sl, v0::Side side, int64_t ref, int64_t level, bool* gain) const {
  *gain = !sl;
  const auto v = volume();
  if (level == 0 || ref <= 0 || !v) return {};
  const AppLocalizations& l = textsAt(this);
  const int64_t points = level > ref ? level - ref : ref - level;
  // Gain follows from direction, not from which stop it is. For a sell at 108500 with a level of
  // 108600 the price goes up, so it is a loss of 100 points.
  const bool up = level > ref;
  *gain = (side == v0::SIDE_BUY) == up;
  const QString currency = _in.accountCurrency ? _in.accountCurrency->value().value_or(QString()) : QString();
  QString money = QStringLiteral("—");
  // Money is worked out only when the quote currency is the account's. In other cases, or when the
  // amount does not fit, the dash stays and the points still show.
  if (QString::fromStdString(_in.brief.quote_currency()) == currency && !currency.isEmpty()) {
    if (auto m = moneyBetween(_in.brief, ref, level, *v))
      money = (*gain ? QStringLiteral("+") : QStringLiteral("−")) + formatMoney(*m, currency) + u' ' + currency;
  }
  return l.ticketPoints(QString::number(points)) + u'\t' + money;
}

// Redraws the form from the members and emits stateChanged() at the end. It never changes the
// phase, so listeners, setters and button callbacks can call it freely.
void OrderTicket::sync() {
  // The form is hidden while a result shows, so only the signal goes out.
  if (_phase == Phase::result || !_kindChoice) {
    emit stateChanged();
    return;
  }
  const AppLocalizations& l = textsAt(this);
  const auto why = reason();
  const SessionStatePtr session = _in.session ? _in.session->value() : SessionState::connecting();
  if (_reasonLine) {
    _reasonLine->set(why.value_or(QString()), why ? 0xF10B : 0);
    _reasonLine->setVisible(bool(why));
  }
  if (_retry) _retry->setVisible(!session->is(SessionState::Kind::connected) && bool(_in.retryNow));
  const QuotePtr q = quote();
  const int digits = int(_in.brief.digits());
  for (v0::Side side : {v0::SIDE_SELL, v0::SIDE_BUY}) {
    QkTradeTile* t = tile(side);
    if (!t) continue;
    QkTileContent c;
    c.label = side == v0::SIDE_SELL ? l.ticketSellByMarket() : l.ticketBuyByMarket();
    c.priceText = q ? formatScaledPrice(side == v0::SIDE_SELL ? q->bid : q->ask, digits) : QStringLiteral("—");
    TicketButton* b = side == v0::SIDE_SELL ? _sellButton : _buyButton;
    // The order of the tests matters: sending wins over disabled, because the phase that greys the
    // other tile also holds for the one being sent. An empty _sendingSide equals neither side.
    c.state = _sendingSide == side                 ? QkTileState::sending
              : (why || _phase != Phase::form)     ? QkTileState::disabled
              : b && b->isDown()                   ? QkTileState::pressed
                                                   : QkTileState::rest;
    c.focused = b && b->showsFocus();
    c.sendingText = l.ticketSending();
    t->setContent(c);
    t->setPrice(digits, QkTick::unchanged, q ? (q->stale ? QkPriceState::stale : QkPriceState::live) : QkPriceState::none);
  }
  // Seeded from the quote and not from referencePrice(), which for a pending order would return
  // this field's own value.
  if (_priceField && q) _priceField->setSeed(pendingSide() == v0::SIDE_SELL ? q->bid : q->ask);
  // Stops: seeded from the price they are measured against; checked as typed.
  const v0::Side side = _kind == Kind::pending ? pendingSide() : v0::SIDE_BUY;
  const int64_t ref = referencePrice(side);
  for (bool sl : {true, false}) {
    TicketPriceField* f = sl ? _slField : _tpField;
    QkSlTpResult* r = sl ? _slResult : _tpResult;
    if (!f) continue;
    if (ref > 0) f->setSeed(ref);
    // A pending order's side is known while typing: a stop on the wrong side
    // is refused where its outcome would show, never previewed as a result.
    const std::optional<QString> wrong =
        _kind == Kind::pending ? stopMessage(sl, side, ref, sl ? _sl : _tp) : std::nullopt;
    // For a market order the side is unknown until a press, so what shows here is the message the
    // last validate() left behind.
    f->setMessage(wrong ? *wrong : (sl ? _slMessage : _tpMessage), QkSeverity::danger);
    bool gain = false;
    const QString text = wrong ? QString() : slTpResultText(sl, side, ref, sl ? _sl : _tp, &gain);
    r->setVisible(!text.isEmpty());
    if (!text.isEmpty()) r->set(text.section(u'\t', 0, 0), text.section(u'\t', 1), gain);
  }
  if (_priceField) _priceField->setMessage(_priceMessage, QkSeverity::danger);
  if (_volumeField) {
    _volumeField->setEnabledState(_phase == Phase::form);
  }
  if (_preview) {
    const QString currency = _in.accountCurrency ? _in.accountCurrency->value().value_or(QString()) : QString();
    const auto m = marginE8();
    _preview->setValues({{l.ticketMargin(), m ? formatMoney(*m, currency) : QStringLiteral("—"), currency}});
  }
  if (_place) {
    _place->setSide(sellType(_pendingType) ? QkSide::sell : QkSide::buy);
    _place->setLabel(l.ticketPlace(pendingTypeLabel(l, _pendingType)));
    _place->setPriceText(_price > 0 ? QStringLiteral(" ") + formatScaledPrice(_price, digits) : QString());
    _place->setSendingText(l.ticketSending());
    // Any sending side will do here, since this one button serves both sides.
    _place->setState(_sendingSide                         ? QkTileState::sending
                     : why                                 ? QkTileState::disabled
                     : _placeButton && _placeButton->isDown() ? QkTileState::pressed
                                                           : QkTileState::rest);
    _place->setFocused(_placeButton && _placeButton->showsFocus());
  }
  if (_volumeField && !_volumeMessage.isEmpty()) _volumeField->setToolTip(_volumeMessage);
  emit stateChanged();
}

// ---- what the user does ----

void OrderTicket::setKind(Kind kind) {
  // Locked outside the form phase, so the kind can't change under an order being sent. The stop
  // messages go because the two kinds measure stops against different prices.
  if (_kind == kind || _phase != Phase::form) return;
  _kind = kind;
  _slMessage.clear();
  _tpMessage.clear();
  reshape();
}

void OrderTicket::setPendingType(v0::OrderType type) {
  if (_pendingType == type) return;
  _pendingType = type;
  // The new type may want the price on the other side of the market, so the old complaint no
  // longer applies.
  _priceMessage.clear();
  reshape();
}

void OrderTicket::setSymbol(const QString& name) {
  if (name == symbol() || _phase != Phase::form || !_in.symbols || !_in.symbols->value()) return;
  if (const auto found = SymbolDirectory::of(*_in.symbols).brief(name)) {
    const v0::SymbolBrief& b = *found;
    // Replaced before the steps below, which read digits, limits and step from it.
    _in.brief = b;
    // These are scaled by the old symbol's digits and can't be carried over: 108500 is 1.08500
    // with 5 digits but 1085.00 with 2.
    _price = _sl = _tp = 0;
    _volumeText = formatLots(b.min_volume() > 0 ? b.min_volume() : 1000);
    _volumeMessage.clear();
    _priceMessage.clear();
    _slMessage.clear();
    _tpMessage.clear();
    if (_in.holds) _in.holds->hold(this, {name});
    if (_in.symbolChanged) _in.symbolChanged(name);
    listenQuote();
    // The same fields take the new symbol's digits, empty.
    for (TicketPriceField* f : {_priceField, _slField, _tpField}) {
      f->setDigits(int(b.digits()));
      f->setValue(0);
    }
    _volumeField->setText(_volumeText);
    applyVolumeLimits(textsAt(this));
    makeMiddle();
    // Comes last, when the members and fields already hold the new symbol's values, and ends in
    // sync().
    reshape();
    return;
  }
}

void OrderTicket::setVolumeText(const QString& text) {
  _volumeText = text;
  _volumeMessage.clear();
  if (_volumeField && _volumeField->text() != text) _volumeField->setText(text);
  sync();
}

void OrderTicket::setPriceValue(int64_t price) {
  _price = price;
  _priceMessage.clear();
  if (_priceField) _priceField->setValue(price);
  sync();
}

void OrderTicket::setSl(int64_t level) {
  _sl = level;
  _slMessage.clear();
  if (_slField) _slField->setValue(level);
  sync();
}

void OrderTicket::setTp(int64_t level) {
  _tp = level;
  _tpMessage.clear();
  if (_tpField) _tpField->setValue(level);
  sync();
}

// Checks volume, pending price and both stops without stopping at the first failure, so one press
// marks each wrong field. `price` is the price about to be sent, and stops are measured against
// it. The messages stay in the members until an edit or the next check clears them.
bool OrderTicket::validate(v0::Side side, int64_t price) {
  const AppLocalizations& l = textsAt(this);
  bool ok = true;
  const auto v = volume();
  const int64_t step = stepOf(_in.brief);
  if (!v) _volumeMessage = l.ticketVolumeUnreadable();
  else if (*v < _in.brief.min_volume()) _volumeMessage = l.ticketVolumeBelowMin(formatLots(_in.brief.min_volume()));
  else if (_in.brief.max_volume() > 0 && *v > _in.brief.max_volume())
    _volumeMessage = l.ticketVolumeAboveMax(formatLots(_in.brief.max_volume()));
  else if (*v % step != 0) _volumeMessage = l.ticketVolumeOffStep(formatLots(step));
  else _volumeMessage.clear();
  ok = _volumeMessage.isEmpty();
  if (_kind == Kind::pending) {
    const QuotePtr q = quote();
    _priceMessage.clear();
    if (price <= 0) _priceMessage = l.ticketPriceNeeded();
    else if (q) {
      // A limit waits for a better price, a stop for a worse one.
      const int64_t market = side == v0::SIDE_BUY ? q->ask : q->bid;
      const bool limit = _pendingType == v0::ORDER_TYPE_BUY_LIMIT || _pendingType == v0::ORDER_TYPE_SELL_LIMIT;
      const bool below = price < market;
      // A buy limit must lie below the ask and a buy stop above it; for sells against the bid it
      // is the reverse. With an ask of 108500, a buy limit at 108400 passes and one at 108600 does
      // not. A price equal to the market is refused for each type.
      const bool wanted = side == v0::SIDE_BUY ? (limit ? below : !below) : (limit ? !below : below);
      if (!wanted || price == market) _priceMessage = l.ticketPriceWrongSide();
    }
    ok = ok && _priceMessage.isEmpty();
  }
  _slMessage = stopMessage(true, side, price, _sl).value_or(QString());
  _tpMessage = stopMessage(false, side, price, _tp).value_or(QString());
  ok = ok && _slMessage.isEmpty() && _tpMessage.isEmpty();
  if (_volumeField) {
    // Set even when empty: sync() writes only a non-empty tooltip, so this is what removes an old
    // one.
    _volumeField->setToolTip(_volumeMessage);
  }
  sync();
  return ok;
}

// Sends a market order for the pressed tile. The blocking reason is asked again here and not taken
// from how the tile was last drawn.
void OrderTicket::press(v0::Side side) {
  if (_phase != Phase::form || _kind != Kind::market || reason()) return;
  const QuotePtr q = quote();
  if (!q) return;
  // Read once from one quote, so the price that was checked is the price sent even if a newer
  // quote arrives.
  const int64_t price = side == v0::SIDE_SELL ? q->bid : q->ask;
  if (!validate(side, price)) return;
  v0::NewOrder order;
  order.set_symbol(symbol().toStdString());
  order.set_side(side);
  order.set_type(v0::ORDER_TYPE_MARKET);
  // A successful validate() means the text holds a volume, so the optional is not empty.
  order.set_volume(*volume());
  order.set_price(price);
  order.set_sl(_sl);
  order.set_tp(_tp);
  // Set before submit(), whose first sync() draws the pressed tile as sending.
  _sendingSide = side;
  submit(std::move(order));
}

// The pending counterpart of press(): the side comes from the order type and the price from the
// field, so no quote is read here.
void OrderTicket::placePending() {
  if (_phase != Phase::form || _kind != Kind::pending || reason()) return;
  const v0::Side side = pendingSide();
  if (!validate(side, _price)) return;
  v0::NewOrder order;
  order.set_symbol(symbol().toStdString());
  order.set_side(side);
  order.set_type(_pendingType);
  order.set_volume(*volume());
  order.set_price(_price);
  order.set_sl(_sl);
  order.set_tp(_tp);
  _sendingSide = side;
  submit(std::move(order));
}

void OrderTicket::submit(v0::NewOrder order) {
  if (!_in.outbox) return;
  // Leaving the form phase is what stops a second press from sending again, since press() and
  // placePending() both require that phase.
  _phase = Phase::sending;
  sync();
  // Everything is passed as a parameter, not captured. The lambda object is gone once this
  // statement ends, while the coroutine runs on; parameters live in the coroutine's own frame.
  [](OrderTicket* self, OrderOutbox* outbox, v0::NewOrder order, QkLifeToken life) -> QCoro::Task<void> {
    std::optional<OutboxEntry> entry;
    // A failed write is logged and leaves `entry` empty, which the code below treats like an
    // outbox that returned none.
    try {
      auto submitting = outbox->submitOrder(std::move(order));
      entry = co_await std::move(submitting);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("%1 (while writing a NewOrder to the outbox)").arg(QString::fromUtf8(e.what())));
    }
    // The ticket may have been closed during the wait, so `self` must not be touched before this
    // test.
    if (!life) co_return;
    self->_sendingSide.reset();
    if (!entry) {
      self->_outcome.reset();
      self->_phase = Phase::result;
      self->reshape();
      co_return;
    }
    self->_sentKey = entry->key;
    // Called directly because the entry may already have changed before its key was known here,
    // and those signals found nothing to follow.
    self->follow();
  }(this, _in.outbox, std::move(order), _life.token());
}

// Moves the ticket to the result once its own order has something to show. It runs on each change
// of the outbox, for other orders too, so it goes by the remembered key and returns early when
// nothing concerns this ticket.
void OrderTicket::follow() {
  if (!_sentKey || !_in.outbox || _phase == Phase::form) return;
  auto entry = _in.outbox->entry(*_sentKey);
  if (!entry) return;
  const OutboxDisplay shown = _in.outbox->displayOf(*entry);
  const bool settled = entry->state == OutboxState::confirmed || entry->state == OutboxState::rejected;
  // A card also appears before the order is settled, once the outbox shows it as being checked or
  // of unknown status. Until then the ticket stays in the sending phase.
  const bool showCard = settled || shown == OutboxDisplay::checking || shown == OutboxDisplay::statusUnknown;
  if (!showCard) return;
  // Keeps the card while state and display match the stored outcome. Otherwise each outbox change
  // would rebuild it and could move the focus.
  if (_phase == Phase::result && _outcome && _outcome->state == entry->state &&
      _in.outbox->displayOf(*_outcome) == shown)
    return;
  _outcome = entry;
  _sendingSide.reset();
  _phase = Phase::result;
  reshape();
}

void OrderTicket::newOrder() {
  _phase = Phase::form;
  _outcome.reset();
  // Forgetting the key keeps later news of the old order from bringing its card back. Typed
  // volume, price and stops are kept for the next order.
  _sentKey.reset();
  _sendingSide.reset();
  reshape();
}

// Tries three ways in turn: the opener's own callback, the side panel around the ticket, then the
// route that holds it.
void OrderTicket::closeTicket() {
  if (_in.close) {
    _in.close();
    return;
  }
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    // Finds the panel by the object name that TicketPanelRoute sets on itself, so the two strings
    // must stay equal. The call is queued, which lets the click being handled finish before the
    // panel starts to close.
    if (w->objectName() == QLatin1String("order-ticket-panel")) {
      QMetaObject::invokeMethod(w, "dismiss", Qt::QueuedConnection);
      return;
    }
  }
  popOwnRoute(this);
}

// ---- the panel without a dock ----

namespace {

// A side panel over the whole window: it dims what lies behind, slides its body in from the right
// edge and deletes itself once dismissed.
class TicketPanelRoute : public QWidget {
  Q_OBJECT
 public:
  TicketPanelRoute(QWidget* window, const std::function<QWidget*(QWidget*)>& builder, Clock* clock)
      : QWidget(window), _clock(clock) {
    setObjectName(QStringLiteral("order-ticket-panel"));
    setGeometry(window->rect());
    // The route is a plain child and does not follow the window's size by itself; eventFilter()
    // does that from here.
    window->installEventFilter(this);
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("order-ticket-panel-body"));
    _panel->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(_panel);
    column->setContentsMargins(0, 0, 0, 0);
    if (QWidget* content = builder(_panel)) column->addWidget(content);
    _anim = new QVariantAnimation(this);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _shown = v.toDouble();
      place();
      update();
    });
    show();
    raise();
    slideTo(1, std::chrono::milliseconds(240), {});
  }

  // Called by name from closeTicket(), so it has to stay invokable. The flag makes repeated calls
  // harmless while the panel slides out.
  Q_INVOKABLE void dismiss() {
    if (_closing) return;
    _closing = true;
    slideTo(0, std::chrono::milliseconds(200), [this] { deleteLater(); });
  }
  double shown() const { return _shown; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parent() && e->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
      place();
    }
    return false;
  }
  void mousePressEvent(QMouseEvent* e) override {
    // A press on the dimmed part closes the panel; one inside the body's area does not.
    if (!_panel->geometry().contains(e->position().toPoint())) dismiss();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor scrim = QkStyleContext::qk(this).color(QkColorRole::scrim);
    // The dimming grows and fades with the slide: at _shown 0.5 it has half its full strength.
    scrim.setAlphaF(scrim.alphaF() * _shown);
    p.fillRect(rect(), scrim);
    p.fillRect(_panel->geometry(), QkStyleContext::qk(this).color(QkColorRole::surface));
  }
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  // In a window 1000 wide the body starts at x = 1000, just outside, reaches 828 at half way and
  // rests at 656.
  void place() { _panel->setGeometry(int(width() - 344 * _shown), 0, 344, height()); }
  void slideTo(double target, std::chrono::milliseconds d, std::function<void()> done) {
    _anim->stop();
    // With reduced motion the end state applies at once and `done` still runs, so a dismissed
    // panel is deleted in this case too.
    if (QkMotion::reduceMotion()) {
      _shown = target;
      place();
      update();
      if (done) done();
      return;
    }
    // Starts from the present position, so a panel dismissed while still opening turns back
    // without a jump.
    _anim->setStartValue(_shown);
    _anim->setEndValue(target);
    _anim->setDuration(int(d.count()));
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    // An earlier slide's `done` must not run at the end of this one.
    disconnect(_finished);
    if (done) _finished = connect(_anim, &QVariantAnimation::finished, this, done);
    _anim->start();
  }
  Clock* _clock;
  QWidget* _panel;
  QVariantAnimation* _anim;
  QMetaObject::Connection _finished;
  // How far the panel is out, from 0 (hidden) to 1 (fully shown); position and dimming both derive
  // from it.
  double _shown = 0;
  bool _closing = false;
};

}  // namespace

QWidget* showOrderTicketPanel(QWidget* context, const std::function<QWidget*(QWidget* parent)>& builder,
                              Clock* clock) {
  if (!context) return nullptr;
  // The window owns the route as its parent, and the route deletes itself after dismiss(), so the
  // caller must not delete it or count on the pointer afterwards.
  auto* route = new TicketPanelRoute(context->window(), builder, clock);
  // On the window, outside the root's scope: it speaks its opener's language.
  LocalizationScope::openedFrom(route, context);
  return route;
}

QkRoute* showOrderTicketSheet(QWidget* context, const std::function<QWidget*(QWidget* parent)>& builder) {
  if (!context) return nullptr;
  QkSheetOptions options;
  options.elevation = 12;
  options.isScrollControlled = true;
  // Leaves 56 pixels of the window uncovered: a window 800 high allows 744. The maximum with 0
  // keeps a very low window from giving a negative height.
  options.constraints = QSize(640, std::max(0, context->window()->height() - 56));
  return showQkSheet(context, builder, options);
}

}  // namespace qk

#include "order_ticket.moc"
