/*
 * Drives the signed-in devices pane against the test gateway: loading, signing out one device or
 * all others, and what the pane shows when an answer is missing, refused or failed. An action runs
 * from a button through a confirmation to a gateway request, after which the pane reads the list
 * again. The tests set the replies in keys beforehand and compare request counts to prove that a
 * re-read took place. Waiting for both the phase and the pending rebuild keeps them from touching
 * widgets that are about to be replaced.
 */
#include "settings/devices_screen.h"

#include <QPointer>

#include "settings/security_panes_fixture.h"

namespace qk::test {
namespace {

using Reply = GatewayKeys::Reply;
using Phase = DevicesContent::Phase;

class DevicesPaneTest : public SecurityPanesFixture {
 protected:
  void open(LocaleId locale = LocaleId::fromTag(u"en")) {
    openWindow([&](QWidget* page) { return pane = new DevicesContent(page); }, locale);
  }
  // The phase reached and the pane rebuilt for it.
  void settled(Phase phase) {
    // The phase changes before the widgets do, so both are awaited; on a timeout the phase reached
    // is printed as a number.
    ASSERT_TRUE(waitFor([&] { return pane->phase() == phase && !pane->rebuildPending(); })) << int(pane->phase());
  }
  void ready() { settled(Phase::ready); }
  DevicesContent* pane = nullptr;
  const QString own = QStringLiteral("device-1");  // the fixture's device id
};

TEST_F(DevicesPaneTest, ListsTheDevicesAndMarksThisOne) {
  signIn();
  open();
  ready();
  ASSERT_EQ(pane->devices().size(), 3);
  EXPECT_TRUE(visible("device-this-" + own));
  EXPECT_FALSE(visible("sign-out-" + own));
  EXPECT_EQ(textOf("device-name-" + own), "MacBook Pro");
  EXPECT_EQ(textOf("device-line1-" + own), "macOS · App version 1.1.3");
  EXPECT_TRUE(textOf("device-line2-" + own).endsWith(" · Taiwan")) << textOf("device-line2-" + own).toStdString();
  // The 19 characters end right after the comma and space, so the time of day that follows is not
  // compared.
  EXPECT_EQ(textOf("device-line2-dev-phone-7f3a").left(19), "Last active Dec 1, ");
  EXPECT_EQ(find<QkButton>("sign-out-dev-phone-7f3a")->accessibleName(), "Sign out Anna's iPhone");
  // No label: the platform's name; no version, no last seen, no country: line 1 only.
  EXPECT_EQ(textOf("device-name-dev-old-21c9"), "Windows");
  EXPECT_EQ(textOf("device-line1-dev-old-21c9"), "Windows");
  EXPECT_TRUE(enabled("sign-out-all"));
  EXPECT_FALSE(visible("devices-no-others"));
  shot("devices-en-dark");

  // A language change rebuilds the rows whole and keeps the focus where it was.
  find("sign-out-dev-phone-7f3a")->setFocus();
  texts->setLocale(LocaleId::fromTag(u"zh-Hant"));
  // No wait follows setLocale, so the new rows must be there when it returns. Focus is compared by
  // object name because the button is a new widget.
  EXPECT_TRUE(visible("sign-out-dev-phone-7f3a"));
  EXPECT_TRUE(visible("sign-out-all"));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "sign-out-dev-phone-7f3a");
  EXPECT_EQ(textOf("device-line1-" + own), "macOS · 應用程式版本 1.1.3");
  // A platform without a display name comes back as it was given, not capitalised.
  EXPECT_EQ(DevicesContent::platformName("linux"), "linux");
  EXPECT_EQ(DevicesContent::platformName("Windows"), "Windows");
  EXPECT_EQ(DevicesContent::platformName("ios"), "iOS");
}

TEST_F(DevicesPaneTest, SignOutOutcomesAndBusyInterplay) {
  signIn();
  keys->account().devices[1].set_last_seen_us(0);
  open();
  ready();
  EXPECT_FALSE(visible("device-line2-dev-old-21c9"));

  // A single sign-out in flight disables "Log out other devices".
  keys->signOut = {Reply::silent};
  press("sign-out-dev-phone-7f3a");
  answerConfirm(true);
  ASSERT_TRUE(waitFor([&] { return visible("sign-out-spinner-dev-phone-7f3a"); }));
  EXPECT_FALSE(enabled("sign-out-all"));
  // The silent reply leaves the sign-out pending until virtual time passes the limit. The outcome
  // is then unknown, which is why the message points to the list.
  clock.advance(std::chrono::milliseconds(10'001));
  ASSERT_TRUE(waitFor([&] { return textOf("devices-message") == "No answer from the server. Refresh the list to see what happened."; }));
  EXPECT_TRUE(waitFor([&] { return enabled("sign-out-all"); }))
      << pane->signingOut().size() << pane->othersBusy() << int(pane->phase());

  // ok false: refused, and the list is read again.
  const int lists = gateway.countOf(Body::kDeviceListRequest);
  keys->signOut = {Reply::notOk};
  press("sign-out-dev-phone-7f3a");
  answerConfirm(true);
  ASSERT_TRUE(waitFor([&] { return textOf("devices-message").startsWith("The server refused."); }));
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kDeviceListRequest) > lists; }));

  // Success: the device goes; a failed refresh keeps the rows without a failure block.
  keys->signOut = {};
  // Fails the re-read but not the sign-out, so the two outcomes can be told apart.
  keys->devices = {Reply::error, v0::ERROR_CODE_INTERNAL};
  press("sign-out-dev-phone-7f3a");
  answerConfirm(true);
  // failure() is set while the phase stays ready: the error is recorded, but rows that are already
  // loaded are not replaced by the failure block.
  ASSERT_TRUE(waitFor([&] { return !visible("devices-message") && !visible("sign-out-spinner-dev-phone-7f3a") &&
                                   pane->failure().has_value(); }));
  EXPECT_EQ(pane->phase(), Phase::ready);
  EXPECT_FALSE(visible("devices-load-failed"));
  // The sign-out took effect at the gateway even though the pane could not read the new list.
  EXPECT_EQ(keys->account().devices.size(), 1);
}

TEST_F(DevicesPaneTest, LogOutOthersRevokesEveryKey) {
  signIn();
  const QString key = keys->addKey(QStringLiteral("bot"));
  open();
  ready();
  press("sign-out-all");
  answerConfirm(false);
  // A cancelled confirmation sends nothing.
  EXPECT_EQ(gateway.countOf(Body::kRevokeOtherDevices), 0);
  press("sign-out-all");
  answerConfirm(true);
  ASSERT_TRUE(waitFor([&] { return pane->devices().size() == 1 && visible("devices-no-others"); }));
  EXPECT_FALSE(enabled("sign-out-all"));
  // Logging out the other devices also revokes API keys, with a reason that names the cause.
  EXPECT_TRUE(keys->account().keys[0].revoked());
  EXPECT_EQ(keys->account().keys[0].revoked_reason(), "logout_all_devices");
}

TEST_F(DevicesPaneTest, LoadFailuresAndTraditionalChinese) {
  signIn();
  // Set before open(), so the very first load fails. With no rows to keep, the pane shows the
  // failure block and its retry button.
  keys->devices = {Reply::error, v0::ERROR_CODE_INTERNAL};
  open();
  settled(Phase::failed);
  EXPECT_TRUE(visible("devices-load-failed"));
  keys->devices = {};
  click(find("devices-load-failed")->findChild<QkButton*>());
  ready();
  // The window goes before a second one opens in the other language; pane is stale until open()
  // sets it.
  window.reset();

  open(LocaleId::fromTag(u"zh-Hant"));
  ready();
  EXPECT_EQ(textOf("device-line1-" + own), "macOS · 應用程式版本 1.1.3");
  EXPECT_TRUE(textOf("device-line2-dev-phone-7f3a").startsWith("最後活動 2026年12月1日 "));
  shot("devices-zh-dark");
}

TEST_F(DevicesPaneTest, ACardAndTheFocusOnItsButtonStayAcrossAnotherCardsSignOut) {
  signIn();
  open();
  ready();
  QPointer<QWidget> phone = find("device-dev-phone-7f3a");
  QPointer<QkButton> phoneOut = find<QkButton>("sign-out-dev-phone-7f3a");
  ASSERT_TRUE(phone && phoneOut);
  // Taken before the sign-out, so a count above it means that the list was read again afterwards.
  const int lists = gateway.countOf(Body::kDeviceListRequest);
  press("sign-out-dev-old-21c9");
  answerConfirm(true);
  // Set once the confirmation is answered, so focus is on the other card while the updates come
  // in.
  phoneOut->setFocus();
  // The spinner, the answer and the list read again all reach the pane.
  ASSERT_TRUE(waitFor([&] {
    return gateway.countOf(Body::kDeviceListRequest) > lists && pane->devices().size() == 2 && !pane->rebuildPending();
  }));
  EXPECT_FALSE(visible("device-dev-old-21c9"));
  // Same object, not merely the same name: the card was kept and not rebuilt, which is how its
  // button can hold the focus.
  EXPECT_EQ(find("device-dev-phone-7f3a"), phone.data());
  ASSERT_TRUE(phoneOut);
  EXPECT_TRUE(phoneOut->isVisibleTo(window.get()));
  EXPECT_EQ(QApplication::focusWidget(), phoneOut.data());
}

}  // namespace
}  // namespace qk::test
