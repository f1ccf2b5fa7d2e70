/*
 * Shows the current account, its demo reset, its services and the accounts saved on the device as
 * one page. _build() makes the widgets once, apart from the saved rows, and _refresh() then sets
 * texts and visibility from the connection, the saved accounts and the screen's own switch and
 * reset state. Change signals only mark a QkFrameUpdate dirty, and it calls _refresh();
 * rebuildNow() forces that at once. Switching and resetting are coroutines that test a life token
 * after a wait, because the screen may be gone by then.
 */
#include "account/services/account_screen.h"

#include "core/platform/window_buttons.h"
#include "l10n/texts_at.h"

#include <QHBoxLayout>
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
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "settings/security_parts.h"
#include "settings/security_screen.h"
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

// What one saved-account row shows.
struct SavedRowItem {
  // A copy, so a row stays usable after the saved list has been replaced.
  SavedAccount account;
  bool current = false;
  bool switching = false;     // this row's account is being switched to
  // True for the other rows too, which keep their Switch button but lose its handler.
  bool anySwitching = false;  // a switch is in progress
};

// One saved account: label, login and currency, and by case the "Current"
// tag, the busy "Switching…" button, or "Switch" with the row's menu.
class SavedAccountRow : public QWidget {
 public:
  using Act = std::function<void(const SavedAccount&)>;
  SavedAccountRow(const SavedRowItem& item, Act onSwitch, Act onMore, QWidget* parent)
      : QWidget(parent), _onSwitch(std::move(onSwitch)), _onMore(std::move(onMore)) {
    const AppLocalizations& l = textsAt(parent);
    // The id goes into the object names only here, so a row has to keep the same account for its
    // life, which keying the list by id provides.
    const int64_t id = item.account.id;
    setObjectName(QStringLiteral("account-row-%1").arg(id));
    setMinimumHeight(56);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(14, 8, 8, 8);
    h->setSpacing(8);
    auto* text = new QWidget(this);
    auto* v = new QVBoxLayout(text);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* first = new QWidget(text);
    auto* fh = new QHBoxLayout(first);
    fh->setContentsMargins(0, 0, 0, 0);
    fh->setSpacing(6);
    _name = new QkTextView(QString(), settingsUi(14, 600), QkColorRole::textPrimary, first);
    _name->setMode(QkTextView::Mode::elide);
    fh->addWidget(_name);
    _demo = new QkTag({.text = l.accountDemoTag()}, first);
    fh->addWidget(_demo);
    fh->addStretch(1);
    v->addWidget(first);
    _second = valueText(QString(), text);
    v->addWidget(_second);
    h->addWidget(text, 1);
    _current = new QkTag({.text = l.accountCurrent(), .icon = kCurrent, .tone = QkTagTone::accent}, this);
    _current->setObjectName(QStringLiteral("account-current-%1").arg(id));
    h->addWidget(_current);
    _switch = new QkButton(l.accountSwitch(), QkButtonVariant::secondary, this);
    _switch->setObjectName(QStringLiteral("account-switch-%1").arg(id));
    h->addWidget(_switch);
    _more = new QkIconButton(kMore, QString(), this);
    _more->setObjectName(QStringLiteral("account-menu-%1").arg(id));
    _more->setFixedSize(44, 44);
    // Reads _item when pressed, so the handler set once here serves whatever set() stored last.
    _more->setOnPressed([this] {
      if (_onMore) _onMore(_item.account);
    });
    h->addWidget(_more);
    set(item);
    // The two tags get their wording only here and in the constructor, while set() words the rest;
    // that is why both are needed.
    qkBindTexts(this, [this](const AppLocalizations& l) {
      _demo->setSpec({.text = l.accountDemoTag()});
      _current->setSpec({.text = l.accountCurrent(), .icon = kCurrent, .tone = QkTagTone::accent});
      set(_item);
    });
  }

  void set(const SavedRowItem& item) {
    _item = item;
    const AppLocalizations& l = textsAt(this);
    const SavedAccount& a = item.account;
    const QString label = accountLabel(l, a);
    _name->setText(label);
    _demo->setVisible(a.kind == AccountKind::demo);
    // Login 1001 with currency EUR gives "1001 · EUR", one of them alone stands without the dot,
    // and with neither the line is hidden.
    QStringList second;
    if (a.login) second << *a.login;
    if (a.currency) second << *a.currency;
    _second->setText(second.join(QStringLiteral(" · ")));
    _second->setVisible(!second.isEmpty());
    _current->setVisible(item.current);
    _switch->setVisible(!item.current);
    _switch->setLabel(item.switching ? l.accountSwitching() : l.accountSwitch());
    _switch->setBusy(item.switching);
    // Cleared during the switch so the button no longer announces "switch to" while it is busy.
    _switch->setSemanticLabel(item.switching ? QString() : l.accountSwitchTo(label));
    // One switch at a time: while one runs, the Switch buttons lose their handlers, and the next
    // set() after it puts them back.
    if (item.current || item.switching || item.anySwitching)
      _switch->setOnPressed({});
    else
      _switch->setOnPressed([this] {
        if (_onSwitch) _onSwitch(_item.account);
      });
    // Matches offerRemove(), which refuses to remove the current account or the one being switched
    // to.
    _more->setVisible(!item.current && !item.switching);
    _more->setSemanticLabel(l.accountMoreFor(label));
  }

 private:
  SavedRowItem _item;
  Act _onSwitch;
  Act _onMore;
  QkTextView* _name = nullptr;
  QkTag* _demo = nullptr;
  QkTextView* _second = nullptr;
  QkTag* _current = nullptr;
  QkButton* _switch = nullptr;
  QkIconButton* _more = nullptr;
};

}  // namespace

// The widgets of the page, made once.
struct AccountScreen::Parts {
  // The widgets belong to their Qt parents; these pointers only find them again for a refresh.
  // saved is no widget and is owned here.
  QkListGroup* identity = nullptr;
  QWidget* numberRow = nullptr;
  QkTag* numberDemo = nullptr;
  QkTextView* number = nullptr;
  QWidget* nameRow = nullptr;
  QkTextView* name = nullptr;
  QWidget* serverRow = nullptr;
  QWidget* currencyRow = nullptr;
  QkTextView* currency = nullptr;
  QWidget* leverageRow = nullptr;
  QkTextView* leverage = nullptr;

  QkCard* resetCard = nullptr;
  QkButton* resetButton = nullptr;
  QWidget* resetNote = nullptr;
  PaneIcon* resetDone = nullptr;
  PaneIcon* resetFailed = nullptr;
  QkTextView* resetNoteText = nullptr;

  SettingsListGroup* services = nullptr;
  QWidget* withdrawRow = nullptr;
  QWidget* statementsRow = nullptr;

  QWidget* savedSection = nullptr;
  std::unique_ptr<QkKeyedRows<SavedRowItem, SavedAccountRow, int64_t>> saved;
  QkKeyedListGroup* savedPanel = nullptr;
  QWidget* waiting = nullptr;
};

// _update is made before the signals are connected, since their handlers use it, and _build()
// fills _parts, without which _refresh() returns at once.
AccountScreen::AccountScreen(Connection& connection, SavedAccounts* accounts, QWidget* parent)
    : QWidget(parent), _connection(&connection), _given(accounts) {
  setObjectName(QStringLiteral("account-screen"));
  _resetApi = std::make_unique<ConnectionDemoResetApi>(connection);
  // Version 7 UUIDs start with a timestamp, taken here from the connection's clock.
  _ids = std::make_unique<UuidV7Generator>(connection.clock());
  _update = std::make_unique<QkFrameUpdate>(this, [this] { _refresh(); });
  auto* col = new QVBoxLayout(this);
  // Below the strip kept free for the window buttons.
  col->setContentsMargins(0, int(windowButtonsStrip(this)), 0, 0);
  const AppLocalizations& l = textsAt(this);
  _body = new QWidget;
  _frame = new QkSubScreen(l.accountTitle(), l.accountBack(), QStringLiteral("account-back"),
                           servicePageColumn(_body, nullptr), this);
  connect(_frame, &QkSubScreen::backRequested, this, [this] {
    emit closed();
    hide();
    // Deferred, because this runs inside a signal sent by _frame, a child that a direct delete
    // would destroy in mid-call.
    deleteLater();
  });
  col->addWidget(_frame);
  auto changed = [this] { _update->markDirty(); };
  _listeners << connect(&connection.state(), &ObservableBase::changed, this, [this] {
    // Runs before the refresh is marked, so the refresh sees the new switch state. It may close
    // the screen, but deletion is deferred and _update is still valid afterwards.
    _onState();
    _update->markDirty();
  });
  _listeners << connect(&connection.accountCurrency(), &ObservableBase::changed, this, changed);
  _listeners << connect(&connection.profile(), &ObservableBase::changed, this, changed);
  _listeners << connect(&connection.protocolVersion(), &ObservableBase::changed, this, changed);
  if (SavedAccounts* saved = _accounts()) _listeners << connect(saved, &SavedAccounts::changed, this, changed);
  _build();
  qkBindTexts(this, [this](const AppLocalizations& l) { retitleServicePage(_frame, l.accountTitle()); });
}

AccountScreen::~AccountScreen() {
  // Qt would drop these connections only in the QObject destructor, after _update and the other
  // members are gone. Cutting them here keeps a late change signal from reaching a destroyed
  // member.
  for (const auto& c : _listeners) disconnect(c);
}

QCoro::Task<void> AccountScreen::open(QWidget* context, Connection& connection, SavedAccounts* accounts) {
  // The scope is searched from the opener's context, and what it finds is then held as the given
  // accounts, so later lookups do not depend on where the page is placed.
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

void AccountScreen::rebuildNow() {
  // Skips the wait for the frame update, for changes the user should see before the next await or
  // right after an answer.
  _update->markDirty();
  _update->flush();
}

void AccountScreen::_build() {
  const AppLocalizations& l = textsAt(this);
  // Has to exist before the text binding at the end, which reads _parts and calls _refresh().
  _parts = std::make_unique<Parts>();
  Parts& p = *_parts;
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);

  // Identity: every row made once, shown when it applies.
  QList<QWidget*> idRows;
  // Also collects the row in idRows, so the order of these calls is the order in the group, and
  // the group is made after the last of them.
  auto row = [&](const QString& label, QWidget* trailing, const QString& key) -> QkListRow* {
    auto* r = new QkListRow(label, trailing, 48, _body);
    r->setObjectName(key);
    idRows << r;
    return r;
  };
  auto* numberValue = new QWidget(_body);
  auto* nh = new QHBoxLayout(numberValue);
  nh->setContentsMargins(0, 0, 0, 0);
  nh->setSpacing(6);
  // The tag sits in the number row, so without a login it is hidden together with the row.
  p.numberDemo = new QkTag({.text = l.accountDemoTag()}, numberValue);
  nh->addWidget(p.numberDemo);
  p.number = valueText(QString(), numberValue);
  nh->addWidget(p.number);
  p.numberRow = row(l.accountNumber(), numberValue, QStringLiteral("account-number"));
  p.name = valueText(QString(), _body);
  p.nameRow = row(l.accountName(), p.name, QStringLiteral("account-name"));
  QkTextView* serverValue = valueText(l.accountDemoTag(), _body);
  p.serverRow = row(l.accountServer(), serverValue, QStringLiteral("account-server"));
  p.currency = valueText(QString(), _body);
  p.currencyRow = row(l.accountCurrency(), p.currency, QStringLiteral("account-currency"));
  p.leverage = valueText(QString(), _body);
  p.leverageRow = row(l.accountLeverage(), p.leverage, QStringLiteral("account-leverage"));
  p.identity = new QkListGroup(idRows, _body);
  p.identity->setObjectName(QStringLiteral("account-identity"));
  column->addWidget(p.identity);

  // The demo reset card.
  p.resetCard = new QkCard({}, _body);
  p.resetCard->setObjectName(QStringLiteral("account-reset-card"));
  auto* line = new QWidget(p.resetCard);
  auto* lh = new QHBoxLayout(line);
  lh->setContentsMargins(0, 0, 0, 0);
  QkTextView* resetText = paneText(l.resetCardText(), QStringLiteral("account-reset-text"), 14);
  lh->addWidget(resetText, 1);
  auto* resetTip = new AppTip(l.resetDemo(), l.resetDemoTip(), line);
  lh->addWidget(resetTip);
  p.resetCard->column()->addWidget(line);
  p.resetCard->column()->addSpacing(10);
  p.resetButton = new QkButton(l.resetDemo(), QkButtonVariant::secondary, p.resetCard);
  p.resetButton->setObjectName(QStringLiteral("account-reset-demo"));
  p.resetButton->setHeight(36);
  // The guard ties the handler to _life, so it does nothing once the screen has ended.
  p.resetButton->setOnPressed(_life.guard([this] { _reset(); }));
  p.resetCard->column()->addWidget(p.resetButton, 0, Qt::AlignLeft);
  p.resetNote = new QWidget(p.resetCard);
  p.resetNote->setObjectName(QStringLiteral("account-message"));
  auto* noteRow = new QHBoxLayout(p.resetNote);
  noteRow->setContentsMargins(0, 10, 0, 0);
  noteRow->setSpacing(8);
  p.resetDone = new PaneIcon(kSuccess, 16, QkColorRole::buy, p.resetNote);
  p.resetFailed = new PaneIcon(kWarning, 16, QkColorRole::warning, p.resetNote);
  noteRow->addWidget(p.resetDone, 0, Qt::AlignTop);
  noteRow->addWidget(p.resetFailed, 0, Qt::AlignTop);
  p.resetNoteText = paneText(QString(), QStringLiteral("account-message-text"), 13, QkColorRole::textPrimary, true);
  noteRow->addWidget(p.resetNoteText, 1);
  p.resetCard->column()->addWidget(p.resetNote);
  column->addWidget(p.resetCard);

  // Withdraw and Statements.
  auto* withdraw = new SettingsRow({.label = l.accountWithdraw(),
                                    .icon = kWithdraw,
                                    .trailing = new PaneIcon(kChevron, 16, QkColorRole::textSecondary),
                                    .action =
                                        _life.guard([this] {
                                          if (_connection) FundingScreen::open(this, *_connection);
                                        })},
                                   _body);
  withdraw->setObjectName(QStringLiteral("account-withdraw-row"));
  if (withdraw->tappable()) withdraw->tappable()->setObjectName(QStringLiteral("account-withdraw"));
  auto* statements = new SettingsRow({.label = l.accountStatements(),
                                      .icon = kStatements,
                                      .trailing = new PaneIcon(kChevron, 16, QkColorRole::textSecondary),
                                      .action =
                                          _life.guard([this] {
                                            if (!_connection) return;
                                            StatementsScreen::open(
                                                this, std::make_shared<ConnectionStatementsApi>(*_connection));
                                          })},
                                     _body);
  statements->setObjectName(QStringLiteral("account-statements-row"));
  if (statements->tappable()) statements->tappable()->setObjectName(QStringLiteral("account-statements"));
  p.withdrawRow = withdraw;
  p.statementsRow = statements;
  p.services = new SettingsListGroup({withdraw, statements}, _body);
  column->addWidget(p.services);

  // The accounts saved on this device, kept by id.
  p.savedSection = new QWidget(_body);
  auto* saved = new QVBoxLayout(p.savedSection);
  saved->setContentsMargins(0, 0, 0, 0);
  saved->setSpacing(0);
  auto* savedTitle = new QkListTitle(l.accountOnDevice(), p.savedSection);
  saved->addWidget(savedTitle);
  p.savedPanel = new QkKeyedListGroup(p.savedSection);
  p.savedPanel->setObjectName(QStringLiteral("account-saved"));
  saved->addWidget(p.savedPanel);
  p.waiting = paneText(l.accountSwitchWaiting(), QStringLiteral("account-switch-waiting"), 13,
                       QkColorRole::textSecondary, true);
  p.waiting->setContentsMargins(0, 8, 0, 0);
  saved->addWidget(p.waiting);
  const SavedAccountRow::Act onSwitch = _life.guard([this](const SavedAccount& a) { _switch(a.id); });
  const SavedAccountRow::Act onMore = _life.guard([this](const SavedAccount& a) {
    // offerRemove() takes the account by value, so the dropped task can go on asking and waiting
    // after the row that started it is gone.
    if (SavedAccounts* s = _accounts()) AccountActions::offerRemove(this, *s, a);
  });
  // Rows are kept by account id, so when a switch starts, the button on screen turns busy instead
  // of being replaced by a new row.
  p.saved = std::make_unique<QkKeyedRows<SavedRowItem, SavedAccountRow, int64_t>>(
      p.savedPanel->column(), [onSwitch, onMore](const SavedRowItem& item, QWidget* parent) {
        return new SavedAccountRow(item, onSwitch, onMore, parent);
      });
  column->addWidget(p.savedSection);

  auto* buttons = new QWidget(_body);
  auto* bl = new QVBoxLayout(buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(8);
  auto* add = new QkButton(l.accountAdd(), QkButtonVariant::secondary, buttons);
  add->setObjectName(QStringLiteral("account-add"));
  add->setOnPressed(_life.guard([this] {
    if (_connection) AccountActions::addAccount(this, *_connection);
  }));
  bl->addWidget(add);
  auto* out = new QkButton(l.accountLogOut(), QkButtonVariant::quiet, buttons);
  out->setObjectName(QStringLiteral("account-log-out"));
  out->setOnPressed(_life.guard([this] {
    if (_connection) AccountActions::logOut(this, *_connection, _accounts());
  }));
  bl->addWidget(out);
  column->addWidget(buttons);
  column->addStretch(1);
  // A language or numbers-font change: the same widgets take the new texts.
  qkBindTexts(_body, [this, serverValue, resetText, resetTip, withdraw, statements, savedTitle, add,
                      out](const AppLocalizations& l) {
    Parts& p = *_parts;
    p.numberDemo->setSpec({.text = l.accountDemoTag()});
    // The casts hold because row() made these as QkListRow; Parts keeps them as plain QWidget.
    static_cast<QkListRow*>(p.numberRow)->setLabel(l.accountNumber());
    static_cast<QkListRow*>(p.nameRow)->setLabel(l.accountName());
    static_cast<QkListRow*>(p.serverRow)->setLabel(l.accountServer());
    serverValue->setText(l.accountDemoTag());
    static_cast<QkListRow*>(p.currencyRow)->setLabel(l.accountCurrency());
    static_cast<QkListRow*>(p.leverageRow)->setLabel(l.accountLeverage());
    setPaneText(resetText, l.resetCardText());
    resetTip->setTexts(l.resetDemo(), l.resetDemoTip());
    withdraw->setTexts({.label = l.accountWithdraw()});
    statements->setTexts({.label = l.accountStatements()});
    savedTitle->setTitle(l.accountOnDevice());
    setPaneText(static_cast<QkTextView*>(p.waiting), l.accountSwitchWaiting());
    add->setLabel(l.accountAdd());
    out->setLabel(l.accountLogOut());
    // Words that depend on state, such as the leverage, the reset button and the note, are set
    // there.
    _refresh();
  });
}

void AccountScreen::_refresh() {
  // When the connection is gone, the page keeps what it last showed.
  if (!_parts || !_connection) return;
  _refreshIdentity();
  _refreshReset();
  _refreshServices();
  _refreshSaved();
}

void AccountScreen::_refreshIdentity() {
  Parts& p = *_parts;
  const AppLocalizations& l = textsAt(this);
  SavedAccounts* saved = _accounts();
  const std::optional<int64_t> current = currentId();
  std::optional<SavedAccount> a;
  if (current && saved) a = saved->byId(*current);
  // The live currency wins and the saved one fills in when there is none: no live value and a
  // saved EUR shows EUR. An empty live string is still a value, so it is not replaced and the row
  // is hidden.
  std::optional<QString> currency = _connection->accountCurrency().value();
  if (!currency && a) currency = a->currency;
  const bool demo = a && a->kind == AccountKind::demo;
  // The flags carry the tests of the optionals, so the reads below are valid only behind them. A
  // row that does not apply is hidden and keeps its old text.
  const bool login = current && a && a->login;
  const bool name = current && a && a->name;
  const bool server = current && demo;
  const bool hasCurrency = current && currency && !currency->isEmpty();
  const bool leverage = current && a && a->leverage;
  p.numberDemo->setVisible(demo);
  if (login) p.number->setText(*a->login);
  if (name) p.name->setText(*a->name);
  if (hasCurrency) p.currency->setText(*currency);
  if (leverage) p.leverage->setText(l.accountLeverageValue(QString::number(*a->leverage)));
  p.numberRow->setVisible(login);
  p.nameRow->setVisible(name);
  p.serverRow->setVisible(server);
  p.currencyRow->setVisible(hasCurrency);
  p.leverageRow->setVisible(leverage);
  // Hides the group when no row applies, so that no empty panel is left.
  p.identity->setVisible(login || name || server || hasCurrency || leverage);
  p.identity->update();
}

void AccountScreen::_refreshReset() {
  Parts& p = *_parts;
  const AppLocalizations& l = textsAt(this);
  SavedAccounts* saved = _accounts();
  const std::optional<int64_t> current = currentId();
  std::optional<SavedAccount> a;
  if (current && saved) a = saved->byId(*current);
  // Needs the saved entry: a demo account that is not among the saved ones gets no card.
  p.resetCard->setVisible(a && a->kind == AccountKind::demo);
  p.resetButton->setLabel(_resetting ? l.resetResetting() : l.resetDemo());
  p.resetButton->setBusy(_resetting);
  p.resetNote->setVisible(_note != Note::none);
  p.resetDone->setVisible(_note == Note::done);
  p.resetFailed->setVisible(_note == Note::failed);
  setPaneText(p.resetNoteText, noteText());
}

void AccountScreen::_refreshServices() {
  Parts& p = *_parts;
  // The profile pointer may be null; offersWithdraw() then answers false and the row stays hidden.
  const bool withdraw = offersWithdraw(_connection->profile().value().get(), PublicDemoScope::isOn(this),
                                       _connection->protocolVersion().value());
  const bool statements = offersStatements(_accounts(), currentId());
  p.withdrawRow->setVisible(withdraw);
  p.statementsRow->setVisible(statements);
  // Comes after the rows' visibility is set, since the dividers have to fit the rows that show.
  p.services->syncDividers();
  p.services->setVisible(withdraw || statements);
}

void AccountScreen::_refreshSaved() {
  Parts& p = *_parts;
  SavedAccounts* saved = _accounts();
  const bool any = saved && !saved->accounts().isEmpty();
  p.savedSection->setVisible(any);
  // Stays empty when nothing is saved, and setItems() then leaves no rows. With accounts 1, 2 and
  // 3, 1 current and 2 being switched to, row 2 is switching, and the three rows have anySwitching
  // set, so row 3 cannot start a second switch.
  QList<SavedRowItem> items;
  if (any) {
    const std::optional<int64_t> current = currentId();
    // A copy: the list may be replaced while rows are updated.
    const QList<SavedAccount> accounts = saved->accounts();
    for (const SavedAccount& a : accounts)
      items.push_back({.account = a,
                       .current = current && a.id == *current,
                       .switching = _switchingId && a.id == *_switchingId,
                       .anySwitching = bool(_switchingId)});
  }
  p.saved->setItems(items, [](const SavedRowItem& item) { return item.account.id; });
  p.savedPanel->update();
  // Shown only once a reconnect has been seen during the switch, not from its start.
  p.waiting->setVisible(any && _switchingId && _stillTrying);
}

void AccountScreen::_close() {
  // The screen is still whole when closed() is sent, and deletion is deferred because this runs
  // inside the connection's state signal.
  emit closed();
  // Back to the first route: Withdraw or Statements opened from here go too.
  popToFirstRoute(this);
  hide();
  deleteLater();
}

void AccountScreen::_onState() {
  if (!_switchingId || !_connection) return;
  const SessionState& s = _connection->currentState();
  using K = SessionState::Kind;
  // Being connected is not enough: until the id matches, it may still be the session of the
  // account being left. With 2 as the target, a connected state for 1 changes nothing.
  if (s.is(K::connected) && int64_t(s.accountId()) == *_switchingId) {
    _switchingId.reset();
    _stillTrying = false;
    _close();
  } else if (s.is(K::reconnecting)) {
    // The switch goes on; this only lets the waiting line appear.
    _stillTrying = true;
  } else if (s.is(K::authFailed) || s.is(K::mfaRequired) || s.is(K::loginRateLimited)) {
    // The new session needs the user to act or wait, so the switch counts as over: the page stays
    // open and the Switch buttons work again after the refresh.
    _switchingId.reset();
    _stillTrying = false;
  }
}

QCoro::Task<void> AccountScreen::_switch(int64_t id) {
  SavedAccounts* saved = _accounts();
  if (_switchingId || !saved || !_connection) co_return;
  const QkLifeToken life = _life.token();
  // Set before the wait, because state changes can arrive during it and _onState() ignores them
  // without a target.
  _switchingId = id;
  _stillTrying = false;
  _update->markDirty();
  auto awaited2 = AccountActions::switchTo(*_connection, *saved, id);
  co_await std::move(awaited2);
  // The switch may have succeeded during the wait, in which case _close() has already asked for
  // deletion and the screen may be gone.
  if (!life || !_connection) co_return;
  const SessionState& s = _connection->currentState();
  using K = SessionState::Kind;
  // The same end states as in _onState(), tested again so that the row is released even if the
  // state was already one of them.
  if (s.is(K::authFailed) || s.is(K::mfaRequired) || s.is(K::loginRateLimited)) {
    _switchingId.reset();
    _stillTrying = false;
    _update->markDirty();
  }
}

// The note is kept as a function of the texts, so a refresh after a language change words it anew.
// Without a note the text is empty.
QString AccountScreen::noteText() const { return _noteWords ? _noteWords(textsAt(this)) : QString(); }

// code matters only for refused, where two reject codes have their own text and others get the
// general one. Being static, it can be called from the stored note function without holding the
// screen.
QString AccountScreen::_failureText(const AppLocalizations& l, DemoResetFailure failure, int code) {
  switch (failure) {
    case DemoResetFailure::offline: return l.resetOffline();
    case DemoResetFailure::noAnswer: return l.resetNoAnswer();
    case DemoResetFailure::refused:
      if (code == v0::REJECT_CODE_MARKET_CLOSED) return l.resetMarketClosed();
      if (code == v0::REJECT_CODE_NO_PRICE) return l.resetNoPrice();
      return l.resetFailed();
    case DemoResetFailure::notAllowed: return l.resetNotAllowed();
    case DemoResetFailure::unavailable: break;
  }
  return l.resetFailed();
}

QCoro::Task<void> AccountScreen::_reset() {
  if (_resetting) co_return;
  const QkLifeToken life = _life.token();
  // Shared with the dialog's callback, so whichever of the two ends last still finds them.
  auto answer = std::make_shared<std::optional<bool>>();
  auto signal = std::make_shared<AsyncSignal>();
  auto texts = [](const AppLocalizations& t) -> QkConfirmTexts {
    return {t.accountCancel(), t.resetConfirm(), t.resetConfirmTitle(),
            {.body = t.resetConfirmBody(), .tip = t.resetConfirmTip(), .tipLabel = t.resetConfirm()}};
  };
  showQkConfirm(this, texts, [answer, signal](bool yes) {
    *answer = yes;
    signal->fire();
  });
  if (!answer->has_value()) co_await qCoro(signal.get(), &AsyncSignal::fired);
  // _resetting is tested again: two dialogs could have been opened before either was confirmed,
  // and only the first may go on.
  if (!life || !answer->value_or(false) || _resetting) co_return;
  // One id stands for one intended reset. Offline or no answer leaves it open whether the request
  // took effect, so the next press sends the same id; success or another failure clears it and the
  // next press gets a new one.
  if (!_keptResetId) _keptResetId = _ids->next();
  const QString id = *_keptResetId;
  _resetting = true;
  _note = Note::none;
  // Shows the busy button and removes the old note before the request goes out.
  rebuildNow();
  std::optional<std::function<QString(const AppLocalizations&)>> failure;
  try {
    auto awaited3 = _resetApi->reset(id);
    co_await std::move(awaited3);
  } catch (const DemoResetException& e) {
    // Comes before _keptResetId is touched, as the screen may have ended during the request.
    if (!life) co_return;
    const bool keep = e.failure() == DemoResetFailure::noAnswer || e.failure() == DemoResetFailure::offline;
    if (!keep) _keptResetId.reset();
    // Copies kind and code, since e ends with the catch block while the note can be worded again
    // much later.
    failure = [kind = e.failure(), code = int(e.code())](const AppLocalizations& t) {
      return _failureText(t, kind, code);
    };
  } catch (...) {
    // Nothing unexpected reaches the event loop: shown as unavailable.
    logLine(QStringLiteral("account: demo reset failed unexpectedly: ") + describeError(std::current_exception()));
    if (!life) co_return;
    _keptResetId.reset();
    failure = [](const AppLocalizations& t) { return t.resetFailed(); };
  }
  if (!life) co_return;
  if (!failure) _keptResetId.reset();
  _resetting = false;
  _note = failure ? Note::failed : Note::done;
  _noteWords = failure ? *failure : [](const AppLocalizations& t) { return t.resetDone(); };
  // The outcome of the trader's own request: shown at once.
  rebuildNow();
}

}  // namespace qk
