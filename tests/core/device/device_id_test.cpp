/*
 * Checks how the device id is loaded, kept, replaced and created, in secure storage or, for
 * development builds on macOS, in a plain file. Each test goes through loadDeviceId() with a
 * MemorySecureStorage that counts calls and can be told to fail or hang. A valid stored id is
 * returned as it is; a missing or malformed one is replaced by a new version 4 UUID, which is
 * stored before it is returned. Failures of the store reach the caller as exceptions.
 */
#include "support/await_task.h"
#include "core/device/device_id.h"
#include "core/uuid.h"
#include "core/log.h"
#include "core/platform/memory_secure_storage.h"
#include "core/storage/secure_storage_helpers.h"

#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace qk {
namespace {

using Op = MemorySecureStorage::Operation;
using Behaviour = MemorySecureStorage::Behaviour;

// The 4 that opens the third group is the version and the 9 that opens the fourth is the variant.
// The table below changes each in turn, to 1 and to c.
const QString kValid = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

TEST(DeviceIdTest, OnlyLowerCaseVersion4UuidsAreValid) {
  const std::vector<std::pair<QString, bool>> cases = {
      {kValid, true},
      {kValid.toUpper(), false},
      {kValid + QLatin1Char(' '), false},
      {QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), false},  // version 1
      {QStringLiteral("3f2504e0-4f89-41d3-ca0c-0305e82c3301"), false},  // variant
      {QStringLiteral("3f2504e04f8941d39a0c0305e82c3301"), false},
      {QString(), false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(isUuidV4(text), valid) << text.toStdString();

  // A set drops duplicates, so a size of 20 means that no id was made twice.
  std::set<QString> made;
  for (int i = 0; i < 20; ++i) {
    const QString id = newUuidV4();
    EXPECT_TRUE(isUuidV4(id)) << id.toStdString();
    made.insert(id);
  }
  EXPECT_EQ(made.size(), 20u);
}

// Waits for the task and lets its exception through, which the EXPECT_THROW checks depend on. The
// defaults stand for a Linux release build, where no directory is needed.
QString load(MemorySecureStorage& storage, std::optional<HostPlatform> platform = HostPlatform::linux,
             bool release = true, const QString& dir = QString()) {
  return test::awaitTask(loadDeviceId(storage, platform, release, dir));
}

TEST(DeviceIdTest, KeepsAValidStoredIdAndReplacesAMalformedOne) {
  MemorySecureStorage storage;
  storage.put(QStringLiteral("qk_device_id"), kValid);
  EXPECT_EQ(load(storage), kValid);
  // A valid id must not be written back. put() fills the store without counting as a write.
  EXPECT_EQ(storage.calls(Op::write), 0);

  // Secure storage values are not trimmed: a valid id with one trailing blank is replaced, unlike
  // in the file variant further down.
  for (const QString& bad : {kValid.toUpper(), kValid + QLatin1Char(' '), QStringLiteral("   ")}) {
    storage.put(QStringLiteral("qk_device_id"), bad);
    const QString id = load(storage);
    EXPECT_TRUE(isUuidV4(id));
    EXPECT_NE(id, kValid);
    EXPECT_EQ(storage.stored(QStringLiteral("qk_device_id")), id);
  }
}

TEST(DeviceIdTest, MakesAndStoresOneOnFirstLaunchThenKeepsIt) {
  MemorySecureStorage storage;
  const QString first = load(storage);
  EXPECT_TRUE(isUuidV4(first));
  EXPECT_EQ(storage.stored(QStringLiteral("qk_device_id")), first);
  EXPECT_EQ(load(storage), first);
  // Development builds on Linux still use secure storage.
  EXPECT_EQ(load(storage, HostPlatform::linux, false), first);
}

TEST(DeviceIdTest, StorageFailuresAreReportedAndReachTheCaller) {
  // The report state outlives a single test, so it is reset before each half and once more at the
  // end.
  resetStorageFailureReportForTests();
  LogCapture log;
  MemorySecureStorage storage;
  storage.setBehaviour(Op::read, Behaviour::fail);
  EXPECT_THROW(load(storage), PlatformException);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(
      QStringLiteral("storage: WARNING: the secure storage failed on a read (PlatformException(")));

  resetStorageFailureReportForTests();
  log.clear();
  storage.setBehaviour(Op::read, Behaviour::normal);
  // The read now succeeds but finds nothing, so a new id is made and its write fails. The caller
  // must get the exception and not an id that was never stored.
  storage.setBehaviour(Op::write, Behaviour::fail);
  EXPECT_THROW(load(storage), PlatformException);
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("storage: WARNING: the secure storage failed on a write (")));
  EXPECT_FALSE(storage.stored(QStringLiteral("qk_device_id")));
  resetStorageFailureReportForTests();
}

TEST(DeviceIdTest, AHangingStoreKeepsTheLoadWaiting) {
  MemorySecureStorage storage;
  storage.setBehaviour(Op::read, Behaviour::hang);
  std::optional<QString> id;
  loadDeviceId(storage, HostPlatform::linux, true, QString()).then([&](QString v) { id = v; });
  test::pump(30);
  EXPECT_FALSE(id) << "the caller's own time limit decides";
  // Set back to normal before the held read is let go. The store is empty, so the load then goes
  // on to make a new id.
  storage.setBehaviour(Op::read, Behaviour::normal);
  storage.releaseHung();
  ASSERT_TRUE(test::waitFor([&] { return id.has_value(); }));
  EXPECT_TRUE(isUuidV4(*id));
}

TEST(DeviceIdTest, DevelopmentBuildsOnMacosUseThePlainFile) {
  QTemporaryDir dir;
  // Neither directory level exists yet, so the load has to create both.
  const QString support = dir.filePath("deep/support");
  const QString file = support + QStringLiteral("/qk_device_id");
  MemorySecureStorage storage;

  const QString made = load(storage, HostPlatform::macos, false, support);
  EXPECT_TRUE(isUuidV4(made));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The file holds the bare id, with no line end.
  EXPECT_EQ(QString::fromUtf8(f.readAll()), made);
  f.close();
  EXPECT_EQ(load(storage, std::nullopt, false, support), made) << "no platform counts as macOS";

  // In the file, blanks around the id are trimmed first.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write((QStringLiteral(" ") + kValid + QStringLiteral("\n")).toUtf8());
  f.close();
  EXPECT_EQ(load(storage, HostPlatform::macos, false, support), kValid);

  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("not an id");
  f.close();
  const QString replaced = load(storage, HostPlatform::macos, false, support);
  EXPECT_TRUE(isUuidV4(replaced));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()), replaced);

  // Covers every load so far in this test: the development path never touched secure storage.
  EXPECT_EQ(storage.calls(Op::read) + storage.calls(Op::write), 0);
  // Release builds on macOS keep it in secure storage.
  EXPECT_NE(load(storage, HostPlatform::macos, true, support), replaced);
  // The release load ignored the id in the file, looked in secure storage once and, finding it
  // empty, made a different one.
  EXPECT_EQ(storage.calls(Op::read), 1);
}

// The file is replaced whole: a write cut off midway (here by a file size
// limit the disk enforces) leaves the earlier file as it was, and nothing
// beside it; once the disk takes it, the new id replaces it.
TEST(DeviceIdTest, AWriteCutOffMidwayLeavesTheEarlierFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("qk_device_id"));
  const QByteArray earlier = "not an id, but the file holds it";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(earlier), earlier.size());
  }
  // The marker tells a missing file from an empty one, as both would otherwise read as no bytes.
  auto contents = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  };
  MemorySecureStorage storage;

  // Past 16 bytes every write fails (EFBIG, the signal ignored).
  struct sigaction ignore {}, signalBefore {};
  // By default this signal ends the process. Once it is ignored, the oversized write returns an
  // error that the code under test can handle.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &signalBefore), 0);
  rlimit limitBefore{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limitBefore), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
  // restored without special rights. An id has 36 characters, so writing it is cut off at 16.
  rlimit cut = limitBefore;
  cut.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
  // EXPECT_THROW lets the test go on after a failure, so the two restoring calls below still run.
  // The limit applies to the whole process and must not last longer than this load.
  EXPECT_THROW(load(storage, HostPlatform::macos, false, dir.path()), std::runtime_error);
  ::setrlimit(RLIMIT_FSIZE, &limitBefore);
  ::sigaction(SIGXFSZ, &signalBefore, nullptr);

  EXPECT_EQ(contents(), earlier);
  // Hidden files are listed too, so that a leftover temporary file with a leading dot would be
  // noticed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("qk_device_id")});

  const QString id = load(storage, HostPlatform::macos, false, dir.path());
  EXPECT_TRUE(isUuidV4(id));
  EXPECT_EQ(contents(), id.toUtf8());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("qk_device_id")});
  // The mask can be read only by setting it, so the second call puts the old value back at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  // With a mask of 022 this expects 0666 & ~022 = 0644. A file that replaces another by way of a
  // temporary one could easily end up with narrower access.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the access a new file of the user gets";
  EXPECT_EQ(storage.calls(Op::read) + storage.calls(Op::write), 0);
}

}  // namespace
}  // namespace qk
