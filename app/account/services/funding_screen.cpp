/*
 * Shows the withdrawal page: the amount that can be withdrawn, a form for a new request and the
 * list of earlier ones. Two redraw methods split the work: _sync() covers the form, message and
 * buttons, _rebuildList() the list area, both working from fields that other methods set
 * beforehand. _send() checks the amount, awaits the API and passes the outcome to _failed(),
 * _answered() or _refused(), which choose the message and mostly reload the list through _load().
 * A kept request id links repeated tries for one amount, and a generation counter lets the newest
 * load win over older ones.
 */
#include "account/services/funding_screen.h"

#include "core/platform/window_buttons.h"
#include "l10n/texts_at.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "account/services/service_page.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "settings/security_parts.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "settings/security_screen.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "settings/view/settings_blocks.h"
#include "trade/date_time_format.h"

namespace qk {

namespace {

constexpr char32_t kWarning = 0xF10D;   // alert-triangle
constexpr char32_t kSuccess = 0xF1F1;   // check-circle-2
constexpr char32_t kOffline = 0xF597;   // wifi-off
constexpr char32_t kSecurity = 0xF4BF;  // shield
constexpr char32_t kSendingIcon = 0xF3AA;   // loader-2
constexpr char32_t kApprovedIcon = 0xF1EE;  // check
constexpr char32_t kRejectedIcon = 0xF59E;  // x

// The warning sign is also the fallback for a value outside the enum.
char32_t glyphOf(FundingScreen::Icon icon) {
  switch (icon) {
    case FundingScreen::Icon::success: return kSuccess;
    case FundingScreen::Icon::offline: return kOffline;
    case FundingScreen::Icon::security: return kSecurity;
    case FundingScreen::Icon::warning: break;
  }
  return kWarning;
}

QWidget* iconNote(const QString& text, const QString& key, char32_t glyph, QkColorRole role, QWidget* parent,
                  const std::optional<QString>& tip = {}) {
  auto* note = new QWidget(parent);
  note->setObjectName(key);
  auto* h = new QHBoxLayout(note);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  h->addWidget(new PaneIcon(glyph, 16, role, note), 0, Qt::AlignTop);
  // The words are named key plus "-text"; _build() looks up "withdraw-offline-text" by that rule
  // when the language changes.
  QkTextView* words = paneText(text, key + QStringLiteral("-text"), 13, QkColorRole::textPrimary, true);
  h->addWidget(words, 1);
  if (tip) h->addWidget(new AppTip(text, *tip, note), 0, Qt::AlignTop);
  return note;
}

}  // namespace

// Returns no value for a state it has no words for, and the row then hides its tag. _answered()
// dereferences the result without a check, which holds because it asks for approved and rejected
// only, and both have words here.
std::optional<QString> withdrawalStateWords(const AppLocalizations& l, v0::WithdrawalState state) {
  switch (state) {
    case v0::WITHDRAWAL_STATE_SENDING: return l.withdrawStateSending();
    case v0::WITHDRAWAL_STATE_WAITING: return l.withdrawStateWaiting();
    case v0::WITHDRAWAL_STATE_APPROVED: return l.withdrawStateApproved();
    case v0::WITHDRAWAL_STATE_REJECTED: return l.withdrawStateRejected();
    case v0::WITHDRAWAL_STATE_NOT_COMPLETED: return l.withdrawStateNotCompleted();
    default: return std::nullopt;
  }
}

namespace {

struct WithdrawalItem {
  v0::Withdrawal withdrawal;
  // Used when the withdrawal itself names no currency.
  QString screenCurrency;
};

// One request: amount and state, when it was asked and decided, the
// broker's note. Kept by the request's client id.
class WithdrawalRow : public QWidget {
 public:
  WithdrawalRow(const WithdrawalItem& item, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("withdraw-row-") + QString::fromStdString(item.withdrawal.client_request_id()));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 10, 14, 10);
    v->setSpacing(3);
    auto* first = new QWidget(this);
    auto* h = new QHBoxLayout(first);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    _amount = new QkTextView(QString(), settingsUi(14, 600), QkColorRole::textPrimary, first);
    _amount->setObjectName(QStringLiteral("withdraw-row-amount"));
    h->addWidget(_amount);
    _state = new QkTag({}, first);
    _state->setObjectName(QStringLiteral("withdraw-row-state"));
    h->addWidget(_state);
    h->addStretch(1);
    v->addWidget(first);
    _requested = paneText(QString(), QStringLiteral("withdraw-row-requested"), 12, QkColorRole::textSecondary);
    v->addWidget(_requested);
    _decided = paneText(QString(), QStringLiteral("withdraw-row-decided"), 12, QkColorRole::textSecondary);
    v->addWidget(_decided);
    _note = paneText(QString(), QStringLiteral("withdraw-row-note"), 12, QkColorRole::textSecondary);
    v->addWidget(_note);
    // One effect is installed for the life of the row and switched on or off by set(), since a row
    // can change state while it stays on screen.
    _dim = new QGraphicsOpacityEffect(this);
    _dim->setOpacity(0.55);
    setGraphicsEffect(_dim);
    set(item);
    qkBindTexts(this, [this](const AppLocalizations&) { set(_item); });
  }

  // Fills the row from the item and can run again for new data. On a language change item is _item
  // itself, so the assignment below is a self-assignment, which leaves the value as it was.
  void set(const WithdrawalItem& item) {
    _item = item;
    const AppLocalizations& l = textsAt(this);
    const v0::Withdrawal& w = item.withdrawal;
    const QString c = w.currency().empty() ? item.screenCurrency : QString::fromStdString(w.currency());
    _amount->setText(formatMoney(w.amount_e8(), c) + QLatin1Char(' ') + c);
    const v0::WithdrawalState state = w.state();
    const auto words = withdrawalStateWords(l, state);
    if (words) {
      QkTagSpec tag{.text = *words};
      if (state == v0::WITHDRAWAL_STATE_SENDING) tag.icon = kSendingIcon;
      if (state == v0::WITHDRAWAL_STATE_APPROVED) tag.icon = kApprovedIcon;
      if (state == v0::WITHDRAWAL_STATE_REJECTED) tag.icon = kRejectedIcon;
      // Waiting is the one state with an accent tone, approved the one drawn strong; the others
      // stay neutral, and three of the states add an icon.
      tag.tone = state == v0::WITHDRAWAL_STATE_WAITING ? QkTagTone::accent : QkTagTone::neutral;
      tag.strong = state == v0::WITHDRAWAL_STATE_APPROVED;
      _state->setSpec(tag);
    }
    _state->setVisible(bool(words));
    _requested->setText(l.withdrawRequestedAt(formatDateTimeLocal(w.requested_at_us())));
    // A time of 0 means not decided yet, so the line is hidden instead of showing a date made from
    // zero.
    _decided->setVisible(w.decided_at_us() != 0);
    if (w.decided_at_us() != 0) _decided->setText(l.withdrawDecidedAt(formatDateTimeLocal(w.decided_at_us())));
    _note->setVisible(!w.note().empty());
    _note->setText(l.withdrawBrokerNote(QString::fromStdString(w.note())));
    // Fades the whole row for a request that was not completed, and lifts the fade again if the
    // state changes.
    _dim->setEnabled(state == v0::WITHDRAWAL_STATE_NOT_COMPLETED);
  }

 private:
  WithdrawalItem _item;
  QkTextView* _amount = nullptr;
  QkTag* _state = nullptr;
  QkTextView* _requested = nullptr;
  QkTextView* _decided = nullptr;
  QkTextView* _note = nullptr;
  QGraphicsOpacityEffect* _dim = nullptr;
};

}  // namespace

struct RequestRows::Rows {
  std::unique_ptr<QkKeyedRows<WithdrawalItem, WithdrawalRow>> rows;
};

RequestRows::RequestRows(const QList<v0::Withdrawal>& list, const QString& screenCurrency, QWidget* parent)
    : QWidget(parent), _rows(std::make_unique<Rows>()) {
  setObjectName(QStringLiteral("withdraw-rows"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  auto* group = new QkKeyedListGroup(this);
  col->addWidget(group);
  _rows->rows = std::make_unique<QkKeyedRows<WithdrawalItem, WithdrawalRow>>(
      group->column(), [](const WithdrawalItem& item, QWidget* p) { return new WithdrawalRow(item, p); });
  setRows(list, screenCurrency);
}

// Defined here because the unique_ptr deletes a Rows, and that type is complete only in this file.
RequestRows::~RequestRows() = default;

void RequestRows::setRows(const QList<v0::Withdrawal>& list, const QString& screenCurrency) {
  QList<WithdrawalItem> items;
  for (const v0::Withdrawal& w : list) items.push_back({w, screenCurrency});
  // The client request id is the key that ties an item to its row across updates, so two items
  // must not share one.
  _rows->rows->setItems(items, [](const WithdrawalItem& item) {
    return QString::fromStdString(item.withdrawal.client_request_id());
  });
  update();
}

// Shows the failure and a button, nothing more: it does not load or hide itself. The owner decides
// through the callback what retry means and through visibility when the line is seen.
RequestsFailed::RequestsFailed(std::function<void()> retry, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("withdraw-failed"));
  const AppLocalizations& l = textsAt(parent);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto* tag = new QkTag({.text = l.withdrawListFailed(), .icon = kWarning, .strong = true}, this);
  tag->setAccessibleDescription(QStringLiteral("live"));
  v->addWidget(tag, 0, Qt::AlignLeft);
  auto* button = new QkButton(l.withdrawRetry(), QkButtonVariant::secondary, this);
  button->setObjectName(QStringLiteral("withdraw-retry"));
  button->setOnPressed(std::move(retry));
  v->addWidget(button, 0, Qt::AlignLeft);
  qkBindTexts(this, [tag, button](const AppLocalizations& l) {
    tag->setSpec({.text = l.withdrawListFailed(), .icon = kWarning, .strong = true});
    button->setLabel(l.withdrawRetry());
  });
}

FundingScreen::FundingScreen(Connection& connection, QWidget* parent, std::shared_ptr<WithdrawalsApi> api)
    : QWidget(parent), _connection(&connection), _api(std::move(api)) {
  setObjectName(QStringLiteral("withdraw-screen"));
  // A caller may pass its own API object; without one the requests go over the given connection.
  if (!_api) _api = std::make_shared<ConnectionWithdrawalsApi>(connection);
  _ids = std::make_unique<UuidV7Generator>(connection.clock());
  _body = new QWidget;
  auto* frame = new QkSubScreen(textsAt(this).withdrawTitle(), textsAt(this).accountBack(),
                                QStringLiteral("withdraw-back"), servicePageColumn(_body, nullptr), this);
  connect(frame, &QkSubScreen::backRequested, this, [this] {
    hide();
    deleteLater();
  });
  auto* col = new QVBoxLayout(this);
  // Below the strip kept free for the window buttons.
  col->setContentsMargins(0, int(windowButtonsStrip(this)), 0, 0);
  col->addWidget(frame);
  // The connection state, figures, currency and profile can arrive or change at different moments,
  // in any order. One handler serves them all because _sync() reads every value afresh.
  auto sync = [this] { _sync(); };
  _listeners << connect(&connection.state(), &ObservableBase::changed, this, sync);
  _listeners << connect(&connection.account(), &ObservableBase::changed, this, sync);
  _listeners << connect(&connection.accountCurrency(), &ObservableBase::changed, this, sync);
  _listeners << connect(&connection.profile(), &ObservableBase::changed, this, sync);
  _build();
  qkBindTexts(this, [frame](const AppLocalizations& l) { retitleServicePage(frame, l.withdrawTitle()); });
  if (!_loadedOnce) {
    _loadedOnce = true;
    // A demo account has no requests to show, so nothing is loaded for it. A profile that has not
    // arrived yet counts as not demo, and the list is loaded then.
    if (!isDemo()) _load(false);
  }
}

FundingScreen::~FundingScreen() {
  // Makes the number of any load still waiting out of date, next to the life token that ends with
  // the screen.
  ++_generation;
  for (const auto& c : _listeners) disconnect(c);
}

QCoro::Task<void> FundingScreen::open(QWidget* context, Connection& connection) {
  auto* screen = new FundingScreen(connection, context);
  screen->hide();
  auto awaited1 = showServicePage(context, screen);
  co_await std::move(awaited1);
}

// The account currency of the connection comes first and the currency in the account figures
// second. With the first empty and "EUR" in the figures the result is "EUR"; with neither there is
// no value, and canSend() stays false.
std::optional<QString> FundingScreen::currency() const {
  if (!_connection) return std::nullopt;
  if (const auto& c = _connection->accountCurrency().value(); c && !c->isEmpty()) return c;
  if (const auto& a = _connection->account().value(); a && !a->currency().empty())
    return QString::fromStdString(a->currency());
  return std::nullopt;
}

bool FundingScreen::isDemo() const {
  if (PublicDemoScope::isOn(this)) return true;
  const auto& p = _connection ? _connection->profile().value() : nullptr;
  return p && p->is_demo();
}

// Tests presence, not correctness: an amount such as "abc" passes, and _send() then explains what
// is wrong with it. After the two-step failure this stays false until the code is edited.
bool FundingScreen::canSend() const {
  return _connection && _connection->currentState().is(SessionState::Kind::connected) && !_sending &&
         !_needsTwoStep && currency() && _amount && !_amount->text().trimmed().isEmpty() && _code &&
         !_code->text().trimmed().isEmpty();
}

void FundingScreen::_build() {
  const AppLocalizations& l = textsAt(this);
  auto* col = _body->layout() ? static_cast<QVBoxLayout*>(_body->layout()) : new QVBoxLayout(_body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  _demoNote = paneText(l.withdrawDemo(), QStringLiteral("withdraw-demo"), 14);
  col->addWidget(_demoNote);
  _main = new QWidget(_body);
  auto* main = new QVBoxLayout(_main);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  _notSetUp = paneText({}, QStringLiteral("withdraw-not-set-up"), 14);
  main->addWidget(_notSetUp);
  // Takes turns with _notSetUp: _sync() shows one or the other. The message box, the offline note
  // and the request button sit inside the form and disappear with it.
  _form = new QWidget(_main);
  auto* form = new QVBoxLayout(_form);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(12);
  auto* card = new SettingsCard(nullptr, QMargins(16, 14, 16, 14), _form);
  auto* head = new QHBoxLayout;
  QkTextView* availableLabel =
      paneText(l.withdrawAvailable(), QStringLiteral("withdraw-available-label"), 13, QkColorRole::textSecondary);
  head->addWidget(availableLabel);
  auto* availableTip = new AppTip(l.withdrawAvailable(), l.withdrawAvailableTip(), card);
  head->addWidget(availableTip);
  head->addStretch(1);
  card->body()->addLayout(head);
  _available = paneText({}, QStringLiteral("withdraw-available"), 20, QkColorRole::textPrimary, false, 600);
  card->body()->addWidget(_available);
  form->addWidget(card);
  _amount = new QkTextInput({.label = l.withdrawAmount(currency().value_or(QString())),
                             .keyboardType = Qt::ImhFormattedNumbersOnly,
                             .textInputAction = QkInputAction::next,
                             .fieldKey = QStringLiteral("withdraw-amount"),
                             .onChanged = _life.guard([this](const QString&) {
                               _sync();
                             })},
                            _form);
  form->addWidget(_amount);
  _code = new QkTextInput({.label = l.withdrawCode(),
                           .keyboardType = Qt::ImhDigitsOnly,
                           .textInputAction = QkInputAction::done,
                           .fieldKey = QStringLiteral("withdraw-code"),
                           .onChanged =
                               _life.guard([this](const QString&) {
                                 // Typing a code again lifts the block set by the two-step
                                 // failure, which also hides the security button. Without this the
                                 // form could not be sent again after two-step was turned on
                                 // elsewhere.
                                 _needsTwoStep = false;
                                 _sync();
                               }),
                           .onSubmitted =
                               _life.guard([this](const QString&) {
                                 // Enter bypasses the button, and _send() itself tests neither the
                                 // connection nor the code, so the gate is needed here.
                                 if (canSend()) _send();
                               })},
                          _form);
  form->addWidget(_code);
  _messageBox = new QWidget(_form);
  _messageBox->setObjectName(QStringLiteral("withdraw-message"));
  auto* mh = new QHBoxLayout(_messageBox);
  mh->setContentsMargins(0, 0, 0, 0);
  mh->setSpacing(8);
  _messageIcon = new PaneIcon(kWarning, 16, QkColorRole::warning, _messageBox);
  mh->addWidget(_messageIcon, 0, Qt::AlignTop);
  _messageText = paneText(QString(), QStringLiteral("withdraw-message-text"), 13, QkColorRole::textPrimary, true);
  mh->addWidget(_messageText, 1);
  _messageTipView = new AppTip(QString(), QString(), _messageBox);
  mh->addWidget(_messageTipView, 0, Qt::AlignTop);
  form->addWidget(_messageBox);
  _offline = iconNote(l.withdrawOffline(), QStringLiteral("withdraw-offline"), kOffline, QkColorRole::warning, _form);
  form->addWidget(_offline);
  _goSecurity = new QkButton(l.withdrawGoSecurity(), QkButtonVariant::secondary, _form);
  _goSecurity->setObjectName(QStringLiteral("withdraw-go-security"));
  _goSecurity->setIcon(kSecurity);
  _goSecurity->setOnPressed(_life.guard([this] {
    SecurityScreen::open(this, SettingsScope::maybeOf(this));
  }));
  form->addWidget(_goSecurity, 0, Qt::AlignLeft);
  _request = new QkButton(l.withdrawRequest(), QkButtonVariant::primary, _form);
  _request->setObjectName(QStringLiteral("withdraw-request"));
  form->addWidget(_request);
  main->addWidget(_form);
  main->addSpacing(24);
  auto* listHead = new QHBoxLayout;
  auto* requestsTitle = new QkListTitle(l.withdrawYourRequests(), _main);
  listHead->addWidget(requestsTitle, 1);
  _refresh = new QkButton(l.withdrawRefresh(), QkButtonVariant::ghost, _main);
  _refresh->setObjectName(QStringLiteral("withdraw-refresh"));
  _refresh->setOnPressed(_life.guard([this] {
    _load(true);
  }));
  listHead->addWidget(_refresh);
  main->addLayout(listHead);
  _listArea = new QWidget(_main);
  auto* list = new QVBoxLayout(_listArea);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(10);
  // One retry line: a failed first load loads again from scratch, a failed
  // refresh keeps the rows.
  _loadFailed = new RequestsFailed(
      _life.guard([this] {
        // While ready this asks for a refresh, in any other phase for a full load with the
        // placeholder rows.
        _load(_phase == Phase::ready);
      }),
      _listArea);
  list->addWidget(_loadFailed);
  _listLoading = new QkSkeletonRows(3, l.withdrawYourRequests(), _listArea);
  list->addWidget(_listLoading);
  auto* empty = new QkEmptyState(l.withdrawEmpty(), {}, std::nullopt, _listArea);
  empty->setObjectName(QStringLiteral("withdraw-empty"));
  _empty = empty;
  list->addWidget(empty);
  // Starts empty; _rebuildList() fills it and decides whether it is seen.
  _requestRows = new RequestRows({}, QString(), _listArea);
  list->addWidget(_requestRows);
  main->addWidget(_listArea);
  col->addWidget(_main);
  col->addStretch(1);
  // A language or numbers-font change: the same widgets take the new texts.
  qkBindTexts(_body, [this, availableLabel, availableTip, requestsTitle, empty](const AppLocalizations& l) {
    setPaneText(static_cast<QkTextView*>(_demoNote), l.withdrawDemo());
    setPaneText(availableLabel, l.withdrawAvailable());
    availableTip->setTexts(l.withdrawAvailable(), l.withdrawAvailableTip());
    _amount->setTexts({.label = l.withdrawAmount(currency().value_or(QString()))});
    _code->setTexts({.label = l.withdrawCode()});
    if (auto* words = _offline->findChild<QkTextView*>(QStringLiteral("withdraw-offline-text")))
      setPaneText(words, l.withdrawOffline());
    _goSecurity->setLabel(l.withdrawGoSecurity());
    _request->setLabel(l.withdrawRequest());
    requestsTitle->setTitle(l.withdrawYourRequests());
    _refresh->setLabel(l.withdrawRefresh());
    _listLoading->setAccessibleName(l.withdrawYourRequests());
    empty->setTexts(l.withdrawEmpty());
    // The balance, the message visibility and the not-set-up text come from fields, so both redraw
    // methods run after the fixed labels have been replaced.
    _sync();
    _rebuildList();
  });
}

void FundingScreen::_sync() {
  // The connection is a pointer that may be null by now, and the listeners are attached before
  // _build() has made _main.
  if (!_connection || !_main) return;
  const AppLocalizations& l = textsAt(this);
  const bool demo = isDemo();
  _demoNote->setVisible(demo);
  _main->setVisible(!demo);
  const std::optional<QString> c = currency();
  // A limit reported as not set replaces the form with a note. The value comes from the loaded
  // list or from a refusal that says so.
  const bool notSetUp = _limitSet == false;
  _notSetUp->setText(l.withdrawNotSetUp(c.value_or(QString())));
  _notSetUp->setVisible(notSetUp);
  _form->setVisible(!notSetUp);
  const bool online = _connection->currentState().is(SessionState::Kind::connected);
  const auto& figures = _connection->account().value();
  // The figure appears only with a live connection, account figures and a known currency together.
  // Offline, the last known figure is not shown, since it may be out of date.
  _available->setText(online && figures && c ? formatMoney(figures->withdrawable_e8(), *c) + QLatin1Char(' ') + *c
                                             : l.withdrawNone());
  _amount->lineEdit()->setReadOnly(_sending);
  _code->lineEdit()->setReadOnly(_sending);
  // The message box.
  if (_message) {
    _messageIcon->setGlyph(glyphOf(_icon), _icon == Icon::success ? QkColorRole::buy : QkColorRole::warning);
    setPaneText(_messageText, *_message);
    if (_messageTip) _messageTipView->setTexts(*_message, *_messageTip);
  }
  _messageTipView->setVisible(_message && _messageTip);
  _messageBox->setVisible(bool(_message));
  _offline->setVisible(!online);
  _goSecurity->setVisible(_needsTwoStep);
  _request->setBusy(_sending);
  // The handler follows canSend(), so a press does nothing while a request is running or a field
  // is blank.
  if (canSend())
    _request->setOnPressed(_life.guard([this] {
      _send();
    }));
  else
    _request->setOnPressed({});
  _refresh->setVisible(_phase == Phase::ready);
}

// Draws the list area from _phase and _rows. Loading shows the placeholder rows, failed the retry
// line, ready either the rows or the empty note. Ready with _refreshFailed shows the retry line
// above what is already there.
void FundingScreen::_rebuildList() {
  if (!_listArea) return;
  const bool ready = _phase == Phase::ready;
  _loadFailed->setVisible(_phase == Phase::failed || (ready && _refreshFailed));
  _listLoading->setVisible(_phase == Phase::loading);
  _empty->setVisible(ready && _rows.isEmpty());
  _requestRows->setVisible(ready && !_rows.isEmpty());
  // A copy: a reload replaces the list.
  const QList<v0::Withdrawal> rows = ready ? _rows : QList<v0::Withdrawal>();
  _requestRows->setRows(rows, currency().value_or(QString()));
  if (_refresh) _refresh->setVisible(ready);
}

// The decimals of the currency pick the sentence: 2 gives the text that names two decimals, 0 the
// one asking for a whole amount.
QString FundingScreen::_badAmountWords(const QString& c) const {
  const AppLocalizations& l = textsAt(this);
  const int d = minorUnitDecimals(c);
  return d != 0 ? l.withdrawBadAmount(d) : l.withdrawBadWholeAmount();
}

// Sets fields only; the words appear at the next _sync(), which callers leave to the end of their
// path.
void FundingScreen::_setMessage(QString text, std::optional<QString> tip, Icon icon) {
  _message = std::move(text);
  _messageTip = std::move(tip);
  _icon = icon;
}

// Runs one request from the typed text to the shown outcome. The steps before the await run at
// once on the caller's stack, so the form is locked before control returns to the event loop.
QCoro::Task<void> FundingScreen::_send() {
  if (_sending) co_return;
  const std::optional<QString> c = currency();
  if (!c) co_return;
  const MoneyParse parsed = parseMoneyToE8(_amount->text(), *c);
  // A bad amount stops here, before the kept id, the code or the sending flag is touched, so the
  // user can correct it and press again.
  if (!std::holds_alternative<MoneyOk>(parsed)) {
    _setMessage(_badAmountWords(*c), std::nullopt, Icon::warning);
    _sync();
    co_return;
  }
  const int64_t amount = std::get<MoneyOk>(parsed).amountE8;
  const QString code = _code->text().trimmed();
  // The id stays the same while the outcome is open and the amount is unchanged. If 100 got no
  // answer, pressing again sends 100 under the same id, so the repeat can be told from a new
  // request; changing it to 120 draws a new id.
  if (!_keptId || _keptAmount != amount) _keptId = _ids->next();
  _keptAmount = amount;
  const QString id = *_keptId;
  _sending = true;
  // The previous outcome goes away at the start, so an old message is not taken for the answer to
  // this request.
  _message.reset();
  _needsTwoStep = false;
  _sync();
  const QkLifeToken life = _life.token();
  std::optional<WithdrawalsFailure> failure;
  std::optional<v0::WithdrawalResult> result;
  // Held by the coroutine frame, so the API object outlives the await even if the screen does not.
  auto api = _api;
  try {
    auto awaited2 = api->request(amount, code, id);
    result = co_await std::move(awaited2);
  } catch (const WithdrawalsException& e) {
    failure = e.failure();
  } catch (...) {
    logLine(QStringLiteral("withdraw: the request failed unexpectedly: ") + describeError(std::current_exception()));
    // An unknown error is shown as unavailable, which keeps the id: whether the request got
    // through is not known.
    failure = WithdrawalsFailure::unavailable;
  }
  // From here on members are used, so a screen closed during the wait ends the coroutine.
  if (!life) co_return;
  // The code is kept just for an offline failure. After any other outcome, success included,
  // failure is empty or holds another value, the comparison is true and a new code has to be
  // typed.
  if (failure != WithdrawalsFailure::offline) _code->setText({});
  if (failure)
    _failed(*failure);
  else
    _answered(*result, *c, amount);
  _sync();
}

// Decides between keeping and dropping the request id. A two-step or wrong-code failure drops it;
// offline, no answer, rate limit and unavailable keep it, so the next try for the same amount goes
// out as the same request.
void FundingScreen::_failed(WithdrawalsFailure failure) {
  const AppLocalizations& l = textsAt(this);
  _sending = false;
  switch (failure) {
    case WithdrawalsFailure::offline: _setMessage(l.withdrawOffline(), std::nullopt, Icon::offline); break;
    case WithdrawalsFailure::noAnswer:
      _setMessage(l.withdrawNoAnswer(), l.withdrawNoAnswerTip(), Icon::warning);
      // The request may have arrived although its answer did not, and the reloaded list can show
      // that.
      _load(true);
      break;
    case WithdrawalsFailure::mfaOff:
      _setMessage(l.withdrawMfaOff(), std::nullopt, Icon::security);
      _keptId.reset();
      // Shows the button to the security page and holds canSend() false until the code field is
      // edited.
      _needsTwoStep = true;
      break;
    case WithdrawalsFailure::wrongCode:
      _setMessage(l.withdrawWrongCode(), l.withdrawWrongCodeTip(), Icon::warning);
      _keptId.reset();
      break;
    case WithdrawalsFailure::rateLimited:
      _setMessage(l.withdrawRateLimited(), l.withdrawRateLimitedTip(), Icon::warning);
      break;
    case WithdrawalsFailure::unavailable: _setMessage(l.withdrawUnavailable(), std::nullopt, Icon::warning); break;
  }
}

// Reads an answer that did arrive. A final state drops the kept id, while sending keeps it because
// the outcome is still open. Except for refusals, which reload on their own, the list is loaded
// again at the end to show the new state.
void FundingScreen::_answered(const v0::WithdrawalResult& result, const QString& c, int64_t requested) {
  const AppLocalizations& l = textsAt(this);
  // With no withdrawal in the result there is no state to read, so the refusal reason decides.
  if (!result.has_withdrawal() && !result.accepted()) {
    _refused(result, c);
    return;
  }
  // If the result was accepted but carries no withdrawal, protobuf returns a default message here,
  // not null, so reading the state is still valid.
  const v0::Withdrawal& w = result.withdrawal();
  _sending = false;
  switch (w.state()) {
    case v0::WITHDRAWAL_STATE_WAITING: {
      _keptId.reset();
      // Emptied so the same amount is not sent a second time by another press; canSend() is false
      // until a new one is typed.
      _amount->setText({});
      const QString wc = w.currency().empty() ? c : QString::fromStdString(w.currency());
      // The amount in the answer wins, and 0 counts as not given: an answer of 0 to a request of
      // 500000000 shows the requested 500000000.
      const QString amount = formatMoney(w.amount_e8() != 0 ? w.amount_e8() : requested, wc);
      _setMessage(l.withdrawRequested(amount, wc), std::nullopt, Icon::success);
      break;
    }
    case v0::WITHDRAWAL_STATE_SENDING: _setMessage(l.withdrawNoAnswer(), l.withdrawNoAnswerTip(), Icon::warning); break;
    case v0::WITHDRAWAL_STATE_APPROVED:
      _keptId.reset();
      _setMessage(*withdrawalStateWords(l, w.state()), std::nullopt, Icon::success);
      break;
    case v0::WITHDRAWAL_STATE_REJECTED:
      // A rejection is not a success: it takes the warning icon.
      _keptId.reset();
      _setMessage(*withdrawalStateWords(l, w.state()), std::nullopt, Icon::warning);
      break;
    // Returns instead of breaking because _refused() already starts a reload; falling through
    // would start a second one.
    case v0::WITHDRAWAL_STATE_NOT_COMPLETED: _refused(result, c); return;
    default: _setMessage(l.withdrawUnavailable(), std::nullopt, Icon::warning); break;
  }
  _load(true);
}

void FundingScreen::_refused(const v0::WithdrawalResult& result, const QString& c) {
  _sending = false;
  // The refused request is finished, so another try, even for the same amount, gets an id of its
  // own.
  _keptId.reset();
  // Swaps the form for the not-set-up note at the next _sync(). The message set below sits inside
  // that form and is hidden with it, so the note carries the news. The reload then brings the
  // current value from the list.
  if (result.refusal() == v0::WITHDRAWAL_REFUSAL_LIMIT_NOT_SET) _limitSet = false;
  _setMessage(_refusalWords(result, c), std::nullopt, Icon::warning);
  _load(true);
}

// Two reasons quote a figure from the result, the money available and what remains of today's
// limit. A reason without its own words gets the general not-completed text.
QString FundingScreen::_refusalWords(const v0::WithdrawalResult& r, const QString& c) const {
  const AppLocalizations& l = textsAt(this);
  switch (r.refusal()) {
    case v0::WITHDRAWAL_REFUSAL_NO_MONEY: return l.withdrawNoMoney(formatMoney(r.available_e8(), c), c);
    case v0::WITHDRAWAL_REFUSAL_OVER_DAILY_LIMIT:
      return l.withdrawOverDailyLimit(formatMoney(r.remaining_today_e8(), c), c);
    case v0::WITHDRAWAL_REFUSAL_NOT_LIVE: return l.withdrawDemo();
    case v0::WITHDRAWAL_REFUSAL_ACCOUNT_DISABLED: return l.withdrawAccountDisabled();
    case v0::WITHDRAWAL_REFUSAL_KYC_NOT_VERIFIED: return l.withdrawKycNotVerified();
    case v0::WITHDRAWAL_REFUSAL_BAD_AMOUNT: return _badAmountWords(c);
    case v0::WITHDRAWAL_REFUSAL_LIMIT_NOT_SET: return l.withdrawNotSetUp(c);
    case v0::WITHDRAWAL_REFUSAL_TOO_MANY_WAITING: return l.withdrawTooManyWaiting();
    case v0::WITHDRAWAL_REFUSAL_NO_ANSWER: return l.withdrawRefusedNoAnswer();
    case v0::WITHDRAWAL_REFUSAL_CANNOT_VALUE_ACCOUNT: return l.withdrawCannotValue();
    default: return l.withdrawNotCompleted();
  }
}

// Loads the list, either in place or from scratch. Several loads can overlap, for instance a
// refresh press during the reload after a request. If they are numbers 3 and 4, the answer to 3 no
// longer matches _generation and is dropped, whichever arrives first.
QCoro::Task<void> FundingScreen::_load(bool keepRows) {
  const int g = ++_generation;
  // Rows are kept only when there are some to keep. A refresh of an empty or failed list starts
  // from scratch and shows the placeholder rows. With rows kept nothing is redrawn yet, so an
  // earlier refresh error stays until the answer.
  if (!(keepRows && _phase == Phase::ready && !_rows.isEmpty())) {
    _phase = Phase::loading;
    _refreshFailed = false;
    _rebuildList();
  }
  const QkLifeToken life = _life.token();
  auto api = _api;
  try {
    auto awaited3 = api->list();
    const v0::WithdrawalList list = co_await std::move(awaited3);
    // The token is tested first, because _generation may be read only while the screen exists.
    if (!life || g != _generation) co_return;
    // Copied into a list of its own, as the answer is a local that ends with this block.
    _rows = QList<v0::Withdrawal>(list.withdrawals().begin(), list.withdrawals().end());
    _limitSet = list.limit_set();
    _phase = Phase::ready;
    _refreshFailed = false;
  } catch (...) {
    if (!life || g != _generation) co_return;
    // The phase is still ready only if the rows were kept above, so those stay with a retry line.
    // Otherwise it was set to loading, and a failed load has nothing to show but the retry line.
    if (_phase == Phase::ready && !_rows.isEmpty())
      _refreshFailed = true;
    else
      _phase = Phase::failed;
  }
  _rebuildList();
  // _rebuildList() does not touch the form, so this is what brings a changed _limitSet to the
  // screen.
  _sync();
}

}  // namespace qk
