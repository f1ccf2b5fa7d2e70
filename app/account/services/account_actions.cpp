/*
 * Runs the account operations as static calls over a Connection, the SavedAccounts and the widgets
 * around a context. Sheets and dialogs answer by callback, and routeValue() and confirmed() turn
 * that answer into something a coroutine can await. What is passed by reference may be destroyed
 * while a sheet is open, so the coroutines keep QPointers and test them after a wait before using
 * them.
 */
#include "account/services/account_actions.h"
#include "l10n/texts_at.h"

#include <QPointer>
#include <QVariant>
#include <memory>

#include "account/account_data.h"
#include "account/saved_accounts.h"
#include "account/services/statement_files.h"
#include "core/connection/async_limit.h"
#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "core/log.h"
#include "core/routing/gate_routes.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_action_sheet.h"
#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/qk_toast_host.h"
#include "settings/security_parts.h"

namespace qk {

namespace {

// The log text in offerRemove() spells out 3 s, so the two change together.
constexpr std::chrono::milliseconds kCountLimit{3000};

// The session's clock where there is one, so tests drive the limit.
Clock& clockAt(const QWidget* context) {
  if (ConnectionScope* scope = ConnectionScope::maybeOf(context))
    return scope->connection().clock();
  return Clock::system();
}

// The value a route closed with, or none.
QCoro::Task<std::optional<QVariant>> routeValue(QkRoute* route) {
  if (!route) co_return std::nullopt;
  // The outer optional says whether the route has closed, the inner one whether it closed with a
  // value. A dismissed sheet sets the first and leaves the second empty.
  auto value = std::make_shared<std::optional<std::optional<QVariant>>>();
  auto signal = std::make_shared<AsyncSignal>();
  route->onClosed([value, signal](std::optional<QVariant> result) {
    *value = std::move(result);
    signal->fire();
  });
  // If the callback ran before this line, the signal has already fired and waiting for it would
  // never end, so the value is tested first.
  if (!value->has_value()) co_await qCoro(signal.get(), &AsyncSignal::fired);
  co_return value->value_or(std::nullopt);
}

QCoro::Task<bool> confirmed(QWidget* context, std::function<QkConfirmTexts(const AppLocalizations&)> texts) {
  auto answer = std::make_shared<std::optional<bool>>();
  auto signal = std::make_shared<AsyncSignal>();
  showQkConfirm(context, std::move(texts), [answer, signal](bool yes) {
    *answer = yes;
    signal->fire();
  });
  if (!answer->has_value()) co_await qCoro(signal.get(), &AsyncSignal::fired);
  co_return answer->value_or(false);
}

void showOrderStoreSnack(QWidget* context) {
  QkToastHost* host = QkToastHost::of(context);
  if (!host) return;
  host->hideCurrent();
  QkToastSpec spec;
  spec.kind = QkToastKind::rejected;
  spec.message = qkPlainSpans(textsAt(context).accountRemoveOrderStoreFailed());
  auto* toast = new QkToast(spec);
  toast->setObjectName(QStringLiteral("account-remove-failed"));
  host->show(toast, {});
}

}  // namespace

QString accountLabel(const AppLocalizations& l, const SavedAccount& account) {
  if (account.name && !account.name->isEmpty()) return *account.name;
  if (account.login) return l.shellAccountLogin(*account.login);
  return l.shellAccountBare();
}

void AccountActions::logOut(QWidget* context, Connection& connection, SavedAccounts* accounts) {
  // Read first, before the steps below can change it. sendLogout() comes ahead of leaveSession()
  // because it needs the session, and a null context or accounts only skips its own step.
  const std::optional<int64_t> current = accounts ? accounts->currentId() : std::nullopt;
  connection.sendLogout();
  clearSharedStatements();
  if (GateHost* host = context ? GateHostScope::maybeOf(context) : nullptr) host->clearSession();
  if (current && accounts) accounts->forgetToken(*current);
  connection.leaveSession();
}

QCoro::Task<void> AccountActions::switchTo(Connection& connection, SavedAccounts& accounts, int64_t id) {
  QPointer<Connection> conn(&connection);
  QPointer<SavedAccounts> saved(&accounts);
  auto awaited1 = accounts.switchTo(connection, id);
  const SwitchResult result = co_await std::move(awaited1);
  // Other results need nothing more here. For needsLogin the session is left, with the saved
  // sign-in choice passed on both as it is and negated.
  if (result == SwitchResult::needsLogin && conn && saved) {
    const bool persist = saved->persistSignIn();
    conn->leaveSession(std::nullopt, persist, !persist);
  }
}

QCoro::Task<void> AccountActions::addAccount(QWidget* context, Connection& connection) {
  QPointer<QWidget> ctx(context);
  QPointer<Connection> conn(&connection);
  const AppLocalizations& l = textsAt(context);
  const QList<ActionSheetItem> items = {
      {.label = l.accountAddExisting(), .value = QStringLiteral("login"), .key = QStringLiteral("account-add-login")},
      {.label = l.accountAddDemo(), .value = QStringLiteral("demo"), .key = QStringLiteral("account-add-demo")},
  };
  auto awaited2 = routeValue(showActionSheet(context, l.accountCancel(), items, l.accountAddTitle()));
  const auto choice = co_await std::move(awaited2);
  // A dismissed sheet leaves the session as it is.
  if (!choice || !conn) co_return;
  GateHost* host = ctx ? GateHostScope::maybeOf(ctx) : nullptr;
  conn->leaveSession();
  if (choice->toString() == QLatin1String("demo") && host) host->navigateTo(QStringLiteral("/open-demo"));
}

QCoro::Task<void> AccountActions::offerRemove(QWidget* context, SavedAccounts& accounts, SavedAccount account) {
  QPointer<QWidget> ctx(context);
  QPointer<SavedAccounts> saved(&accounts);
  // Both callbacks are looked up now, while the context is certain to exist, and account is a
  // copy, so the waits below cannot invalidate them.
  AccountDataCallback remove = AccountDataScope::maybeRemoveOf(context);
  UnconfirmedOrdersCallback unconfirmed = AccountDataScope::maybeUnconfirmedOf(context);
  const AppLocalizations& l = textsAt(context);
  const QList<ActionSheetItem> items = {{.label = l.accountRemoveAction(),
                                         .value = QStringLiteral("remove"),
                                         .key = QStringLiteral("account-remove-action")}};
  auto awaited3 = routeValue(showActionSheet(context, l.accountCancel(), items, accountLabel(l, account)));
  const auto choice = co_await std::move(awaited3);
  if (!choice || choice->toString() != QLatin1String("remove") || !ctx) co_return;

  int count = 0;
  if (unconfirmed) {
    auto awaited4 = awaitWithin(clockAt(ctx), kCountLimit, unconfirmed(account.id));
    auto counted = co_await std::move(awaited4);
    if (!counted.ok()) {
      // Without a count the user could not be told about unconfirmed orders, so a timeout or an
      // error ends the removal here with a toast.
      const QString why = counted.timedOut ? QStringLiteral("no answer within 3 s") : describeError(counted.error);
      logLine(QStringLiteral("remove account: the unconfirmed orders were not counted: ") + why);
      if (ctx) showOrderStoreSnack(ctx);
      co_return;
    }
    // An answer without a number counts as 0.
    count = counted.value->value_or(0);
  }
  if (!ctx || !saved) co_return;

  auto texts = [count, login = account.login](const AppLocalizations& t) -> QkConfirmTexts {
    QkConfirmOptions options;
    options.body = t.accountRemoveBody();
    options.tip = t.accountRemoveTip();
    // A count of 0 adds nothing, 1 takes the singular texts, and 3 takes the plural body with the
    // number in it and a tip without one.
    if (count == 1) {
      options.body += QStringLiteral("\n\n") + t.accountRemoveOneUnconfirmed();
      options.tip += QStringLiteral("\n\n") + t.accountRemoveOneUnconfirmedTip();
    } else if (count > 1) {
      options.body += QStringLiteral("\n\n") + t.accountRemoveUnconfirmed(count);
      options.tip += QStringLiteral("\n\n") + t.accountRemoveUnconfirmedTip();
    }
    options.tipLabel = t.accountRemove();
    const QString title = login ? t.accountRemoveTitle(*login) : t.accountRemoveTitleBare();
    return {t.accountCancel(), t.accountRemove(), title, options};
  };
  auto awaited5 = confirmed(ctx, texts);
  const bool yes = co_await std::move(awaited5);
  if (!yes || !saved) co_return;
  // Tested after the dialog, because the account may have become current, or the target of a
  // switch, while the sheet or dialog was open.
  if (saved->currentId() == account.id || saved->switchingTo() == account.id) co_return;
  auto awaited6 = removeSavedAccount(account.id, remove, *saved);
  co_await std::move(awaited6);
}

}  // namespace qk
