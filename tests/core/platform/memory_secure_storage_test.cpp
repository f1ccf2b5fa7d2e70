// The in-memory secure storage that tests stand in for the platform's.
#include "core/platform/memory_secure_storage.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/qt_wait.h"

namespace qk::test {
namespace {

using Op = MemorySecureStorage::Operation;
using Behaviour = MemorySecureStorage::Behaviour;

// Writes through references, so out and resumed must outlive the task. The key is taken by value
// because it has to last while the read hangs.
QCoro::Task<void> readInto(MemorySecureStorage& store, QString key, std::optional<QString>& out, int& resumed) {
  out = co_await store.read(std::move(key));
  ++resumed;
}

TEST(MemorySecureStorageTest, ReleasingTwiceBeforeTheLoopTurnsResumesEachHungOperationOnce) {
  MemorySecureStorage store;
  store.put(QStringLiteral("qk_a"), QStringLiteral("1"));
  store.setBehaviour(Op::read, Behaviour::hang);
  std::optional<QString> first, second;
  int resumedFirst = 0, resumedSecond = 0;
  auto a = readInto(store, QStringLiteral("qk_a"), first, resumedFirst);
  auto b = readInto(store, QStringLiteral("qk_b"), second, resumedSecond);
  ASSERT_TRUE(waitFor([&] { return store.hanging() == 2; }));

  // Set before the release: a released operation looks at the behaviour again and would hang once
  // more, as the next test shows.
  store.setBehaviour(Op::read, Behaviour::normal);
  store.releaseHung();
  // The loop has not turned since the first release, so both operations are still on their way and
  // must not be queued again.
  store.releaseHung();
  ASSERT_TRUE(waitFor([&] { return resumedFirst + resumedSecond == 2; }));
  // Gives a surplus resumption the chance to show itself before the counts are checked.
  pump();
  EXPECT_EQ(resumedFirst, 1);
  EXPECT_EQ(resumedSecond, 1);
  EXPECT_EQ(first, QStringLiteral("1"));
  EXPECT_EQ(second, std::nullopt);
  EXPECT_EQ(store.hanging(), 0);
}

TEST(MemorySecureStorageTest, AReleasedOperationThatStillHangsWaitsForTheNextRelease) {
  MemorySecureStorage store;
  store.setBehaviour(Behaviour::hang);
  bool done = false;
  // A named local, because the coroutine reaches its captures through this object and must still
  // find it when it resumes.
  auto write = [&]() -> QCoro::Task<void> {
    co_await store.write(QStringLiteral("qk_k"), QStringLiteral("v"));
    done = true;
  };
  auto task = write();
  ASSERT_TRUE(waitFor([&] { return store.hanging() == 1; }));
  // Released while the behaviour is still hang: it hangs again, once.
  store.releaseHung();
  store.releaseHung();
  pump();
  EXPECT_FALSE(done);
  EXPECT_EQ(store.hanging(), 1);

  store.setBehaviour(Behaviour::normal);
  store.releaseHung();
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(store.stored(QStringLiteral("qk_k")), QStringLiteral("v"));
  EXPECT_EQ(store.hanging(), 0);
  // The write hung twice but was asked for once; trying again after a release is not a new call.
  EXPECT_EQ(store.calls(Op::write), 1);
}

}  // namespace
}  // namespace qk::test
