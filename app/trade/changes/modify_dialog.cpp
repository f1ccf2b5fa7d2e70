/*
 * Runs the dialog that modifies an open position or a pending order, or deletes the order, and
 * then shows what became of the command. The constructor copies the target's values into working
 * fields and builds the editing page; edits change those fields and end in _refresh(), which works
 * out buttons, messages, hints and figures anew. A press goes through _submitModify() or
 * _submitDelete() to _submit(), which writes to the outbox and, once that succeeds, brings up
 * ModifyStatusContent to follow the entry by its key. The editing page is hidden meanwhile, not
 * destroyed, so going back finds the edits in place.
 */
#include "trade/changes/modify_dialog.h"
#include "core/outside_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "market/lot_format.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/changes/enter_key_tracker.h"
#include "trade/date_time_format.h"
#include "trade/order_outbox.h"
#include "trade/ticket/order_formats.h"
#include "trade/ticket/ticket_fields.h"

namespace qk {

namespace {

const QString kDash = QStringLiteral("\u2014");

// Goes into the log line of _submit(), so it is not translated.
QString actionName(ModifyAction a) { return a == ModifyAction::modify ? QStringLiteral("modify") : QStringLiteral("delete"); }

// The buy colour for a "+" text, the sell colour for a "−" one, else none.
std::optional<QkColorRole> signColour(const QString& money) {
  if (money.startsWith(u'+')) return QkColorRole::buy;
  // U+2212 is the typographic minus sign, not the ASCII hyphen: a text that starts with "-" would
  // get no colour.
  if (money.startsWith(QChar(0x2212))) return QkColorRole::sell;
  return std::nullopt;
}

using TextOf = std::function<QString(const AppLocalizations&)>;

// A label whose words follow the language in force.
QkTextView* label(TextOf text, QWidget* parent, const QkTextStyle& style = QkText::ui(12, {.weight = 600}),
                  QkColorRole role = QkColorRole::textSecondary) {
  auto* v = new QkTextView(QString(), style, role, parent);
  qkBindText(v, std::move(text));
  return v;
}

QkButton* button(TextOf text, QkButtonVariant variant, QWidget* parent) {
  auto* b = new QkButton(QString(), variant, parent);
  qkBindTexts(b, [b, text = std::move(text)](const AppLocalizations& l) { b->setLabel(text(l)); });
  return b;
}

}  // namespace

QkRoute* showModifyDialog(QWidget* context, ModifyDialogInputs inputs) {
  // The tracker must be running before the dialog is built, because the constructor asks it
  // whether Enter is down.
  EnterKeyTracker::install();
  return showQkDialog(
      context, [inputs = std::move(inputs)](QWidget* parent) -> QWidget* { return new ModifyDialog(inputs, parent); },
      true);
}

// The working values are set before _make(), since the fields built there take their starting
// values from them.
ModifyDialog::ModifyDialog(ModifyDialogInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("modify-dialog"));
  // It holds the focus when opened, for its keys, but is no Tab stop: Tab
  // goes through its fields and buttons.
  setFocusPolicy(Qt::ClickFocus);
  // The Enter press that opened the dialog may still be down. Until it is released, _onKeyEvent()
  // swallows Enter, so one long press cannot both open the dialog and send a change.
  _enterHeld = EnterKeyTracker::enterDown();
  // The release goes to whatever holds the focus, which may be a field or
  // the route rather than the dialog itself.
  connect(&EnterKeyTracker::install(), &EnterKeyTracker::enterReleased, this, [this] { _enterHeld = false; });
  // Both pointers lead into the dialog's own copy of the inputs. With neither a position nor an
  // order, the values below start at 0.
  const v0::Position* p = _in.position ? &*_in.position : nullptr;
  const DisplayPendingOrder* o = _in.order ? &*_in.order : nullptr;
  _price = o ? o->price : 0;
  _sl = p ? p->sl() : (o ? o->sl : 0);
  _tp = p ? p->tp() : (o ? o->tp : 0);
  _expirationUs = o ? o->expirationUs : 0;
  _trailingPoints = p ? p->trailing_points() : 0;
  // The text is kept beside the number because the field may hold something that cannot be read as
  // points.
  _trailingText = QString::number(_trailingPoints);
  if (_in.positions) {
    _positionsListener = connect(_in.positions, &ObservableBase::changed, this, [this] { _followLiveSl(); });
  }
  _make();
  // Each part takes its own words on a language change; the hints and the
  // messages are worked out again here.
  qkBindTexts(this, [this](const AppLocalizations&) { _refresh(); });
  setFocus(Qt::OtherFocusReason);
}

ModifyDialog::~ModifyDialog() {
  // Ends the token held by a _submit() still waiting for the outbox, so that it returns without
  // touching the destroyed dialog.
  _life.end();
  disconnect(_positionsListener);
}

// Deliberately oversized: the dialog takes the room it is given, and _place() centres the card
// inside it.
QSize ModifyDialog::sizeHint() const { return {4096, 4096}; }

// ---- derived values ----

v0::Side ModifyDialog::_side() const {
  // Falls back to buy when there is no position or order to ask.
  if (_in.target == ModifyTarget::position) return _in.position ? _in.position->side() : v0::SIDE_BUY;
  return _in.order && isSellType(_in.order->type) ? v0::SIDE_SELL : v0::SIDE_BUY;
}

int ModifyDialog::_digits() const { return _in.brief ? int(_in.brief->digits()) : 0; }

// The price that stops are judged against: for a position the one given in the inputs, for an
// order the price being edited, so changing that price judges its stops again. An empty result
// means the side of a stop cannot be checked.
std::optional<int64_t> ModifyDialog::_referencePrice() const {
  if (_in.target == ModifyTarget::position) return _in.nowPrice;
  if (_price >= 1) return _price;
  return std::nullopt;
}

// Differs from the reference price in one case: an order whose edited price is below 1 offers the
// market price as the starting point for its stops.
std::optional<int64_t> ModifyDialog::_stopsSeed() const {
  if (auto r = _referencePrice()) return r;
  if (_in.order) return _in.order->currentPrice;
  return std::nullopt;
}

// A result of 0 means there is no entry price, and _hint() then shows nothing.
int64_t ModifyDialog::_entryPrice() const {
  if (_in.target == ModifyTarget::position) return _in.position ? _in.position->open_price() : 0;
  return _price;
}

// The currency from the inputs wins over that of the live account. When both are missing the
// result is empty: the P/L becomes a dash and the hints show a distance without an amount.
QString ModifyDialog::_currency() const {
  if (!_in.accountCurrency.isEmpty()) return _in.accountCurrency;
  if (_in.positions && _in.positions->value() && _in.positions->value()->account) {
    return QString::fromStdString(_in.positions->value()->account->currency());
  }
  return {};
}

// Matches by position id in the current list. Null when the list is not there or no longer holds
// the position; callers then fall back to the copy taken at opening.
DisplayPositionPtr ModifyDialog::_liveDisplay() const {
  if (!_in.positions || !_in.position || !_in.positions->value()) return nullptr;
  for (const DisplayPositionPtr& d : _in.positions->value()->positions) {
    if (d && d->position && d->position->position_id() == _in.position->position_id()) return d;
  }
  return nullptr;
}

// Points into an object that the positions list keeps alive, not the caller. Use it at once and do
// not store it or carry it across a change of the list or a co_await.
const v0::Position* ModifyDialog::_livePosition() const {
  const DisplayPositionPtr d = _liveDisplay();
  return d ? d->position.get() : nullptr;
}

// An order may be known by its number alone. The dialog then offers deletion without any fields to
// edit.
bool ModifyDialog::_described() const {
  return _in.target == ModifyTarget::position || (_in.order && _in.order->described);
}

// A stop of 0 is not set and skips the side check. With a reference of 110000, a buy's stop loss
// of 109900 passes while 110000 or 110100 fails; its take profit must be above 110000. For a sell
// both tests are mirrored. Only then does the field's own verdict count.
bool ModifyDialog::_stopValid(bool sl) const {
  const int64_t stop = sl ? _sl : _tp;
  const auto ref = _referencePrice();
  if (stop != 0 && ref) {
    const bool buy = _side() != v0::SIDE_SELL;
    const bool wrong = sl ? (buy ? stop >= *ref : stop <= *ref) : (buy ? stop <= *ref : stop >= *ref);
    if (wrong) return false;
  }
  return sl ? _slValid : _tpValid;
}

// Asks for the verdicts of the fields themselves. The side check in _stopValid() feeds the
// messages and hints and does not hold back a send.
bool ModifyDialog::_fieldsValid() const {
  if (!_slValid || !_tpValid) return false;
  if (_in.target == ModifyTarget::position) return _trailingValid;
  return _priceValid && _price > 0 && _expirationValid;
}

bool ModifyDialog::_changed() const {
  if (_in.target == ModifyTarget::position) {
    if (!_in.position) return false;
    // The stop loss is compared with the live one and counts only after an edit. Opened at 109000
    // with the live stop since moved to 109500, typing 109500 is no change, while typing 109000 is
    // one.
    const v0::Position* live = _livePosition();
    const int64_t liveSl = live ? live->sl() : _in.position->sl();
    return (_slEdited && _sl != liveSl) || _tp != _in.position->tp() ||
           _trailingPoints != _in.position->trailing_points();
  }
  if (!_in.order) return false;
  return _price != _in.order->price || _sl != _in.order->sl || _tp != _in.order->tp ||
         _expirationUs != _in.order->expirationUs;
}

// _busy keeps a second command from being written while the first is on its way to the outbox.
bool ModifyDialog::_canSend() const { return _fieldsValid() && _changed() && !_busy; }

// ---- editing ----

void ModifyDialog::_editSl(int64_t value) {
  _sl = value;
  // From here on _followLiveSl() leaves the field alone, and _submitModify() sends this value in
  // place of the live one.
  _slEdited = true;
}

void ModifyDialog::_followLiveSl() {
  if (_slEdited == false) {
    // Until the trader edits it, the stop loss follows the position, for instance when a trailing
    // stop moves it. If the position is gone from the list, the last value stays.
    if (const v0::Position* live = _livePosition(); live && live->sl() != _sl) {
      _sl = live->sl();
      if (_slField) _slField->setValue(_sl);
    }
  }
  // Needed even when the stop loss stays as it is, because the current price and the P/L come from
  // the same list.
  _refresh();
}

void ModifyDialog::pressBreakEven() {
  if (!_in.position) return;
  // Takes the focus from a field before the value is set: whatever a field may report on losing
  // the focus comes first and is overwritten below.
  if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) setFocus(Qt::OtherFocusReason);
  _editSl(_in.position->open_price());
  // Clears the verdict on a text typed earlier. Without this, an unreadable stop loss would keep
  // Modify disabled although the field now holds the open price.
  _slValid = true;
  if (_slField) _slField->setValue(_sl);
  _refresh();
}

// ---- sending ----

void ModifyDialog::_submit(ModifyAction action, std::function<QCoro::Task<OutboxEntry>()> write) {
  // One write at a time. The flag is set before _refresh(), which takes the handlers off Modify
  // and Delete while it is set.
  if (_busy) return;
  _busy = true;
  _saveFailed = false;
  _refresh();
  // The lambda captures nothing and takes everything as parameters. Parameters are copied into the
  // coroutine frame, whereas captures would die with the temporary lambda at the first suspension.
  // The write function lives in that frame too, so it outlasts the task it starts.
  [](ModifyDialog* self, QkLifeToken life, ModifyAction action,
     std::function<QCoro::Task<OutboxEntry>()> write) -> QCoro::Task<void> {
    std::optional<OutboxEntry> entry;
    // Covers both a throw from write() itself and one from the awaited task; either way entry
    // stays empty, which marks the failure below.
    try {
      auto writing = write();
      entry = co_await std::move(writing);
    } catch (...) {
      logLine(QStringLiteral("modify dialog: ") + describeError(std::current_exception()) +
              QStringLiteral(" (while writing a ") + actionName(action) + QStringLiteral(" to the outbox)"));
    }
    // The dialog may have been destroyed during the wait, so self must not be touched before this
    // check.
    if (!life) co_return;
    self->_busy = false;
    // Nothing was written: the editing page stays with its values, the failure line appears, and
    // the buttons work again because _busy is already cleared.
    if (!entry) {
      self->_saveFailed = true;
      self->_refresh();
      co_return;
    }
    // Both action and key must be set before _showPage(), which shows the status page only when it
    // has the two of them.
    self->_sentAction = action;
    self->_sentKey = entry->key;
    self->_showPage();
  }(this, _life.token(), action, std::move(write));
}

void ModifyDialog::_submitModify() {
  if (!_in.outbox) return;
  // The lambdas below take the outbox pointer and a copy of the message rather than the dialog, so
  // the write does not depend on the dialog staying open.
  OrderOutbox* outbox = _in.outbox;
  if (_in.target == ModifyTarget::position) {
    if (!_in.position) return;
    v0::ModifyPosition m;
    m.set_position_id(_in.position->position_id());
    const v0::Position* live = _livePosition();
    // The message carries the stop loss even when another value was changed. Sending the live one
    // for an untouched field avoids undoing a move made since opening: opened at 109000, now at
    // 109500, a change of the take profit sends 109500.
    m.set_sl(_slEdited ? _sl : (live ? live->sl() : _sl));
    m.set_tp(_tp);
    m.set_trailing_points(_trailingPoints);
    _submit(ModifyAction::modify, [outbox, m] { return outbox->submitModifyPosition(m); });
  } else {
    if (!_in.order) return;
    v0::ModifyOrder m;
    m.set_order_id(_in.order->orderId);
    m.set_price(_price);
    m.set_sl(_sl);
    m.set_tp(_tp);
    m.set_expiration_us(_expirationUs);
    _submit(ModifyAction::modify, [outbox, m] { return outbox->submitModifyOrder(m); });
  }
}

void ModifyDialog::_submitDelete() {
  // Does not ask _canSend(): an unreadable or unchanged field is no reason to refuse a deletion.
  // Only a write in progress stops it, inside _submit().
  if (!_in.outbox || !_in.order) return;
  OrderOutbox* outbox = _in.outbox;
  v0::CancelOrder c;
  c.set_order_id(_in.order->orderId);
  _submit(ModifyAction::remove, [outbox, c] { return outbox->submitCancel(c); });
}

void ModifyDialog::pressModify() {
  // Checked again here, so that a call which does not come from the button obeys the same rule.
  if (_canSend()) _submitModify();
}

void ModifyDialog::pressDelete() {
  // A position is not deleted from this dialog, so the call does nothing for one.
  if (_in.target == ModifyTarget::pendingOrder) _submitDelete();
}

// ---- keys and closing ----

bool ModifyDialog::_onKeyEvent(QKeyEvent* e, bool down) {
  // The keypad modifier is left out of the mask on purpose of the test below: Enter on the number
  // pad carries it and must still work like Return.
  const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (mods) {
    // Passed on, except Escape: the route above would take it as a close.
    return e->key() == Qt::Key_Escape;
  }
  if (e->key() == Qt::Key_Escape) {
    if (!down) return false;
    // A held Escape repeats; the repeats are taken but do not ask to close again.
    if (!e->isAutoRepeat()) _close();
    return true;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Repeats are swallowed, so holding Enter sends nothing further.
    if (e->isAutoRepeat()) return true;
    if (!down) {
      // A release ends the hold from opening but is still passed on. For example, Enter held since
      // opening does nothing, its release clears the flag, and the next press submits.
      _enterHeld = false;
      return false;
    }
    if (!_enterHeld) _onEnter();
    return true;
  }
  return false;
}

void ModifyDialog::_onEnter() {
  // Enter does nothing on the status page or for an order without details, so it cannot trigger a
  // deletion.
  if (_sentAction || !_described()) return;
  if (_canSend()) _submitModify();
}

void ModifyDialog::keyPressEvent(QKeyEvent* e) {
  if (_onKeyEvent(e, true)) e->accept();
  else QWidget::keyPressEvent(e);
}

void ModifyDialog::keyReleaseEvent(QKeyEvent* e) {
  if (_onKeyEvent(e, false)) e->accept();
  else QWidget::keyReleaseEvent(e);
}

void ModifyDialog::mousePressEvent(QMouseEvent* e) {
  // The dialog covers the window; a click beside its card closes it.
  if (!_frame->geometry().contains(e->position().toPoint())) _close();
  // Accepted for clicks on the card as well, so that none of them travels on to the widget behind.
  e->accept();
}

void ModifyDialog::_close() {
  if (QkRoute* route = qkEnclosingRoute(this)) {
    // A second request while the route is already closing is dropped. Without an enclosing route
    // the dialog simply hides itself.
    if (!route->isClosing()) route->close(std::nullopt);
  } else {
    hide();
  }
}

void ModifyDialog::_backToEditing() {
  // Clearing these two is what makes _showPage() choose the editing page. The status view is kept
  // for the next command.
  _sentAction.reset();
  _sentKey.reset();
  _showPage();
}

// ---- what it shows ----

QString ModifyDialog::_title(const AppLocalizations& l) const {
  return _in.target == ModifyTarget::position ? l.modifyTitlePosition() : l.modifyTitleOrder();
}

void ModifyDialog::_frameTexts(const AppLocalizations& l) {
  _frame->setCloseAction(l.modifyClose(), [this] { _close(); });
  // The same condition as in _showPage(). An order without details has its number in the title
  // while editing and the usual title once its deletion was sent.
  const bool sent = _sentAction && _sentKey && _in.outbox;
  if (sent || _described()) _frame->setTitle(_title(l));
  else _frame->setTitle(l.modifyTitleOrderNumber(QString::number(_in.order ? _in.order->orderId : 0)));
}

void ModifyDialog::_make() {
  _frame = new ModifyFrame(this);
  // The card's height depends on its body, so a change there means a new placement.
  _frame->onBodyChanged = [this] { _place(); };
  qkBindTexts(_frame, [this](const AppLocalizations& l) { _frameTexts(l); });
  _editBody = new QWidget(_frame);
  auto* body = new QVBoxLayout(_editBody);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(18);
  _frame->body()->addWidget(_editBody);
  _editButtons = new QWidget(_frame);
  auto* buttons = new QHBoxLayout(_editButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(10);
  _frame->buttons()->addWidget(_editButtons, 1);
  // _buildEditing() makes only the widgets that suit the target, and _refresh() tells by null
  // which ones exist. They must therefore be cleared before both run.
  _status = nullptr;
  _statusButtons = nullptr;
  _saveFailedLine = nullptr;
  _priceField = _slField = _tpField = nullptr;
  _slHint = _tpHint = nullptr;
  _trailing = nullptr;
  _expiration = nullptr;
  _modify = _delete = nullptr;
  _now = _pnl = _pnlBreakdown = nullptr;
  _footnote = nullptr;
  _buildEditing();
  _showPage();
  _place();
}

void ModifyDialog::_showPage() {
  // The status page is made with the first command sent and then follows
  // each later one; going back shows the editing page as it was left.
  const bool sent = _sentAction && _sentKey && _in.outbox;
  if (sent && !_status) {
    _status = new ModifyStatusContent(*_sentAction, *_sentKey, *_in.outbox, [this] { _backToEditing(); }, _frame);
    _frame->body()->addWidget(_status);
    _statusButtons = new QWidget(_frame);
    auto* row = new QHBoxLayout(_statusButtons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* done = button([](const AppLocalizations& l) { return l.modifyDone(); }, QkButtonVariant::secondary,
                        _statusButtons);
    done->setObjectName(QStringLiteral("modify-dialog-dismiss"));
    done->setOnPressed([this] { _close(); });
    row->addWidget(done);
    _frame->buttons()->addWidget(_statusButtons, 1);
  } else if (sent) {
    // The existing view is pointed at the newest command instead of being built again.
    _status->setEntry(*_sentAction, *_sentKey);
  }
  // Only the shown page's elements carry their keys.
  auto keys = [](QWidget* page, bool shown) {
    // The two pages share names: Cancel and Done are both "modify-dialog-dismiss". The hidden
    // page's names are emptied and remembered in the qkKey property, so a lookup by name finds the
    // visible widget.
    for (QWidget* w : page->findChildren<QWidget*>()) {
      const QVariant key = w->property("qkKey");
      if (!key.isValid()) {
        if (w->objectName().isEmpty()) continue;
        // Taken over once. From then on the property decides, and a name given later with
        // setObjectName() would be overwritten at the next page change.
        w->setProperty("qkKey", w->objectName());
      }
      w->setObjectName(shown ? w->property("qkKey").toString() : QString());
    }
    page->setVisible(shown);
  };
  if (_status) {
    keys(_status, sent);
    keys(_statusButtons, sent);
  }
  keys(_editBody, !sent);
  keys(_editButtons, !sent);
  // Title and state both depend on the page, so they are brought up to date after the switch.
  _frameTexts(textsAt(this));
  _refresh();
}

void ModifyDialog::_place() {
  // Centred, as high as its body needs and the window allows.
  const int w = std::min(ModifyFrame::kMaxWidth, std::max(0, width() - 48));
  // The 48 leaves a margin of 24 on either side. In a window 600 high, a card that wants 700 gets
  // 552 and starts at 24. A window smaller than the margins gives 0, not a negative size.
  const int h = std::min(_frame->sizeHint().height(), std::max(0, height() - 48));
  _frame->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void ModifyDialog::resizeEvent(QResizeEvent*) { _place(); }

void ModifyDialog::_buildEditing() {
  // The casts rely on _make() having given these two widgets exactly these layouts.
  auto* body = static_cast<QVBoxLayout*>(_editBody->layout());
  auto* buttons = static_cast<QHBoxLayout*>(_editButtons->layout());
  auto* failed = label([](const AppLocalizations& l) { return l.tradeSaveFailed(); }, _frame, QkText::ui(13),
                       QkColorRole::sell);
  failed->setObjectName(QStringLiteral("modify-dialog-save-failed"));
  // Made first so that it stands above everything else, with or without details. _refresh() shows
  // it only after a failed write.
  _saveFailedLine = failed;
  body->addWidget(failed);

  auto cancelButton = [this] {
    auto* b = button([](const AppLocalizations& l) { return l.tradeCancel(); }, QkButtonVariant::secondary, _frame);
    b->setObjectName(QStringLiteral("modify-dialog-dismiss"));
    b->setKeyCap(QStringLiteral("Esc"));
    b->setOnPressed([this] { _close(); });
    return b;
  };
  auto deleteButton = [this] {
    auto* b = button([](const AppLocalizations& l) { return l.modifyDelete(); }, QkButtonVariant::secondary, _frame);
    b->setObjectName(QStringLiteral("modify-dialog-delete"));
    // Remembered so that _refresh() can attach its handler and take it away during a write.
    _delete = b;
    return b;
  };

  // The short page: a sentence, Delete and Cancel. The early return leaves the fields and the
  // Modify button null.
  if (!_described()) {
    body->addWidget(label([](const AppLocalizations& l) { return l.modifyNoDetails(); }, _frame, QkText::ui(13),
                          QkColorRole::textPrimary));
    buttons->addWidget(deleteButton());
    buttons->addStretch(1);
    buttons->addWidget(cancelButton());
    return;
  }

  body->addWidget(_tradeBlock());
  const int digits = _digits();
  const bool isPosition = _in.target == ModifyTarget::position;

  if (!isPosition) {
    auto* group = new QWidget(_frame);
    auto* col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(label([](const AppLocalizations& l) { return l.modifyPrice(); }, group));
    TicketPriceFieldSpec spec;
    spec.digits = digits;
    spec.value = _price;
    // The new price is stored before _refresh(), because the stop checks, seeds and hints of an
    // order all start from it.
    spec.onChanged = [this](int64_t v) {
      _price = v;
      _refresh();
    };
    spec.onValidity = [this](bool ok) {
      _priceValid = ok;
      _refresh();
    };
    // The order is known to exist here: without one, _described() would have led to the short page
    // above.
    spec.seed = _in.order->currentPrice;
    spec.key = QStringLiteral("modify-dialog-price-field");
    spec.compact = true;
    _priceField = new TicketPriceField(spec, group);
    TicketPriceField* field = _priceField;
    qkBindTexts(field, [field](const AppLocalizations& l) {
      field->setTexts(QString(), l.modifyDecreasePrice(), l.modifyIncreasePrice(), QString());
      field->lineEdit()->setAccessibleName(l.modifyPrice());
    });
    col->addWidget(_priceField);
    body->addWidget(group);
  }

  auto stopGroup = [&](bool sl) {
    auto* group = new QWidget(_frame);
    auto* col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* head = new QHBoxLayout;
    const TextOf name = [sl](const AppLocalizations& l) { return sl ? l.modifyStopLoss() : l.modifyTakeProfit(); };
    head->addWidget(label(name, group), 1);
    // Break-even is offered for a position's stop loss alone, since it needs the price at which
    // the position was opened.
    if (sl && isPosition) {
      auto* be = new ModifyLinkButton(QString(), [this] { pressBreakEven(); }, group);
      qkBindTexts(be, [be](const AppLocalizations& l) { be->setLabel(l.modifyBreakEven()); });
      be->setObjectName(QStringLiteral("modify-dialog-break-even"));
      head->addWidget(be);
    }
    col->addLayout(head);
    TicketPriceFieldSpec spec;
    spec.digits = digits;
    spec.value = sl ? _sl : _tp;
    spec.onChanged = [this, sl](int64_t v) {
      // The stop loss goes through _editSl() to be marked as edited; the take profit does not
      // follow the live position and needs no such mark.
      if (sl) _editSl(v);
      else _tp = v;
      _refresh();
    };
    spec.onValidity = [this, sl](bool ok) {
      (sl ? _slValid : _tpValid) = ok;
      _refresh();
    };
    spec.seed = _stopsSeed();
    spec.key = sl ? QStringLiteral("order-ticket-sl-field") : QStringLiteral("order-ticket-tp-field");
    spec.compact = true;
    auto* field = new TicketPriceField(spec, group);
    qkBindTexts(field, [field, sl, name](const AppLocalizations& l) {
      field->setTexts(QString(), sl ? l.modifyDecreaseStopLoss() : l.modifyDecreaseTakeProfit(),
                      sl ? l.modifyIncreaseStopLoss() : l.modifyIncreaseTakeProfit(), l.modifyNotSet());
      field->lineEdit()->setAccessibleName(name(l));  // the label above names it
    });
    col->addWidget(field);
    auto* hint = new ModifyHint(sl ? QStringLiteral("modify-dialog-sl-hint") : QStringLiteral("modify-dialog-tp-hint"),
                                sl ? QStringLiteral("modify-sl") : QStringLiteral("modify-tp"), group);
    col->addWidget(hint);
    (sl ? _slField : _tpField) = field;
    (sl ? _slHint : _tpHint) = hint;
    body->addWidget(group);
  };
  stopGroup(true);
  stopGroup(false);

  if (isPosition) {
    const v0::Position* live = _livePosition();
    const int64_t commission = live ? live->commission() : _in.position->commission();
    auto* tip = new AppTip(QString(), QString(), _frame);
    qkBindTexts(tip, [tip, commission](const AppLocalizations& l) {
      tip->setTexts(l.modifyTitlePosition(), commission != 0 ? l.modifyFootnoteWithCommission() : l.modifyFootnote());
    });
    tip->setObjectName(QStringLiteral("modify-dialog-footnote"));
    _footnote = tip;
    body->addWidget(tip, 0, Qt::AlignLeft);

    auto* group = new QWidget(_frame);
    auto* col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(label([](const AppLocalizations& l) { return l.modifyTrailingStop(); }, group));
    _trailing = new ModifyTrailingField(
        _trailingText,
        [this](const QString& text) {
          _trailingText = text;
          // The text is kept whatever it says, but the number changes only when it can be read.
          // After "50" and then an unreadable text, the points stay at 50 and _trailingValid holds
          // back the send.
          const auto points = readTrailingPoints(text);
          _trailingValid = points.has_value();
          if (points) _trailingPoints = *points;
          _refresh();
        },
        QString(), _trailingValid && _trailingPoints == 0, group);
    ModifyTrailingField* trailing = _trailing;
    qkBindTexts(trailing, [trailing](const AppLocalizations& l) {
      trailing->setOffLabel(l.modifyTrailingOff());
      trailing->edit()->setAccessibleName(l.modifyTrailingStop());
    });
    col->addWidget(_trailing);
    body->addWidget(group);
  } else {
    _expiration = new ExpirationField(_expirationUs, [this](int64_t us) {
      _expirationUs = us;
      _refresh();
    }, true, nullptr, _frame);
    // A refused time is shown but not taken: nothing may be sent meanwhile.
    _expirationValid = true;
    _expiration->setOnValidity([this](bool valid) {
      _expirationValid = valid;
      _refresh();
    });
    body->addWidget(_expiration);
  }
  // Room the groups do not need stays below them, not between them.
  body->addStretch(1);

  if (!isPosition) buttons->addWidget(deleteButton());
  buttons->addStretch(1);
  buttons->addWidget(cancelButton());
  // Gets no handler here: _refresh() attaches one while there is something to send.
  _modify = button([](const AppLocalizations& l) { return l.modifyModify(); }, QkButtonVariant::primary, _frame);
  _modify->setObjectName(QStringLiteral("modify-dialog-submit"));
  // The cap is only a label. The key itself is handled in _onKeyEvent().
  _modify->setKeyCap(QStringLiteral("Enter"));
  buttons->addWidget(_modify);
}

// Builds the summary at the top. Most of it is written once from the inputs; the current price and
// P/L views of a position are kept in members because _refresh() fills them as the market moves.
QWidget* ModifyDialog::_tradeBlock() {
  auto* block = new QWidget(_frame);
  block->setObjectName(QStringLiteral("modify-block"));
  auto* col = new QVBoxLayout(block);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  const int digits = _digits();
  const bool isPosition = _in.target == ModifyTarget::position;
  const bool sell = _side() == v0::SIDE_SELL;
  auto text = [block](const QString& key, const QString& t, const QkTextStyle& style, QkColorRole role) {
    auto* v = new QkTextView(t, style, role, block);
    v->setObjectName(key);
    v->setMode(QkTextView::Mode::singleLine);
    return v;
  };
  // A part whose words follow the language in force.
  auto words = [&text](const QString& key, TextOf t, const QkTextStyle& style, QkColorRole role) {
    auto* v = text(key, QString(), style, role);
    qkBindText(v, std::move(t));
    return v;
  };

  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  // For a position the type is a mere placeholder: its tag shows the side, and the type is read
  // only for a pending order.
  const v0::OrderType type = isPosition ? v0::ORDER_TYPE_MARKET : _in.order->type;
  auto* tagView = words(
      QStringLiteral("modify-block-tag"),
      [isPosition, sell, type](const AppLocalizations& l) {
        return (isPosition ? (sell ? l.tradeSell() : l.tradeBuy()) : pendingTypeLabel(l, type)).toUpper();
      },
      QkText::ui(11, {.weight = 700}), QkColorRole::onSolid);
  // Without this Qt would not paint the window colour set in the palette below, and the tag would
  // have no background.
  tagView->setAutoFillBackground(true);
  QPalette pal = tagView->palette();
  pal.setColor(QPalette::Window, QkStyleContext::color(this, sell ? QkColorRole::sellSolid : QkColorRole::buySolid));
  tagView->setPalette(pal);
  tagView->setContentsMargins(6, 2, 6, 2);
  head->addWidget(tagView);
  const int64_t volume = isPosition ? _in.position->volume() : _in.order->volume;
  head->addWidget(text(QStringLiteral("modify-block-volume"), formatLots(volume), QkText::num(14, {.weight = 600}),
                       QkColorRole::textPrimary));
  const QString symbol = isPosition ? QString::fromStdString(_in.position->symbol()) : _in.order->symbol;
  head->addWidget(text(QStringLiteral("modify-block-symbol"), neutralisedBidi(symbol), QkText::ui(14, {.weight = 600}),
                       QkColorRole::textPrimary));
  if (!isPosition) {
    // Taken from the order as it stands, not from the edited _price, so the summary keeps showing
    // what is being changed.
    const QString at = formatScaledPrice(_in.order->price, digits);
    head->addWidget(words(QStringLiteral("modify-block-at"), [at](const AppLocalizations& l) { return l.modifyAt(at); },
                          QkText::num(14), QkColorRole::textPrimary));
  }
  head->addStretch(1);
  const uint64_t id = isPosition ? _in.position->position_id() : _in.order->orderId;
  head->addWidget(words(QStringLiteral("modify-block-ticket"),
                        [id](const AppLocalizations& l) { return l.ticketTicketNumber(QString::number(id)); },
                        QkText::ui(12), QkColorRole::textSecondary));
  col->addLayout(head);

  auto* figures = new QHBoxLayout;
  figures->setSpacing(16);
  // Adds a label and its value to the row and returns the value's view, so that a caller can keep
  // the one it needs to update later.
  auto pair = [&](const QString& key, TextOf name, const QString& value) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(words(key + QStringLiteral("-label"), std::move(name), QkText::ui(12), QkColorRole::textSecondary));
    auto* v = text(key, value, QkText::num(12), QkColorRole::textPrimary);
    row->addWidget(v);
    figures->addLayout(row);
    return v;
  };
  if (isPosition) {
    pair(QStringLiteral("modify-block-open"), [](const AppLocalizations& l) { return l.modifyOpen(); },
         formatScaledPrice(_in.position->open_price(), digits));
    // The dash stands until _refresh() has a price to show.
    _now = pair(QStringLiteral("modify-block-now"), [](const AppLocalizations& l) { return l.modifyNow(); }, kDash);
  } else if (_in.order->currentPrice) {
    pair(QStringLiteral("modify-block-now"), [](const AppLocalizations& l) { return l.modifyNow(); },
         formatScaledPrice(*_in.order->currentPrice, digits));
  }
  figures->addStretch(1);
  if (isPosition) {
    figures->addWidget(words(QStringLiteral("modify-block-pnl-label"),
                             [](const AppLocalizations& l) { return l.modifyPnl(); }, QkText::ui(12),
                             QkColorRole::textSecondary));
    _pnl = text(QStringLiteral("modify-block-pnl"), kDash, QkText::num(13, {.weight = 600}), QkColorRole::textPrimary);
    figures->addWidget(_pnl);
  }
  col->addLayout(figures);
  if (isPosition) {
    _pnlBreakdown = text(QStringLiteral("modify-block-pnl-breakdown"), QString(), QkText::num(11),
                         QkColorRole::textSecondary);
    _pnlBreakdown->setAlignment(Qt::AlignRight);
    col->addWidget(_pnlBreakdown);
  }
  const QString when = formatDateTimeLocal(isPosition ? _in.position->open_ts_us() : _in.order->placedUs);
  col->addWidget(words(
      QStringLiteral("modify-block-when"),
      [isPosition, when](const AppLocalizations& l) { return isPosition ? l.modifyOpened(when) : l.modifyPlaced(when); },
      QkText::ui(12), QkColorRole::textSecondary));
  return block;
}

QString ModifyDialog::_breakdown(const RoundedNet& net) const {
  const QString cur = _currency();
  const AppLocalizations& l = textsAt(this);
  // The price part is always listed; commission and swap appear only when the net figure has them.
  QStringList parts{l.modifyBreakdownPrice(formatSignedMoney(net.priceE8, cur))};
  if (net.hasCommission) parts << l.modifyBreakdownCommission(formatSignedMoney(net.commissionE8, cur));
  if (net.hasSwap) parts << l.modifyBreakdownSwap(formatSignedMoney(net.swapE8, cur));
  return parts.join(QStringLiteral(" · "));
}

std::optional<ModifyHintParts> ModifyDialog::_hint(bool sl) const {
  const int64_t stop = sl ? _sl : _tp;
  const int64_t entry = _entryPrice();
  // Values below 1 mean that the stop is not set or the entry price is unknown, so there is no
  // distance to tell.
  if (stop < 1 || entry < 1) return std::nullopt;
  const bool isPosition = _in.target == ModifyTarget::position;
  ModifyHintParts h;
  // The distance is made positive because the wording tells the direction: entry 110000 and stop
  // 109500 give 500 and the "below" text.
  const QString d = formatSpreadPips(stop > entry ? stop - entry : entry - stop, _digits());
  const AppLocalizations& l = textsAt(this);
  if (stop == entry) h.distance = isPosition ? l.modifyHintAtOpen() : l.modifyHintAtOrder();
  else if (stop > entry) h.distance = isPosition ? l.modifyHintAboveOpen(d) : l.modifyHintAboveOrder(d);
  else h.distance = isPosition ? l.modifyHintBelowOpen(d) : l.modifyHintBelowOrder(d);
  const QString cur = _currency();
  // A distance can still be shown when the amount cannot: a stop on the wrong side, no way to work
  // out the profit, or no currency ends the hint here.
  if (!_stopValid(sl) || !_in.profitAt || cur.isEmpty()) return h;
  const v0::Position* trade = _livePosition();
  // Without a live position, the copy from opening supplies volume, commission and swap.
  if (isPosition && !trade) trade = &*_in.position;
  const QString symbol = isPosition ? QString::fromStdString(trade->symbol()) : _in.order->symbol;
  const int64_t volume = isPosition ? trade->volume() : _in.order->volume;
  const auto r = _in.profitAt(symbol, _side(), volume, entry, stop);
  if (!r) return h;
  // One template per language, the amount's place marked by U+0000.
  const QString templ = l.modifyIfHit(QString(QChar(0)));
  // A template such as "If hit: ", mark, " net" gives "If hit: " as prefix and " net" as suffix.
  // One without the mark becomes the prefix as a whole, with an empty suffix.
  const QStringList pieces = templ.split(QChar(0));
  h.prefix = pieces.value(0);
  h.suffix = pieces.size() >= 2 ? pieces.value(1) : QString();
  if (isPosition) {
    // The same net calculation as for the P/L in _refresh(), so the two amounts are made up and
    // rounded alike.
    const RoundedNet net = RoundedNet::of(trade->commission(), cur, *r, trade->swap());
    const QString money = formatSignedMoney(net.netE8, cur);
    h.amount = money + QStringLiteral(" ") + cur;
    // The colour is read from the finished text, so it agrees with the sign the trader sees; a
    // text without a sign stays uncoloured.
    h.amountRole = signColour(money);
    h.breakdown = _breakdown(net);
  } else {
    // A pending order has no commission or swap to read yet, so the amount is the price result
    // alone, without a colour, and a fixed sentence replaces the breakdown.
    h.amount = formatSignedMoney(*r, cur) + QStringLiteral(" ") + cur;
    h.breakdown = l.modifyPendingBreakdown();
  }
  return h;
}

// Derives everything shown from the current state, so it may be called at any time and any number
// of times. The null checks are needed because each target has its own set of widgets.
void ModifyDialog::_refresh() {
  if (_saveFailedLine) _saveFailedLine->setVisible(_saveFailed);
  if (_modify) {
    if (_canSend()) _modify->setOnPressed([this] { pressModify(); });
    else _modify->setOnPressed({});
  }
  if (_delete) {
    // Delete depends on _busy alone, not on the fields.
    if (_busy) _delete->setOnPressed({});
    else _delete->setOnPressed([this] { pressDelete(); });
  }
  // The wording used for a reject over invalid stops also serves the check made here, so the
  // trader reads one sentence for one problem.
  const QString wrongSide = rejectCodeSentence(textsAt(this), v0::REJECT_CODE_INVALID_STOPS, false);
  if (_slField) _slField->setMessage(_stopValid(true) ? QString() : wrongSide);
  if (_tpField) _tpField->setMessage(_stopValid(false) ? QString() : wrongSide);
  // Renewed each time because an order's seed is its edited price.
  if (_slField) _slField->setSeed(_stopsSeed());
  if (_tpField) _tpField->setSeed(_stopsSeed());
  if (_slHint) _slHint->set(_hint(true));
  if (_tpHint) _tpHint->set(_hint(false));
  if (_trailing) _trailing->setShowOff(_trailingValid && _trailingPoints == 0);
  if (_in.target == ModifyTarget::position && _in.position) {
    const DisplayPositionPtr live = _liveDisplay();
    const int digits = _digits();
    if (_now) {
      // Beside the P/L only the price it was worked out at: none while the
      // P/L is the gateway's last known figure.
      const std::optional<int64_t> now = live ? live->pricedAt() : _in.nowPrice;
      _now->setText(now ? formatScaledPrice(*now, digits) : kDash);
    }
    if (_pnl) {
      const QString cur = _currency();
      // Without a currency an amount can be neither rounded nor named, so the dash returns and the
      // breakdown goes.
      if (cur.isEmpty()) {
        _pnl->setText(kDash);
        _pnl->setColorRole(QkColorRole::textPrimary);
        if (_pnlBreakdown) _pnlBreakdown->hide();
      } else {
        const v0::Position& p = live ? *live->position : *_in.position;
        // The live figure is the display's own profitE8, not the profit stored in the position;
        // that one serves only when there is no live display.
        const int64_t profit = live ? live->profitE8 : _in.position->profit();
        const RoundedNet net = RoundedNet::of(p.commission(), cur, profit, p.swap());
        const QString money = formatSignedMoney(net.netE8, cur);
        _pnl->setText(money + QStringLiteral(" ") + cur);
        _pnl->setColorRole(signColour(money).value_or(QkColorRole::textPrimary));
        if (_pnlBreakdown) {
          _pnlBreakdown->setText(_breakdown(net));
          // With neither commission nor swap the price result is the whole amount, and the
          // breakdown would merely repeat it.
          _pnlBreakdown->setVisible(net.hasCommission || net.hasSwap);
        }
      }
    }
  }
}

// ---- status view ----

ModifyStatusContent::ModifyStatusContent(ModifyAction action, QString entryKey, OrderOutbox& outbox,
                                         std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _action(action), _key(std::move(entryKey)), _outbox(outbox), _onBack(std::move(onBack)) {
  setObjectName(QStringLiteral("modify-dialog-status"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  _line = new QkTextView(QString(), QkText::ui(14), QkColorRole::textPrimary, this);
  _line->setObjectName(QStringLiteral("modify-dialog-status-text"));
  col->addWidget(_line);
  _tryAgain = button([](const AppLocalizations& l) { return l.modifyTryAgain(); }, QkButtonVariant::quiet, this);
  _tryAgain->setObjectName(QStringLiteral("modify-dialog-try-again"));
  // Sends nothing by itself: it leads back to the editing page, where the trader submits again and
  // a new entry is written.
  _tryAgain->setOnPressed([this] {
    if (_onBack) _onBack();
  });
  col->addWidget(_tryAgain, 0, Qt::AlignLeft);
  // With this view as context, Qt drops the connection when the view is destroyed.
  connect(&outbox.entries(), &ObservableBase::changed, this, [this] { _onChanged(); });
  qkBindTexts(this, [this](const AppLocalizations&) { _onChanged(); });
}

void ModifyStatusContent::setEntry(ModifyAction action, const QString& entryKey) {
  // Action and key change together before the update, so that a confirmed deletion is not
  // described as a saved change.
  _action = action;
  _key = entryKey;
  _onChanged();
}

// isVisible() is also false while a parent is hidden, so the text is empty whenever the status
// page is not on screen.
QString ModifyStatusContent::text() const { return _line->isVisible() ? _line->plainText() : QString(); }

void ModifyStatusContent::_onChanged() {
  const auto entry = _outbox.entry(_key);
  // One line and one button serve all states. They are reset first, because only a reject shows
  // the button and changes the colour, and both must go when the state moves on.
  _tryAgain->hide();
  _line->setColorRole(QkColorRole::textPrimary);
  // No entry under this key means nothing to report: the line is emptied and hidden, and the
  // button stays hidden.
  if (!entry) {
    _line->setText(QString());
    _line->hide();
    return;
  }
  _line->show();
  const AppLocalizations& l = textsAt(this);
  switch (_outbox.displayOf(*entry)) {
    case OutboxDisplay::sending: _line->setText(l.tradeSending()); break;
    case OutboxDisplay::checking: _line->setText(l.tradeChecking()); break;
    case OutboxDisplay::statusUnknown: _line->setText(l.modifyStatusUnknown()); break;
    case OutboxDisplay::pendingConfirmation: _line->setText(l.tradePendingConfirmation()); break;
    case OutboxDisplay::confirmed:
      _line->setText(_action == ModifyAction::remove ? l.tradeOrderCancelled() : l.modifySaved());
      break;
    case OutboxDisplay::rejected: {
      QString sentence;
      // The most specific source comes first: the result of the command, then the gateway's error
      // with its message, and last a general sentence.
      if (entry->result) {
        sentence = rejectCodeSentence(l, entry->result->reject_code(), PublicDemoScope::isOn(this));
      } else if (entry->errorCode) {
        sentence = gatewayErrorSentence(l, *entry->errorCode, entry->errorMessage.value_or(QString()));
      } else {
        sentence = l.rejectNone();
      }
      _line->setText(sentence);
      _line->setColorRole(QkColorRole::sell);
      // With trading disabled another attempt would meet the same reject, so the way back is not
      // offered. Other rejects, including errors without a result, keep the button.
      const bool tradingOff = entry->result && entry->result->reject_code() == v0::REJECT_CODE_TRADING_DISABLED;
      _tryAgain->setVisible(!tradingOff);
      break;
    }
  }
}

}  // namespace qk
