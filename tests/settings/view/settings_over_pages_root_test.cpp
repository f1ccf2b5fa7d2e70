// Settings as the app root opens it over the pages shown on its navigator:
// opened from the Tools menu or by Ctrl+, while a statement page shows, it
// lies on top, and closing it gives the page back as it was. Its close
// control is the boxed one: 32 px, 10 px from the top and 12 px from the
// right, a 1 px strong border on the raised colour around a 16 px icon.

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <optional>
#include <gtest/gtest.h>

#include "account/services/account_screen.h"
#include "account/services/statements_api.h"
#include "account/services/statements_screen.h"
#include "app_shell.h"
#include "core/connection/connection.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/theme/qk_style_context.h"
#include "settings/view/settings_screen.h"
#include "support/root_app_fixture.h"
#include "support/screen_check.h"

namespace qk::test {
namespace {

int distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

class SettingsOverPagesRootTest : public RootAppFixture {
 protected:
  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }
  QWidget* window() const { return app()->window(); }

  bool startShown() {
    if (!startToShell()) return false;
    window()->resize(1280, 800);
    window()->show();
    window()->activateWindow();
    if (!QTest::qWaitForWindowActive(window())) return false;
    return waitFor([&] { return shell()->layoutReady(); });
  }

  // The account page, then a statement page over it.
  StatementsScreen* openStatements() {
    shell()->_openAccount();
    AccountScreen* account = nullptr;
    if (!waitFor([&] { return (account = app()->findChild<AccountScreen*>()) && account->isVisible(); })) return nullptr;
    statements.emplace(StatementsScreen::open(account, std::make_shared<ConnectionStatementsApi>(app()->connection())));
    StatementsScreen* page = nullptr;
    if (!waitFor([&] { return (page = app()->findChild<StatementsScreen*>()) && page->isVisible(); })) return nullptr;
    pump(20);
    return page;
  }

  // The settings view covers the window where the statement page was.
  testing::AssertionResult settingsOnTop(StatementsScreen* page) {
    SettingsView* view = shell()->settingsView();
    if (!view->isOpen() || !view->isVisible()) return testing::AssertionFailure() << "settings not open";
    const QPoint probe = view->mapTo(window(), view->rect().center());
    QWidget* at = window()->childAt(probe);
    for (QWidget* w = at; w; w = w->parentWidget())
      if (w == view) return testing::AssertionSuccess();
    if (page->isVisible()) return testing::AssertionFailure() << "the statement page lies over the settings view";
    return testing::AssertionFailure() << "something else lies over the settings view";
  }

  std::optional<QCoro::Task<void>> statements;
};

TEST_F(SettingsOverPagesRootTest, SettingsOpenedOverAStatementPageShowsOnTopAndGivesThePageBack) {
  ASSERT_TRUE(startShown());
  for (const char* way : {"menu", "key"}) {
    QPointer<StatementsScreen> page = app()->findChild<StatementsScreen*>();
    if (!page) page = openStatements();
    ASSERT_TRUE(page) << way;
    if (QString::fromLatin1(way) == QLatin1String("menu")) {
      QAction* item = app()->findChild<QAction*>(QStringLiteral("menu-tools-settings"));
      ASSERT_NE(item, nullptr);
      ASSERT_TRUE(waitFor([&] { return item->isEnabled(); }));
      item->trigger();
    } else {
      page->setFocus();
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : page.data();
      QTest::keyClick(target, Qt::Key_Comma, Qt::ControlModifier);
    }
    pump(20);
    EXPECT_TRUE(settingsOnTop(page)) << way;

    // Closed by its control: the statement page is back, the same one.
    QkIconButton* close = shell()->settingsView()->closeControl();
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    pump(20);
    EXPECT_FALSE(shell()->settingsView()->isOpen()) << way;
    ASSERT_TRUE(page) << way;
    EXPECT_TRUE(page->isVisible()) << way;
    EXPECT_EQ(app()->findChild<StatementsScreen*>(), page.data());
  }
}

TEST_F(SettingsOverPagesRootTest, TheCloseControlIsBoxedAtItsPlace) {
  ASSERT_TRUE(startShown());
  shell()->_openSettings(SettingsSection::appearance);
  SettingsView* view = shell()->settingsView();
  ASSERT_TRUE(waitFor([&] { return view->isOpen() && view->closeControl() && view->closeControl()->isVisible(); }));
  pump(20);
  QkIconButton* close = view->closeControl();
  EXPECT_EQ(close->size(), QSize(32, 32));
  EXPECT_EQ(close->geometry().top(), 10);
  EXPECT_EQ(view->width() - close->geometry().right() - 1, 12);
  EXPECT_EQ(close->cursor().shape(), Qt::PointingHandCursor);
  // A press there reaches it: nothing lies over it.
  QWidget* hit = window()->childAt(close->mapTo(window(), close->rect().center()));
  EXPECT_EQ(hit, close) << (hit ? hit->objectName().toStdString() + " " + hit->metaObject()->className() : "none");

  const QkColorTokens& t = QkStyleContext::qk(close);
  const QImage shot = close->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal dpr = close->grab().devicePixelRatio();
  const auto px = [&](double x, double y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
  // The border along each side's middle, the raised fill just inside it.
  for (const QPointF& edge : {QPointF(16, 0.5), QPointF(0.5, 16), QPointF(31.5, 16), QPointF(16, 31.5)})
    EXPECT_LE(distance(px(edge.x(), edge.y()), t.borderStrong), 24) << edge.x() << "," << edge.y();
  EXPECT_LE(distance(px(4, 4), t.surfaceRaised), 3);
  // The icon: text-coloured ink inside its 16 px square, none outside it.
  int inside = 0, outside = 0;
  for (int y = 2; y < 30; ++y)
    for (int x = 2; x < 30; ++x) {
      if (distance(px(x, y), t.textPrimary) > 60) continue;
      (x >= 8 && x < 24 && y >= 8 && y < 24 ? inside : outside)++;
    }
  EXPECT_GT(inside, 6);
  EXPECT_EQ(outside, 0);
  EXPECT_TRUE(screenProblems(view).isEmpty()) << screenProblems(view).join(u'\n').toStdString();
}

}  // namespace
}  // namespace qk::test
