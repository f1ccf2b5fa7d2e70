#include "account/services/account_screen.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "account/saved_accounts.h"
#include "account/services/account_actions.h"
#include "account/services/account_offers.h"
#include "account/services/funding_screen.h"
#include "account/services/service_page.h"
#include "account/services/statements_screen.h"
#include "core/connection/connection.h"
#include "core/connection/async_limit.h"
#include "core/log.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "settings/security_parts.h"
#include "shell/shell_texts.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

constexpr char32_t kSuccess = 0xF1F1;    // check-circle-2
constexpr char32_t kWarning = 0xF10D;    // alert-triangle
constexpr char32_t kWithdraw = 0xF588;   // wallet
constexpr char32_t kStatements = 0xF2D3; // file-text
constexpr char32_t kCurrent = 0xF1EE;    // check
constexpr char32_t kMore = 0xF3ED;       // more-horizontal
constexpr char32_t kChevron = 0xF1FB;    // chevron-right

QkTextView* valueText(const QString& text, QWidget* parent) {
  auto* v = new QkTextView(text, settingsUi(14), QkColorRole::textSecondary, parent);
  v->setMode(QkTextView::Mode::singleLine);
  return v;
}

}  // namespace

AccountScreen::AccountScreen(Connection& connection, SavedAccounts* accounts, QWidget* parent)
    : QWidget(parent), _connection(&connection), _given(accounts) {
  setObjectName(QStringLiteral("account-screen"));
  _resetApi = std::make_unique<ConnectionDemoResetApi>(connection);
  _ids = std::make_unique<UuidV7Generator>(connection.clock());
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  const AppLocalizations& l = paneTexts(this);
  _body = new QWidget;
  _column = new QVBoxLayout(_body);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _frame = new QkSubScreen(l.accountTitle(), l.accountBack(), QStringLiteral("account-back"),
                           servicePageColumn(_body, nullptr), this);
  connect(_frame, &QkSubScreen::backRequested, this, [this] {
    emit closed();
    hide();
    deleteLater();
  });
  col->addWidget(_frame);
  auto rebuild = [this] { _scheduleRebuild(); };
  _listeners << connect(&connection.state(), &ObservableBase::changed, this, [this] {
    _onState();
    _scheduleRebuild();
  });
  _listeners << connect(&connection.accountCurrency(), &ObservableBase::changed, this, rebuild);
  _listeners << connect(&connection.profile(), &ObservableBase::changed, this, rebuild);
  _listeners << connect(&connection.protocolVersion(), &ObservableBase::changed, this, rebuild);
  if (SavedAccounts* saved = _accounts()) _listeners << connect(saved, &SavedAccounts::changed, this, rebuild);
  qkFollowTexts(this, [this] { rebuildNow(); });
  _build();
}

AccountScreen::~AccountScreen() {
  for (const auto& c : _listeners) disconnect(c);
}

QCoro::Task<void> AccountScreen::open(QWidget* context, Connection& connection, SavedAccounts* accounts) {
  auto* screen = new AccountScreen(connection, accounts ? accounts : SavedAccountsScope::maybeOf(context), context);
  screen->hide();
  auto awaited1 = showServicePage(context, screen);
  co_await std::move(awaited1);
}

SavedAccounts* AccountScreen::_accounts() const {
  if (_given) return _given;
  return SavedAccountsScope::maybeOf(this);
}

std::optional<int64_t> AccountScreen::currentId() const {
  return currentAccountId(_connection.data(), _accounts());
}

void AccountScreen::_scheduleRebuild() {
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  QTimer::singleShot(0, this, [this] { rebuildNow(); });
}

void AccountScreen::rebuildNow() {
  _rebuildQueued = false;
  retitleServicePage(_frame, paneTexts(this).accountTitle());
  _build();
}

void AccountScreen::_build() {
  clearRebuiltLayout(_column);
  if (!_connection) return;
  const AppLocalizations& l = paneTexts(this);
  SavedAccounts* saved = _accounts();
  const std::optional<int64_t> current = currentId();
  std::optional<SavedAccount> a;
  if (current && saved) a = saved->byId(*current);

  if (current) {
    if (QWidget* identity = _identity(_body)) {
      _column->addWidget(identity);
      _column->addSpacing(20);
    }
  }
  if (a && a->kind == AccountKind::demo) {
    _column->addWidget(_resetCard(_body));
    _column->addSpacing(20);
  }

  QList<QWidget*> rows;
  QPointer<AccountScreen> self(this);
  if (offersWithdraw(_connection->profile().value().get(), PublicDemoScope::isOn(this),
                     _connection->protocolVersion().value())) {
    auto* row = new SettingsRow({.label = l.accountWithdraw(),
                                 .icon = kWithdraw,
                                 .trailing = new PaneIcon(kChevron, 16, QkColorRole::textSecondary),
                                 .action =
                                     [self] {
                                       if (self && self->_connection) FundingScreen::open(self, *self->_connection);
                                     }},
                                _body);
    row->setObjectName(QStringLiteral("account-withdraw-row"));
    if (row->tappable()) row->tappable()->setObjectName(QStringLiteral("account-withdraw"));
    rows << row;
  }
  if (offersStatements(saved, current)) {
    auto* row = new SettingsRow({.label = l.accountStatements(),
                                 .icon = kStatements,
                                 .trailing = new PaneIcon(kChevron, 16, QkColorRole::textSecondary),
                                 .action =
                                     [self] {
                                       if (!self || !self->_connection) return;
                                       StatementsScreen::open(
                                           self, std::make_shared<ConnectionStatementsApi>(*self->_connection));
                                     }},
                                _body);
    row->setObjectName(QStringLiteral("account-statements-row"));
    if (row->tappable()) row->tappable()->setObjectName(QStringLiteral("account-statements"));
    rows << row;
  }
  if (!rows.isEmpty()) {
    _column->addWidget(new SettingsListGroup(rows, _body));
    _column->addSpacing(20);
  }

  if (saved && !saved->accounts().isEmpty()) {
    _column->addWidget(new QkListTitle(l.accountOnDevice(), _body));
    _column->addWidget(_savedRows(_body));
    if (_switchingId && _stillTrying) {
      _column->addSpacing(8);
      _column->addWidget(paneText(l.accountSwitchWaiting(), QStringLiteral("account-switch-waiting"), 13,
                                  QkColorRole::textSecondary, true));
    }
    _column->addSpacing(20);
  }

  auto* add = new QkButton(l.accountAdd(), QkButtonVariant::secondary, _body);
  add->setObjectName(QStringLiteral("account-add"));
  add->setOnPressed([self] {
    if (self && self->_connection) AccountActions::addAccount(self, *self->_connection);
  });
  _column->addWidget(add);
  _column->addSpacing(8);
  auto* out = new QkButton(l.accountLogOut(), QkButtonVariant::quiet, _body);
  out->setObjectName(QStringLiteral("account-log-out"));
  out->setOnPressed([self] {
    if (self && self->_connection) AccountActions::logOut(self, *self->_connection, self->_accounts());
  });
  _column->addWidget(out);
  _column->addStretch(1);
}

QWidget* AccountScreen::_identity(QWidget* parent) {
  const AppLocalizations& l = paneTexts(this);
  SavedAccounts* saved = _accounts();
  const std::optional<int64_t> current = currentId();
  std::optional<SavedAccount> a;
  if (current && saved) a = saved->byId(*current);
  std::optional<QString> currency = _connection->accountCurrency().value();
  if (!currency && a) currency = a->currency;
  QList<QWidget*> rows;
  auto row = [&](const QString& label, QWidget* trailing, const QString& key) {
    auto* r = new QkListRow(label, trailing, 48, parent);
    r->setObjectName(key);
    rows << r;
  };
  if (a && a->login) {
    auto* value = new QWidget(parent);
    auto* h = new QHBoxLayout(value);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    if (a->kind == AccountKind::demo) h->addWidget(new QkTag({.text = l.accountDemoTag()}, value));
    h->addWidget(valueText(*a->login, value));
    row(l.accountNumber(), value, QStringLiteral("account-number"));
  }
  if (a && a->name) row(l.accountName(), valueText(*a->name, parent), QStringLiteral("account-name"));
  if (a && a->kind == AccountKind::demo)
    row(l.accountServer(), valueText(l.accountDemoTag(), parent), QStringLiteral("account-server"));
  if (currency && !currency->isEmpty())
    row(l.accountCurrency(), valueText(*currency, parent), QStringLiteral("account-currency"));
  if (a && a->leverage)
    row(l.accountLeverage(), valueText(l.accountLeverageValue(QString::number(*a->leverage)), parent),
        QStringLiteral("account-leverage"));
  if (rows.isEmpty()) return nullptr;
  auto* group = new QkListGroup(rows, parent);
  group->setObjectName(QStringLiteral("account-identity"));
  return group;
}

QWidget* AccountScreen::_resetCard(QWidget* parent) {
  const AppLocalizations& l = paneTexts(this);
  auto* card = new QkCard({}, parent);
  card->setObjectName(QStringLiteral("account-reset-card"));
  auto* line = new QWidget(card);
  auto* h = new QHBoxLayout(line);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(paneText(l.resetCardText(), QStringLiteral("account-reset-text"), 14), 1);
  h->addWidget(new AppTip(l.resetDemo(), l.resetDemoTip(), line));
  card->column()->addWidget(line);
  card->column()->addSpacing(10);
  auto* button = new QkButton(_resetting ? l.resetResetting() : l.resetDemo(), QkButtonVariant::secondary, card);
  button->setObjectName(QStringLiteral("account-reset-demo"));
  button->setHeight(36);
  button->setBusy(_resetting);
  QPointer<AccountScreen> self(this);
  button->setOnPressed([self] {
    if (self) self->_reset();
  });
  card->column()->addWidget(button, 0, Qt::AlignLeft);
  if (_note != Note::none) {
    card->column()->addSpacing(10);
    auto* note = new QWidget(card);
    note->setObjectName(QStringLiteral("account-message"));
    auto* nh = new QHBoxLayout(note);
    nh->setContentsMargins(0, 0, 0, 0);
    nh->setSpacing(8);
    const bool done = _note == Note::done;
    nh->addWidget(new PaneIcon(done ? kSuccess : kWarning, 16, done ? QkColorRole::buy : QkColorRole::warning, note),
                  0, Qt::AlignTop);
    nh->addWidget(paneText(_noteText, QStringLiteral("account-message-text"), 13, QkColorRole::textPrimary, true), 1);
    card->column()->addWidget(note);
  }
  return card;
}

QWidget* AccountScreen::_savedRows(QWidget* parent) {
  const AppLocalizations& l = paneTexts(this);
  SavedAccounts* saved = _accounts();
  const std::optional<int64_t> current = currentId();
  QList<QWidget*> rows;
  QPointer<AccountScreen> self(this);
  for (const SavedAccount& a : saved->accounts()) {
    const QString label = accountLabel(l, a);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("account-row-%1").arg(a.id));
    row->setMinimumHeight(56);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(14, 8, 8, 8);
    h->setSpacing(8);
    auto* text = new QWidget(row);
    auto* v = new QVBoxLayout(text);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* first = new QWidget(text);
    auto* fh = new QHBoxLayout(first);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->setSpacing(6);
    auto* name = new QkTextView(label, settingsUi(14, 600), QkColorRole::textPrimary, first);
    name->setMode(QkTextView::Mode::elide);
    fh->addWidget(name);
    if (a.kind == AccountKind::demo) fh->addWidget(new QkTag({.text = l.accountDemoTag()}, first));
    fh->addStretch(1);
    v->addWidget(first);
    QStringList second;
    if (a.login) second << *a.login;
    if (a.currency) second << *a.currency;
    if (!second.isEmpty()) v->addWidget(valueText(second.join(QStringLiteral(" · ")), text));
    h->addWidget(text, 1);
    const QString key = QStringLiteral("account-switch-%1").arg(a.id);
    if (current && a.id == *current) {
      auto* tag = new QkTag({.text = l.accountCurrent(), .icon = kCurrent, .tone = QkTagTone::accent}, row);
      tag->setObjectName(QStringLiteral("account-current-%1").arg(a.id));
      h->addWidget(tag);
    } else if (_switchingId && a.id == *_switchingId) {
      auto* b = new QkButton(l.accountSwitching(), QkButtonVariant::secondary, row);
      b->setObjectName(key);
      b->setBusy(true);
      h->addWidget(b);
    } else {
      auto* b = new QkButton(l.accountSwitch(), QkButtonVariant::secondary, row);
      b->setObjectName(key);
      b->setSemanticLabel(l.accountSwitchTo(label));
      const int64_t id = a.id;
      if (!_switchingId)
        b->setOnPressed([self, id] {
          if (self) self->_switch(id);
        });
      h->addWidget(b);
      auto* more = new QkIconButton(kMore, l.accountMoreFor(label), row);
      more->setObjectName(QStringLiteral("account-menu-%1").arg(a.id));
      more->setFixedSize(44, 44);
      const SavedAccount account = a;
      more->setOnPressed([self, account] {
        if (!self) return;
        if (SavedAccounts* s = self->_accounts()) AccountActions::offerRemove(self, *s, account);
      });
      h->addWidget(more);
    }
    rows << row;
  }
  auto* group = new QkListGroup(rows, parent);
  group->setObjectName(QStringLiteral("account-saved"));
  return group;
}

void AccountScreen::_onState() {
  if (!_switchingId || !_connection) return;
  const SessionState& s = _connection->currentState();
  using K = SessionState::Kind;
  if (s.is(K::connected) && int64_t(s.accountId()) == *_switchingId) {
    _switchingId.reset();
    _stillTrying = false;
    emit closed();
    hide();
    deleteLater();
  } else if (s.is(K::reconnecting)) {
    _stillTrying = true;
  } else if (s.is(K::authFailed) || s.is(K::mfaRequired) || s.is(K::loginRateLimited)) {
    _switchingId.reset();
    _stillTrying = false;
  }
}

QCoro::Task<void> AccountScreen::_switch(int64_t id) {
  SavedAccounts* saved = _accounts();
  if (_switchingId || !saved || !_connection) co_return;
  QPointer<AccountScreen> self(this);
  _switchingId = id;
  _stillTrying = false;
  rebuildNow();
  auto awaited2 = AccountActions::switchTo(*_connection, *saved, id);
  co_await std::move(awaited2);
  if (!self || !self->_connection) co_return;
  const SessionState& s = _connection->currentState();
  using K = SessionState::Kind;
  if (s.is(K::authFailed) || s.is(K::mfaRequired) || s.is(K::loginRateLimited)) {
    _switchingId.reset();
    _stillTrying = false;
    _scheduleRebuild();
  }
}

QString AccountScreen::_failureText(const DemoResetException& e) const {
  const AppLocalizations& l = paneTexts(this);
  switch (e.failure()) {
    case DemoResetFailure::offline: return l.resetOffline();
    case DemoResetFailure::noAnswer: return l.resetNoAnswer();
    case DemoResetFailure::refused:
      if (e.code() == v0::REJECT_CODE_MARKET_CLOSED) return l.resetMarketClosed();
      if (e.code() == v0::REJECT_CODE_NO_PRICE) return l.resetNoPrice();
      return l.resetFailed();
    case DemoResetFailure::notAllowed: return l.resetNotAllowed();
    case DemoResetFailure::unavailable: break;
  }
  return l.resetFailed();
}

QCoro::Task<void> AccountScreen::_reset() {
  if (_resetting) co_return;
  QPointer<AccountScreen> self(this);
  const AppLocalizations& l = paneTexts(this);
  auto answer = std::make_shared<std::optional<bool>>();
  auto signal = std::make_shared<AsyncSignal>();
  QkConfirmOptions options{.body = l.resetConfirmBody(), .tip = l.resetConfirmTip(), .tipLabel = l.resetConfirm()};
  showQkConfirm(this, l.accountCancel(), l.resetConfirm(), l.resetConfirmTitle(), options, [answer, signal](bool yes) {
    *answer = yes;
    signal->fire();
  });
  if (!answer->has_value()) co_await qCoro(signal.get(), &AsyncSignal::fired);
  if (!self || !answer->value_or(false) || _resetting) co_return;
  if (!_keptResetId) _keptResetId = _ids->next();
  const QString id = *_keptResetId;
  _resetting = true;
  _note = Note::none;
  rebuildNow();
  std::optional<QString> failure;
  try {
    auto awaited3 = _resetApi->reset(id);
    co_await std::move(awaited3);
  } catch (const DemoResetException& e) {
    if (!self) co_return;
    const bool keep = e.failure() == DemoResetFailure::noAnswer || e.failure() == DemoResetFailure::offline;
    if (!keep) _keptResetId.reset();
    failure = _failureText(e);
  } catch (...) {
    // Nothing unexpected reaches the event loop: shown as unavailable.
    logLine(QStringLiteral("account: demo reset failed unexpectedly: ") + describeError(std::current_exception()));
    if (!self) co_return;
    _keptResetId.reset();
    failure = paneTexts(this).resetFailed();
  }
  if (!self) co_return;
  if (!failure) _keptResetId.reset();
  _resetting = false;
  _note = failure ? Note::failed : Note::done;
  _noteText = failure ? *failure : paneTexts(this).resetDone();
  rebuildNow();
}

}  // namespace qk
