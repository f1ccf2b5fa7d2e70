/*
 * Lets a test sign in, show a pane in a window and drive it by object name. signIn comes first,
 * because it creates the controller and connection that openWindow hands to the scopes. The
 * helpers then find widgets below the window and click, type or read, waiting where the interface
 * changes later. TearDown drops the window before the base fixture destroys what the scopes point
 * to.
 */
#pragma once

// The security panes over a real settings controller and settings.sqlite,
// a signed-in Connection to the local test gateway (pinned TLS, virtual
// time) with keys, devices and two-step switch-off served, and a themed
// window carrying every scope the panes read.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "account/screens/biometric_gate_scope.h"
#include "account/session_store.h"
#include "core/connection/connection_scope.h"
#include "core/platform/local_auth.h"
#include "core/platform/memory_secure_storage.h"
#include "core/platform/native_channels.h"
#include "core/platform/sensitive_clipboard_handler.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"
#include "settings/settings_controller_fixture.h"
#include "settings/settings_scope.h"
#include "settings/view/settings_blocks.h"
#include "support/qt_wait.h"
#include "support/screen_check.h"
#include "test_gateway/gateway_keys.h"

namespace qk::test {

// Local authentication that answers as told.
class PaneAuth final : public BiometricAuth {
 public:
  // Read at the moment of the call, so a test sets it before the click that leads to authenticate.
  // The reasons list grows by one with each request, which also makes it a count of how often the
  // device was asked.
  BiometricResult answer = BiometricResult::unavailable;
  QStringList reasons;
  QCoro::Task<BiometricResult> authenticate(QString reason) override {
    reasons << reason;
    co_return answer;
  }
};

class SecurityPanesFixture : public SettingsControllerFixture {
 protected:
  static constexpr QRgb kAccent = 0xFF2E7CF6;
  static constexpr uint64_t kAccount = 7001;

  void SetUp() override {
    SettingsControllerFixture::SetUp();
    keys = std::make_unique<GatewayKeys>(gateway);
    // Handlers are registered by channel name through static calls, not on this fixture. Removing
    // this one at both ends keeps a handler set in one test from answering in the next.
    NativeMethodChannel::removeHandler(QString::fromLatin1(kSensitiveClipboardChannel));
  }
  void TearDown() override {
    // Must come before the base TearDown, which resets the controller while the scopes in this
    // window still hold its raw pointer.
    window.reset();
    NativeMethodChannel::removeHandler(QString::fromLatin1(kSensitiveClipboardChannel));
    SettingsControllerFixture::TearDown();
  }

  // Signs in with a profile whose API access is `access`.
  void signIn(v0::ApiAccess access = v0::API_ACCESS_ON) {
    makeController();
    // Answers the login here instead of through settings.answerLogins, because the profile needs
    // its API access set. The acknowledgement goes out before the settings, and the wait for
    // serverKnown below ends once those settings have arrived.
    gateway.on(Body::kLogin, [this, access](GatewayPeer& peer, const v0::ClientMessage&) {
      LoginAckFields f;
      f.accountId = kAccount;
      v0::ServerMessage ack = loginAck(f);
      ack.mutable_login_ack()->mutable_profile()->set_api_access(access);
      peer.send(ack);
      settings.push(peer);
    });
    conn->start();
    ASSERT_TRUE(waitKind(Kind::connected));
    ASSERT_TRUE(waitFor([&] { return controller->serverKnown(); }));
  }

  // A themed window with the scopes; `build` makes what it shows.
  void openWindow(const std::function<QWidget*(QWidget*)>& build, LocaleId locale = LocaleId::fromTag(u"en"),
                  QSize size = {820, 900}) {
    window = std::make_unique<QWidget>();
    window->setObjectName("panes-window");
    window->resize(size);
    QkThemeHost::install(window.get(), AppTheme::dark(kAccent));
    // The theme and scopes go in before build runs, and page is placed under the window first, so
    // a pane can already reach them through its parents while it is being constructed.
    texts = new LocalizationScope(window.get(), locale);
    new SettingsScope(window.get(), controller.get());
    new ConnectionScope(window.get(), {conn.get(), std::nullopt, {}, nullptr, nullptr});
    new BiometricGateScope(window.get(), SessionStore(storage), &auth);
    // A scroll area, as the settings view gives its panes.
    auto* scroll = new QScrollArea(window.get());
    scroll->setGeometry(window->rect());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 24, 24, 24);
    shown = build(page);
    col->addWidget(shown);
    // Takes up the spare height, so a short pane keeps its own height at the top and is not
    // stretched over the viewport.
    col->addStretch(1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    pump(20);
  }

  template <typename T = QWidget>
  T* find(const QString& key) const {
    return window->findChild<T*>(key);
  }
  bool visible(const QString& key) const {
    QWidget* w = find(key);
    // Asks whether the widget or a parent below the window is hidden. Being scrolled out of sight
    // does not count as hidden.
    return w && w->isVisibleTo(window.get());
  }
  bool enabled(const QString& key) const {
    auto* b = find<QkButton>(key);
    return b && b->isVisibleTo(window.get()) && b->isActionEnabled();
  }
  // Clicks straight away, whether or not the button's action is enabled; press is the variant that
  // waits for that first.
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(10);
  }
  void press(const QString& key) {
    ASSERT_TRUE(waitFor([&] { return enabled(key); })) << key.toStdString();
    click(find(key));
  }
  void type(const QString& key, const QString& text) {
    QWidget* w = find(key);
    ASSERT_NE(w, nullptr) << key.toStdString();
    w->setFocus();
    // Keys add to what the field already holds, so a caller that wants to replace the text clears
    // the field first.
    QTest::keyClicks(w, text);
    pump(5);
  }
  // Empty text can mean an empty widget, a missing one or one of another type, so check visible as
  // well when the difference matters.
  QString textOf(const QString& key) const {
    if (auto* v = find<QkTextView>(key)) return v->plainText();
    if (auto* l = find<QLabel>(key)) return l->text();
    return {};
  }
  QkRoute* topRoute() const { return QkRouteStack::of(window.get())->top(); }
  // Answers the open confirmation dialog.
  void answerConfirm(bool ok) {
    // Expects the dialog to be the only open route: the last wait ends when no route is left, so a
    // route below the dialog would make it time out.
    ASSERT_TRUE(waitFor([&] { return topRoute() != nullptr; }));
    click(topRoute()->findChild<QWidget*>(ok ? "confirm-ok" : "confirm-cancel"));
    ASSERT_TRUE(waitFor([&] { return topRoute() == nullptr; }));
  }
  // Every text any widget of the window holds.
  QStringList allTexts() const {
    QStringList out;
    // Hidden widgets are included, so a text that was merely hidden and not removed still turns up
    // here. Accessible names and tool tips count as text too.
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (auto* v = qobject_cast<QkTextView*>(w)) out << v->plainText();
      if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
      if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->text();
      if (auto* p = qobject_cast<QPlainTextEdit*>(w)) out << p->toPlainText();
      out << w->accessibleName() << w->toolTip();
    }
    return out;
  }
  void shot(const QString& name) {
    pump(40);
    const QImage img = checkedGrab(window.get());
    ASSERT_TRUE(img.save(screenshotDir() + "/" + name + ".png"));
  }

  std::unique_ptr<GatewayKeys> keys;
  MemorySecureStorage storage;
  PaneAuth auth;
  std::unique_ptr<QWidget> window;
  QWidget* shown = nullptr;
  LocalizationScope* texts = nullptr;
};

}  // namespace qk::test
