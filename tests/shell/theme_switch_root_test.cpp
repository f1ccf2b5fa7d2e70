// A theme switch as the app root runs it: the Market Watch's price cells,
// its row menu and the confirmation window (which lie outside the root's own
// widget, on the main window) repaint in the new theme's roles, and the
// first press of the theme control after sign-in takes effect.

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/market_watch_screen.h"
#include "market/view/menu_line.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_price_cell.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "settings/settings_controller.h"
#include "settings/view/settings_screen.h"
#include "support/root_app_fixture.h"
#include "support/screen_check.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_settings.h"
#include "trade/confirm/show_confirm_window.h"

namespace qk::test {
namespace {

int distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// `area` of `image` lies on `base` (its corners) and draws something in one
// of `inks` (a pixel within reach of it).
testing::AssertionResult drawnOn(const QImage& image, const QRect& area, QRgb base, std::initializer_list<QRgb> inks) {
  for (const QPoint& p : {area.topLeft() + QPoint(1, 1), area.topRight() + QPoint(-1, 1)}) {
    if (distance(image.pixel(p), base) > 3)
      return testing::AssertionFailure() << "base at " << p.x() << "," << p.y() << " is "
                                         << QString::number(image.pixel(p), 16).toStdString() << ", not "
                                         << QString::number(base, 16).toStdString();
  }
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      for (QRgb ink : inks)
        if (distance(image.pixel(x, y), ink) <= 40) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "nothing drawn in the text colours";
}

class ThemeSwitchRootTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    // The login answer, the symbols and the account's settings (orders
    // confirmed), as a broker sends them.
    gateway.on(v0::ClientMessage::kLogin, [](GatewayPeer& peer, const v0::ClientMessage&) {
      peer.send(loginAck());
      peer.send(fxSymbolList({QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")}));
      peer.send(accountSettingsPush(accountSettingsOf({.orderStyleDesktop = QStringLiteral("confirm")})));
    });
  }

  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }
  QWidget* window() const { return app()->window(); }

  MarketWatchScreen& startShell() {
    start();
    EXPECT_TRUE(waitFor([&] { return app() != nullptr; }));
    window()->resize(1280, 820);
    window()->show();
    EXPECT_TRUE(waitFor([&] { return shell() && shell()->layoutReady() && shell()->marketWatch(); }));
    MarketWatchScreen* mw = shell()->marketWatch();
    EXPECT_TRUE(waitFor([&] { return mw->rowOf(QStringLiteral("EURUSD")) && app()->watchlist().ready(); }));
    return *mw;
  }

  // A price on the row, once the gateway has the subscription.
  void tick(int64_t bid) {
    ASSERT_TRUE(waitFor([&] { return market.sendTick(QStringLiteral("EURUSD"), bid, bid + 12) >= 1; }));
    DesktopQuoteRow* row = shell()->marketWatch()->rowOf(QStringLiteral("EURUSD"));
    ASSERT_TRUE(waitFor([&] { return row->shownQuote() && row->shownQuote()->bid == bid; }));
    pump(40);
  }

  void switchTo(QkThemeMode mode) {
    awaitTask(app()->settings().setTheme(mode));
    pump(40);
    ASSERT_EQ(QkStyleContext::qk(shell()).brightness,
              mode == QkThemeMode::light ? QkBrightness::light : QkBrightness::dark);
  }

  QRect inWindow(const QWidget* w) const { return QRect(w->mapTo(window(), QPoint(0, 0)), w->size()); }

  GatewayMarket market{gateway};
  GatewaySettings accountSettings{gateway};  // answers the theme's writes
};

TEST_F(ThemeSwitchRootTest, PriceCellsRowMenuAndConfirmationWindowRepaintInTheNewTheme) {
  MarketWatchScreen& mw = startShell();
  DesktopQuoteRow* row = mw.rowOf(QStringLiteral("EURUSD"));
  tick(108'000);
  ASSERT_GE(market.sendDayStats(QStringLiteral("EURUSD"), 107'900, 108'100, 107'800), 1);  // a Day % figure
  tick(108'020);

  for (QkThemeMode mode : {QkThemeMode::light, QkThemeMode::dark, QkThemeMode::light}) {
    switchTo(mode);
    tick(mode == QkThemeMode::light ? 108'050 : 108'010);
    pump(250);  // past the flash
    const QkColorTokens& t = QkStyleContext::qk(row);
    const QRgb base = row->inputs().selected ? t.selectedRow() : t.surface;
    const QImage shot = checkedGrab(window());
    const char* name = mode == QkThemeMode::light ? "light" : "dark";
    for (QWidget* cell : {static_cast<QWidget*>(row->bidCell()), static_cast<QWidget*>(row->askCell()),
                          static_cast<QWidget*>(row->figureCell(MwColumn::day))}) {
      EXPECT_TRUE(drawnOn(shot, inWindow(cell), base, {t.buy, t.sell, t.textPrimary}))
          << name << " " << cell->objectName().toStdString();
    }
  }
  window()->grab().save(screenshotDir() + QStringLiteral("/theme-switch-market-watch.png"));

  // The row menu, opened in the light theme.
  const QkColorTokens& light = QkStyleContext::qk(row);
  mw.showRowMenu(row->mapToGlobal(QPoint(40, 10)), QStringLiteral("EURUSD"));
  ASSERT_TRUE(waitFor([&] { return mw.openMenu() && mw.openMenu()->isVisible(); }));
  QMenu* menu = mw.openMenu();
  pump(40);
  const QImage menuShot = menu->grab().toImage();
  EXPECT_LE(distance(menuShot.pixel(3, menuShot.height() / 2), light.overlay), 3);
  auto* line = menu->findChild<MenuLineWidget*>(QStringLiteral("quote-menu-open-chart"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(drawnOn(menuShot, QRect(line->mapTo(menu, QPoint(0, 0)), line->size()), light.overlay,
                      {light.textPrimary}));
  menuShot.save(screenshotDir() + QStringLiteral("/theme-switch-row-menu.png"));

  // The confirmation window from the menu's quick buy, in the light theme,
  // then in the dark one while it stays open.
  auto* buy = menu->findChild<MenuLineWidget*>(QStringLiteral("quote-menu-quick-buy"));
  ASSERT_NE(buy, nullptr);
  ASSERT_TRUE(waitFor([&] { return buy->entry().enabled && buy->onTap; }));
  buy->onTap();
  ASSERT_TRUE(waitFor([&] { return openConfirmWindowWidget() != nullptr; }));
  pump(60);
  for (QkThemeMode mode : {QkThemeMode::light, QkThemeMode::dark}) {
    if (mode == QkThemeMode::dark) switchTo(mode);
    ConfirmWindow* confirm = openConfirmWindowWidget();
    ASSERT_NE(confirm, nullptr);
    QWidget* frame = confirm->parentWidget();
    const QkColorTokens& t = QkStyleContext::qk(frame);
    ASSERT_EQ(t.brightness, mode == QkThemeMode::light ? QkBrightness::light : QkBrightness::dark);
    const QImage shot = checkedGrab(window());
    const QRect box = inWindow(frame);
    EXPECT_LE(distance(shot.pixel(box.left() + 8, box.bottom() - 12), t.overlay), 3);
    EXPECT_TRUE(drawnOn(shot, inWindow(confirm), t.overlay, {t.textPrimary}));
    shot.save(screenshotDir() + QStringLiteral("/theme-switch-confirm-") +
              (mode == QkThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark")) + ".png");
  }
}

TEST_F(ThemeSwitchRootTest, TheFirstThemePressAfterSignInTakesEffect) {
  startShell();
  tick(108'000);
  shell()->_openSettings(SettingsSection::appearance);
  QkSegmented* theme = nullptr;
  ASSERT_TRUE(waitFor([&] {
    theme = window()->findChild<QkSegmented*>(QStringLiteral("theme-segmented"));
    return theme && theme->isVisible();
  }));
  ASSERT_EQ(QkStyleContext::qk(theme).brightness, QkBrightness::dark);
  // Press and release apart, with the session's data arriving in between:
  // a price, and the account's settings (as they come right after sign-in).
  const QPoint light = theme->segmentRects().at(1).center().toPoint();
  QPointer<QkSegmented> pressed(theme);
  QTest::mousePress(theme, Qt::LeftButton, {}, light);
  tick(108'010);
  gateway.lastPeer()->send(accountSettingsPush(
      accountSettingsOf({.orderStyleDesktop = QStringLiteral("confirm"), .confirmAboveVolume = 50'000})));
  ASSERT_TRUE(waitFor([&] {
    const auto& a = app()->settings().accountSettings();
    return a && a->confirmAboveVolume() == 50'000;
  }));
  pump(30);
  ASSERT_TRUE(pressed) << "the control under the pressed pointer was deleted";
  QTest::mouseRelease(pressed, Qt::LeftButton, {}, light);
  ASSERT_TRUE(waitFor([&] { return QkStyleContext::qk(shell()).brightness == QkBrightness::light; }));
  pump(300);
  EXPECT_EQ(QkStyleContext::qk(shell()).brightness, QkBrightness::light) << "the theme stays as pressed";
}

}  // namespace
}  // namespace qk::test
