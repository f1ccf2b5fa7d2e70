/*
 * Checks how SavedAccounts keeps its list as one JSON text in secure storage: what it writes, what
 * it accepts when reading, and when it leaves the stored text alone. Most tests seed the in-memory
 * storage, make changes that queue behind the first read, await load(), and then compare the list
 * in memory with the stored text. A virtual clock decides the age of tokens and the read timeout.
 * One test puts a wrapper round the same storage that stops each write, so the order of queued
 * changes can be seen.
 */
#include "account/saved_accounts.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/log.h"
#include "core/platform/memory_secure_storage.h"
#include "core/storage/secure_storage_helpers.h"
#include "support/await_task.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

using test::awaitTask;
using test::waitFor;
using Op = MemorySecureStorage::Operation;
using Behaviour = MemorySecureStorage::Behaviour;
using namespace std::chrono_literals;

// In microseconds, the unit of clock.nowUs() and tokenAtUs: 86,400 s × 1,000,000. It needs 64
// bits, and thirty days come to 2,592,000,000,000.
constexpr int64_t kDayUs = 86'400'000'000LL;

class SavedAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetStorageFailureReportForTests(); }
  // Hung calls are released and pumped while `saved` still exists, so coroutines waiting on them
  // can finish against a live object. The second pump runs what its destruction left queued,
  // before the storage members go.
  void TearDown() override {
    memory.setBehaviour(Behaviour::normal);
    memory.releaseHung();
    test::pump(20);
    saved.reset();
    test::pump(5);
  }

  // Looks into the storage directly, which does not count as an Op::read; nullopt means that
  // nothing is stored under the key.
  std::optional<QString> text() const { return memory.stored(session_keys::savedAccounts); }
  // put() does not count as an Op::write, so a test can seed and still expect zero writes. Seed
  // before the first call on `saved`, because that call's step reads the text.
  void seed(const QString& json) { memory.put(session_keys::savedAccounts, json); }
  // Also serves as a barrier: changes asked for earlier have run by the time it returns, so text()
  // can be compared at once.
  void load() { awaitTask(saved->load()); }
  QList<int64_t> ids() const {
    QList<int64_t> out;
    for (const SavedAccount& a : saved->accounts()) out << a.id;
    return out;
  }

  MemorySecureStorage memory;
  bool persist = true;
  // The lambda reads `persist` at the time of each call, so a test can flip it after construction.
  // Declaration order matters here: `saved` is declared after the storage and clock it uses and is
  // destroyed before them.
  SessionStore store{memory, DirectoryMarkers(), [this] { return persist; }};
  SessionSavedAccountsStorage storage{store};
  VirtualClock clock;
  std::unique_ptr<SavedAccounts> saved = std::make_unique<SavedAccounts>([this] { return persist; }, storage, &clock);
  LogCapture log{true};
};

// The comparison is exact, so key order counts. Empty login and name and a leverage of 0 leave no
// key behind, which is why id 3 shrinks to its id and kind, while the Chinese name is stored
// unescaped.
TEST_F(SavedAccountsTest, WritesTheTextInItsKeyOrder) {
  saved->rememberDemo(7, QStringLiteral("USD"), 100, QStringLiteral("demo7"), QStringLiteral("陳 Seven"));
  saved->rememberDemo(3, std::nullopt, 0, QString(), QString());
  saved->rememberDemo(0, QStringLiteral("USD"), 1, QStringLiteral("x"), QStringLiteral("y"));  // ignored
  load();
  EXPECT_EQ(text(), QStringLiteral(
                        R"({"v":1,"accounts":[)"
                        R"({"id":7,"login":"demo7","name":"陳 Seven","kind":"demo","currency":"USD","leverage":100},)"
                        R"({"id":3,"kind":"demo"}]})"));
  ASSERT_EQ(ids(), (QList<int64_t>{7, 3}));
  const SavedAccount seven = *saved->byId(7);
  EXPECT_EQ(seven.kind, AccountKind::demo);
  EXPECT_EQ(seven.currency, QStringLiteral("USD"));
  EXPECT_EQ(saved->byId(3)->leverage, std::nullopt);
  EXPECT_FALSE(saved->byId(0));
}

TEST_F(SavedAccountsTest, ReadsWellFormedFieldsAndDropsTheRest) {
  // Five of the eleven items survive. Out go the second id 5, id 0, the ids "6" and 1.5, and the
  // two items that are not objects; a negative id stays. Neither the order of keys nor "v":9 stops
  // the reading.
  seed(QStringLiteral(R"({"v":9,"accounts":[)"
                      R"({"tokenAtUs":100,"token":"t5","name":"N","login":"","leverage":0,"kind":"live","id":5},)"
                      R"({"id":5,"name":"duplicate"},{"id":0},{"id":"6"},{"id":1.5},1,"x",)"
                      R"({"id":6,"kind":"Demo","token":"t6"},{"id":8,"tokenAtUs":5},)"
                      R"({"id":9,"currency":"EUR","leverage":50,"kind":"demo","login":"l9","token":"","tokenAtUs":1},)"
                      R"({"id":-4,"leverage":-3,"currency":7}]})"));
  load();
  ASSERT_EQ(ids(), (QList<int64_t>{5, 6, 8, 9, -4}));
  const SavedAccount five = *saved->byId(5);
  EXPECT_EQ(five.name, QStringLiteral("N"));
  EXPECT_EQ(five.login, std::nullopt);
  EXPECT_EQ(five.kind, AccountKind::live);
  EXPECT_EQ(five.leverage, std::nullopt);
  // Kinds match by exact case, so "Demo" reads as unknown.
  EXPECT_EQ(saved->byId(6)->kind, AccountKind::unknown);
  EXPECT_EQ(saved->accountIdForToken(QStringLiteral("t5")), 5);
  // A token counts only together with its time: t6 has none and is dropped, just as id 8 loses its
  // time without a token.
  EXPECT_EQ(saved->accountIdForToken(QStringLiteral("t6")), std::nullopt);

  // The next change writes the list back in its own form.
  saved->forgetToken(42);  // no such entry: no change, nothing written
  // Lets the queued forgetToken step run first; without it the zero below could just mean "not
  // yet".
  load();
  EXPECT_EQ(memory.calls(Op::write), 0);
  awaitTask(saved->forget(6));
  EXPECT_EQ(text(), QStringLiteral(R"({"v":1,"accounts":[)"
                                   R"({"id":5,"name":"N","kind":"live","token":"t5","tokenAtUs":100},)"
                                   R"({"id":8,"kind":"unknown"},)"
                                   R"({"id":9,"login":"l9","kind":"demo","currency":"EUR","leverage":50},)"
                                   R"({"id":-4,"kind":"unknown"}]})"));
}

TEST_F(SavedAccountsTest, ATextWithoutAnAccountsArrayIsAnEmptyList) {
  for (const QString& stored : {QStringLiteral(R"({"v":1})"), QStringLiteral("[1,2]"), QStringLiteral("   ")}) {
    // A new object for each text, since an object reads the storage once and would keep the list
    // of the round before.
    saved = std::make_unique<SavedAccounts>([this] { return persist; }, storage, &clock);
    seed(stored);
    saved->rememberDemo(2, std::nullopt, std::nullopt, QString(), QString());
    load();
    EXPECT_EQ(ids(), QList<int64_t>{2}) << stored.toStdString();
    EXPECT_EQ(text(), QStringLiteral(R"({"v":1,"accounts":[{"id":2,"kind":"demo"}]})")) << stored.toStdString();
  }
  // Even blank text counts as an empty list here, not as a failed read, so nothing is logged.
  EXPECT_TRUE(log.lines().isEmpty());
}

// Writing after a failed read would replace the accounts that could not be read with only those
// added in this run. The list therefore lives in memory alone, and the stored text must stay the
// same to the byte.
TEST_F(SavedAccountsTest, AnUnreadableListIsNeverOverwritten) {
  const QString broken = QStringLiteral(R"({"v":1,"accounts":[{"id":1,"token":"secret-refresh-token")");
  seed(broken);
  saved->rememberDemo(4, std::nullopt, std::nullopt, QStringLiteral("d4"), QString());
  load();
  EXPECT_EQ(ids(), QList<int64_t>{4}) << "this run's additions are shown";
  EXPECT_EQ(text(), broken);
  EXPECT_EQ(memory.calls(Op::write), 0);
  ASSERT_EQ(log.lines().size(), 1);
  const QString line = log.lines()[0];
  // The position is one past the last byte, counted in UTF-8 and not in QString characters.
  EXPECT_EQ(line, QStringLiteral("saved accounts: could not be read: the stored text is not valid JSON "
                                 "(unexpected end at byte %1, parse error 101)")
                      .arg(broken.toUtf8().size() + 1));
  EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << "the text holds tokens";

  // A bare token where a value belongs: the parser would quote it.
  log.clear();
  const QString bare = QStringLiteral(R"({"v":1,"accounts":[{"id":1,"token":secret-refresh-token}]})");
  seed(bare);
  saved = std::make_unique<SavedAccounts>([this] { return persist; }, storage, &clock);
  saved->rememberDemo(4, std::nullopt, std::nullopt, QString(), QString());
  load();
  EXPECT_EQ(text(), bare);
  // Byte 36 is the "s" that follows "token": in the text, counting from 1. Only the position is
  // given, not the text found there.
  EXPECT_EQ(log.lines(), QStringList{QStringLiteral("saved accounts: could not be read: the stored text is not "
                                                    "valid JSON (syntax error at byte 36, parse error 101)")});

  // Storage that fails, or does not answer within 5 s: the same.
  struct Case {
    Behaviour read;
    QString logPrefix;
  };
  for (const Case& c :
       {Case{Behaviour::fail, QStringLiteral("saved accounts: could not be read: PlatformException(")},
        Case{Behaviour::hang, QStringLiteral("saved accounts: could not be read: no answer within 5 s")}}) {
    log.clear();
    seed(QStringLiteral(R"({"v":1,"accounts":[{"id":1,"kind":"live"}]})"));
    saved = std::make_unique<SavedAccounts>([this] { return persist; }, storage, &clock);
    memory.setBehaviour(Op::read, c.read);
    // Started without waiting, because the hanging case must move the clock while load() is still
    // pending. The flag is shared so that it outlives this round if the coroutine ends late. Both
    // values are passed as parameters, not captured, since the lambda object dies at the end of
    // the statement while the coroutine runs on.
    auto loading = std::make_shared<bool>(false);
    [](SavedAccounts& s, std::shared_ptr<bool> done) -> QCoro::Task<void> {
      co_await s.load();
      *done = true;
    }(*saved, loading);
    if (c.read == Behaviour::hang) {
      // The read must be hanging before the clock moves, or the 5 s could pass before its timeout
      // has started.
      ASSERT_TRUE(waitFor([&] { return memory.hanging() == 1; }));
      clock.advance(5s);
    }
    ASSERT_TRUE(waitFor([&] { return *loading; }));
    EXPECT_TRUE(log.containsPrefix(c.logPrefix)) << log.lines().join('\n').toStdString();
    // Storage works again from here, so a write would succeed. The unchanged text below shows that
    // the earlier failed read still blocks writing, and id 1 does not slip in from the late
    // answer.
    memory.setBehaviour(Op::read, Behaviour::normal);
    memory.releaseHung();
    ASSERT_TRUE(waitFor([&] { return memory.hanging() == 0; }));
    saved->rememberDemo(4, std::nullopt, std::nullopt, QString(), QString());
    load();
    EXPECT_EQ(ids(), QList<int64_t>{4});
    EXPECT_EQ(text(), QStringLiteral(R"({"v":1,"accounts":[{"id":1,"kind":"live"}]})"));
  }
}

// The session-store storage with every write recorded and held until the
// test lets it go.
class HeldWrites final : public SavedAccountsStorage {
 public:
  explicit HeldWrites(SavedAccountsStorage& inner) : _inner(inner) {}
  QStringList texts;
  int held = 0;
  // Counts down before firing, because the signal may resume the write at once and let the next
  // one raise `held` again.
  void releaseOne() {
    --held;
    _release.fire();
  }
  QCoro::Task<StoredRead> read() override { return _inner.read(); }
  QCoro::Task<void> write(QString text) override {
    // Recorded before the wait, so `texts` holds a write that has not reached the inner storage
    // yet.
    texts << text;
    ++held;
    co_await qCoro(&_release, &AsyncSignal::fired);
    auto step = _inner.write(text);
    co_await std::move(step);
  }

 private:
  SavedAccountsStorage& _inner;
  AsyncSignal _release;
};

TEST_F(SavedAccountsTest, ChangesRunOneAtATimeInTheirOrder) {
  HeldWrites held(storage);
  saved = std::make_unique<SavedAccounts>([this] { return persist; }, held, &clock);
  // Stamped with the current time, so that the lookup at the end can come back empty only because
  // the token was dropped, not because it was too old.
  seed(QStringLiteral(R"({"v":1,"accounts":[{"id":9,"kind":"live","token":"t9","tokenAtUs":%1}]})").arg(clock.nowUs()));
  saved->rememberDemo(1, std::nullopt, std::nullopt, QString(), QString());
  auto forgotten = std::make_shared<bool>(false);
  [](SavedAccounts& s, std::shared_ptr<bool> done) -> QCoro::Task<void> {
    auto forgetting = s.forget(1);
    co_await std::move(forgetting);
    *done = true;
  }(*saved, forgotten);
  saved->rememberDemo(2, std::nullopt, std::nullopt, QString(), QString());
  saved->forgetToken(9);
  // A marker that tells "no answer yet" from the nullopt expected as the answer.
  auto token = std::make_shared<std::optional<QString>>(QStringLiteral("unanswered"));
  [](SavedAccounts& s, std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<void> {
    auto lookup = s.refreshTokenFor(9);
    *out = co_await std::move(lookup);
  }(*saved, token);

  // The first write holds every later change back.
  ASSERT_TRUE(waitFor([&] { return held.held == 1; }));
  // Gives the later changes time to run if nothing held them back. Account 1 is already listed
  // although its write is still held.
  test::pump(20);
  EXPECT_EQ(held.texts.size(), 1);
  EXPECT_EQ(ids(), (QList<int64_t>{9, 1}));
  EXPECT_FALSE(*forgotten);
  EXPECT_EQ(*token, QStringLiteral("unanswered"));

  const QString t9 = QStringLiteral(R"({"id":9,"kind":"live","token":"t9","tokenAtUs":%1})").arg(clock.nowUs());
  // One text per change, in call order: add 1, remove 1, add 2, drop the token of 9. The last one
  // loses tokenAtUs along with the token.
  const QStringList expected = {
      QStringLiteral(R"({"v":1,"accounts":[%1,{"id":1,"kind":"demo"}]})").arg(t9),
      QStringLiteral(R"({"v":1,"accounts":[%1]})").arg(t9),
      QStringLiteral(R"({"v":1,"accounts":[%1,{"id":2,"kind":"demo"}]})").arg(t9),
      QStringLiteral(R"({"v":1,"accounts":[{"id":9,"kind":"live"},{"id":2,"kind":"demo"}]})"),
  };
  for (int i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(waitFor([&] { return held.held == 1; })) << i;
    ASSERT_EQ(held.texts.size(), i + 1);
    EXPECT_EQ(held.texts[i], expected[i]);
    // The removal completes once its own write ended.
    if (i < 2) {
      // At i = 1 the removal's own write is only being held; it has ended by i = 2.
      EXPECT_FALSE(*forgotten) << i;
    } else {
      EXPECT_TRUE(waitFor([&] { return *forgotten; })) << i;
    }
    held.releaseOne();
    ASSERT_TRUE(waitFor([&] { return text() == expected[i]; })) << i;
  }
  ASSERT_TRUE(waitFor([&] { return !token->has_value(); })) << "the lookup saw the token dropped before it";
  EXPECT_EQ(memory.calls(Op::read), 1) << "the text is read once, by the first step";
}

// The limit is inclusive: a token exactly 30 days old is returned, one a microsecond older is not.
// An account without a token and an unknown id both give nullopt.
TEST_F(SavedAccountsTest, ASavedTokenSwitchesForThirtyDays) {
  const int64_t now = clock.nowUs();
  seed(QStringLiteral(R"({"v":1,"accounts":[{"id":1,"kind":"live","token":"t1","tokenAtUs":%1},)"
                      R"({"id":2,"kind":"live","token":"t2","tokenAtUs":%2},{"id":3,"kind":"demo"}]})")
           .arg(now - 30 * kDayUs)
           .arg(now - 30 * kDayUs - 1));
  load();
  EXPECT_EQ(awaitTask(saved->refreshTokenFor(1)), QStringLiteral("t1"));
  EXPECT_EQ(awaitTask(saved->refreshTokenFor(2)), std::nullopt);
  EXPECT_EQ(awaitTask(saved->refreshTokenFor(3)), std::nullopt);
  EXPECT_EQ(awaitTask(saved->refreshTokenFor(4)), std::nullopt);
  // Age matters to refreshTokenFor() only; finding the account by its token ignores it.
  EXPECT_EQ(saved->accountIdForToken(QStringLiteral("t2")), 2) << "an old token stays until forgotten";
  // Account 1 gave its token a moment ago, so the empty answer comes from the flag alone.
  persist = false;
  EXPECT_EQ(awaitTask(saved->refreshTokenFor(1)), std::nullopt);
}

}  // namespace
}  // namespace qk
