// The shell's notification centre as the root opens it: its failed and
// empty states take the words of a language switch in place.

#include <QDir>
#include <QPointer>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "core/connection/connection.h"
#include "notifications/notifications_controller.h"
#include "notifications/notifications_screen.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "support/await_task.h"
#include "support/root_app_fixture.h"

namespace qk::test {
namespace {

// textsOf makes three passes by widget type, so its order is tags, then text views, then button
// labels, whatever the layout on screen. Text views that are empty are skipped, and hidden
// children are still listed, because findChildren does not look at visibility.
class NotificationsRootTest : public RootAppFixture {
 protected:
  // The texts a state block shows, in order.
  static QStringList textsOf(QWidget* block) {
    QStringList out;
    for (auto* tag : block->findChildren<QkTag*>()) out << tag->shownText();
    for (auto* view : block->findChildren<QkTextView*>())
      if (!view->plainText().isEmpty()) out << view->plainText();
    for (auto* button : block->findChildren<QkButton*>()) out << button->label();
    return out;
  }
};

TEST_F(NotificationsRootTest, TheFailedAndEmptyStatesChangeTheirWordsInPlace) {
  // A folder where the file should be: the list cannot be read.
  const QString file = QDir(folder.path()).filePath(QStringLiteral("notifications.sqlite"));
  // mkpath creates a directory under the database's own name, so opening it as a file fails. It
  // has to exist before startToShell, since the first load is expected to end in the failed phase.
  ASSERT_TRUE(QDir().mkpath(file));
  offerBothLanguages();
  ASSERT_TRUE(startToShell());
  QkApp& root = *app();
  ASSERT_TRUE(waitFor([&] { return root.notifications().phase() == NotificationsPhase::failed; }));
  root.window()->resize(1280, 800);
  root.window()->show();
  root.findChild<AppShell*>()->_toggleNotifications();
  ASSERT_TRUE(waitFor([&] { return root.findChild<NotificationsScreen*>() != nullptr; }));
  auto* screen = root.findChild<NotificationsScreen*>();
  ASSERT_TRUE(waitFor([&] { return screen->findChild<QWidget*>(QStringLiteral("notifications-failed")) != nullptr; }));
  // A QPointer turns null when its widget is destroyed. That lets the checks after the language
  // switch tell a block that was relabelled from one that was deleted and built again.
  QPointer<QWidget> failed = screen->findChild<QWidget*>(QStringLiteral("notifications-failed"));
  EXPECT_EQ(textsOf(failed), (QStringList{QStringLiteral("Couldn't load notifications"),
                                          QStringLiteral("The notifications saved on this device couldn't be read."),
                                          QStringLiteral("Retry")}));

  chooseLanguage(AppLanguage::zhHant);
  ASSERT_TRUE(failed);
  // A non-null pointer alone would still pass if a second block had been added under the same
  // name, so the lookup must also return this one.
  EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("notifications-failed")), failed.data());
  EXPECT_EQ(textsOf(failed), (QStringList{QString::fromUtf8("無法載入通知"), QString::fromUtf8("無法讀取此裝置上儲存的通知。"),
                                          QString::fromUtf8("重試")}));

  // The file can be made again: Retry reads an empty list.
  ASSERT_TRUE(QDir(file).removeRecursively());
  // The directory is removed first, otherwise the reload would meet the same obstacle. The retry
  // goes straight to the controller rather than through the button.
  awaitTask(root.notifications().retry());
  ASSERT_TRUE(waitFor([&] {
    QWidget* empty = screen->findChild<QWidget*>(QStringLiteral("notifications-empty"));
    return empty && empty->isVisible();
  }));
  // Reading failed here relies on the block being hidden rather than deleted once the load
  // succeeds.
  EXPECT_FALSE(failed->isVisible());
  QPointer<QkEmptyState> empty = screen->findChild<QkEmptyState*>(QStringLiteral("notifications-empty"));
  // value(0) yields an empty string when the block shows no texts, so the check fails cleanly
  // instead of indexing out of range.
  EXPECT_EQ(textsOf(empty).value(0), QString::fromUtf8("沒有通知"));

  chooseLanguage(AppLanguage::en);
  ASSERT_TRUE(empty);
  EXPECT_EQ(screen->findChild<QkEmptyState*>(QStringLiteral("notifications-empty")), empty.data());
  EXPECT_EQ(textsOf(empty), (QStringList{QStringLiteral("No notifications"),
                                         QStringLiteral("What the app sees while it is open shows here: fills, fired "
                                                        "alerts and margin calls.")}));
}

}  // namespace
}  // namespace qk::test
