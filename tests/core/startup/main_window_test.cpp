// The runner's one main window from start to quit: its first frame, the
// account switcher's card inside it and the Quit key.

#include <QAction>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>

#include "core/startup/main_window_fixture.h"
#include "qk_ui/theme/app_theme.h"
#include "shell/shell_title_row.h"

namespace qk::test {
namespace {

class MainWindowTest : public MainWindowFixture {};

TEST_F(MainWindowTest, TheFirstFrameBeforeAnyScreenIsInTheThemesBackground) {
  start();
  // Start-up is still reading: no screen yet, only the window.
  ASSERT_EQ(app(), nullptr);
  const QImage first = window->grab().toImage();
  const QColor bg = QColor::fromRgba(AppTheme::dark(AppTheme::kNeutralAccent).tokens.bg);
  for (const QPoint at : {QPoint(2, 2), QPoint(first.width() / 2, first.height() / 2),
                          QPoint(first.width() - 3, first.height() - 3)}) {
    EXPECT_EQ(first.pixelColor(at).name().toStdString(), bg.name().toStdString()) << at.x() << "," << at.y();
  }
  ASSERT_TRUE(waitFor([&] { return loginScreen() != nullptr; }, std::chrono::seconds(15)));
}

TEST_F(MainWindowTest, CtrlQQuitsByTheApplicationMenusQuit) {
  // The window closes here; the test program goes on.
  const auto restore = qScopeGuard(
      [quitOnLast = QApplication::quitOnLastWindowClosed()] { QApplication::setQuitOnLastWindowClosed(quitOnLast); });
  QApplication::setQuitOnLastWindowClosed(false);
  start();
  signInByKeys();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // The menus of the shell are published by now (the bar was filled again).
  QAction* quit = nullptr;
  ASSERT_TRUE(waitFor([&] {
    quit = app()->findChild<QAction*>(QStringLiteral("menu-app-quit"));
    return quit && app()->findChild<QMenu*>(QStringLiteral("menu-tools"));
  }));
  EXPECT_EQ(quit->shortcut().toString().toStdString(), "Ctrl+Q");
  QSignalSpy chosen(quit, &QAction::triggered);
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
  QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
  pump(20);
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_FALSE(window->isVisible()) << "the window closes as the menu's Quit closes it";
}

// The pill sits at the right end of the title row; its card opens under it
// and stays inside the window, here one whose right edge lies well inside
// the screen (its left part off the screen's left edge).
TEST_F(MainWindowTest, TheAccountSwitchersCardStaysInsideTheWindow) {
  start(QRect(-600, 0, 1280, 800));
  signInByKeys();
  QWidget* pill = nullptr;
  ASSERT_TRUE(waitFor([&] {
    pill = app()->findChild<QWidget*>(QStringLiteral("shell-account"));
    auto* open = app()->findChild<QWidget*>(QStringLiteral("shell-account-open-menu"));
    return pill && pill->isVisible() && open && open->isVisible();
  }));
  auto* row = app()->findChild<ShellTitleRow*>(QStringLiteral("shell-title-row"));
  ASSERT_NE(row, nullptr);
  const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
  ASSERT_GT(pill->mapToGlobal(pill->rect().topRight()).x() + 200, inside.right())
      << "the pill is at the window's right end";
  QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
  ASSERT_TRUE(waitFor([&] { return row->switcherMenu() && row->switcherMenu()->isVisible(); }));
  pump(20);
  const QRect card = row->switcherMenu()->geometry();
  EXPECT_TRUE(inside.contains(card)) << "card " << card.x() << "," << card.y() << " " << card.width() << "x"
                                     << card.height() << " in window " << inside.x() << "," << inside.y() << " "
                                     << inside.width() << "x" << inside.height();
  // Still under the pill.
  EXPECT_GE(card.top(), pill->mapToGlobal(QPoint(0, pill->height())).y());
  row->switcherMenu()->close();
  pump(10);
}

}  // namespace
}  // namespace qk::test
