#include "account/account_data.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "account/saved_accounts.h"
#include "core/clock.h"
#include "core/connection/connection_fixture.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/quote_cache.h"
#include "core/storage/sqlite_file.h"
#include "support/await_task.h"

namespace qk {
namespace {

using test::awaitTask;
using test::Kind;

const QString kServer = QStringLiteral("wss://gateway.test/");

class AccountDataTest : public test::ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    setAppSupportDirectory(dir.path());
  }
  void TearDown() override {
    ConnectionFixture::TearDown();
    saved.reset();
    quotes.reset();
    awaitTask(closeOpenSqliteFiles());
    setAppSupportDirectory(QString());
  }

  // A step that records its name and account, and fails when told.
  AccountDataCallback step(const QString& name, bool fails = false) {
    return [this, name, fails](int64_t id) -> QCoro::Task<void> {
      steps << QStringLiteral("%1 %2").arg(name).arg(id);
      if (fails) throw std::runtime_error("database is locked");
      co_return;
    };
  }
  AccountDataStores stores(bool outboxFails = false) {
    return AccountDataStores{step(QStringLiteral("settings")), step(QStringLiteral("watchlist")),
                             step(QStringLiteral("notifications")), step(QStringLiteral("outbox"), outboxFails),
                             quotes.get()};
  }
  void seedPrices() {
    CachedRow row;
    row.brief.set_name("EURUSD");
    row.bid = 1;
    row.ask = 2;
    row.tsUs = clock.nowUs();
    auto db = QuoteCacheDb::file(QStringLiteral("quote_cache.sqlite"));
    awaitTask(db->save(42, {row}, clock.nowUs(), kServer));
  }
  bool pricesStored() {
    auto db = QuoteCacheDb::file(QStringLiteral("quote_cache.sqlite"));
    return awaitTask(db->loadLast(kServer)).has_value();
  }
  void seedAccounts() {
    memory.put(session_keys::savedAccounts,
               QStringLiteral(R"({"v":1,"accounts":[{"id":42,"kind":"live"},{"id":7,"kind":"demo"}]})"));
  }

  QTemporaryDir dir;
  QStringList steps;
  std::unique_ptr<QuoteCache> quotes = std::make_unique<QuoteCache>([] { return kServer; }, clock);
  MemorySecureStorage memory;
  SessionStore store{memory};
  SessionSavedAccountsStorage accountStorage{store};
  std::unique_ptr<SavedAccounts> saved = std::make_unique<SavedAccounts>(nullptr, accountStorage, &clock);
};

TEST_F(AccountDataTest, ForgetsEachStoreInOrderEvenWhenOneFails) {
  seedPrices();
  awaitTask(forgetAccountData(42, stores(/*outboxFails=*/true)));
  EXPECT_EQ(steps, (QStringList{"settings 42", "watchlist 42", "notifications 42", "outbox 42"}));
  EXPECT_TRUE(logs.contains(QStringLiteral("delete account: the order outbox was not removed: database is locked")));
  EXPECT_FALSE(pricesStored()) << "the cached prices are still cleared";

  // Kept prices; stores that do not exist yet are skipped.
  steps.clear();
  seedPrices();
  awaitTask(forgetAccountData(42, stores(), /*clearQuoteCache=*/false));
  EXPECT_EQ(steps.size(), 4);
  EXPECT_TRUE(pricesStored());
  EXPECT_NO_THROW(awaitTask(forgetAccountData(42, AccountDataStores{})));
  EXPECT_TRUE(pricesStored());
}

TEST_F(AccountDataTest, RemovesASavedAccountFromThisDevice) {
  seedAccounts();
  awaitTask(removeSavedAccount(42, step(QStringLiteral("remove")), *saved));
  EXPECT_FALSE(saved->byId(42));
  EXPECT_EQ(steps, QStringList{"remove 42"});
  EXPECT_EQ(memory.stored(session_keys::savedAccounts),
            QStringLiteral(R"({"v":1,"accounts":[{"id":7,"kind":"demo"}]})"));

  // Without a scope's callback only the saved account goes.
  awaitTask(removeSavedAccount(7, {}, *saved));
  EXPECT_TRUE(saved->accounts().isEmpty());
  EXPECT_EQ(steps.size(), 1);
  // A failing callback is logged, not thrown.
  EXPECT_NO_THROW(awaitTask(removeSavedAccount(3, step(QStringLiteral("remove"), true), *saved)));
  EXPECT_TRUE(
      logs.contains(QStringLiteral("delete account: this account's local data was not removed: database is locked")));
}

TEST_F(AccountDataTest, ADeletedAccountLeavesTheSessionBeforeItsDataGoes) {
  seedAccounts();
  awaitTask(saved->load());
  Connection& c = connected();
  std::optional<QString> seenLogin;
  bool sessionCleared = false;
  AccountDataCallback forget = [&](int64_t id) -> QCoro::Task<void> {
    steps << QStringLiteral("forget %1").arg(id);
    if (c.currentState().isAuthFailed()) seenLogin = c.currentState().deletedLogin();
    co_return;
  };
  auto clearSession = [&]() -> QCoro::Task<void> {
    sessionCleared = true;
    co_return;
  };
  auto statements = [&]() -> QCoro::Task<void> {
    steps << QStringLiteral("statements");
    co_return;
  };
  awaitTask(forgetDeletedAccount(42, c, forget, clearSession, QStringLiteral("trader42"), saved.get(), statements));
  EXPECT_TRUE(sessionCleared);
  EXPECT_EQ(seenLogin, QStringLiteral("trader42"));
  EXPECT_EQ(steps, (QStringList{"forget 42", "statements"}));
  EXPECT_FALSE(saved->byId(42));
  EXPECT_TRUE(c.currentState().is(Kind::authFailed));

  // Without a root state or saved accounts the session is still left and
  // the shared statements still cleared.
  steps.clear();
  awaitTask(forgetDeletedAccount(7, c, {}, {}, QStringLiteral("trader7"), nullptr, statements));
  EXPECT_EQ(c.currentState().deletedLogin(), QStringLiteral("trader7"));
  EXPECT_EQ(steps, QStringList{"statements"});

  // A session clearing that fails at once is logged; the rest goes on.
  steps.clear();
  std::function<QCoro::Task<void>()> refusing = []() -> QCoro::Task<void> { throw std::runtime_error("busy"); };
  awaitTask(forgetDeletedAccount(7, c, {}, refusing, QStringLiteral("t"), nullptr, statements));
  EXPECT_TRUE(logs.contains(QStringLiteral("delete account: the stored session was not cleared: busy")));
  EXPECT_EQ(steps, QStringList{"statements"});
}

TEST_F(AccountDataTest, TheScopeHandsItsCallbacksDown) {
  QWidget root;
  auto* child = new QWidget(&root);
  EXPECT_FALSE(AccountDataScope::maybeOf(child));
  EXPECT_FALSE(AccountDataScope::maybeRemoveOf(child));
  EXPECT_FALSE(AccountDataScope::maybeUnconfirmedOf(child));

  auto* scope = new AccountDataScope(
      &root, {step(QStringLiteral("forget")), step(QStringLiteral("remove")), [](int64_t id) -> QCoro::Task<std::optional<int>> { co_return int(id) + 1; }});
  int changes = 0;
  QObject::connect(scope, &AccountDataScope::changed, [&] { ++changes; });
  awaitTask(AccountDataScope::maybeOf(child)(5));
  awaitTask(AccountDataScope::maybeRemoveOf(child)(6));
  EXPECT_EQ(awaitTask(AccountDataScope::maybeUnconfirmedOf(child)(6)), 7);
  EXPECT_EQ(steps, (QStringList{"forget 5", "remove 6"}));
  scope->update({});
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(AccountDataScope::maybeOf(child));
}

}  // namespace
}  // namespace qk
