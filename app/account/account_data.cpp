/*
 * Drops an account's local data as a chain of coroutine steps awaited one after another, so a
 * later step starts only when the earlier one has ended or failed. The awaited steps of the public
 * functions go through quietly(), which turns an exception into a log line, and forgetWith() adds
 * the skip for an absent callback. The scope class at the end lets a screen find these callbacks
 * by walking up its parent widgets.
 */
#include "account/account_data.h"

#include <QWidget>
#include <exception>

#include "account/saved_accounts.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/platform/secure_storage.h"
#include "core/quote_cache.h"
#include "core/storage/secure_storage_helpers.h"

namespace qk {

namespace {

void logNotRemoved(const QString& what, std::exception_ptr error) {
  logLine(QStringLiteral("delete account: ") + what + QStringLiteral(" was not removed: ") + describeFailure(error));
}

// Runs one step and waits for it; a failure is logged and swallowed.
QCoro::Task<void> quietly(QString description, std::function<QCoro::Task<void>()> operation) {
  try {
    // `operation` is a by-value parameter, so it and its captures live in this coroutine's frame
    // until the step ends. A lambda that is itself a coroutine may therefore use its captures
    // after a suspension. Calling it inside the try also catches a throw made before any task
    // exists.
    auto step = operation();
    co_await std::move(step);
  } catch (...) {
    logNotRemoved(description, std::current_exception());
  }
}

QCoro::Task<void> forgetWith(const AccountDataCallback& callback, QString description, int64_t accountId) {
  if (!callback) co_return;
  // Capturing by reference holds because this frame stays suspended on the step until it ends.
  auto step = quietly(std::move(description), [&] { return callback(accountId); });
  co_await std::move(step);
}

// Lets a task run to its end unobserved; a later failure is dropped.
QCoro::Task<void> runDetached(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

QCoro::Task<void> nothing() { co_return; }

}  // namespace

QCoro::Task<void> forgetAccountData(int64_t accountId, AccountDataStores stores, bool clearQuoteCache) {
  auto settings = forgetWith(stores.settingsCache, QStringLiteral("the settings cache"), accountId);
  co_await std::move(settings);
  auto watchlist = forgetWith(stores.watchlist, QStringLiteral("the watchlist"), accountId);
  co_await std::move(watchlist);
  auto notifications = forgetWith(stores.notifications, QStringLiteral("the notifications"), accountId);
  co_await std::move(notifications);
  auto outbox = forgetWith(stores.orderOutbox, QStringLiteral("the order outbox"), accountId);
  co_await std::move(outbox);
  if (clearQuoteCache && stores.quoteCache) {
    QuoteCache* cache = stores.quoteCache;
    // The cache logs its own failure; its answer adds nothing here.
    auto prices = quietly(QStringLiteral("the cached prices"), [cache]() -> QCoro::Task<void> {
      auto clearing = cache->clear();
      co_await std::move(clearing);
    });
    co_await std::move(prices);
  }
}

QCoro::Task<void> removeSavedAccount(int64_t accountId, AccountDataCallback remove, SavedAccounts& savedAccounts) {
  // forget() is called inside the step, so even a throw before its task exists is logged and
  // `remove` still runs.
  SavedAccounts* accounts = &savedAccounts;
  auto saved =
      quietly(QStringLiteral("the saved account"), [accounts, accountId] { return accounts->forget(accountId); });
  co_await std::move(saved);
  auto local = forgetWith(remove, QStringLiteral("this account's local data"), accountId);
  co_await std::move(local);
}

QCoro::Task<void> forgetDeletedAccount(int64_t accountId, Connection& connection, AccountDataCallback forget,
                                       std::function<QCoro::Task<void>()> clearSession, QString deletedLogin,
                                       SavedAccounts* savedAccounts,
                                       std::function<QCoro::Task<void>()> clearSharedStatements) {
  if (clearSession) {
    try {
      // The catch below sees only a throw from the clearSession() call itself; once a task exists,
      // runDetached() drops its failure.
      runDetached(clearSession());
    } catch (...) {
      logLine(QStringLiteral("delete account: the stored session was not cleared: ") +
              describeFailure(std::current_exception()));
    }
  }
  // Keeps the started removal until it can be awaited after the session is left. It stays empty
  // without saved accounts or when starting failed; that failure is logged here, so the later step
  // has nothing to log again.
  std::optional<QCoro::Task<void>> removal;
  if (savedAccounts) {
    try {
      removal.emplace(savedAccounts->forget(accountId));
    } catch (...) {
      logNotRemoved(QStringLiteral("the saved account"), std::current_exception());
    }
  }

  // No co_await comes before this call, so the session is left before this function first
  // suspends. It does not touch `connection` after that.
  connection.leaveSession(std::move(deletedLogin));

  auto saved = quietly(QStringLiteral("the saved account"), [&removal]() -> QCoro::Task<void> {
    if (!removal) return nothing();
    QCoro::Task<void> kept = std::move(*removal);
    removal.reset();
    return kept;
  });
  co_await std::move(saved);
  auto local = forgetWith(forget, QStringLiteral("this account's local data"), accountId);
  co_await std::move(local);
  if (clearSharedStatements) {
    auto statements = quietly(QStringLiteral("the shared statements"), clearSharedStatements);
    co_await std::move(statements);
  }
}

// ---------------------------------------------------------------- scope

AccountDataScope::AccountDataScope(QWidget* host, Members members) : QObject(host), _members(std::move(members)) {}

// Lookups return copies, so a screen holding an earlier callback keeps the old one until it looks
// up again.
void AccountDataScope::update(Members members) {
  _members = std::move(members);
  emit changed();
}

AccountDataScope* AccountDataScope::_nearest(const QWidget* context) {
  // Only direct children are searched at each level, so the scope closest to `context` wins. It
  // hides outer scopes even when the callback asked for is empty in it. A null `context` finds
  // nothing.
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* s = w->findChild<AccountDataScope*>(QString(), Qt::FindDirectChildrenOnly)) return s;
  }
  return nullptr;
}

AccountDataCallback AccountDataScope::maybeOf(const QWidget* context) {
  auto* s = _nearest(context);
  return s ? s->_members.forget : AccountDataCallback();
}

AccountDataCallback AccountDataScope::maybeRemoveOf(const QWidget* context) {
  auto* s = _nearest(context);
  return s ? s->_members.remove : AccountDataCallback();
}

UnconfirmedOrdersCallback AccountDataScope::maybeUnconfirmedOf(const QWidget* context) {
  auto* s = _nearest(context);
  return s ? s->_members.unconfirmed : UnconfirmedOrdersCallback();
}

}  // namespace qk
