/*
 * Runs the storage self-check in its write, read and clear modes and compares the one-line result
 * of each run. A run gets its mode as an argument and its marker value from an environment object
 * built by the test, so the real process environment plays no part. Runs share state only through
 * the storage passed in, which lets one test act out several launches in a row. Failures come from
 * behaviours scripted on the memory storage or from a small storage that answers reads with a
 * fixed value.
 */
#include "support/await_task.h"
#include "core/log.h"
#include "core/platform/memory_secure_storage.h"
#include "core/storage/storage_self_check.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

using Op = MemorySecureStorage::Operation;
using Behaviour = MemorySecureStorage::Behaviour;

// Names and values go through Latin-1, so keep them ASCII. If a name is listed twice, the later
// value replaces the earlier one.
QProcessEnvironment env(std::initializer_list<std::pair<const char*, const char*>> vars) {
  QProcessEnvironment e;
  for (const auto& [k, v] : vars) e.insert(QString::fromLatin1(k), QString::fromLatin1(v));
  return e;
}

// Waits for the coroutine to end before returning. The storage and environment references
// therefore stay valid for the whole run, even when the caller passes a temporary environment.
StorageSelfCheckResult check(const char* mode, SecureStorage& storage, const QProcessEnvironment& e) {
  return test::awaitTask(runStorageSelfCheck(QString::fromLatin1(mode), storage, e));
}

TEST(StorageSelfCheckTest, ModeIsTrimmedAndCaseSensitive) {
  // The outer optional tells an unset variable (nullopt) from one set to an empty text; both give
  // no mode. Whitespace at the ends is removed, so "\tclear\n" becomes "clear", but case is not
  // folded and "READ" is refused.
  const std::vector<std::pair<std::optional<const char*>, std::optional<QString>>> cases = {
      {std::nullopt, std::nullopt},
      {"write", QStringLiteral("write")},
      {"read", QStringLiteral("read")},
      {"clear", QStringLiteral("clear")},
      {" read ", QStringLiteral("read")},
      {"\tclear\n", QStringLiteral("clear")},
      {"READ", std::nullopt},
      {"", std::nullopt},
      {"writes", std::nullopt},
  };
  for (const auto& [value, mode] : cases) {
    QProcessEnvironment e;
    if (value) e.insert(QStringLiteral("QK_STORAGE_SELFCHECK"), QString::fromLatin1(*value));
    EXPECT_EQ(storageSelfCheckMode(e), mode) << (value ? *value : "(unset)");
  }
}

TEST(StorageSelfCheckTest, MarkerKeyCarriesTheValue) {
  EXPECT_EQ(storageSelfCheckKeyFor(std::nullopt), QStringLiteral("qk_storage_selfcheck_marker"));
  // A null string counts as no value, so the key gets no trailing underscore.
  EXPECT_EQ(storageSelfCheckKeyFor(QString()), QStringLiteral("qk_storage_selfcheck_marker"));
  EXPECT_EQ(storageSelfCheckKeyFor(QStringLiteral("a1")), QStringLiteral("qk_storage_selfcheck_marker_a1"));
}

TEST(StorageSelfCheckTest, WriteReadClearRoundTrip) {
  MemorySecureStorage storage;
  // The spaces are deliberate: both the key suffix and the stored text must come out as "a1".
  const auto a1 = env({{"QK_STORAGE_SELFCHECK_VALUE", " a1 "}});
  const QString key = QStringLiteral("qk_storage_selfcheck_marker_a1");

  auto r = check("write", storage, a1);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.line, QStringLiteral("storage-selfcheck write: ok"));
  EXPECT_EQ(storage.stored(key), QStringLiteral("a1"));

  r = check("read", storage, a1);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.line, QStringLiteral("storage-selfcheck read: ok"));

  // The value is part of the key. This run looks under the key ending in "_a2", which was never
  // written, while the marker for "a1" stays in place.
  r = check("read", storage, env({{"QK_STORAGE_SELFCHECK_VALUE", "a2"}}));
  EXPECT_FALSE(r.ok) << "another value is another key";

  r = check("clear", storage, a1);
  EXPECT_EQ(r.line, QStringLiteral("storage-selfcheck clear: ok"));
  EXPECT_FALSE(storage.stored(key));

  r = check("read", storage, a1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.line, QStringLiteral("storage-selfcheck read: FAILED: no marker found: what the last "
                                   "launch wrote did not survive"));
}

TEST(StorageSelfCheckTest, WithoutAValueTheDefaultMarkerIsUsed) {
  MemorySecureStorage storage;
  EXPECT_TRUE(check("write", storage, QProcessEnvironment()).ok);
  // Comparing the whole key list also proves that a write leaves no second entry behind.
  EXPECT_EQ(storage.keys(), QStringList{QStringLiteral("qk_storage_selfcheck_marker")});
  EXPECT_EQ(storage.stored(QStringLiteral("qk_storage_selfcheck_marker")),
            QStringLiteral("qk-storage-selfcheck"));
}

TEST(StorageSelfCheckTest, ReadFailsOnBlankOrForeignMarker) {
  MemorySecureStorage storage;
  const auto e = env({{"QK_STORAGE_SELFCHECK_VALUE", "a1"}});
  // The key is right but the text is blank, and blank counts as no marker. That is why the reason
  // is "no marker found" and not a mismatch.
  storage.put(QStringLiteral("qk_storage_selfcheck_marker_a1"), QStringLiteral("   "));
  EXPECT_EQ(check("read", storage, e).line,
            QStringLiteral("storage-selfcheck read: FAILED: no marker found: what the last launch "
                           "wrote did not survive"));
  storage.put(QStringLiteral("qk_storage_selfcheck_marker_a1"), QStringLiteral("b2"));
  EXPECT_EQ(check("read", storage, e).line,
            QStringLiteral("storage-selfcheck read: FAILED: the marker found is not the one the "
                           "last launch wrote"));
}

// Loses or changes what is written, as a broken keyring might.
class ForgetfulStorage final : public SecureStorage {
 public:
  // The given value answers a read of any key, whatever was written before; nullopt acts as a
  // storage that lost the entry.
  explicit ForgetfulStorage(std::optional<QString> readBack) : _readBack(std::move(readBack)) {}
  QCoro::Task<std::optional<QString>> read(QString) override { co_return _readBack; }
  QCoro::Task<void> write(QString, QString) override { co_return; }
  QCoro::Task<void> remove(QString) override { co_return; }

 private:
  std::optional<QString> _readBack;
};

TEST(StorageSelfCheckTest, WriteFailsWhenTheReadBackDiffers) {
  // The write itself reports no error here, so the run can fail only by reading the marker back
  // and comparing it.
  ForgetfulStorage loses(std::nullopt);
  EXPECT_EQ(check("write", loses, QProcessEnvironment()).line,
            QStringLiteral("storage-selfcheck write: FAILED: wrote the marker but read back nothing"));
  ForgetfulStorage changes(QStringLiteral("other"));
  EXPECT_EQ(check("write", changes, QProcessEnvironment()).line,
            QStringLiteral("storage-selfcheck write: FAILED: wrote the marker but read back another value"));
}

TEST(StorageSelfCheckTest, StorageFailuresBecomeTheReason) {
  MemorySecureStorage storage;
  storage.setFailure(PlatformException(QStringLiteral("NoBackendAvailable"), QStringLiteral("no keyring")));
  storage.setBehaviour(Behaviour::fail);
  // Must exist before the runs start, or lines logged during them would be missed.
  LogCapture log;
  const QString described = QStringLiteral("PlatformException(NoBackendAvailable, no keyring, details: null)");
  for (const char* mode : {"write", "read", "clear"}) {
    const auto r = check(mode, storage, env({{"QK_STORAGE_SELFCHECK_VALUE", "s3cret"}}));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.line, QStringLiteral("storage-selfcheck ") + QString::fromLatin1(mode) +
                          QStringLiteral(": FAILED: ") + described);
    // The reason is built from the exception, and the marker value must not leak into the printed
    // line.
    EXPECT_FALSE(r.line.contains(QStringLiteral("s3cret")));
  }
  EXPECT_TRUE(log.lines().isEmpty()) << "the self-check prints its line, it does not log";

  // A delete that fails is hidden by a blank, so clear still passes.
  storage.setBehaviour(Behaviour::normal);
  // Only the delete fails now. Writing has to work again first, because clear then covers the
  // marker with a blank, which a later read treats as no marker.
  storage.setBehaviour(Op::remove, Behaviour::fail);
  EXPECT_TRUE(check("clear", storage, QProcessEnvironment()).ok);
}

TEST(StorageSelfCheckTest, AnUnknownModeFails) {
  MemorySecureStorage storage;
  EXPECT_EQ(check("wipe", storage, QProcessEnvironment()).line,
            QStringLiteral("storage-selfcheck wipe: FAILED: unknown mode (use write, read or clear)"));
}

}  // namespace
}  // namespace qk
