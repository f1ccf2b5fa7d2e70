// Symbol names and descriptions from the gateway as the app root shows
// them: a list crafted with bidirectional controls (a right-to-left
// override, an isolate) shows every name neutralised wherever it appears:
// the Market Watch row and its menu, the contract details title, the
// confirmation window and its fill toast, the Journal, the Trade tab and
// the chart tab. A 400-character name fades at its column's end instead of
// pushing Bid and Ask out of the Market Watch.

#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "chart/tabs/chart_tabs_controller.h"
#include "chart/tabs/chart_tab_bar.h"
#include "core/connection/connection.h"
#include "l10n/texts_at.h"
#include "market/view/desktop_quote_columns.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/market_watch_screen.h"
#include "market/view/menu_line.h"
#include "market/view/symbol_spec_screen.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/ticket_parts.h"
#include "qk_ui/components/toolbox_table.h"
#include "shell/journal_log.h"
#include "shell/journal_view.h"
#include "qk_ui/components/kit_fixture.h"
#include "support/root_app_fixture.h"
#include "support/screen_check.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_settings.h"
#include "trade/confirm/confirm_window.h"
#include "trade/confirm/show_confirm_window.h"
#include "trade/positions_fixture.h"
#include "trade/ticket/quick_toast.h"
#include "trade/toolbox_trade.h"

namespace qk::test {
namespace {

// "EUR", a right-to-left override, "DSU": drawn as is it reads "EURUSD".
const QString kPosing = QStringLiteral("EUR") + QChar(0x202E) + QStringLiteral("DSU");
const QString kShown = QStringLiteral("EUR") + QChar(QChar::ReplacementCharacter) + QStringLiteral("DSU");
const QString kLong = QString(400, u'W');

bool holdsControl(const QString& text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
      return true;
  }
  return false;
}

// `text` shows the posing name neutralised and no control at all.
testing::AssertionResult neutral(const QString& text) {
  if (holdsControl(text)) return testing::AssertionFailure() << "a bidirectional control in \"" << text.toStdString() << "\"";
  if (!text.contains(kShown)) return testing::AssertionFailure() << "no neutralised name in \"" << text.toStdString() << "\"";
  return testing::AssertionSuccess();
}

class GatewayNamesRootTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    gateway.on(v0::ClientMessage::kLogin, [](GatewayPeer& peer, const v0::ClientMessage&) {
      peer.send(loginAck());
      v0::ServerMessage list = fxSymbolList({kPosing, kLong, QStringLiteral("GBPUSD")});
      const QString description = QStringLiteral("Euro ") + QChar(0x2067) + QStringLiteral("vs") + QChar(0x2069) +
                                  QStringLiteral(" US Dollar ") + QChar(0x202E) + QStringLiteral("yenoM");
      list.mutable_symbol_list()->mutable_symbols(0)->set_description(description.toStdString());
      peer.send(list);
      peer.send(accountSettingsPush(accountSettingsOf({.orderStyleDesktop = QStringLiteral("confirm")})));
    });
  }

  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }
  QWidget* window() const { return app()->window(); }

  GatewayMarket market{gateway};
  GatewayOrders orders{gateway};
  GatewaySettings accountSettings{gateway};
};

TEST_F(GatewayNamesRootTest, EveryPlaceShowsACraftedNameNeutralisedAndALongNameKeepsThePricesInView) {
  start();
  ASSERT_TRUE(waitFor([&] { return app() != nullptr; }));
  window()->resize(1280, 820);
  window()->show();
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  ASSERT_TRUE(waitFor([&] { return shell() && shell()->layoutReady() && shell()->marketWatch(); }));
  MarketWatchScreen* mw = shell()->marketWatch();
  ASSERT_TRUE(waitFor([&] { return mw->rowOf(kPosing) && mw->rowOf(kLong) && app()->watchlist().ready(); }));
  ASSERT_TRUE(waitFor([&] { return market.sendTick(kPosing, 108'000, 108'012) >= 1; }));
  ASSERT_TRUE(waitFor([&] { return market.sendTick(kLong, 125'000, 125'014) >= 1; }));
  DesktopQuoteRow* row = mw->rowOf(kPosing);
  ASSERT_TRUE(waitFor([&] { return row->shownQuote() && mw->rowOf(kLong)->shownQuote(); }));
  pump(40);

  // The Market Watch row.
  EXPECT_TRUE(neutral(row->semanticLabel()));

  // The long name: its column keeps its widest size and Bid and Ask stay
  // whole inside the Market Watch.
  DesktopQuoteRow* longRow = mw->rowOf(kLong);
  EXPECT_LE(longRow->inputs().columns.symbolWidth, DesktopQuoteColumns::kMaxSymbolWidth);
  for (QWidget* cell : {static_cast<QWidget*>(longRow->bidCell()), static_cast<QWidget*>(longRow->askCell())}) {
    const QRect inMw(cell->mapTo(mw, QPoint(0, 0)), cell->size());
    EXPECT_TRUE(mw->rect().contains(inMw)) << cell->objectName().toStdString() << " at " << inMw.x() << "+"
                                           << inMw.width() << " in " << mw->width();
  }

  checkedGrab(mw).save(screenshotDir() + QStringLiteral("/market-watch-crafted-names.png"));

  // The row menu's quick entries.
  mw->showRowMenu(row->mapToGlobal(QPoint(40, 10)), kPosing);
  ASSERT_TRUE(waitFor([&] { return mw->openMenu() && mw->openMenu()->isVisible(); }));
  auto* buy = mw->openMenu()->findChild<MenuLineWidget*>(QStringLiteral("quote-menu-quick-buy"));
  ASSERT_NE(buy, nullptr);
  EXPECT_TRUE(neutral(buy->entry().label));
  ASSERT_TRUE(waitFor([&] { return buy->entry().enabled && buy->onTap; }));

  // The confirmation window and, once filled, its toast.
  buy->onTap();
  ASSERT_TRUE(waitFor([&] { return openConfirmWindowWidget() != nullptr; }));
  QPointer<ConfirmWindow> confirm = openConfirmWindowWidget();
  EXPECT_TRUE(neutral(confirm->findChild<QkTextView*>(QStringLiteral("confirm-title"))->plainText()));
  ASSERT_TRUE(waitFor([&] { return confirm && confirm->canPress(); }));
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  confirm->sendButton()->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(confirm->sendButton(), Qt::Key_Return);
  QuickToast* toast = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (auto* t : window()->findChildren<QuickToast*>())
      if (t->spec().key == QStringLiteral("confirm-toast")) toast = t;
    return toast != nullptr;
  }));
  EXPECT_TRUE(neutral(toast->spec().title));

  // The Journal's line of that order.
  bool journalled = false;
  for (const JournalEntry& e : app()->journal().entries()) {
    const QString line = journalLineText(textsAt(shell()), e);
    if (!line.contains(QStringLiteral("EUR"))) continue;
    journalled = true;
    EXPECT_TRUE(neutral(line));
  }
  EXPECT_TRUE(journalled);

  // The contract details dialog's title and subtitle.
  mw->openSpecification(kPosing);
  SymbolSpecScreen* spec = nullptr;
  ASSERT_TRUE(waitFor([&] { return (spec = window()->findChild<SymbolSpecScreen*>()) != nullptr; }));
  auto* header = spec->findChild<QkTicketHeader*>();
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(neutral(header->fields().symbol));
  EXPECT_FALSE(holdsControl(header->fields().subtitle)) << header->fields().subtitle.toStdString();

  // A position on the posing symbol in the Trade tab.
  v0::ServerMessage snapshot = usdAccountSnapshot();
  const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
  *snapshot.mutable_snapshot()->add_positions() =
      positionOf(501, kPosing.toUtf8().constData(), v0::SIDE_BUY, 1000, 108'000, now - 2000);
  gateway.lastPeer()->send(snapshot);
  ToolboxTrade* trade = app()->findChild<ToolboxTrade*>();
  ASSERT_TRUE(trade);
  int at = -1;
  ASSERT_TRUE(waitFor([&] {
    const auto& rows = trade->table()->fields().rows;
    for (int i = 0; i < rows.size(); ++i)
      if (rows[i].key == QStringLiteral("pos-501")) at = i;
    return at >= 0;
  }));
  QStringList cells;
  for (const QkTableCell& c : trade->table()->cellsAt(at))
    if (std::holds_alternative<QString>(c)) cells << std::get<QString>(c);
  EXPECT_TRUE(neutral(cells.join(u'|')));

  // A chart tab on it.
  ChartTabsController tabs(kPosing);
  EXPECT_TRUE(neutral(chartTabText(tabs.active())));
}

}  // namespace
}  // namespace qk::test
