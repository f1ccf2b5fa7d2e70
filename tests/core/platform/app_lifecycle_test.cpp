/*
 * Checks that a SIGTERM, a quit event, the last window closing and a call to requestExit() each
 * come out as the one signal exitRequested, and that an answer, or having no listener, ends the
 * event loop with code 0. Two tests watch the signal with a spy; the other two run a real event
 * loop.
 */
#include "support/await_task.h"
#include "core/platform/app_lifecycle.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <unistd.h>

namespace qk {
namespace {

TEST(QtAppLifecycleTest, SigtermBecomesAnExitRequestOnTheUiThread) {
  QtAppLifecycle lifecycle;
  QSignalSpy requests(&lifecycle, &AppLifecycle::exitRequested);
  // The lifecycle must exist by now: without its handling, the default action of SIGTERM would end
  // the test program.
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  ASSERT_TRUE(test::waitFor([&] { return requests.count() == 1; }));
}

TEST(QtAppLifecycleTest, QuitBecomesAnExitRequest) {
  QtAppLifecycle lifecycle(nullptr, false);
  QSignalSpy requests(&lifecycle, &AppLifecycle::exitRequested);

  QEvent quit(QEvent::Quit);
  // sendEvent() delivers before it returns, so the count can be checked at once, without turning
  // the loop.
  QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
  EXPECT_EQ(requests.count(), 1);

  test::awaitTask(lifecycle.requestExit());
  ASSERT_TRUE(test::waitFor([&] { return requests.count() == 2; }));
}

// Qt reports the last window closed only inside the event loop, so this runs
// in exec(): the window closes, the request comes, the answer ends the loop.
TEST(QtAppLifecycleTest, TheLastWindowClosedAsksAndTheAnswerEndsTheLoopWithCodeZero) {
  QtAppLifecycle lifecycle(nullptr, false);
  int requests = 0;
  QObject::connect(&lifecycle, &AppLifecycle::exitRequested, [&] {
    ++requests;
    lifecycle.respondExit();
  });
  QWidget window;
  QTimer::singleShot(0, [&] {
    window.show();
    QTimer::singleShot(20, [&] { window.close(); });
  });
  // If the answer never comes, exec() returns 2 after five seconds and the test fails instead of
  // hanging.
  QTimer::singleShot(5000, [] { QCoreApplication::exit(2); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(requests, 1);
}

TEST(QtAppLifecycleTest, WithNoListenerARequestEndsTheLoopAtOnce) {
  QtAppLifecycle lifecycle(nullptr, false);
  QTimer::singleShot(0, [&] { lifecycle.requestExit(); });
  QTimer::singleShot(5000, [] { QCoreApplication::exit(2); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
}

}  // namespace
}  // namespace qk
