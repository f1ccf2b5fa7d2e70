// The shell's update banner as the root shows it after a login answer that
// names a newer version: a language switch gives the same banner and
// buttons new words.

#include <QPointer>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "core/connection/connection.h"
#include "core/update/update_banner.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_toast.h"
#include "support/root_app_fixture.h"
#include "test_gateway/gateway_messages.h"

namespace qk::test {
namespace {

class UpdateBannerRootTest : public RootAppFixture {};

TEST_F(UpdateBannerRootTest, ALanguageSwitchGivesTheShownBannerNewWordsInPlace) {
  gateway.on(v0::ClientMessage::kLogin, [](GatewayPeer& peer, const v0::ClientMessage&) {
    LoginAckFields f;
    f.latestAppVersion = QStringLiteral("99.0.0");
    peer.send(loginAck(f));
  });
  offerBothLanguages();
  ASSERT_TRUE(startToShell());
  QkApp& root = *app();
  root.window()->resize(1280, 800);
  root.window()->show();
  auto* shellBanner = root.findChild<AppShell*>()->findChild<UpdateBanner*>();
  ASSERT_NE(shellBanner, nullptr);
  ASSERT_TRUE(waitFor([&] { return shellBanner->shownKind() == UpdateBannerKind::optional; }));
  // Unfolded in full.
  ASSERT_TRUE(waitFor([&] { return shellBanner->maximumHeight() == QWIDGETSIZE_MAX; }));
  QPointer<QWidget> content = shellBanner->content();
  QPointer<QkBanner> banner = content->findChild<QkBanner*>();
  QPointer<QkButton> update = content->findChild<QkButton*>(QStringLiteral("update-banner-update"));
  QPointer<QkButton> later = content->findChild<QkButton*>(QStringLiteral("update-banner-later"));
  ASSERT_TRUE(banner && update && later);
  EXPECT_EQ(banner->plainText(), QStringLiteral("A newer version of the app is available."));
  EXPECT_EQ(later->label(), QStringLiteral("Later"));

  chooseLanguage(AppLanguage::zhHant);
  ASSERT_TRUE(content && banner && update && later);
  EXPECT_EQ(shellBanner->content(), content.data());
  EXPECT_EQ(banner->plainText(), QString::fromUtf8("有新版本的應用程式可供使用。"));
  EXPECT_EQ(later->label(), QString::fromUtf8("稍後"));
  EXPECT_EQ(update->label(), QString::fromUtf8("開啟下載頁面"));  // the brand pack has a download link
  EXPECT_EQ(shellBanner->maximumHeight(), QWIDGETSIZE_MAX) << "no unfold for new words";
}

}  // namespace
}  // namespace qk::test
