/*
 * Checks the preference store on its own, against the fixture's database and against an opener
 * that throws. No controller is made; each test builds its store directly.
 */
#include "update_fixture.h"

namespace qk::test {
namespace {

class DevicePrefsUpdateStoreTest : public UpdateFixture {};

TEST_F(DevicePrefsUpdateStoreTest, ReadsAndWritesTheDevicePreferences) {
  DevicePrefsUpdateStore store([this]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
    co_return std::shared_ptr<SettingsDb>(db);  // a copy: co_return would move the member
  });
  EXPECT_EQ(awaitTask(store.read("whats_new_seen")), std::nullopt);
  awaitTask(store.write("whats_new_seen", "1.1.3"));
  EXPECT_EQ(awaitTask(store.read("whats_new_seen")), QStringLiteral("1.1.3"));
  // Read past the store, to show that the value reached the database itself.
  EXPECT_EQ(pref("whats_new_seen"), QStringLiteral("1.1.3"));
}

TEST_F(DevicePrefsUpdateStoreTest, FailuresAreLoggedNotRaised) {
  DevicePrefsUpdateStore store([]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
    throw std::runtime_error("disk gone");
    // Never reached, but a co_return makes the lambda a coroutine, so the exception travels inside
    // the task instead of leaving the call.
    co_return std::shared_ptr<SettingsDb>{};
  });
  EXPECT_EQ(awaitTask(store.read("whats_new_seen")), std::nullopt);
  EXPECT_TRUE(logs.contains("update notices: could not read whats_new_seen: disk gone"));
  awaitTask(store.write("update_banner_shown", "{}"));
  EXPECT_TRUE(logs.contains("update notices: could not write update_banner_shown: disk gone"));
}

}  // namespace
}  // namespace qk::test
