/*
 * Builds the page that deletes an account and drives the request behind it. open() gathers the
 * scopes and hands the clean-up step to the API object, and the constructor lays out the widgets.
 * From then on edits, connection changes and answers alter a few fields and call _sync(), which
 * redraws from _failure, _busy, _askCode and the connection state. _delete() is the request path:
 * check, confirm, check again, lock the form, await the API, then turn an exception into a failure
 * to show. It can outlive the widget, so it tests a life token after an await before touching
 * members.
 */
#include "account/services/delete_account_screen.h"

#include "core/platform/window_buttons.h"
#include "l10n/texts_at.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "account/account_data.h"
#include "account/saved_accounts.h"
#include "account/services/service_page.h"
#include "account/services/statement_files.h"
#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "core/log.h"
#include "core/routing/gate_routes.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "settings/security_parts.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

constexpr char32_t kItem = 0xF1EE;  // check

// Object names follow a fixed scheme: the heading is key plus "-title", a row is its lineKey, and
// the words in that row are lineKey plus "-text". The text binding in _build() finds the views
// again by these names, so a change to a suffix here has to be made there too.
QWidget* itemCard(const QString& title, const QString& key, const QList<std::pair<QString, QString>>& lines,
                  QWidget* parent) {
  auto* card = new SettingsCard(nullptr, QMargins(16, 14, 16, 14), parent);
  card->setObjectName(key);
  // Upper-cased here rather than in the translations, so the language-change table in _build() has
  // to apply toUpper() to the two card titles as well.
  auto* heading = paneText(title.toUpper(), key + QStringLiteral("-title"), 12, QkColorRole::textSecondary, false, 600);
  qkMarkHeading(heading);
  card->body()->addWidget(heading);
  card->body()->addSpacing(6);
  for (const auto& [text, lineKey] : lines) {
    auto* line = new QWidget(card);
    line->setObjectName(lineKey);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    h->addWidget(new PaneIcon(kItem, 14, QkColorRole::textSecondary, line), 0, Qt::AlignTop);
    h->addWidget(paneText(text, lineKey + QStringLiteral("-text"), 13), 1);
    card->body()->addWidget(line);
  }
  return card;
}

}  // namespace

DeleteAccountScreen::DeleteAccountScreen(QString login, std::shared_ptr<DeleteAccountApi> api, Connection& connection,
                                         bool askCode, QWidget* parent)
    : QWidget(parent), _login(std::move(login)), _api(std::move(api)), _connection(&connection), _askCode(askCode) {
  setObjectName(QStringLiteral("delete-account-screen"));
  _body = new QWidget;
  // _build() casts _body->layout() to a QVBoxLayout and uses it without a check, so the layout has
  // to exist before that call.
  new QVBoxLayout(_body);
  const AppLocalizations& l = textsAt(this);
  auto* frame = new QkSubScreen(l.deleteAccountTitle(), l.accountBack(), QStringLiteral("delete-account-back"),
                                servicePageColumn(_body, nullptr), this);
  connect(frame, &QkSubScreen::backRequested, this, [this] {
    // Hidden at once, deleted from the event loop: the signal comes from a child of this screen,
    // and a direct delete would destroy the sender while its own signal is still being delivered.
    hide();
    deleteLater();
  });
  auto* col = new QVBoxLayout(this);
  // Below the strip kept free for the window buttons.
  col->setContentsMargins(0, int(windowButtonsStrip(this)), 0, 0);
  col->addWidget(frame);
  _listener = connect(&connection.state(), &ObservableBase::changed, this, [this] { _sync(); });
  _build();
  qkBindTexts(this, [frame](const AppLocalizations& l) { retitleServicePage(frame, l.deleteAccountTitle()); });
}

DeleteAccountScreen::~DeleteAccountScreen() {
  // Qt would drop this connection by itself only in ~QObject, after the members of this class are
  // gone. Cutting it first keeps a state change during teardown from reaching _sync().
  disconnect(_listener);
  // The typed password does not outlive the screen.
  if (_password) _password->lineEdit()->clear();
  // The inputs are child widgets, which ~QWidget deletes after this body has run, so both pointers
  // can still be used here.
  if (_code) _code->lineEdit()->clear();
}

// Everything the later clean-up needs is looked up now, while context is at hand, and captured by
// the callback given to the API object.
QCoro::Task<void> DeleteAccountScreen::open(QWidget* context, QString login, bool askCode) {
  Connection& connection = ConnectionScope::of(context).connection();
  SavedAccounts* saved = SavedAccountsScope::maybeOf(context);
  GateHost* host = GateHostScope::maybeOf(context);
  AccountDataCallback forget = AccountDataScope::maybeOf(context);
  // The saved account wins, then the id of a connected session, and 0 stays when neither is known.
  // With saved id 7 and a session on 9 the result is 7. It is read before the deletion because
  // ending the session can take the current id away.
  int64_t accountId = 0;
  if (saved && saved->currentId())
    accountId = *saved->currentId();
  else if (connection.currentState().is(SessionState::Kind::connected))
    accountId = int64_t(connection.currentState().accountId());
  // The callback may run long after this call, so it holds guarded pointers that turn null when
  // their objects are destroyed, not plain references.
  QPointer<Connection> conn(&connection);
  QPointer<SavedAccounts> accounts(saved);
  // Stays an empty function when there is no gate host above context.
  std::function<QCoro::Task<void>()> clearSession;
  if (host)
    clearSession = [host]() -> QCoro::Task<void> {
      host->clearSession();
      co_return;
    };
  auto api = ConnectionDeleteAccountApi::create(
      connection, [conn, accounts, accountId, forget, clearSession, login]() -> QCoro::Task<void> {
        // Without a connection there is no session left to clean up through, so the whole step is
        // skipped.
        if (!conn) co_return;
        auto awaited1 = forgetDeletedAccount(accountId, *conn, forget, clearSession, login, accounts.data(),
                                      [] { return clearSharedStatements(); });
        co_await std::move(awaited1);
      });
  auto* screen = new DeleteAccountScreen(login, api, connection, askCode, context);
  screen->hide();
  auto awaited2 = showServicePage(context, screen);
  co_await std::move(awaited2);
}

// The guarded pointer is tested first because the connection is not owned here and may be
// destroyed before the screen.
bool DeleteAccountScreen::_online() const {
  return _connection && _connection->currentState().is(SessionState::Kind::connected);
}

// The password is taken as typed, the code trimmed: a password of two spaces counts as filled, a
// code of two spaces does not. The code matters only while _askCode is set.
bool DeleteAccountScreen::_filled() const {
  if (!_password || _password->text().isEmpty()) return false;
  return !_askCode || (_code && !_code->text().trimmed().isEmpty());
}

// The one gate for a deletion. _sync() uses it to arm the button and _delete() tests it twice, so
// a new condition belongs here and not at the callers.
bool DeleteAccountScreen::canDelete() const { return !_busy && _filled() && _online(); }

void DeleteAccountScreen::_build() {
  const AppLocalizations& l = textsAt(this);
  auto* col = static_cast<QVBoxLayout*>(_body->layout());
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  auto* lead = paneText(l.deleteAccountLead(_login), QStringLiteral("delete-account-lead"), 17, QkColorRole::textPrimary,
                        false, 700);
  qkMarkHeading(lead);
  col->addWidget(lead);
  QList<std::pair<QString, QString>> removed = {
      {l.deleteAccountRemovedIdentity(), QStringLiteral("delete-account-removed-identity")}};
  removed << std::pair{l.deleteAccountRemovedTwoStep(), QStringLiteral("delete-account-removed-twostep")};
  removed << std::pair{l.deleteAccountRemovedDevices(), QStringLiteral("delete-account-removed-devices")};
  col->addWidget(itemCard(l.deleteAccountRemovedNow(), QStringLiteral("delete-account-removed"), removed, _body));
  col->addWidget(paneText(l.deleteAccountSignInGone(), QStringLiteral("delete-account-sign-in-gone"), 13));
  col->addWidget(itemCard(l.deleteAccountKept(), QStringLiteral("delete-account-kept"),
                          {{l.deleteAccountKeptRecord(_login), QStringLiteral("delete-account-kept-record")},
                           {l.deleteAccountKeptCountry(), QStringLiteral("delete-account-kept-country")},
                           {l.deleteAccountKeptTerms(), QStringLiteral("delete-account-kept-terms")}},
                          _body));
  // Found by name inside the card just built. _sync() hides this row for an account without a
  // two-step code, as nothing of that kind is removed then.
  _codeLine = _body->findChild<QWidget*>(QStringLiteral("delete-account-removed-twostep"));
  _password = new QkTextInput({.label = l.deleteAccountPassword(),
                               .obscurable = true,
                               .showLabel = l.deleteAccountShowPassword(),
                               .hideLabel = l.deleteAccountHidePassword(),
                               .textInputAction = QkInputAction::next,
                               .fieldKey = QStringLiteral("delete-account-password"),
                               .onChanged =
                                   _life.guard([this](const QString&) {
                                     // Editing the password withdraws just the error that belongs
                                     // to it. A rate-limit or unavailable status stays until the
                                     // next confirmed attempt resets _failure.
                                     if (_failure == DeleteAccountFailure::wrongPassword) _failure.reset();
                                     _sync();
                                   }),
                               .onSubmitted =
                                   _life.guard([this](const QString&) {
                                     // Enter may come with the code still empty or the connection
                                     // down; _delete() tests canDelete() itself and returns
                                     // without asking anything.
                                     _delete();
                                   })},
                              _body);
  col->addWidget(_password);
  _code = new QkTextInput({.label = l.deleteAccountCode(),
                           .hint = QStringLiteral("000000"),
                           .tip = AppTipSpec{l.deleteAccountCode(), l.deleteAccountCodeTip()},
                           .textInputAction = QkInputAction::done,
                           .fieldKey = QStringLiteral("delete-account-code"),
                           .onChanged =
                               _life.guard([this](const QString&) {
                                 // Both failures concern the code, so typing in this field clears
                                 // either one and leaves a password error standing.
                                 if (_failure == DeleteAccountFailure::wrongCode ||
                                     _failure == DeleteAccountFailure::codeRequired)
                                   _failure.reset();
                                 _sync();
                               }),
                           .onSubmitted =
                               _life.guard([this](const QString&) {
                                 _delete();
                               })},
                          _body);
  col->addWidget(_code);
  _status = paneText(QString(), QStringLiteral("delete-account-status"), 13, QkColorRole::warning, true);
  col->addWidget(_status);
  _offline = paneText(l.deleteAccountOffline(), QStringLiteral("delete-account-offline"), 13, QkColorRole::warning, true);
  col->addWidget(_offline);
  _submit = new QkButton(l.deleteAccountTitle(), QkButtonVariant::primary, _body);
  _submit->setObjectName(QStringLiteral("delete-account-submit"));
  col->addWidget(_submit);
  auto* cancel = new QkButton(l.accountCancel(), QkButtonVariant::secondary, _body);
  cancel->setObjectName(QStringLiteral("delete-account-cancel"));
  cancel->setOnPressed(_life.guard([this] {
    hide();
    deleteLater();
  }));
  col->addWidget(cancel);
  col->addStretch(1);
  // A language or numbers-font change: the same widgets take the new texts.
  qkBindTexts(_body, [this, cancel](const AppLocalizations& l) {
    // Pairs an object name with its new text. The names must match those given above and in
    // itemCard(); a name with no match is skipped silently and that text would stay in the old
    // language.
    const QList<std::pair<const char*, QString>> texts = {
        {"delete-account-lead", l.deleteAccountLead(_login)},
        {"delete-account-removed-title", l.deleteAccountRemovedNow().toUpper()},
        {"delete-account-removed-identity-text", l.deleteAccountRemovedIdentity()},
        {"delete-account-removed-twostep-text", l.deleteAccountRemovedTwoStep()},
        {"delete-account-removed-devices-text", l.deleteAccountRemovedDevices()},
        {"delete-account-sign-in-gone", l.deleteAccountSignInGone()},
        {"delete-account-kept-title", l.deleteAccountKept().toUpper()},
        {"delete-account-kept-record-text", l.deleteAccountKeptRecord(_login)},
        {"delete-account-kept-country-text", l.deleteAccountKeptCountry()},
        {"delete-account-kept-terms-text", l.deleteAccountKeptTerms()},
        {"delete-account-offline", l.deleteAccountOffline()},
    };
    for (const auto& [key, text] : texts)
      if (auto* view = _body->findChild<QkTextView*>(QLatin1String(key))) setPaneText(view, text);
    _password->setTexts({.label = l.deleteAccountPassword(),
                         .showLabel = l.deleteAccountShowPassword(),
                         .hideLabel = l.deleteAccountHidePassword()});
    _code->setTexts({.label = l.deleteAccountCode(),
                     .hint = QStringLiteral("000000"),
                     .tip = AppTipSpec{l.deleteAccountCode(), l.deleteAccountCodeTip()}});
    _submit->setLabel(l.deleteAccountTitle());
    cancel->setLabel(l.accountCancel());
    // Field errors and the status line are not in the table, since they depend on _failure;
    // _sync() writes them in the new language.
    _sync();
  });
}

// Redraws the changeable parts from the fields and can be called at any time, in any number. It
// changes no state itself, so a caller sets the fields first and calls this last.
void DeleteAccountScreen::_sync() {
  // The state listener is connected before _build() creates the widgets. _submit is made after the
  // other widgets used below, so once it is set they exist too.
  if (!_submit) return;
  const AppLocalizations& l = textsAt(this);
  if (_codeLine) _codeLine->setVisible(_askCode);
  _code->setVisible(_askCode);
  _password->setMessage(_failure == DeleteAccountFailure::wrongPassword ? l.deleteAccountWrongPassword() : QString(),
                        QkSeverity::danger);
  _code->setMessage(_failure == DeleteAccountFailure::wrongCode ? l.deleteAccountWrongCode() : QString(),
                    QkSeverity::danger);
  _password->lineEdit()->setReadOnly(_busy);
  _code->lineEdit()->setReadOnly(_busy);
  std::optional<QString> status;
  // _failure holds one value, so at most one of these tests matches. wrongPassword and wrongCode
  // are shown at their fields, and codeRequired gets no words at all: the code field appearing is
  // the answer to it.
  if (_failure == DeleteAccountFailure::rateLimited) status = l.deleteAccountRateLimited();
  if (_failure == DeleteAccountFailure::noAnswer || _failure == DeleteAccountFailure::unavailable)
    status = l.deleteAccountUnavailable();
  setPaneText(_status, status.value_or(QString()));
  _status->setVisible(bool(status));
  _offline->setVisible(!_online());
  _submit->setBusy(_busy);
  // The handler is replaced on every sync, so the button has an action exactly while canDelete()
  // holds.
  if (canDelete())
    _submit->setOnPressed(_life.guard([this] {
      _delete();
    }));
  else
    _submit->setOnPressed({});
}

// Callers drop the returned task. A QCoro task starts at once and keeps running without its
// handle, so the outcome has to be reported through _failure and _sync(), not by an exception.
QCoro::Task<void> DeleteAccountScreen::_delete() {
  if (!canDelete()) co_return;
  const QkLifeToken life = _life.token();
  // The login is copied into the lambda, so building the dialog texts does not depend on this
  // screen.
  auto awaited3 = showSettingsConfirm(this, [login = _login](const AppLocalizations& t) -> SettingsConfirmTexts {
    return {t.deleteAccountConfirmTitle(login), t.deleteAccountConfirmText(), t.deleteAccountConfirm(), std::nullopt};
  });
  const bool yes = co_await std::move(awaited3);
  // The dialog can stay open for long: meanwhile the screen may be closed or the connection lost.
  // The token comes before canDelete(), which reads members and must not run on a destroyed
  // screen.
  if (!yes || !life || !canDelete()) co_return;
  // Set and drawn before the request starts: the fields turn read-only and canDelete() turns
  // false, so a second Enter cannot send another deletion.
  _busy = true;
  _failure.reset();
  _sync();
  const QString code = _askCode ? _code->text().trimmed() : QString();
  // The local copy lives in the coroutine frame and keeps the API object alive until the answer,
  // even when the screen and its _api are gone.
  auto api = _api;
  try {
    auto awaited4 = api->deleteAccount(code, _password->text());
    co_await std::move(awaited4);
    if (!life) co_return;
    _busy = false;
  } catch (const DeleteAccountException& e) {
    if (!life) co_return;
    _busy = false;
    _failure = e.failure();
    // The account wants a code the caller did not know about. For example, opened with askCode
    // false, the first try sends an empty code, gets codeRequired, and the next _sync() shows the
    // field for a second try.
    if (e.failure() == DeleteAccountFailure::codeRequired) _askCode = true;
    if (e.failure() == DeleteAccountFailure::noAnswer || e.failure() == DeleteAccountFailure::wrongCode ||
        e.failure() == DeleteAccountFailure::unavailable)
      _code->lineEdit()->clear();
  } catch (...) {
    // Nothing unexpected reaches the event loop: shown as unavailable.
    logLine(QStringLiteral("delete account: failed unexpectedly: ") + describeError(std::current_exception()));
    if (!life) co_return;
    _busy = false;
    _failure = DeleteAccountFailure::unavailable;
    _code->lineEdit()->clear();
  }
  _sync();
}

}  // namespace qk
