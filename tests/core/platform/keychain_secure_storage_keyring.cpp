// Runs under run_with_keyring.sh: a real Secret Service on a private bus.
#include "core/platform/keychain_secure_storage.h"
#include "support/await_task.h"
#include "core/storage/secure_storage_helpers.h"
#include "core/storage/storage_self_check.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace qk {
namespace {

// The keyring keeps items after the storage object is gone, so a random name keeps tests and
// repeated runs from finding each other's.
QString freshService() {
  return QStringLiteral("qk.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(KeychainSecureStorageKeyring, ReadsWritesAndDeletesTextValues) {
  KeychainSecureStorage storage(freshService());
  const QString key = QStringLiteral("qk_test_key");
  // A key that was never written reads as no value rather than as an error.
  EXPECT_EQ(test::awaitTask(storage.read(key)), std::nullopt);

  test::awaitTask(storage.write(key, QStringLiteral("first")));
  EXPECT_EQ(test::awaitTask(storage.read(key)), QStringLiteral("first"));
  // Characters of two, three and four UTF-8 bytes and a line break must come back unchanged. This
  // write also replaces an existing value.
  const QString text = QStringLiteral("二 value with | and \n and émoji 🙂");
  test::awaitTask(storage.write(key, text));
  EXPECT_EQ(test::awaitTask(storage.read(key)), text);

  test::awaitTask(storage.remove(key));
  EXPECT_EQ(test::awaitTask(storage.read(key)), std::nullopt);
  EXPECT_NO_THROW(test::awaitTask(storage.remove(key))) << "deleting nothing succeeds";
}

TEST(KeychainSecureStorageKeyring, ItemsBelongToTheirServiceAndOutliveTheObject) {
  const QString service = freshService();
  const QString key = QStringLiteral("qk_device_id");
  {
    // This object ends with the block, before the reader below is made, so the value can only come
    // from the keyring.
    KeychainSecureStorage writer(service);
    test::awaitTask(writer.write(key, QStringLiteral("ours")));
  }
  KeychainSecureStorage other(freshService());
  EXPECT_EQ(test::awaitTask(other.read(key)), std::nullopt);
  // The same key under another service is a separate item: neither write replaces the other, and
  // the removal below leaves this one in place.
  test::awaitTask(other.write(key, QStringLiteral("theirs")));

  KeychainSecureStorage again(service);
  EXPECT_EQ(test::awaitTask(again.read(key)), QStringLiteral("ours"));
  test::awaitTask(deleteOrBlank(again, key));
  EXPECT_EQ(test::awaitTask(again.read(key)), std::nullopt);
  EXPECT_EQ(test::awaitTask(other.read(key)), QStringLiteral("theirs"));
}

TEST(KeychainSecureStorageKeyring, SelfCheckPassesWithTheProgramsOwnService) {
  // Made without a service name, so it uses the default one instead of a random one.
  KeychainSecureStorage storage;
  QProcessEnvironment e;
  e.insert(QStringLiteral("QK_STORAGE_SELFCHECK_VALUE"), QStringLiteral("gtest"));
  // The order matters: read needs what write left behind, and clear takes it away again.
  for (const char* mode : {"write", "read", "clear"}) {
    const auto r = test::awaitTask(runStorageSelfCheck(QString::fromLatin1(mode), storage, e));
    EXPECT_TRUE(r.ok) << r.line.toStdString();
  }
  // The same read that passed before clear must now report failure, which shows that the value is
  // really gone.
  EXPECT_FALSE(test::awaitTask(runStorageSelfCheck(QStringLiteral("read"), storage, e)).ok);
}

}  // namespace
}  // namespace qk
