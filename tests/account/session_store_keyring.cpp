// Runs under run_with_keyring.sh: a real Secret Service on a private bus.
#include "account/session_store.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include "account/saved_accounts.h"
#include "core/platform/keychain_secure_storage.h"
#include "support/await_task.h"

namespace qk {
namespace {

using test::awaitTask;
namespace keys = session_keys;

TEST(SessionStoreKeyring, KeepsTheSessionAndTheSavedAccountsInTheKeyring) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A random service name keeps the entries of this run apart from those of other runs in the same
  // keyring.
  KeychainSecureStorage storage(QStringLiteral("qk.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces));
  SessionStore store(storage, DirectoryMarkers([&] { return dir.path(); }));
  const int64_t now = 1'767'225'600'000'000LL;

  EXPECT_TRUE(std::holds_alternative<NoStoredSession>(awaitTask(store.startupSession({}, now))));
  // The token is dated exactly one idle limit back. At the limit it still counts, so the session
  // resumes.
  awaitTask(store.writeRefreshTokenNow(QStringLiteral("rt-keyring"), now - SessionStore::kIdleLimitUs));
  const StartupSession resumed = awaitTask(store.startupSession({}, now));
  ASSERT_TRUE(std::holds_alternative<ResumeWithRefresh>(resumed));
  EXPECT_EQ(std::get<ResumeWithRefresh>(resumed).refreshToken, QStringLiteral("rt-keyring"));
  awaitTask(store.setBiometricUnlock(true));
  // The stored token is the same as before; turning on biometric unlock alone changes the answer
  // from resuming to unlocking.
  EXPECT_TRUE(std::holds_alternative<UnlockWithBiometric>(awaitTask(store.startupSession({}, now))));
  // One microsecond past the limit the session has expired, and finding that out also erases the
  // token and its time, as the next two checks show.
  EXPECT_TRUE(std::holds_alternative<IdleExpired>(awaitTask(store.startupSession({}, now + 1))));
  EXPECT_FALSE(awaitTask(store.hasRefreshToken()));
  EXPECT_TRUE(std::holds_alternative<NothingStored>(awaitTask(store.tryRead(keys::refreshStoredAtUs))));

  // The saved accounts survive their object.
  {
    SessionSavedAccountsStorage s(store);
    SavedAccounts saved(nullptr, s);
    saved.rememberDemo(5, QStringLiteral("USD"), 200, QStringLiteral("demo5"), QString());
    awaitTask(saved.load());
  }
  // New objects over the same store: account 5 can only come from what was persisted.
  SessionSavedAccountsStorage s(store);
  SavedAccounts again(nullptr, s);
  awaitTask(again.load());
  ASSERT_TRUE(again.byId(5));
  EXPECT_EQ(again.byId(5)->login, QStringLiteral("demo5"));

  // A sign-out record with its marker, listed and cleared.
  awaitTask(store.writePendingLogout(QStringLiteral("rt-out"), 9));
  // Markers live in the temporary directory and tokens in the keyring, so the listing needs both.
  const PendingLogoutsFound found = awaitTask(store.listPendingLogouts());
  EXPECT_TRUE(found.complete);
  ASSERT_EQ(found.records.size(), 1);
  EXPECT_EQ(found.records[0].token, QStringLiteral("rt-out"));
  awaitTask(store.clearPendingLogout(QStringLiteral("rt-out")));
  EXPECT_TRUE(awaitTask(store.listPendingLogouts()).records.isEmpty());

  // The expiry and the clearing above have removed the other entries that were written; these two
  // keys would otherwise stay behind.
  for (const QString& k : {keys::biometricUnlock, keys::savedAccounts}) awaitTask(storage.remove(k));
}

}  // namespace
}  // namespace qk
