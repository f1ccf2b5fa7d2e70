#include "core/platform/keychain_secure_storage.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace qk {
namespace {

// Without any session bus (as in CI) every operation fails at once with a
// platform error; nothing falls back to a plain-text file.
TEST(KeychainSecureStorageTest, WithoutASessionBusEveryOperationFails) {
  QTemporaryDir runtime;
  const QByteArray saved[] = {qgetenv("DBUS_SESSION_BUS_ADDRESS"), qgetenv("DISPLAY"),
                              qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_RUNTIME_DIR")};
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());

  KeychainSecureStorage storage(QStringLiteral("qk.test.nobus"));
  const QString key = QStringLiteral("qk_test_key");
  EXPECT_THROW(test::awaitTask(storage.write(key, QStringLiteral("v"))), PlatformException);
  EXPECT_THROW(test::awaitTask(storage.read(key)), PlatformException);
  EXPECT_THROW(test::awaitTask(storage.remove(key)), PlatformException);

  const char* names[] = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
  for (int i = 0; i < 4; ++i) {
    if (saved[i].isEmpty()) {
      qunsetenv(names[i]);
    } else {
      qputenv(names[i], saved[i]);
    }
  }
}

}  // namespace
}  // namespace qk
