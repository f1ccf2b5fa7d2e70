// The settings view's Security, Devices and API keys sections.

#include <QPointer>

#include "account/security/change_password_screen.h"
#include "settings/api_keys_screen.h"
#include "settings/devices_screen.h"
#include "settings/security_panes_fixture.h"
#include "settings/security_screen.h"
#include "settings/view/settings_screen.h"

namespace qk::test {
namespace {

// Drives the settings view through its navigation list and checks which pane exists, how its entry
// reads and what survives a change of language or account. The tests sign in first and then call
// openView, which builds the window and fills the view pointer that screen() reads. Panes are
// found by type under the window, so a null result for a type means that its pane is gone. Clicks
// and gateway answers take effect on later turns of the event loop, so results are polled with
// waitFor before the finer checks run.
class SettingsSecuritySectionsTest : public SecurityPanesFixture {
 protected:
  // Dereferences conn for the symbols, so a connection must exist before this call. The inputs are
  // set before open() because the first pane is built from them.
  void openView(SettingsSection section, LocaleId locale = LocaleId::fromTag(u"en")) {
    openWindow([](QWidget* page) { return new QWidget(page); }, locale, {1100, 760});
    view = new SettingsView(window.get());
    SettingsScreenInputs in;
    in.onAccount = [] {};
    in.onLogOut = [] {};
    in.symbols = &conn->symbols();
    in.appVersion = QStringLiteral("1.4.2");
    view->setInputs(in);
    view->open(section);
    pump(30);
  }
  SettingsScreen* screen() const { return view->screen(); }
  // A missing entry gives a null string, so comparing it with a label fails the check instead of
  // crashing.
  QString navLabel(const QString& name) const {
    auto* tap = find<SettingsTappable>("settings-nav-" + name);
    return tap ? tap->accessibleName() : QString();
  }
  SettingsView* view = nullptr;
};

TEST_F(SettingsSecuritySectionsTest, EachSectionOpensItsPane) {
  signIn();
  openView(SettingsSection::appearance);
  click(find("settings-nav-security"));
  ASSERT_TRUE(waitFor([&] { return window->findChild<SecurityContent*>() != nullptr; }));
  EXPECT_EQ(screen()->section(), SettingsSection::security);
  EXPECT_TRUE(visible("change-password")) << "the view gives the pane Change password";
  shot("settings-security-en-dark");

  click(find("settings-nav-devices"));
  // The pane widget exists before its data has arrived, so both are awaited; the first operand
  // also guards the phase() call against null.
  ASSERT_TRUE(waitFor([&] { return window->findChild<DevicesContent*>() &&
                                   window->findChild<DevicesContent*>()->phase() == DevicesContent::Phase::ready; }));
  EXPECT_EQ(window->findChild<SecurityContent*>(), nullptr);
  shot("settings-devices-en-dark");

  click(find("settings-nav-apiKeys"));
  ASSERT_TRUE(waitFor([&] { return window->findChild<ApiKeysContent*>() &&
                                   window->findChild<ApiKeysContent*>()->phase() == ApiKeysContent::Phase::ready; }));
  EXPECT_EQ(navLabel("apiKeys"), "API keys");

  // Change password from the Security pane covers the window until left.
  click(find("settings-nav-security"));
  ASSERT_TRUE(waitFor([&] { return visible("change-password"); }));
  click(find("change-password"));
  ChangePasswordScreen* change = nullptr;
  // The assignment inside the condition keeps the pointer from the poll that succeeded, for the
  // geometry check and the signal below.
  ASSERT_TRUE(waitFor([&] { return (change = window->findChild<ChangePasswordScreen*>()) && change->isVisible(); }));
  EXPECT_EQ(change->geometry(), window->rect());
  // Emitting the screen's own signal stands in for the user leaving, so no password has to be
  // changed.
  emit change->left(false);
  ASSERT_TRUE(waitFor([&] { return window->findChild<ChangePasswordScreen*>() == nullptr; }));
}

TEST_F(SettingsSecuritySectionsTest, TheApiKeysEntrySaysWhenAccessIsOffAndGoToSecuritySwitches) {
  signIn();
  // Set before the pane opens; the create request further down is then answered with the two-step
  // note instead of a key.
  keys->mfaOn = false;
  openView(SettingsSection::apiKeys);
  auto* pane = window->findChild<ApiKeysContent*>();
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(waitFor([&] { return pane->phase() == ApiKeysContent::Phase::ready; }));

  // The gateway asks for two-step: "Go to Security" switches the section.
  press("api-keys-create");
  type("api-key-label", QStringLiteral("bot"));
  type("api-key-code", QStringLiteral("123456"));
  press("api-key-submit");
  ASSERT_TRUE(waitFor([&] { return visible("api-key-mfa-off"); }));
  EXPECT_EQ(window->findChild<ApiKeysContent*>(), pane) << "the pane keeps its state while the controller changes";
  press("api-key-go-security");
  // The section alone would not prove enough: the set-up button shows that the Security pane also
  // took over the off state.
  ASSERT_TRUE(waitFor([&] { return screen()->section() == SettingsSection::security && visible("mfa-set-up"); }));
  EXPECT_FALSE(visible("mfa-turn-off")) << "two-step is known off now";

  // Refused access: the entry carries the note and still opens.
  controller->markApiAccessRefused();
  ASSERT_TRUE(waitFor([&] { return navLabel("apiKeys") == "API keys, Not available for this account"; }));
  click(find("settings-nav-apiKeys"));
  ASSERT_TRUE(waitFor([&] { return visible("api-keys-off-body"); }));
  shot("settings-api-keys-access-off-en-dark");
}

TEST_F(SettingsSecuritySectionsTest, ALanguageChangeKeepsThePaneState) {
  signIn();
  openView(SettingsSection::security);
  press("mfa-turn-off");
  ASSERT_TRUE(waitFor([&] { return find("disable-code") != nullptr; }));
  type("disable-code", QStringLiteral("123456"));
  press("disable-confirm");
  // No top route means that the code dialog has closed, so the message is read from the pane
  // beneath it.
  ASSERT_TRUE(waitFor([&] { return topRoute() == nullptr && visible("mfa-message"); }));
  auto* pane = window->findChild<SecurityContent*>();
  // Links the texts to the controller's language, so that the setLanguage call below reaches the
  // pane.
  followAppLocale(*texts, *controller);
  controller->setLanguage(AppLanguage::zhHant);
  // The message was already on display when the language changed, so it has to be translated again
  // in place.
  ASSERT_TRUE(waitFor([&] { return textOf("mfa-message") == "兩步驟驗證已關閉。"; }));
  EXPECT_EQ(window->findChild<SecurityContent*>(), pane);
  EXPECT_TRUE(waitFor([&] { return navLabel("security") == "安全"; }));
  shot("settings-security-zh-dark");
}

TEST_F(SettingsSecuritySectionsTest, TheSectionListKeepsItsItemsAndFocusWhenTheAccountChanges) {
  signIn();
  openView(SettingsSection::devices);
  // A QPointer turns null when its widget is destroyed, so a list that is rebuilt instead of
  // updated is caught by the checks below.
  QPointer<SettingsTappable> devices = find<SettingsTappable>("settings-nav-devices");
  QPointer<SettingsTappable> apiKeys = find<SettingsTappable>("settings-nav-apiKeys");
  ASSERT_TRUE(devices && apiKeys);
  devices->setFocus();
  // The gateway refusing API access puts a note under the API keys entry.
  controller->markApiAccessRefused();
  ASSERT_TRUE(waitFor([&] { return navLabel("apiKeys") != "API keys"; }));
  // Gives a rebuild or deletion queued for a later turn time to happen before identity and focus
  // are compared.
  pump(10);
  EXPECT_EQ(find<SettingsTappable>("settings-nav-apiKeys"), apiKeys.data());
  ASSERT_TRUE(devices);
  EXPECT_EQ(find<SettingsTappable>("settings-nav-devices"), devices.data());
  EXPECT_TRUE(devices->hasFocus());
}

}  // namespace
}  // namespace qk::test
