/*
 * Drives a SessionStore over an in-memory storage and checks three things: which start-up answer
 * the stored keys lead to, what writes and clears leave behind, and how failed or switched-off
 * storage shows to callers. Tests seed and inspect through `memory`, while the store goes through
 * `storage`, which wraps it and can fail reads key by key. Start-up is given kNow as the present,
 * so session ages are exact to the microsecond.
 */
#include "account/session_store.h"

#include <QSet>
#include <gtest/gtest.h>

#include "core/log.h"
#include "core/platform/memory_secure_storage.h"
#include "core/storage/secure_storage_helpers.h"
#include "support/await_task.h"

namespace qk {
namespace {

using test::awaitTask;
using Op = MemorySecureStorage::Operation;
using Behaviour = MemorySecureStorage::Behaviour;
namespace keys = session_keys;

constexpr int64_t kNow = 1'767'225'600'000'000LL;
// One day in microseconds, 24 × 3,600 × 1,000,000, the unit of the stored-at values.
constexpr int64_t kDay = 86'400'000'000LL;

// The in-memory store with reads of chosen keys failing, so one read of a
// sequence can fail while the others succeed.
class KeyFailingStorage final : public SecureStorage {
 public:
  explicit KeyFailingStorage(MemorySecureStorage& inner) : _inner(inner) {}
  QSet<QString> failingReads;
  // A coroutine, so the exception does not leave the call itself but is raised where the caller
  // awaits the task.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (failingReads.contains(key)) throw PlatformException(QStringLiteral("ReadFailed"), QStringLiteral("locked"));
    auto step = _inner.read(key);
    co_return co_await std::move(step);
  }
  // Writes and removes go to the inner store untouched, so its failure settings and call counts
  // still cover them.
  QCoro::Task<void> write(QString key, QString value) override { return _inner.write(key, value); }
  QCoro::Task<void> remove(QString key) override { return _inner.remove(key); }

 private:
  MemorySecureStorage& _inner;
};

// Picks the name by the variant's index, so the names must stand in the order of its alternatives.
// A new alternative needs its name at the same place, or later ones are misnamed and the last
// index runs past the array.
const char* nameOf(const StartupSession& s) {
  static const char* names[] = {"UnlockWithBiometric",     "ResumeWithRefresh", "TemporaryDeviceIdRun",
                                "StoredSessionUnreadable", "IdleExpired",       "NoStoredSession"};
  return names[s.index()];
}

class SessionStoreTest : public ::testing::Test {
 protected:
  // The failure warning appears once per run; without the reset an earlier test could use it up,
  // and the log checks would depend on test order.
  void SetUp() override { resetStorageFailureReportForTests(); }
  // Held operations are let go and the event loop runs while the fixture's members are still
  // alive, since its destructor comes only after this.
  void TearDown() override {
    memory.setBehaviour(Behaviour::normal);
    memory.releaseHung();
    test::pump(20);
  }

  // Goes past the store, so neither the persistence predicate nor the call counters see it.
  // Without storedAt the time key is left as it was, not removed.
  void seedSession(std::optional<QString> storedAt, QString token = QStringLiteral("rt-1")) {
    memory.put(keys::sessionToken, QStringLiteral("st-1"));
    memory.put(keys::refreshToken, token);
    if (storedAt) memory.put(keys::refreshStoredAtUs, *storedAt);
  }
  StartupSession startup(SessionStore::GiveUp giveUp = {}) { return awaitTask(store.startupSession(giveUp, kNow)); }
  // Looks at presence only: a key that holds a blank still counts as kept.
  bool sessionKeysKept() const {
    return memory.stored(keys::sessionToken) && memory.stored(keys::refreshToken) &&
           memory.stored(keys::refreshStoredAtUs);
  }

  // The order matters: `storage` refers to `memory`, and `store` to `storage` and `persist`, so
  // each is built before its user and destroyed after it.
  MemorySecureStorage memory;
  KeyFailingStorage storage{memory};
  bool persist = true;
  SessionStore store{storage, DirectoryMarkers(), [this] { return persist; }};
  LogCapture log{true};
};

TEST_F(SessionStoreTest, StartupAnswersByTheStoredAge) {
  struct Case {
    std::optional<QString> storedAt;
    const char* expected;
  };
  // The limit is inclusive: an age of 30 × 86,400,000,000 = 2,592,000,000,000 µs resumes and one
  // microsecond more expires. Blanks and a plus sign are accepted, while a missing time, a word or
  // a fraction expires. For the last value, kNow minus it exceeds int64_t, and it must not wrap
  // round to a young age.
  const std::vector<Case> cases = {
      {QString::number(kNow - 30 * kDay), "ResumeWithRefresh"},  // exactly 30 days
      {QString::number(kNow - 30 * kDay - 1), "IdleExpired"},
      {QString::number(kNow + kDay), "ResumeWithRefresh"},  // in the future
      {QStringLiteral("  +%1 ").arg(kNow - kDay), "ResumeWithRefresh"},
      {std::nullopt, "IdleExpired"},
      {QStringLiteral("yesterday"), "IdleExpired"},
      {QStringLiteral("12.5"), "IdleExpired"},
      {QStringLiteral("-9223372036854775807"), "IdleExpired"},
  };
  for (const Case& c : cases) {
    const std::string label = c.storedAt ? c.storedAt->toStdString() : "(none)";
    // The cases share one memory, and seeding without a time removes nothing, so the case with no
    // time would otherwise see the previous one.
    for (const QString& k : memory.keys()) awaitTask(memory.remove(k));
    seedSession(c.storedAt);
    const StartupSession s = startup();
    EXPECT_STREQ(nameOf(s), c.expected) << label;
    if (std::holds_alternative<ResumeWithRefresh>(s)) {
      EXPECT_EQ(std::get<ResumeWithRefresh>(s).refreshToken, QStringLiteral("rt-1"));
      EXPECT_TRUE(memory.stored(keys::sessionToken)) << label;
    } else {
      for (const QString& k : {keys::sessionToken, keys::refreshToken, keys::refreshStoredAtUs}) {
        EXPECT_FALSE(memory.stored(k)) << label << " " << k.toStdString();
      }
    }
  }
  // A malformed time is an ordinary expiry, not a storage failure, so it leaves no warning.
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SessionStoreTest, StartupReadsTheBiometricFlagExactly) {
  // Only the exact text "1" turns the unlock on; unlike the stored-at time, the flag is not
  // trimmed or parsed, so " 1" and "01" count as off.
  const std::vector<std::pair<std::optional<QString>, const char*>> cases = {
      {QStringLiteral("1"), "UnlockWithBiometric"},  {QStringLiteral(" 1"), "ResumeWithRefresh"},
      {QStringLiteral("true"), "ResumeWithRefresh"}, {QStringLiteral("01"), "ResumeWithRefresh"},
      {std::nullopt, "ResumeWithRefresh"},
  };
  seedSession(QString::number(kNow));
  for (const auto& [flag, expected] : cases) {
    if (flag) {
      memory.put(keys::biometricUnlock, *flag);
    } else {
      awaitTask(memory.remove(keys::biometricUnlock));
    }
    EXPECT_STREQ(nameOf(startup()), expected) << (flag ? flag->toStdString() : "(none)");
  }
}

TEST_F(SessionStoreTest, StartupNeverTakesAFailedReadForNothing) {
  // Nothing, or only blanks: no session, nothing cleared.
  EXPECT_STREQ(nameOf(startup()), "NoStoredSession");
  // The session token st-1 is present here, yet the blank refresh token alone decides the answer.
  seedSession(std::nullopt, QStringLiteral("   "));
  EXPECT_STREQ(nameOf(startup()), "NoStoredSession");
  EXPECT_TRUE(memory.stored(keys::sessionToken));

  // Each of the three reads failing, the other keys readable.
  seedSession(QString::number(kNow));
  // A failed read must stay distinct from a missing key, or a store that is locked for a moment
  // would cost the user a session that is still there.
  for (const QString& key : {keys::refreshToken, keys::refreshStoredAtUs, keys::biometricUnlock}) {
    storage.failingReads = {key};
    EXPECT_STREQ(nameOf(startup()), "StoredSessionUnreadable") << key.toStdString();
    EXPECT_TRUE(sessionKeysKept());
  }
  EXPECT_TRUE(log.containsPrefix(QStringLiteral("storage: WARNING: the secure storage failed on a read (")));

  // An expired session with an unreadable flag is still expired: the flag
  // is never reached.
  storage.failingReads = {keys::biometricUnlock};
  // A stored time of 0 makes the age kNow itself, 20,454 days.
  memory.put(keys::refreshStoredAtUs, QStringLiteral("0"));
  EXPECT_STREQ(nameOf(startup()), "IdleExpired");
}

TEST_F(SessionStoreTest, AStartupGivenUpOnClearsNothing) {
  // One day past the limit, so the clearing would be due if start-up were not given up.
  seedSession(QString::number(kNow - 31 * kDay));
  int reads = 0;
  // Gives up after the stored-at read (the second check).
  EXPECT_STREQ(nameOf(startup([&] { return ++reads >= 2; })), "StoredSessionUnreadable");
  EXPECT_TRUE(sessionKeysKept());

  // Giving up half-way through the clearing stops the deletes.
  reads = 0;
  // The fourth check falls between the first delete and the second. The refresh token and its time
  // remain, so a later start-up still finds an expired session and can finish the clearing.
  EXPECT_STREQ(nameOf(startup([&] { return ++reads >= 4; })), "StoredSessionUnreadable");
  EXPECT_FALSE(memory.stored(keys::sessionToken));
  EXPECT_TRUE(memory.stored(keys::refreshToken));
  EXPECT_TRUE(memory.stored(keys::refreshStoredAtUs));
}

TEST_F(SessionStoreTest, WritesReadsAndClearsTheSession) {
  awaitTask(store.writeSessionTokenNow(QStringLiteral("st-9")));
  awaitTask(store.writeRefreshTokenNow(QStringLiteral("rt-9"), 1'234));
  EXPECT_EQ(memory.stored(keys::sessionToken), QStringLiteral("st-9"));
  EXPECT_EQ(memory.stored(keys::refreshToken), QStringLiteral("rt-9"));
  EXPECT_EQ(memory.stored(keys::refreshStoredAtUs), QStringLiteral("1234"));
  EXPECT_EQ(awaitTask(store.readRefreshToken()), QStringLiteral("rt-9"));
  EXPECT_TRUE(awaitTask(store.hasRefreshToken()));

  // The connection's fire-and-forget writes land too.
  SessionTokenStore& tokens = store;
  tokens.write(QStringLiteral("st-10"));
  tokens.writeRefreshToken(QStringLiteral("rt-10"), 5);
  // These writes hand back no task to await, so the test polls for the time; the checks after it
  // rely on both tokens being there once it appears.
  ASSERT_TRUE(test::waitFor([&] { return memory.stored(keys::refreshStoredAtUs) == QStringLiteral("5"); }));
  EXPECT_EQ(memory.stored(keys::sessionToken), QStringLiteral("st-10"));
  EXPECT_EQ(memory.stored(keys::refreshToken), QStringLiteral("rt-10"));

  awaitTask(store.setBiometricUnlock(true));
  EXPECT_TRUE(awaitTask(store.biometricUnlockEnabled()));
  awaitTask(store.clear());
  for (const QString& k : {keys::sessionToken, keys::refreshToken, keys::refreshStoredAtUs}) {
    EXPECT_FALSE(memory.stored(k)) << k.toStdString();
  }
  EXPECT_EQ(awaitTask(store.readRefreshToken()), std::nullopt);
  EXPECT_FALSE(awaitTask(store.hasRefreshToken()));
  EXPECT_TRUE(memory.stored(keys::biometricUnlock)) << "clearing the session keeps the flag";
  // Turning the flag off removes its key instead of storing another value.
  awaitTask(store.setBiometricUnlock(false));
  EXPECT_FALSE(memory.stored(keys::biometricUnlock));
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SessionStoreTest, StorageFailuresAreReportedOnceAndNeverThrown) {
  seedSession(QString::number(kNow));
  memory.setBehaviour(Op::write, Behaviour::fail);
  EXPECT_NO_THROW(awaitTask(store.writeRefreshTokenNow(QStringLiteral("rt-2"), 1)));
  EXPECT_NO_THROW(awaitTask(store.writeValue(keys::savedAccounts, QStringLiteral("{}"))));
  // The failed write leaves the earlier token in place.
  EXPECT_EQ(memory.stored(keys::refreshToken), QStringLiteral("rt-1"));
  EXPECT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.containsPrefix(QStringLiteral("storage: WARNING: the secure storage failed on a write (")));

  // A delete that fails leaves a blank, which reads as nothing.
  memory.setBehaviour(Op::write, Behaviour::normal);
  // Only deletes fail from here, so the blank that replaces each value can still be written.
  memory.setBehaviour(Op::remove, Behaviour::fail);
  awaitTask(store.clear());
  EXPECT_EQ(memory.stored(keys::refreshToken), QStringLiteral(" "));
  EXPECT_STREQ(nameOf(startup()), "NoStoredSession");

  memory.setBehaviour(Op::read, Behaviour::fail);
  EXPECT_EQ(awaitTask(store.readRefreshToken()), std::nullopt);
  EXPECT_FALSE(awaitTask(store.hasRefreshToken()));
  EXPECT_FALSE(awaitTask(store.biometricUnlockEnabled()));
  // The plain getters turn a failed read into nothing or false; tryRead is the call that lets a
  // caller tell the two apart.
  EXPECT_TRUE(std::holds_alternative<StoreUnreadable>(awaitTask(store.tryRead(keys::savedAccounts))));
  EXPECT_EQ(log.lines().size(), 1) << "one warning per run";
}

TEST_F(SessionStoreTest, NothingIsWrittenOrRemovedWhilePersistenceIsOff) {
  seedSession(QString::number(kNow - 40 * kDay));
  memory.put(keys::biometricUnlock, QStringLiteral("1"));
  persist = false;

  awaitTask(store.writeSessionTokenNow(QStringLiteral("st-x")));
  awaitTask(store.writeRefreshTokenNow(QStringLiteral("rt-x"), 1));
  awaitTask(store.writeValue(keys::savedAccounts, QStringLiteral("{}")));
  awaitTask(store.writePendingLogout(QStringLiteral("rt-x"), 1));
  awaitTask(store.clear());
  EXPECT_EQ(memory.calls(Op::write), 0);
  EXPECT_EQ(memory.calls(Op::remove), 0);
  // A token is stored, yet the answer is nothing and the read counter stays at 0: the storage is
  // not even asked.
  EXPECT_EQ(awaitTask(store.readRefreshToken()), std::nullopt);
  EXPECT_FALSE(awaitTask(store.hasRefreshToken()));
  EXPECT_EQ(memory.calls(Op::read), 0);

  // Start-up and the flag still read; the expired session is not cleared.
  EXPECT_TRUE(awaitTask(store.biometricUnlockEnabled()));
  EXPECT_STREQ(nameOf(startup()), "IdleExpired");
  EXPECT_TRUE(sessionKeysKept());

  // The predicate is asked at every call, and a derived store has its own.
  persist = true;
  // Shares the storage with `store` but not its predicate, so it stays off while `store` writes
  // the same key.
  SessionStore off = store.withSignInPersistence([] { return false; });
  awaitTask(off.writeValue(keys::savedAccounts, QStringLiteral("{}")));
  EXPECT_FALSE(memory.stored(keys::savedAccounts));
  awaitTask(store.writeValue(keys::savedAccounts, QStringLiteral("{}")));
  EXPECT_EQ(memory.stored(keys::savedAccounts), QStringLiteral("{}"));
  EXPECT_TRUE(SessionStore(memory).persistSignIn()) << "without a predicate persistence is on";
}

}  // namespace
}  // namespace qk
