/*
 * Checks how a 32-byte device key goes into secure storage and comes back: the name it is filed
 * under, the text it becomes, the lengths and texts that are refused, and what is left in the log
 * when storage fails. Apart from the naming test, each test has its own MemorySecureStorage and
 * compares a save or load with what the store holds. The report of a storage failure is shared by
 * the whole program, so tests that provoke failures reset it before and after.
 */
#include "support/await_task.h"
#include "core/device/device_id.h"
#include "core/device/device_keys.h"
#include "core/log.h"
#include "core/platform/memory_secure_storage.h"
#include "core/storage/secure_storage_helpers.h"
#include "core/storage/storage_self_check.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

using Op = MemorySecureStorage::Operation;
using Behaviour = MemorySecureStorage::Behaviour;

// Steps by 7 from the seed and narrows to a byte, so 0x11 gives 0x11, 0x18, 0x1f and so on,
// wrapping past 0xff. Size 0 gives an empty key.
QByteArray keyOf(int size, char seed = 0x11) {
  QByteArray key;
  for (int i = 0; i < size; ++i) key.append(char(seed + i * 7));
  return key;
}

TEST(DeviceKeysTest, StorageKeyIsTheUrlSafeBase64OfTheLoginWithoutPadding) {
  EXPECT_EQ(deviceKeyStorageKey(QStringLiteral("ab")), QStringLiteral("qk_device_key_YWI"));
  // Three 0x7e bytes end in the six-bit value 62, which is "-" here and would be "+" in the
  // standard alphabet.
  EXPECT_EQ(deviceKeyStorageKey(QStringLiteral("~~~")), QStringLiteral("qk_device_key_fn5-"));
  EXPECT_EQ(deviceKeyStorageKey(QStringLiteral("??")), QStringLiteral("qk_device_key_Pz8"));
  // The login is encoded as UTF-8: "é" is the two bytes c3 a9, hence "w6k". As one Latin-1 byte it
  // would be "6Q".
  EXPECT_EQ(deviceKeyStorageKey(QStringLiteral("é")), QStringLiteral("qk_device_key_w6k"));
}

TEST(DeviceKeysTest, SavesAndLoadsA32ByteKey) {
  MemorySecureStorage storage;
  const QByteArray key = keyOf(32, char(0xf8));  // bytes that need "-" and "_"
  test::awaitTask(saveDeviceKey(QStringLiteral("ab"), key, storage));
  const auto stored = storage.stored(QStringLiteral("qk_device_key_YWI"));
  ASSERT_TRUE(stored);
  // 32 bytes fill ten groups of three and leave two over: 11 groups of 4 characters, the last
  // ending in one "=". The value keeps its padding although the storage name drops it.
  EXPECT_EQ(stored->size(), 44);
  EXPECT_TRUE(stored->endsWith(QLatin1Char('=')));
  EXPECT_EQ(*stored, QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding)));
  EXPECT_EQ(test::awaitTask(loadDeviceKey(QStringLiteral("ab"), storage)), key);
  EXPECT_FALSE(test::awaitTask(loadDeviceKey(QStringLiteral("ba"), storage)));
}

TEST(DeviceKeysTest, KeysOfAnyOtherLengthAreNeitherStoredNorLoaded) {
  MemorySecureStorage storage;
  for (int size : {0, 31, 33}) {
    test::awaitTask(saveDeviceKey(QStringLiteral("ab"), keyOf(size), storage));
    EXPECT_EQ(storage.calls(Op::write), 0) << size;
  }
  const QString key = QStringLiteral("qk_device_key_YWI");
  // Put straight into the store, since saving refuses these sizes. Both encode to 44 characters,
  // as a good key does, so only the decoded length tells them apart.
  for (int size : {31, 33}) {
    storage.put(key, QString::fromLatin1(keyOf(size).toBase64(QByteArray::Base64UrlEncoding)));
    EXPECT_FALSE(test::awaitTask(loadDeviceKey(QStringLiteral("ab"), storage))) << size;
  }
}

TEST(DeviceKeysTest, LoadAcceptsMissingPaddingAndRefusesWhatIsNotBase64) {
  MemorySecureStorage storage;
  const QString key = QStringLiteral("qk_device_key_YWI");
  const QByteArray bytes = keyOf(32, char(0xf8));
  const QString unpadded = QString::fromLatin1(
      bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  ASSERT_EQ(unpadded.size(), 43);
  storage.put(key, unpadded);
  EXPECT_EQ(test::awaitTask(loadDeviceKey(QStringLiteral("ab"), storage)), bytes);

  // The last text keeps the right length of 43 and differs from a good key only in its final
  // character, so a length check alone would let it through.
  for (const QString& bad : {QStringLiteral("   "), QString(), QStringLiteral("!!!!not*base64!!!"),
                             unpadded.left(42) + QStringLiteral("$")}) {
    storage.put(key, bad);
    EXPECT_FALSE(test::awaitTask(loadDeviceKey(QStringLiteral("ab"), storage))) << bad.toStdString();
  }
}

TEST(DeviceKeysTest, StorageFailuresAreReportedOnceAndNeverReachTheCaller) {
  resetStorageFailureReportForTests();
  LogCapture log;
  MemorySecureStorage storage;
  storage.setBehaviour(Behaviour::fail);
  EXPECT_NO_THROW(test::awaitTask(saveDeviceKey(QStringLiteral("ab"), keyOf(32), storage)));
  EXPECT_FALSE(test::awaitTask(loadDeviceKey(QStringLiteral("ab"), storage)));
  // The save fails on its write and the load on its read, yet one line is logged. It names the
  // write because the save came first.
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("storage: WARNING: the secure storage failed on a write (")));
  resetStorageFailureReportForTests();
}

// Whatever fails, no stored value reaches a log line.
TEST(DeviceKeysTest, NoSecretValueEverAppearsInALogLine) {
  const QByteArray key = keyOf(32, char(0x42));
  // The same key in three spellings, plus the value handed to the self-check. The unpadded text is
  // a prefix of the padded one, so it finds both.
  const QString secrets[] = {QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding)),
                             QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding |
                                                              QByteArray::OmitTrailingEquals)),
                             QString::fromLatin1(key.toHex()), QStringLiteral("s3cret-marker")};
  for (Op failing : {Op::read, Op::write, Op::remove}) {
    resetStorageFailureReportForTests();
    LogCapture log;
    MemorySecureStorage storage;
    // Stored beforehand so that the value is there to be read even in the round where writes fail.
    storage.put(deviceKeyStorageKey(QStringLiteral("ab")), secrets[0]);
    storage.setBehaviour(failing, Behaviour::fail);
    test::awaitTask(saveDeviceKey(QStringLiteral("ab"), key, storage));
    test::awaitTask(loadDeviceKey(QStringLiteral("ab"), storage));
    try {
      test::awaitTask(loadDeviceId(storage, HostPlatform::linux, true, QString()));
    } catch (const PlatformException&) {
    }
    QProcessEnvironment e;
    e.insert(QStringLiteral("QK_STORAGE_SELFCHECK_VALUE"), secrets[3]);
    for (const char* mode : {"write", "read", "clear"}) {
      const auto r = test::awaitTask(runStorageSelfCheck(QString::fromLatin1(mode), storage, e));
      logLine(r.line);  // as if printed through the log
      EXPECT_FALSE(r.line.contains(secrets[3]));
    }
    // With no lines captured, the loops below would pass without having searched anything.
    EXPECT_FALSE(log.lines().isEmpty());
    for (const QString& line : log.lines()) {
      for (const QString& secret : secrets) {
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
      }
    }
  }
  resetStorageFailureReportForTests();
}

}  // namespace
}  // namespace qk
