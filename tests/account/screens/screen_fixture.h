#pragma once

// A themed, localized window with the connection scope over a real
// Connection to the local test gateway (pinned TLS, virtual time) and the
// biometric-gate scope over a session store in memory. Screens under test
// are shown inside it and driven with real key and mouse events.

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "account/screens/biometric_gate_scope.h"
#include "account/session_store.h"
#include "brand/brand_pack.h"
#include "core/connection/connection_scope.h"
#include "core/connection/screens/gate_parts.h"
#include "core/platform/local_auth.h"
#include "core/platform/memory_secure_storage.h"
#include "core/update/update_types.h"
#include "qk_ui/components/qk_text_view.h"
#include "core/connection/connection_fixture.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "support/await_task.h"
#include "test_gateway/gateway_sign_in.h"
#include "support/screen_check.h"

namespace qk::test {

// Local authentication whose answers the test scripts; a prompt stays open
// until the test answers it.
class ScriptedAuth final : public BiometricAuth {
 public:
  QCoro::Task<BiometricResult> authenticate(QString reason) override {
    reasons << reason;
    if (!answers.isEmpty()) co_return answers.takeFirst();
    open = true;
    co_await qCoro(&answered, &AsyncSignal::fired);
    open = false;
    co_return pending;
  }
  void answer(BiometricResult r) {
    pending = r;
    answered.fire();
  }
  QList<BiometricResult> answers;  // answered at once, in order
  QStringList reasons;
  bool open = false;
  BiometricResult pending = BiometricResult::failed;
  AsyncSignal answered;
};

class ScreenFixture : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    QkFonts::ensureRegistered();
    QkMotion::setReduceMotion(true);
    signIn = std::make_unique<GatewaySignIn>(gateway);
    signIn->addAccount({QStringLiteral("alice"), QStringLiteral("s3cret!A"), 7, {}, {}});
    signIn->addAccount({QStringLiteral("bob"), QStringLiteral("pa55word"), 8, QStringLiteral("123456"),
                        {QStringLiteral("ABCDE-12345")}});
    store = std::make_unique<SessionStore>(storage, DirectoryMarkers([this] { return dir.path(); }));
  }
  void TearDown() override {
    window.reset();
    ConnectionFixture::TearDown();
    // Store writes started by the screens finish before the storage goes.
    pump(50);
    QkMotion::setReduceMotion(false);
  }

  // The window with its scopes; the connection is created, not started.
  QWidget& host(const QString& locale = QStringLiteral("en"), QkThemeMode mode = QkThemeMode::dark) {
    make();
    conn->start(false);
    window = std::make_unique<QWidget>();
    window->resize(520, 760);
    auto* theme = QkThemeHost::install(window.get(), mode == QkThemeMode::dark ? AppTheme::dark(kTestAccent)
                                                                               : AppTheme::light(kTestAccent));
    Q_UNUSED(theme);
    new LocalizationScope(window.get(), LocaleId::fromTag(locale));
    ConnectionScope::Members members;
    members.connection = conn.get();
    members.updateLink = QStringLiteral("https://orlix.example/download");
    members.updateAction = &updateAction;
    new ConnectionScope(window.get(), members);
    new BiometricGateScope(window.get(), *store, &auth);
    auto* l = new QVBoxLayout(window.get());
    l->setContentsMargins(0, 0, 0, 0);
    return *window;
  }

  template <typename Screen>
  Screen* show(Screen* screen) {
    window->layout()->addWidget(screen);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    pump(20);
    return screen;
  }

  static BrandPack brand(QString email = QStringLiteral("help@orlix.example"),
                         QString phone = QStringLiteral("+1 555 0100")) {
    BrandPack b;
    b.id = QStringLiteral("orlix-demo");
    b.displayName = QStringLiteral("Orlix Demo");
    b.supportEmail = std::move(email);
    b.supportPhone = std::move(phone);
    return b;
  }

  template <typename W = QWidget>
  W* find(const char* key) const {
    return window->findChild<W*>(QString::fromLatin1(key));
  }
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump();
  }
  void type(QWidget* w, const QString& text) {
    w->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(w, text);
    pump();
  }
  void shoot(const QString& name) {
    pump(30);
    ASSERT_TRUE(checkedGrab(window.get()).save(screenshotDir() + "/" + name + ".png"));
  }

  QTemporaryDir dir;
  MemorySecureStorage storage;
  std::unique_ptr<SessionStore> store;
  ScriptedAuth auth;
  Observable<UpdateAction> updateAction{UpdateAction::openDownloadPage};
  std::unique_ptr<GatewaySignIn> signIn;
  std::unique_ptr<QWidget> window;
};

}  // namespace qk::test
