/*
 * Gives component tests a themed, exposed window along with helpers for screenshots, colour
 * comparison and clicks. KitWindow builds a fresh window per test and ties its theme host to
 * controller, so setting a mode there changes the theme under test. The free functions hold no
 * state and also work on other widgets.
 */
#pragma once

#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "support/screen_check.h"

namespace qk::test {

inline constexpr QRgb kTestAccent = 0xFF3B82F6;

// A shown window under a theme host that follows a theme controller.
class KitWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The motion setting is static and outlives a test, so it is reset here and again in TearDown.
    QkMotion::setReduceMotion(false);
    window = std::make_unique<QWidget>();
    window->setObjectName("kit-test-window");
    window->setAutoFillBackground(true);
    window->resize(480, 360);
    host = QkThemeHost::install(window.get(), AppTheme::dark(kTestAccent));
    host->follow(&controller, AppTheme::light(kTestAccent), AppTheme::dark(kTestAccent));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // The window goes while controller still exists, so the theme host never follows a destroyed
    // controller.
    window.reset();
    QkMotion::setReduceMotion(false);
  }
  const QkColorTokens& tokens() const { return host->theme().tokens; }

  QkThemeController controller;
  std::unique_ptr<QWidget> window;
  QkThemeHost* host = nullptr;
};

inline QString screenshotDir() {
  // The environment variable wins, then the compiled-in default, then test-output under the
  // current directory.
  QString dir = qEnvironmentVariable("QK_TEST_OUTPUT_DIR");
#ifdef QK_TEST_OUTPUT_DEFAULT
  if (dir.isEmpty()) dir = QStringLiteral(QK_TEST_OUTPUT_DEFAULT);
#endif
  if (dir.isEmpty()) dir = QDir::current().filePath("test-output");
  dir = QDir(dir).filePath("screenshots");
  QDir().mkpath(dir);
  return dir;
}

// Compares channel by channel and ignores alpha.
inline bool near(QRgb a, QRgb b, int tol = 2) {
  return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
         std::abs(qBlue(a) - qBlue(b)) <= tol;
}

// Opaque colour of `top` at `alpha` over `base`.
inline QRgb over(QRgb base, QRgb top, double alpha) {
  // Rounds to nearest: 255 at 0.5 over 0 gives 127.5, hence 128.
  auto ch = [&](int b, int t) { return int(std::lround(b + (t - b) * alpha)); };
  return qRgb(ch(qRed(base), qRed(top)), ch(qGreen(base), qGreen(top)), ch(qBlue(base), qBlue(top)));
}

// Clicks the widget that a real click at `pos` of `window` would reach.
inline void clickAt(QWidget* window, QPoint pos) {
  QWidget* target = window->childAt(pos);
  // childAt returns null where no child lies, so the window itself takes the click.
  if (!target) target = window;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, pos));
}

inline QImage grabImage(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace qk::test
