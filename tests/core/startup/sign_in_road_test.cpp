// The whole sign-in road of a new user, end to end: the real start-up and
// root state with the gate screens wired in, a pinned socket to the demo
// broker of the local test gateway, real key and mouse events on the
// screens shown offscreen. Each stop is saved as a screenshot.

#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "account/mfa/enroll_screen.h"
#include "account/mfa/recovery_codes_file.h"
#include "account/reset_password_screen.h"
#include "account/screens/verify_screen.h"
#include "account/security/change_password_screen.h"
#include "account/screens/login_screen.h"
#include "account/signup_screen.h"
#include "core/connection/connection.h"
#include "core/deep_link/reset_link_catcher.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/startup/gate_screens.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "qk/build_config.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_style_context.h"
#include "shell/shell_title_row.h"
#include "qk_ui/legal/license_dialog.h"
#include "qk_ui/theme/qk_fonts.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "settings/view/settings_screen.h"
#include "support/await_task.h"
#include "support/qt_wait.h"
#include "test_gateway/demo_broker.h"
#include "test_gateway/test_gateway.h"
#include "support/screen_check.h"
#include "support/startup_env.h"

namespace qk::test {
namespace {

QString screenshotsDir() {
  QString dir = qEnvironmentVariable("QK_TEST_OUTPUT_DIR");
#ifdef QK_TEST_OUTPUT_DEFAULT
  if (dir.isEmpty()) dir = QStringLiteral(QK_TEST_OUTPUT_DEFAULT);
#endif
  if (dir.isEmpty()) dir = QDir::current().filePath("test-output");
  dir = QDir(dir).filePath("screenshots");
  QDir().mkpath(dir);
  return dir;
}

class SignInRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(gateway.listen());
    QkFonts::ensureRegistered();
    AfterFirstPrice::instance().resetForTests();
    ResetLinkCatcher::instance().resetForTests();
    pendingLoginNotice() = {};
    registerGateScreens(appRouter());
  }
  void TearDown() override {
    delete starter;
    pump(20);
    unregisterGateScreens(appRouter());
    ResetLinkCatcher::instance().resetForTests();
    setAppSupportDirectory({});
  }

  void start() {
    starter = new AppStarter(gatewayStartupEnv(&storage, gateway.url(), folder.path()));
    starter->resize(1280, 800);
    starter->show();
    starter->start();
  }

  QkApp* app() const { return starter ? qobject_cast<QkApp*>(starter->root()) : nullptr; }
  QStringList routes() const { return app() ? app()->navigator()->routeNames() : QStringList(); }
  QWidget* page() const { return app() ? app()->navigator()->currentPage() : nullptr; }

  template <typename T>
  T* shown(const char* name) const {
    QWidget* p = page();
    if (!p) return nullptr;
    for (T* w : p->findChildren<T*>(QString::fromLatin1(name))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }

  // The first visible widget of type T named `name` under `in`, or null.
  template <typename T>
  static T* shownIn(QWidget* in, const char* name) {
    for (T* w : in->findChildren<T*>(QString::fromLatin1(name))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }

  // Chooses an item of the window's menu bar once it is published and enabled.
  void chooseMenu(const char* key) {
    QAction* item = nullptr;
    ASSERT_TRUE(waitFor([&] {
      item = app()->findChild<QAction*>(QString::fromLatin1(key));
      return item && item->isEnabled();
    })) << key;
    item->trigger();
    pump();
  }
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump();
  }

  void snap(const QString& name) {
    pump(5);
    EXPECT_TRUE(checkedGrab(starter).save(screenshotsDir() + QStringLiteral("/sign-in-road-") + name +
                                     QStringLiteral(".png")));
  }

  QTemporaryDir folder;
  TestGateway gateway;
  MemorySecureStorage storage;
  AppStarter* starter = nullptr;
};

TEST_F(SignInRoadTest, NewUserContinuesSignsInOpensSettingsAndLogsOut) {
  if (!qk::build::kPublicDemo) GTEST_SKIP() << "public-demo mode is off in this build";
  DemoBroker broker(gateway);
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  EXPECT_EQ(routes(), QStringList{gate_paths::demoNotice});
  snap(QStringLiteral("1-demo-notice"));
  // The brand's name is centred over the centred notice, as on the other gate screens.
  {
    auto* name = shown<QkTextView>("gate-brand-name");
    auto* notice = shown<QkTextView>("demo-notice");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(notice, nullptr);
    EXPECT_NEAR(name->mapTo(starter, name->rect().center()).x(),
                notice->mapTo(starter, notice->rect().center()).x(), 1);
  }

  // Continue: the login screen itself, no placeholder, carrying no notice.
  click(shown<QkButton>("demo-notice-continue"));
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::login}; }));
  auto* login = qobject_cast<LoginScreen*>(page());
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(waitFor([&] { return login->isBuilt() && login->loginField()->isVisible(); }));
  // Typing goes to the login field at once.
  EXPECT_TRUE(waitFor([&] { return login->loginField()->lineEdit()->hasFocus(); }));
  EXPECT_EQ(login->phase(), LoginScreen::Phase::idle);
  EXPECT_EQ(login->note(), nullptr);
  // Its exit is "Close app", not a way back to itself.
  EXPECT_NE(shown<QkButton>("login-close-app"), nullptr);
  snap(QStringLiteral("2-login"));

  // A wrong password first: the screen stays and says so.
  QTest::keyClicks(login->loginField()->lineEdit(), QStringLiteral("demo"));
  QTest::keyClicks(login->passwordField()->lineEdit(), QStringLiteral("wrong-one"));
  click(login->logInButton());
  ASSERT_TRUE(waitFor([&] { return login->phase() == LoginScreen::Phase::wrongCredentials; }));
  EXPECT_EQ(routes(), QStringList{gate_paths::login});
  snap(QStringLiteral("3-wrong-password"));

  // The demo password, sent with Return from the password field.
  auto* current = qobject_cast<LoginScreen*>(page());
  ASSERT_NE(current, nullptr);
  current->passwordField()->lineEdit()->selectAll();
  QTest::keyClicks(current->passwordField()->lineEdit(), QStringLiteral("demo1234"));
  QTest::keyClick(current->passwordField()->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{QStringLiteral("/")}; }, std::chrono::milliseconds(10000)));
  EXPECT_TRUE(app()->connection().currentState().is(SessionState::Kind::connected));
  ASSERT_NE(shown<QWidget>("shell-account"), nullptr);
  snap(QStringLiteral("4-signed-in"));

  // Settings opens over the signed-in screen on Appearance.
  chooseMenu("menu-tools-settings");
  auto* view = page()->findChild<SettingsView*>(QStringLiteral("settings-view"));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(waitFor([&] { return view->isOpen() && view->isVisible(); }));
  EXPECT_EQ(view->screen()->section(), SettingsSection::appearance);
  // It fills the window body, under the title row and the banner row.
  ASSERT_NE(view->parentWidget(), nullptr);
  EXPECT_EQ(view->parentWidget()->objectName(), QStringLiteral("shell-body"));
  EXPECT_EQ(view->geometry(), view->parentWidget()->rect());
  snap(QStringLiteral("5-settings"));

  // The third-party notices open as the full licence page over the window; its close comes back.
  click(view->findChild<QWidget*>(QStringLiteral("settings-nav-about")));
  QWidget* notices = nullptr;
  ASSERT_TRUE(waitFor([&] {
    return (notices = view->findChild<QWidget*>(QStringLiteral("settings-third-party-notices"))) &&
           notices->isVisible();
  }));
  click(notices);
  ASSERT_EQ(routes(), (QStringList{QStringLiteral("/"), QStringLiteral("/licences")}));
  auto* licences = qobject_cast<QkLicensePage*>(page());
  ASSERT_NE(licences, nullptr);
  EXPECT_EQ(licences->size(), app()->navigator()->size());
  snap(QStringLiteral("5-licences"));
  click(licences->findChild<QWidget*>(QStringLiteral("licence-close")));
  ASSERT_EQ(routes(), QStringList{QStringLiteral("/")});
  EXPECT_TRUE(view->isOpen());

  // Its close control comes back; "Log out" in it signs out for real.
  click(view->closeControl());
  EXPECT_FALSE(view->isOpen());
  chooseMenu("menu-tools-settings");
  ASSERT_TRUE(waitFor([&] { return view->isOpen(); }));
  QWidget* logOut = view->findChild<QWidget*>(QStringLiteral("settings-nav-log-out"));
  ASSERT_NE(logOut, nullptr);
  ASSERT_TRUE(waitFor([&] { return logOut->isVisible(); }));
  click(logOut);
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::login}; }));
  EXPECT_TRUE(waitFor([&] { return gateway.countOf(v0::ClientMessage::kLogoutRequest) == 1; }));
  EXPECT_NE(qobject_cast<LoginScreen*>(page()), nullptr);
  snap(QStringLiteral("6-logged-out"));

  // The marker was written: the next start skips the notice.
  EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(FileDemoNoticeStore::kFileName)));
}

TEST_F(SignInRoadTest, GateExitsLeadWhereTheirRowSays) {
  QFile marker(QDir(folder.path()).filePath(FileDemoNoticeStore::kFileName));
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.write("1");
  marker.close();
  gateway.setSilent(true);
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  QkApp& root = *app();
  // Each gate is its own screen now, and its exit button takes its row's way.
  struct Case {
    QString path;
    QString reaches;
  };
  const Case cases[] = {
      {gate_paths::unknownBrand, gate_paths::login},
      {gate_paths::twoFactor, gate_paths::login},
      {gate_paths::updateRequiredBeforeLogin, gate_paths::login},
  };
  for (const Case& c : cases) {
    root.navigateTo(c.path);
    pump(5);
    ASSERT_EQ(routes(), QStringList{c.path});
    EXPECT_EQ(qobject_cast<GatePlaceholder*>(page()), nullptr) << c.path.toStdString();
    QPointer<QWidget> before = page();
    const std::optional<GateExit> exit = appRouter().exitOf(c.path);
    ASSERT_TRUE(exit.has_value());
    // The screen's exit control: the button whose label is the row's exit.
    QkButton* button = nullptr;
    for (QkButton* b : page()->findChildren<QkButton*>()) {
      if (b->isVisible() && b->label() == exit->labelAt(page())) button = b;
    }
    ASSERT_NE(button, nullptr) << c.path.toStdString();
    click(button);
    EXPECT_EQ(routes(), QStringList{c.reaches}) << c.path.toStdString();
  }
  // A reset link handed to the running program opens its gate.
  const QString token(43, QLatin1Char('A'));
  EXPECT_TRUE(ResetLinkCatcher::instance().received(QStringLiteral("/reset?token=") + token));
  pump(5);
  EXPECT_EQ(routes(), QStringList{gate_paths::resetPassword});
}

TEST_F(SignInRoadTest, OpenADemoAccountShowsTheDemoNoticeFirstThenTheSignUpScreenInPlace) {
  if (!qk::build::kPublicDemo) GTEST_SKIP() << "public-demo mode is off in this build";
  DemoBroker broker(gateway);
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  if (routes() == QStringList{gate_paths::demoNotice}) click(shown<QkButton>("demo-notice-continue"));
  const auto toOpenDemo = [&] {
    ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::login}; }));
    auto* login = qobject_cast<LoginScreen*>(page());
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(waitFor([&] { return login->isBuilt() && login->loginField()->isVisible(); }));
    click(shown<QkButton>("login-open-demo"));
    ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::openDemo}; }));
  };
  // The notice comes first, also after the first-launch notice was seen; Back shows the login.
  toOpenDemo();
  auto* gate = qobject_cast<SignupWithDemoNotice*>(page());
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(page()->findChild<SignupScreen*>(), nullptr);
  ASSERT_TRUE(waitFor([&] { return shown<QkButton>("demo-notice-back") != nullptr; }));
  snap(QStringLiteral("5-open-demo-notice"));
  click(shown<QkButton>("demo-notice-back"));
  // Continue shows the sign-up form without leaving the route; the next visit asks again.
  toOpenDemo();
  ASSERT_TRUE(waitFor([&] { return shown<QkButton>("demo-notice-continue") != nullptr; }));
  click(shown<QkButton>("demo-notice-continue"));
  EXPECT_EQ(routes(), QStringList{gate_paths::openDemo});
  ASSERT_TRUE(waitFor([&] { return shown<SignupScreen>("signup-screen") != nullptr; }));
  EXPECT_EQ(shown<QkButton>("demo-notice-continue"), nullptr);
  snap(QStringLiteral("5-open-demo"));
  QWidget* back = nullptr;
  ASSERT_TRUE(waitFor([&] { return (back = page()->findChild<QWidget*>(QStringLiteral("signup-back"))) &&
                                   back->isVisible(); }));
  click(back);
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::login}; }));
}

TEST_F(SignInRoadTest, ResetLinkOfTheStartOpensItsGateAfterTheFirstFrameEvenOverTheDemoNotice) {
  if (!qk::build::kPublicDemo) GTEST_SKIP() << "public-demo mode is off in this build";
  DemoBroker broker(gateway);
  const QString token(43, QLatin1Char('b'));
  ResetLinkCatcher::instance().install(QStringLiteral("/reset?token=") + token);
  ASSERT_TRUE(ResetLinkCatcher::instance().pending().has_value());
  start();
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::resetPassword}; }));
  // The real reset screen, opened on its new-password step by the token.
  auto* reset = qobject_cast<ResetPasswordScreen*>(page());
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->step(), ResetPasswordScreen::Step::newPassword);
  EXPECT_FALSE(ResetLinkCatcher::instance().pending().has_value());
  // The gate took the token once.
  EXPECT_FALSE(pendingResetToken().has_value());
  // A "qk" link is consumed by the catcher, anything else is not.
  EXPECT_TRUE(ResetLinkCatcher::instance().received(QStringLiteral("qk://chart/EURUSD")));
  EXPECT_FALSE(ResetLinkCatcher::instance().received(QStringLiteral("https://example.com/x")));
  EXPECT_EQ(routes(), QStringList{gate_paths::resetPassword});
}

// Types into the line edit named `name` under `in`.
void typeInto(QWidget* in, const char* name, const QString& text) {
  auto* edit = in->findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_NE(edit, nullptr) << name;
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

TEST_F(SignInRoadTest, SignedInUserTurnsOnTwoStepSavesTheCodesAndChangesThePasswordWithACode) {
  // The codes file goes to the user's downloads folder: a temporary home.
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
  const auto restore = qScopeGuard([&] {
    qputenv("HOME", oldHome);
    if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
  });
  ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Downloads")));

  DemoBroker broker(gateway);
  broker.serveAccountRequests();
  QFile marker(QDir(folder.path()).filePath(FileDemoNoticeStore::kFileName));
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.write("1");
  marker.close();
  start();
  const auto signIn = [&](const QString& password) {
    ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::login}; }));
    auto* login = qobject_cast<LoginScreen*>(page());
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(waitFor([&] { return login->isBuilt() && login->loginField()->isVisible(); }));
    login->loginField()->lineEdit()->selectAll();
    QTest::keyClicks(login->loginField()->lineEdit(), QStringLiteral("demo"));
    QTest::keyClicks(login->passwordField()->lineEdit(), password);
    click(login->logInButton());
  };
  signIn(QStringLiteral("demo1234"));
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{QStringLiteral("/")}; }));

  // In the light theme, the screens over this one are light too.
  {
    auto setting = SettingsScope::of(page()).setTheme(QkThemeMode::light);
    awaitTask(std::move(setting));
  }
  pump(20);
  // The window's own background colour.
  const QRgb lightBg = QkStyleContext::color(page(), QkColorRole::bg).rgb();

  // Turn on two-step from Settings, Security: password, key, first code, recovery codes saved.
  chooseMenu("menu-tools-settings");
  auto* view = page()->findChild<SettingsView*>(QStringLiteral("settings-view"));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(waitFor([&] { return view->isOpen() && view->isVisible(); }));
  click(view->findChild<QWidget*>(QStringLiteral("settings-nav-security")));
  ASSERT_TRUE(waitFor([&] { return view->screen()->section() == SettingsSection::security; }));
  QkButton* setUp = nullptr;
  ASSERT_TRUE(waitFor([&] { return (setUp = shownIn<QkButton>(view, "mfa-set-up")) != nullptr; }));
  click(setUp);
  EnrollScreen* enroll = nullptr;
  ASSERT_TRUE(waitFor([&] { return (enroll = app()->navigator()->findChild<EnrollScreen*>()) && enroll->isVisible(); }));
  EXPECT_EQ(enroll->geometry(), page()->rect());
  EXPECT_EQ(enroll->grab().toImage().pixel(3, enroll->height() - 3), lightBg);
  typeInto(enroll, "mfa-enroll-password", QStringLiteral("demo1234"));
  click(enroll->findChild<QkButton*>(QStringLiteral("mfa-enroll-password-continue")));
  ASSERT_TRUE(waitFor([&] { return enroll->phase() == EnrollPhase::ready; }));
  snap(QStringLiteral("7-enroll-key"));
  typeInto(enroll, "mfa-enroll-code", QStringLiteral("123456"));
  click(enroll->findChild<QkButton*>(QStringLiteral("mfa-enroll-confirm")));
  ASSERT_TRUE(waitFor([&] { return enroll->phase() == EnrollPhase::codes; }));
  const QStringList codes = enroll->codes();
  ASSERT_EQ(codes.size(), 10);
  click(enroll->findChild<QkButton*>(QStringLiteral("mfa-codes-save")));
  const QString saved =
      QDir(home.filePath(QStringLiteral("Downloads"))).filePath(recoveryCodesFileName(QDate::currentDate()));
  ASSERT_TRUE(waitFor([&] { return QFile::exists(saved); })) << saved.toStdString();
  EXPECT_EQ(QFile(saved).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFileDevice::Permissions{});
  {
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    for (const QString& code : codes) EXPECT_TRUE(text.contains(code));
  }
  snap(QStringLiteral("8-recovery-codes"));
  QWidget* tick = enroll->findChild<QWidget*>(QStringLiteral("mfa-codes-tick"));
  ASSERT_NE(tick, nullptr);
  tick->setFocus();
  QTest::mouseClick(tick, Qt::LeftButton);
  pump();
  QPointer<EnrollScreen> gone(enroll);
  click(enroll->findChild<QkButton*>(QStringLiteral("mfa-codes-done")));
  ASSERT_TRUE(waitFor([&] { return !gone; }));
  // The Security pane shows two-step on, with no Set up left.
  QkTag* state = nullptr;
  EXPECT_TRUE(waitFor([&] {
    return (state = shownIn<QkTag>(view, "mfa-state")) && state->shownText() == QStringLiteral("On") &&
           !shownIn<QkButton>(view, "mfa-set-up");
  })) << "two-step is on now";
  EXPECT_EQ(SettingsScope::of(page()).mfaKnown(), MfaKnown::on);
  EXPECT_TRUE(broker.account(QStringLiteral("demo"))->twoStep);

  // Change the password: the code field is there from the start.
  QWidget* changeItem = shownIn<QWidget>(view, "change-password");
  ASSERT_NE(changeItem, nullptr);
  click(changeItem);
  auto* change = app()->navigator()->findChild<ChangePasswordScreen*>();
  ASSERT_NE(change, nullptr);
  EXPECT_TRUE(change->askCode());
  ASSERT_TRUE(waitFor([&] { return change->isVisible(); }));
  typeInto(change, "change-password-current", QStringLiteral("demo1234"));
  typeInto(change, "change-password-new", QStringLiteral("Brand-new-pw7!"));
  typeInto(change, "change-password-repeat", QStringLiteral("Brand-new-pw7!"));
  typeInto(change, "change-password-code", QStringLiteral("123456"));
  click(change->findChild<QkButton*>(QStringLiteral("change-password-submit")));
  ASSERT_TRUE(waitFor([&] { return change->isDone(); }));
  QPointer<ChangePasswordScreen> changeGone(change);
  click(change->findChild<QkButton*>(QStringLiteral("change-password-finish")));
  ASSERT_TRUE(waitFor([&] { return !changeGone; }));
  click(view->closeControl());
  EXPECT_FALSE(view->isOpen());

  // Log out; the new password and a code sign in again.
  chooseMenu("menu-file-log-out");
  signIn(QStringLiteral("Brand-new-pw7!"));
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{gate_paths::twoFactor}; }));
  auto* verify = qobject_cast<VerifyScreen*>(page());
  ASSERT_NE(verify, nullptr);
  typeInto(verify, "mfa-code", QStringLiteral("123456"));
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{QStringLiteral("/")}; }));

  // The next start resumes the session; the account lines fill in when the
  // gateway confirms it.
  delete starter;
  starter = nullptr;
  pump(20);
  start();
  ASSERT_TRUE(waitFor([&] { return routes() == QStringList{QStringLiteral("/")}; }));
  ASSERT_TRUE(waitFor([&] {
    auto* row = shown<ShellTitleRow>("shell-title-row");
    auto* login = shown<QkTextView>("shell-account-login");
    return row && login && login->plainText() == QStringLiteral("demo") && row->params().accountId == 1001;
  }));
}

}  // namespace
}  // namespace qk::test
