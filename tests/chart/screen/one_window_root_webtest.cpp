// One native window from start to quit: the chart's web views that come
// with the shell at sign-in go into the window made at start, which is
// never destroyed and made again (its id stays). Shown on a platform with
// OpenGL, the web views compose through it; the X11 run beside the web tests (tests/chart/web)
// runs it so.

#include <QWebEngineView>
#include <QWindow>

#include "chart/screen/chart_screen.h"
#include "core/startup/main_window_fixture.h"

namespace qk::test {
namespace {

class OneWindowRootTest : public MainWindowFixture {};

TEST_F(OneWindowRootTest, TheWindowMadeAtStartStaysThroughTheLoginAndSignIn) {
  chartPanel = true;
  start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // The window as first shown, before any screen is in it.
  const WId first = window->winId();
  QWindow* const handle = window->windowHandle();
  ASSERT_NE(handle, nullptr);
  int hidden = 0;
  QObject watching;  // the count ends with the test, before the window closes
  QObject::connect(handle, &QWindow::visibleChanged, &watching, [&](bool shown) {
    if (!shown) ++hidden;
  });
  // Any window made again would no longer be the one followed here.
  const auto same = [&] { return window->windowHandle() == handle && window->winId() == first; };

  ASSERT_TRUE(waitFor([&] { return loginScreen() != nullptr; }, std::chrono::seconds(15)));
  pump(50);
  EXPECT_TRUE(same()) << "made again on the way to the login screen";

  signInByKeys();
  // The chart area's web view is in the window and shown.
  ASSERT_TRUE(waitFor([&] {
    for (auto* view : window->findChildren<QWebEngineView*>())
      if (view->isVisible()) return true;
    return false;
  }, std::chrono::seconds(20)));
  ASSERT_TRUE(waitFor([&] { return shell()->chartScreen() != nullptr; }));
  pump(300);

  EXPECT_TRUE(same()) << "made again at sign-in";
  EXPECT_EQ(hidden, 0) << "the window was hidden on the way";
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace qk::test
