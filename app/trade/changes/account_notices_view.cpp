/*
 * Shows the account notices as a column of banners, lines and cards above an optional child
 * widget, and the stop-out in a sheet. The widgets are mostly made once; _apply() then sets their
 * texts, dismiss actions and visibility from the controller's state and the two order stores.
 * Store and controller signals only mark a frame update dirty, while a text change or a new
 * controller applies directly. Dismiss buttons call back into the controller or store, whose
 * change signal brings the view up to date. Callbacks that can outlive the view hold a life token,
 * which the destructor ends.
 */
#include "trade/changes/account_notices_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/frame_clock.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "l10n/sentence_join.h"
#include "l10n/texts_at.h"
#include "market/lot_format.h"
#include "qk_ui/components/display_rate_gate.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/changes/held_order_card.h"
#include "trade/changes/held_orders_store.h"
#include "trade/changes/trading_disabled_banner.h"
#include "trade/ticket/order_formats.h"

namespace qk {

// A banner or a line on its background: inset, text, dismiss button. Made
// once; its text and dismiss action are set in place.
class NoticeLine : public QWidget {
 public:
  // The key names the line and, with a suffix, its text and dismiss button. A banner gets 8 above
  // and below and its cross at the top beside wrapped text; a plain line gets 4 and a centred
  // cross.
  NoticeLine(const QString& key, bool banner, bool warning, QWidget* parent) : QWidget(parent), _warning(warning) {
    setObjectName(key);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, banner ? 8 : 4, 12, banner ? 8 : 4);
    h->setSpacing(10);
    _label = new QkTextView(QString(),
                            banner ? QkText::ui(13, {.height = 1.45, .weight = warning ? 700 : 400}) : QkText::ui(13),
                            warning ? QkColorRole::warning : QkColorRole::textPrimary, this);  // plain text
    _label->setObjectName(key + QStringLiteral("-text"));
    h->addWidget(_label, 1);
    _close = new QkIconButton(QkGlyph::close, QString(), this);
    _close->setObjectName(key + QStringLiteral("-dismiss"));
    // A warning banner's cross takes its warning colour.
    if (warning) _close->setContentRole(QkColorRole::warning);
    h->addWidget(_close, 0, banner ? Qt::AlignTop : Qt::Alignment());
  }
  void setKeys(const QString& textKey, const QString& dismissKey) {
    _label->setObjectName(textKey);
    _close->setObjectName(dismissKey);
  }
  void setText(const QString& text) {
    // Skipping equal text matters because every pass of the view's _apply() may set it again.
    if (_label->plainText() != text) _label->setText(text);
  }
  // Set again on each update, so that a language change reaches both the tooltip and the
  // accessible label.
  void setDismiss(const QString& tooltip, std::function<void()> dismiss) {
    _close->setToolTip(tooltip);
    _close->setSemanticLabel(tooltip);
    _close->setOnPressed(std::move(dismiss));
  }
  QkTextView* label() const { return _label; }
  // The cast holds because the constructor installs a QHBoxLayout; giving the line another kind of
  // layout would break it.
  QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The colours are looked up at every paint, so a repaint is enough to pick up another theme.
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(_warning ? t.warningBanner() : t.surfaceRaised));
  }

 private:
  bool _warning;
  QkTextView* _label;
  QkIconButton* _close;
};

// A position the server closed: one line per notice, kept by position id.
class ClosedPositionLine : public NoticeLine {
 public:
  ClosedPositionLine(const ClosedPositionNotice& n, std::function<void(uint64_t)> dismiss, QWidget* parent)
      : NoticeLine(QStringLiteral("closed-position-%1").arg(n.positionId), false, false, parent),
        _dismiss(std::move(dismiss)) {
    const QString id = QString::number(n.positionId);
    // Replaces the names given by the base class: for position 7, closed-position-7-text becomes
    // closed-position-text-7.
    setKeys(QStringLiteral("closed-position-text-") + id, QStringLiteral("closed-position-dismiss-") + id);
    set(n);
  }
  void set(const ClosedPositionNotice& n) {
    const AppLocalizations& l = textsAt(this);
    const QString side = n.side == v0::SIDE_SELL ? l.tradeSell() : l.tradeBuy();
    const QString head = n.symbol + QStringLiteral(" ") + side + QStringLiteral(" ") + formatLots(n.volume);
    // Price and money fall back to a dash separately: the price needs the symbol's digits, the
    // money a non-empty currency.
    const QString price = n.digits ? formatScaledPrice(n.closePrice, int(*n.digits)) : QStringLiteral("\u2014");
    const QString money = n.currency && !n.currency->isEmpty()
                              ? formatMoney(n.profit, *n.currency) + QStringLiteral(" ") + *n.currency
                              : QStringLiteral("\u2014");
    QString text;
    switch (n.reason) {
      case v0::CLOSE_REASON_SL: text = l.noticeClosedBySl(head, price, money); break;
      case v0::CLOSE_REASON_TP: text = l.noticeClosedByTp(head, price, money); break;
      case v0::CLOSE_REASON_EXPIRY: text = l.noticeClosedOnExpiry(head, price, money); break;
      default:
        // Only dealer closes are expected here, as the controller lets through no reason beyond
        // the three above and that one. The wording differs between the public demo and other use.
        text = demoWords(this, l.noticeClosedByBroker(head, price, money), l.noticeClosedByStaff(head, price, money));
        break;
    }
    setText(text);
    const uint64_t id = n.positionId;
    auto dismiss = _dismiss;
    // The action copies the callback and the id and does not capture the line, so it depends on
    // nothing the line owns.
    setDismiss(l.noticeDismiss(), [dismiss, id] { if (dismiss) dismiss(id); });
  }

 private:
  std::function<void(uint64_t)> _dismiss;
};

// A triggered pending order's note, kept by order id.
class TriggeredOrderLine : public NoticeLine {
 public:
  // `dismiss` gets the note's client order id and its order id (for a note
  // known only from the gateway, which has no client id).
  TriggeredOrderLine(const TriggeredOrderPtr& note, std::function<void(const QString&, uint64_t)> dismiss,
                     QWidget* parent)
      : NoticeLine(QStringLiteral("triggered-order-%1").arg(note->order.orderId), false, false, parent),
        _dismiss(std::move(dismiss)) {
    const QString id = QString::number(note->order.orderId);
    setKeys(QStringLiteral("triggered-order-text-") + id, QStringLiteral("triggered-order-dismiss-") + id);
    set(note);
  }
  void set(const TriggeredOrderPtr& note) {
    const AppLocalizations& l = textsAt(this);
    setText(triggeredOrderText(l, *note, PublicDemoScope::isOn(this)));
    const QString key = note->order.clientOrderId;
    const uint64_t orderId = note->order.orderId;
    auto dismiss = _dismiss;
    // Both ids are passed on because a note known only from the gateway has an empty client id and
    // can be found by its order id alone.
    setDismiss(l.noticeDismiss(), [dismiss, key, orderId] { if (dismiss) dismiss(key, orderId); });
  }

 private:
  std::function<void(const QString&, uint64_t)> _dismiss;
};

// The margin-warning banner's live level, no faster than the display rate.
class MarginWarningBody : public QWidget {
 public:
  MarginWarningBody(QWidget* parent) : QWidget(parent) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    _text = new QkTextView(QString(), QkText::ui(13, {.height = 1.45, .weight = 700}), QkColorRole::warning, this);
    _text->setObjectName(QStringLiteral("margin-warning-banner-text"));
    l->addWidget(_text);
  }
  // Follows `account` from now on; none: shows nothing. The first figures
  // show at once, later ones at the display rate.
  void setSource(Observable<std::shared_ptr<const v0::AccountUpdate>>* account) {
    // The second condition lets the very first call through even with no account, when both
    // pointers are null but the rate gate has not been made.
    if (account == _source && _rated) return;
    // Without this, the former account's signals would go on driving the gate made for the new
    // one.
    disconnect(_listener);
    delete _rated;
    _source = account;
    // A new gate for each source means that no figures held for the former account can appear
    // under the new one.
    _rated = new DisplayRated<std::shared_ptr<const v0::AccountUpdate>>(
        account ? account->value() : nullptr,
        [this](QWidget*, const std::shared_ptr<const v0::AccountUpdate>& a) { _show(a); }, this);
    // The gate serves only for its timing; the text is shown by _text.
    _rated->hide();
    if (account) {
      _listener = connect(account, &ObservableBase::changed, this, [this] {
        if (_source && _rated) _rated->setValue(_source->value());
      });
    }
  }
  void setCallLevel(int pct) {
    if (_callLevelPct == pct) return;
    _callLevelPct = pct;
    // Rebuilds the text from the last figures shown, so a new call level does not wait for the
    // next account update.
    _show(_shown);
  }
  // Needed after a language change, when neither the figures nor the call level differ and nothing
  // else would rebuild the sentence.
  void retext() { _show(_shown); }
  bool hasText() const { return !_text->plainText().isEmpty(); }
  std::function<void()> changed;

 private:
  // Remembers the figures and turns them into text, which is empty without an account or with zero
  // margin. The view hides the banner when this text is empty.
  void _show(const std::shared_ptr<const v0::AccountUpdate>& a) {
    _shown = a;
    const bool had = hasText();
    if (!a || a->margin() == 0) {
      _text->setText(QString());
    } else {
      const QString text = textsAt(this).noticeMarginLevel(formatMarginLevelPercent(a->margin_level_bp()), _callLevelPct);
      if (_text->plainText() != text) _text->setText(text);
    }
    // Reports only a switch between empty and filled, as that alone affects the banner's
    // visibility. A level moving from one figure to another leaves the rest of the view alone.
    // When _apply() itself causes the switch, the extra pass it requests finds the same text and
    // ends there.
    if (had != hasText() && changed) changed();
  }
  int _callLevelPct = 0;
  QkTextView* _text;
  DisplayRated<std::shared_ptr<const v0::AccountUpdate>>* _rated = nullptr;
  QPointer<Observable<std::shared_ptr<const v0::AccountUpdate>>> _source;
  QMetaObject::Connection _listener;
  std::shared_ptr<const v0::AccountUpdate> _shown;
};

namespace {
}  // namespace

// Joins two sentences: what the order was, and what became of it. An order without details is
// named by its id alone, and prices become a dash when the digits are unknown.
QString triggeredOrderText(const AppLocalizations& l, const TriggeredOrder& note, bool demo) {
  const DisplayPendingOrder& o = note.order;
  auto price = [&](int64_t v) { return note.digits ? formatScaledPrice(v, int(*note.digits)) : QStringLiteral("\u2014"); };
  QString description;
  if (o.described) {
    const QString type = pendingTypeLabel(l, o.type);
    description = l.noticeTriggeredOrder(o.symbol, type, formatLots(o.volume), price(o.price));
  } else {
    description = l.tradeOrderNoDetails(QString::number(o.orderId));
  }
  QString outcome;
  switch (note.state) {
    case TriggeredState::routed: outcome = l.tradePendingConfirmation(); break;
    case TriggeredState::rejected:
      // A timeout at the liquidity provider has its own wording; every other code goes through the
      // shared sentences, which depend on the demo setting.
      outcome = l.noticeNotFilled(note.rejectCode == v0::REJECT_CODE_LP_TIMEOUT ? l.noticeLpTimeout()
                                                                                : rejectCodeSentence(l, note.rejectCode, demo));
      break;
    case TriggeredState::partlyFilled: {
      // The lots are the filled part and the price is the fill price, not the volume and price the
      // order was placed with, which the description already gives.
      const QString lots = formatLots(note.filledVolume);
      outcome = isSellType(o.type) ? l.orderTicketSold(lots, o.symbol, price(note.fillPrice))
                                   : l.orderTicketBought(lots, o.symbol, price(note.fillPrice));
      break;
    }
  }
  return SentenceJoin::joinSentences(l, {SentenceJoin::endSentence(l, description), outcome});
}

AccountNoticesView::AccountNoticesView(AccountNoticesViewInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("account-notices-view"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _column = new QWidget(this);
  _column->setObjectName(QStringLiteral("account-notices-column"));
  _columnLayout = new QVBoxLayout(_column);
  _columnLayout->setContentsMargins(0, 0, 0, 0);
  _columnLayout->setSpacing(0);
  outer->addWidget(_column);
  if (_in.child) {
    _in.child->setParent(this);
    // The child takes all the spare height, so the notices above it use no more than they need.
    outer->addWidget(_in.child, 1);
  }
  // Must exist before _make() and the connections below, whose callbacks mark it dirty. _make() in
  // turn must come before setController(), which uses the warning body and applies the state to
  // the finished widgets.
  _update = std::make_unique<QkFrameUpdate>(this, [this] { _apply(); }, _in.frames);
  _make();
  if (_in.pendingOrders) {
    _listeners << connect(&_in.pendingOrders->triggered(), &ObservableBase::changed, this,
                          [this] { _update->markDirty(); });
  }
  if (_in.heldOrders) {
    _listeners << connect(&_in.heldOrders->cards(), &ObservableBase::changed, this, [this] { _update->markDirty(); });
  }
  setController(_in.controller);
  qkFollowTexts(this, [this] { _apply(); });
}

// Ends the tokens first, so that frame callbacks, sheet closings and button actions still pending
// do not touch the view.
AccountNoticesView::~AccountNoticesView() { _life.end(); }

// Runs a pending update now instead of with the next frame.
void AccountNoticesView::flush() { _update->flush(); }

void AccountNoticesView::setController(AccountNoticesController* controller) {
  disconnect(_stateListener);
  _in.controller = controller;
  // Serials are counted per controller, so the first stop-out of a new controller has serial 1
  // again and would look already shown if the old value stayed.
  _lastStopOut.reset();
  if (controller) {
    _stateListener = connect(&controller->state(), &ObservableBase::changed, this, [this] {
      // Several publications from one message end in a single update of the widgets. The stop-out
      // is checked on each signal instead, as it opens a sheet and is no part of the column.
      _update->markDirty();
      _maybeShowStopOutSheet();
    });
  }
  // Comes before _apply(), which asks the body whether it has text to decide on the banner.
  _marginWarningBody->setSource(controller ? &controller->account() : nullptr);
  _apply();
  // The controller may have held a stop-out before the view was attached, for which no signal will
  // come.
  _maybeShowStopOutSheet();
}


void AccountNoticesView::_make() {
  // Top to bottom, each made once: the banners, the trading-disabled slot,
  // the closed-position and triggered-order lines, the held-order cards.
  _marginCall = new NoticeLine(QStringLiteral("margin-call-banner"), true, true, _column);
  _marginWarning = new NoticeLine(QStringLiteral("margin-warning-banner"), true, true, _column);
  // The warning's text follows the live figures.
  QkTextView* placeholder = _marginWarning->label();
  _marginWarningBody = new MarginWarningBody(_marginWarning);
  // replaceWidget() hands the replaced layout item to the caller, so it is deleted here; the label
  // itself lives on as a child of the line.
  delete _marginWarning->row()->replaceWidget(placeholder, _marginWarningBody);  // the old item
  // The body's own text uses the same object name, and clearing this one keeps a lookup by name
  // from finding the hidden label.
  placeholder->setObjectName(QString());
  placeholder->hide();
  // The body gains or loses its text outside _apply(), so the banner's visibility has to be worked
  // out again.
  _marginWarningBody->changed = [this] { _update->markDirty(); };
  _tradingSlot = new QWidget(_column);
  _tradingSlot->setObjectName(QStringLiteral("trading-disabled-banner-slot"));
  auto* slot = new QVBoxLayout(_tradingSlot);
  slot->setContentsMargins(0, 0, 0, 0);
  _negativeBalance = new NoticeLine(QStringLiteral("negative-balance-banner"), true, false, _column);
  _closesColumn = new QkKeyedColumn(_column);
  _closesColumn->setObjectName(QStringLiteral("closed-position-lines"));
  _triggeredColumn = new QkKeyedColumn(_column);
  _triggeredColumn->setObjectName(QStringLiteral("triggered-order-lines"));
  // A maximum vertical policy keeps the line columns at their content's height when there is room
  // to spare.
  for (QkKeyedColumn* c : {_closesColumn, _triggeredColumn}) c->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  const QkLifeToken life = _life.token();
  _closes = std::make_unique<QkKeyedRows<ClosedPositionNotice, ClosedPositionLine, uint64_t>>(
      _closesColumn, [this, life](const ClosedPositionNotice& n, QWidget* parent) {
        return new ClosedPositionLine(n, [this, life](uint64_t id) {
          // Reads the controller at the time of the press, so lines made earlier act on the one
          // set last.
          if (life && _in.controller) _in.controller->dismissClose(id);
        }, parent);
      });
  // Guarded because the store is not owned here and may be destroyed while its lines are still on
  // screen.
  QPointer<PendingOrdersStore> pending(_in.pendingOrders);
  _triggered = std::make_unique<QkKeyedRows<TriggeredOrderPtr, TriggeredOrderLine, uint64_t>>(
      _triggeredColumn, [pending](const TriggeredOrderPtr& note, QWidget* parent) {
        return new TriggeredOrderLine(note, [pending](const QString& key, uint64_t orderId) {
          if (pending) pending->dismissInFlight(key, orderId);
        }, parent);
      });
  // The order of this list is the order on screen. Everything starts hidden, and _apply() shows
  // what the state calls for.
  for (QWidget* w : {static_cast<QWidget*>(_marginCall), static_cast<QWidget*>(_marginWarning), _tradingSlot,
                     static_cast<QWidget*>(_negativeBalance), static_cast<QWidget*>(_closesColumn),
                     static_cast<QWidget*>(_triggeredColumn)}) {
    _columnLayout->addWidget(w);
    w->hide();
  }
  // The cards exist only together with a store, which _apply() relies on when it reads the store
  // after checking only the cards.
  if (_in.heldOrders) {
    _held = new HeldOrderCards(*_in.heldOrders, _in.clock, _column);
    _columnLayout->addWidget(_held);
    _held->hide();
  }
}

void AccountNoticesView::_apply() {
  AccountNoticesController* c = _in.controller;
  // A copy, because the controller replaces its state on each publication. Without a controller an
  // empty state stands in and clears its notices.
  const AccountNoticesState state = c ? c->current() : AccountNoticesState{};
  const AppLocalizations& l = textsAt(this);
  const QString dismiss = l.noticeDismiss();
  const QkLifeToken life = _life.token();
  // Wraps a dismiss method so that it runs on the controller current at the press, and not at all
  // once the view is gone.
  auto onController = [this, life](void (AccountNoticesController::*action)()) {
    return [this, life, action] {
      if (life && _in.controller) (_in.controller->*action)();
    };
  };

  const bool call = state.marginCall && !state.marginCall->dismissed;
  if (call) {
    const QString level = formatMarginLevelPercent(state.marginCall->marginLevelBp);
    _marginCall->setText(demoWords(this, l.noticeMarginCall(level), l.noticeMarginCallDemo(level)));
    _marginCall->setDismiss(dismiss, onController(&AccountNoticesController::dismissMarginCall));
  }
  _marginCall->setVisible(call);

  // A margin call hides the warning even after it was dismissed. So with both present and the call
  // dismissed, neither banner shows until the call is cleared.
  const bool warning = state.marginWarning && !state.marginWarning->dismissed && !state.marginCall && c;
  if (warning) {
    _marginWarningBody->setCallLevel(state.marginWarning->callLevelPct);
    // Called as well because setCallLevel() returns early when the level is the same, which would
    // leave the old language standing.
    _marginWarningBody->retext();
    _marginWarning->setDismiss(dismiss, onController(&AccountNoticesController::dismissMarginWarning));
  }
  _marginWarning->setVisible(warning && _marginWarningBody->hasText());  // nothing without figures or margin

  // Stays set after trading is enabled again, so the banner is told to go and keeps its slot until
  // it reports back through _onTradingBannerGone(). Clearing it here would hide the slot at once.
  if (state.tradingDisabled) _tradingBannerShown = true;
  if (_tradingBannerShown) {
    if (!_tradingBanner) {
      _tradingBanner = new TradingDisabledBanner(
          state.tradingDisabled, [this, life] { if (life) _onTradingBannerGone(); }, _in.desktop,
          _in.clock, _in.frames, _tradingSlot);
      _tradingSlot->layout()->addWidget(_tradingBanner);
    } else {
      _tradingBanner->setShown(state.tradingDisabled);
    }
  }
  _tradingSlot->setVisible(_tradingBannerShown);

  if (state.negativeBalanceReset) {
    _negativeBalance->setText(l.noticeNegativeBalance());
    _negativeBalance->setDismiss(dismiss, onController(&AccountNoticesController::dismissNegativeBalanceReset));
  }
  _negativeBalance->setVisible(state.negativeBalanceReset);

  _closes->setItems(state.closes, [](const ClosedPositionNotice& n) { return n.positionId; });
  _closesColumn->setVisible(_closes->count() > 0);

  static const std::vector<TriggeredOrderPtr> none;
  const TriggeredList notes = _in.pendingOrders ? _in.pendingOrders->triggered().value() : nullptr;
  // Without a store or a list the rows get an empty one, which leaves no lines behind.
  _triggered->setItems(notes ? *notes : none, [](const TriggeredOrderPtr& n) { return n->order.orderId; });
  _triggeredColumn->setVisible(_triggered->count() > 0);

  bool held = false;
  if (_held) {
    const HeldCards cards = _in.heldOrders->cards().value();
    held = cards && !cards->empty();
    _held->setCards(cards);
    _held->setVisible(held);
  }
  // Asks isVisibleTo() since isVisible() is false for any child of a hidden column: a warning on
  // its own could then never bring the column back.
  _column->setVisible(call || _marginWarning->isVisibleTo(_column) || _tradingBannerShown ||
                      state.negativeBalanceReset || _closes->count() > 0 || _triggered->count() > 0 || held);
}

void AccountNoticesView::_onTradingBannerGone() {
  // Trading may have been disabled again while the banner was leaving, and then the slot must
  // stay.
  if (!_in.controller || _in.controller->current().tradingDisabled) return;
  _tradingBannerShown = false;
  _apply();
}

// Opens one sheet per stop-out notice, told apart by serial, since two events can carry the same
// position ids.
void AccountNoticesView::_maybeShowStopOutSheet() {
  if (!_in.controller) return;
  const auto& stopOut = _in.controller->current().stopOut;
  if (!stopOut || (_lastStopOut && *_lastStopOut == stopOut->serial)) return;
  // Recorded before the frame is requested, so further state changes in the meantime do not queue
  // a second sheet.
  _lastStopOut = stopOut->serial;
  // The reference points into the controller's state, which may be replaced before the frame
  // comes, so the callback carries its own copy.
  const StopOutNotice notice = *stopOut;
  FrameClock& frames = _in.frames ? *_in.frames : FrameClock::instance();
  // Waiting for a frame keeps the sheet from opening inside a signal handler or the view's
  // constructor, where the view is not on screen yet.
  frames.requestFrameCallback([this, life = _life.token(), notice] {
    if (life && isVisible()) _showStopOutSheet(notice);
  });
}

QList<QkRoute*> AccountNoticesView::openSheets() const {
  QList<QkRoute*> open;
  for (const auto& s : _sheets)
    if (s && !s->isClosing()) open << s;
  return open;
}

// Builds the sheet with one line per closed position and ties its closing to the controller. The
// texts are bound to the language, so an open sheet follows a change by itself.
void AccountNoticesView::_showStopOutSheet(const StopOutNotice& notice) {
  QkSheetOptions options;
  options.isScrollControlled = true;
  QkRoute* route = showQkSheet(
      this,
      [notice](QWidget* parent) -> QWidget* {
        auto* sheet = new QWidget(parent);
        sheet->setObjectName(QStringLiteral("stop-out-sheet"));
        auto* col = new QVBoxLayout(sheet);
        col->setContentsMargins(20, 20, 20, 12);
        col->setSpacing(10);
        auto* title = new QkTextView(QString(), QkText::ui(18, {.weight = 700}), QkColorRole::warning, sheet);
        qkBindText(title, [](const AppLocalizations& l) { return l.noticeStopOutTitle(); });
        title->setObjectName(QStringLiteral("stop-out-sheet-title"));
        col->addWidget(title);
        auto* body = new QkTextView(QString(), QkText::ui(13), QkColorRole::textSecondary, sheet);
        qkBindText(body, [](const AppLocalizations& l) { return l.noticeStopOutBody(); });
        col->addWidget(body);
        for (uint64_t id : notice.positionIds) {
          auto* line = new QkTextView(QString(), QkText::num(13), QkColorRole::textPrimary, sheet);
          qkBindText(line, [id](const AppLocalizations& l) { return l.quickTicketNumber(QString::number(id)); });
          line->setObjectName(QStringLiteral("stop-out-position-%1").arg(id));
          col->addWidget(line);
        }
        auto* ok = new QkButton(QString(), QkButtonVariant::primary, sheet);
        qkBindTexts(ok, [ok](const AppLocalizations& l) { ok->setLabel(l.noticeStopOutOk()); });
        ok->setObjectName(QStringLiteral("stop-out-sheet-ok"));
        QPointer<QWidget> place(sheet);
        // Closes the route this sheet belongs to, found from the sheet's own widget; the guard
        // covers a press after the sheet is gone.
        ok->setOnPressed([place] { if (place) popOwnRoute(place); });
        col->addWidget(ok, 0, Qt::AlignRight);
        return sheet;
      },
      options);
  _sheets << route;
  // The dismissal hangs on the closing and not on the button, so the notice is also cleared when
  // the sheet is closed in another way.
  route->onClosed([this, life = _life.token()](std::optional<QVariant>) {
    if (life && _in.controller) _in.controller->dismissStopOut();
  });
}

}  // namespace qk
