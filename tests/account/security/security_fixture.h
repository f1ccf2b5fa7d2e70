/*
 * Screens under test become children of one host window, and the helpers look widgets up below it
 * by object name, then act on them with mouse and key events. SetUp builds the host and its theme
 * but no connection scope: a test makes its connection, calls scope(), then place(). runInto lets
 * a test start a coroutine, move the clock, and read the outcome later from a shared record. The
 * clipboard handler is registered by channel name through static calls, so both SetUp and TearDown
 * remove it.
 */
#pragma once

// A signed-in connection to the local test gateway (pinned TLS, virtual
// time) with the security requests served, and a themed window holding a
// ConnectionScope for the screens under test.

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <memory>

#include "core/connection/connection_fixture.h"
#include "core/connection/connection_scope.h"
#include "core/platform/native_channels.h"
#include "core/platform/sensitive_clipboard_handler.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "support/await_task.h"
#include "test_gateway/gateway_security.h"
#include "support/screen_check.h"

namespace qk::test {

// Runs a task to its end while the test moves virtual time.
template <typename T>
struct Running {
  // Stays empty when the task throws; a void task that succeeds stores true here.
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};

// Both arguments are taken by value, so the coroutine frame keeps the task and the record alive
// while it is suspended.
template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<Running<T>> out) {
  try {
    out->value.emplace(co_await std::move(task));
  } catch (...) {
    out->error = std::current_exception();
  }
  // Set last and on both paths: once done is true, exactly one of value and error is filled.
  out->done = true;
}

inline QCoro::Task<void> runInto(QCoro::Task<void> task, std::shared_ptr<Running<bool>> out) {
  try {
    co_await std::move(task);
    out->value.emplace(true);
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

class SecurityFixture : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    security = std::make_unique<GatewaySecurity>(gateway);
    host = std::make_unique<QWidget>();
    host->setObjectName("security-test-window");
    host->resize(520, 900);
    theme = QkThemeHost::install(host.get(), AppTheme::light(kTestAccent));
    theme->follow(&themes, AppTheme::light(kTestAccent), AppTheme::dark(kTestAccent));
    themes.set(QkThemeMode::light);
    // A handler left from an earlier test would point at a fixture that no longer exists.
    NativeMethodChannel::removeHandler(QString::fromLatin1(kSensitiveClipboardChannel));
  }
  void TearDown() override {
    NativeMethodChannel::removeHandler(QString::fromLatin1(kSensitiveClipboardChannel));
    // The scope holds a raw pointer to the connection, so the host and the screens in it go before
    // the base fixture tears down.
    host.reset();
    ConnectionFixture::TearDown();
  }

  // Attaches the connection scope (after make() or connected()).
  void scope() { new ConnectionScope(host.get(), {conn.get(), std::nullopt, {}, nullptr, nullptr}); }
  void chinese() { new LocalizationScope(host.get(), LocaleId::fromTag(u"zh-Hant")); }

  // Shows `screen` as the whole window.
  template <typename W>
  W* place(W* screen) {
    // The host now owns the screen. setParent also hides a widget, which is why it is shown again
    // below.
    screen->setParent(host.get());
    screen->setGeometry(host->rect());
    host->show();
    screen->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    return screen;
  }

  template <typename W = QWidget>
  W* find(const QString& name) const {
    return host->findChild<W*>(name);
  }
  QkButton* button(const QString& name) const { return find<QkButton>(name); }
  // A button that is shown and takes presses.
  bool pressable(const QString& name) const {
    QkButton* b = button(name);
    // Visibility is judged relative to the host, so the answer does not depend on the host itself
    // being shown.
    return b && b->isVisibleTo(host.get()) && b->isActionEnabled();
  }
  bool press(const QString& name) {
    QkButton* b = button(name);
    if (!b || !b->isVisibleTo(host.get()) || !b->isActionEnabled()) return false;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    return true;
  }
  bool shown(const QString& name) const {
    QWidget* w = find(name);
    return w && w->isVisibleTo(host.get());
  }
  void type(const QString& field, const QString& text) {
    auto* edit = find<QLineEdit>(field);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_NE(edit, nullptr) << field.toStdString();
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  void clearField(const QString& field) {
    auto* edit = find<QLineEdit>(field);
    ASSERT_NE(edit, nullptr);
    // Deleting by key makes the line edit report a user edit, which setText would not.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
  }
  // The kit input around the line edit named `field`.
  QkTextInput* inputOf(const QString& field) const {
    // The walk starts at the field itself and gives null when the field is missing or no kit input
    // encloses it.
    for (QWidget* w = find(field); w; w = w->parentWidget())
      if (auto* input = qobject_cast<QkTextInput*>(w)) return input;
    return nullptr;
  }
  QString fieldText(const QString& field) const { return find<QLineEdit>(field)->text(); }

  // The concealed clipboard answering `ok`, recording what it was given.
  void clipboardAnswers(bool ok) {
    NativeMethodChannel::setHandler(QString::fromLatin1(kSensitiveClipboardChannel),
                                    [this, ok](QString, QVariantMap args) -> QCoro::Task<NativeReply> {
                                      // Recorded before the reply, so a copy answered with false
                                      // is listed too.
                                      copiedTexts << args.value(QStringLiteral("text")).toString();
                                      co_return NativeReply::value(ok);
                                    });
  }

  void screenshot(QWidget* w, const QString& name) {
    const QImage img = test::checkedGrab(w);
    const QString path = screenshotDir() + "/" + name + ".png";
    ASSERT_TRUE(img.save(path)) << path.toStdString();
  }

  std::unique_ptr<GatewaySecurity> security;
  std::unique_ptr<QWidget> host;
  QkThemeController themes;
  QkThemeHost* theme = nullptr;
  QStringList copiedTexts;
};

}  // namespace qk::test
