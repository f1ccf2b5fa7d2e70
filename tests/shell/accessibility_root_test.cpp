// What assistive technology reads of the signed-in window, through Qt's
// accessibility interfaces on the real root and shell: the Market Watch's
// focus follows its selected row, its row menu and the confirmation window
// name their parts, Trade rows are in the tree and their buttons say which
// row they act on, the ticket's fields read what they hold, and the
// Journal's rows, the summary line, the account pill and the titles read as
// what they are.

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/market_watch_screen.h"
#include "market/view/menu_line.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/toolbox_table.h"
#include "qk_ui/theme/qk_fonts.h"
#include "shell/journal_view.h"
#include "shell/shell_regions.h"
#include "shell/ticket_dock.h"
#include "support/root_app_fixture.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_settings.h"
#include "trade/confirm/confirm_window.h"
#include "trade/confirm/show_confirm_window.h"
#include "trade/positions_fixture.h"
#include "trade/ticket/order_ticket.h"
#include "trade/ticket/ticket_fields.h"
#include "trade/toolbox_trade.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qk::test {
namespace {

struct Heard {
  QAccessible::Event type;
  QString name;
  QAccessible::Role role;
  bool selected;
};

std::vector<Heard>& heard() {
  static std::vector<Heard> list;
  return list;
}

void listen(QAccessibleEvent* e) {
  if (e->type() != QAccessible::Focus && e->type() != QAccessible::DescriptionChanged) return;
  QAccessibleInterface* i = e->accessibleInterface();
  if (!i) return;
  heard().push_back({e->type(), i->text(QAccessible::Name), i->role(), bool(i->state().selected)});
}

// Every node under `root`, depth first.
void walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit, int depth = 0) {
  if (!root || depth > 40) return;
  visit(root);
  const int n = root->childCount();
  for (int i = 0; i < n; ++i) walk(root->child(i), visit, depth + 1);
}

QAccessibleInterface* nodeOf(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

// Qt sends accessibility events only while its AT-SPI bridge is on: the
// offscreen run reads the tree, the run under the accessibility bus (the
// Accessibility.OnAtSpi test) hears the events too.
bool bridgeOn() {
  waitFor([] { return QAccessible::isActive(); }, std::chrono::seconds(3));
  return QAccessible::isActive();
}
bool bridgeRequired() { return qEnvironmentVariableIntValue("QK_REQUIRE_ACCESSIBILITY_BRIDGE") == 1; }

QList<QAccessibleInterface*> nodesUnder(QObject* o, QAccessible::Role role) {
  QList<QAccessibleInterface*> out;
  walk(nodeOf(o), [&](QAccessibleInterface* i) {
    if (i->role() == role) out << i;
  });
  return out;
}

QAccessibleInterface* namedUnder(QObject* o, QAccessible::Role role, const QString& name) {
  for (QAccessibleInterface* i : nodesUnder(o, role))
    if (i->text(QAccessible::Name) == name) return i;
  return nullptr;
}

// The node the window's focus ends on, following focusChild down.
QAccessibleInterface* focusedNode(QWidget* window) {
  QAccessibleInterface* at = nodeOf(window);
  for (int i = 0; at && i < 20; ++i) {
    QAccessibleInterface* next = at->focusChild();
    if (!next || next == at) break;
    at = next;
  }
  return at;
}

class AccessibilityRootTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    heard().clear();
    _previous = QAccessible::installUpdateHandler(listen);
    // The login answer, two symbols and the account's settings (orders
    // confirmed), as a broker sends them.
    gateway.on(v0::ClientMessage::kLogin, [](GatewayPeer& peer, const v0::ClientMessage&) {
      peer.send(loginAck());
      peer.send(fxSymbolList({QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")}));
      peer.send(accountSettingsPush(accountSettingsOf({.orderStyleDesktop = QStringLiteral("confirm")})));
    });
  }
  void TearDown() override {
    QAccessible::installUpdateHandler(_previous);
    RootAppFixture::TearDown();
  }

  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }
  QWidget* window() const { return app()->window(); }
  const AppLocalizations& l() const { return textsAt(shell()); }

  MarketWatchScreen* startShell() {
    start();
    if (!waitFor([&] { return app() != nullptr; })) return nullptr;
    window()->resize(1400, 900);
    window()->show();
    window()->activateWindow();
    if (!QTest::qWaitForWindowActive(window())) return nullptr;
    if (!waitFor([&] { return shell() && shell()->layoutReady() && shell()->marketWatch(); })) return nullptr;
    MarketWatchScreen* mw = shell()->marketWatch();
    if (!waitFor([&] { return mw->rowOf(QStringLiteral("GBPUSD")) && app()->watchlist().ready(); })) return nullptr;
    return mw;
  }
  void tick(const QString& symbol, int64_t bid) {
    ASSERT_TRUE(waitFor([&] { return market.sendTick(symbol, bid, bid + 12) >= 1; }));
    DesktopQuoteRow* row = shell()->marketWatch()->rowOf(symbol);
    ASSERT_TRUE(waitFor([&] { return row->shownQuote() && row->shownQuote()->bid == bid; }));
    pump(40);
  }
  std::vector<Heard> focusHeard() const {
    std::vector<Heard> out;
    for (const Heard& h : heard())
      if (h.type == QAccessible::Focus) out.push_back(h);
    return out;
  }

  GatewayMarket market{gateway};
  GatewaySettings accountSettings{gateway};

 private:
  QAccessible::UpdateHandler _previous = nullptr;
};

// Moving through the Market Watch with the arrow keys moves the focus from
// row to row: each one is announced by its name as a selected button, and
// the window's focus ends on it, not on the table around the rows.
TEST_F(AccessibilityRootTest, TheMarketWatchFocusFollowsTheSelectedRow) {
  MarketWatchScreen* mw = startShell();
  ASSERT_TRUE(mw);
  tick(QStringLiteral("EURUSD"), 108'000);
  tick(QStringLiteral("GBPUSD"), 126'000);
  mw->select(QStringLiteral("EURUSD"));
  pump(60);
  DesktopQuoteRow* first = mw->rowOf(QStringLiteral("EURUSD"));
  DesktopQuoteRow* second = mw->rowOf(QStringLiteral("GBPUSD"));
  ASSERT_TRUE(first && second);
  QWidget* table = QApplication::focusWidget();
  ASSERT_TRUE(table);
  ASSERT_TRUE(table->isAncestorOf(first));

  // The tree: the focus ends on the selected row, inside the named list.
  QTest::keyClick(table, Qt::Key_Down);
  ASSERT_TRUE(waitFor([&] { return second->inputs().selected; }));
  pump(40);
  QAccessibleInterface* at = focusedNode(window());
  ASSERT_TRUE(at);
  EXPECT_EQ(at->object(), second);
  EXPECT_EQ(at->role(), QAccessible::Button);
  EXPECT_TRUE(at->state().focused);
  EXPECT_TRUE(at->state().selected);
  EXPECT_FALSE(nodeOf(first)->state().focused);
  QAccessibleInterface* list = at->parent();
  while (list && list->role() != QAccessible::List) list = list->parent();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->text(QAccessible::Name), l().mwTitle());

  // The events: each move announces the row now focused.
  if (!bridgeOn()) {
    ASSERT_FALSE(bridgeRequired()) << "the accessibility bridge did not come on";
    GTEST_SKIP() << "focus events are sent only with the accessibility bridge on (Accessibility.OnAtSpi)";
  }
  for (auto [key, row] : {std::pair{Qt::Key_Up, first}, std::pair{Qt::Key_Down, second}}) {
    heard().clear();
    QTest::keyClick(table, key);
    ASSERT_TRUE(waitFor([&] { return row->inputs().selected; }));
    ASSERT_TRUE(waitFor([&] { return !focusHeard().empty(); }));
    const Heard last = focusHeard().back();
    EXPECT_EQ(last.name, row->semanticLabel());
    EXPECT_TRUE(last.name.contains(row->symbol())) << last.name.toStdString();
    EXPECT_EQ(last.role, QAccessible::Button);
    EXPECT_TRUE(last.selected);
  }
}

// The row menu names its entries (to the menu and as the focused line), and
// the confirmation window opened from its quick buy is a dialog named by its
// route whose Send control is a button; its description follows the price.
TEST_F(AccessibilityRootTest, TheRowMenuAndTheConfirmationWindowNameTheirParts) {
  MarketWatchScreen* mw = startShell();
  ASSERT_TRUE(mw);
  tick(QStringLiteral("EURUSD"), 108'000);
  DesktopQuoteRow* row = mw->rowOf(QStringLiteral("EURUSD"));
  mw->showRowMenu(row->mapToGlobal(QPoint(40, 10)), QStringLiteral("EURUSD"));
  ASSERT_TRUE(waitFor([&] { return mw->openMenu() && mw->openMenu()->isVisible(); }));
  QMenu* menu = mw->openMenu();
  pump(40);
  QAccessibleInterface* menuNode = nodeOf(menu);
  ASSERT_TRUE(menuNode);
  QStringList items;
  for (int i = 0; i < menuNode->childCount(); ++i)
    if (QAccessibleInterface* c = menuNode->child(i); c && c->role() == QAccessible::MenuItem)
      items << c->text(QAccessible::Name);
  for (const QString& name : {l().mwNewOrder(), l().mwOpenChart(), l().mwSymbolDetails(), l().mwAddFavourite()})
    EXPECT_TRUE(items.contains(name)) << name.toStdString() << " not in " << items.join('|').toStdString();
  auto* chart = menu->findChild<MenuLineWidget*>(QStringLiteral("quote-menu-open-chart"));
  ASSERT_TRUE(chart);
  EXPECT_EQ(nodeOf(chart)->role(), QAccessible::MenuItem);
  EXPECT_TRUE(nodeOf(chart)->text(QAccessible::Name).startsWith(l().mwOpenChart()));

  // Moving through the menu announces the entry reached by its name.
  if (bridgeOn()) {
    heard().clear();
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_TRUE(waitFor([&] {
      for (const Heard& h : focusHeard())
        if (h.role == QAccessible::MenuItem && items.contains(h.name)) return true;
      return false;
    })) << "no menu entry announced";
  } else {
    ASSERT_FALSE(bridgeRequired()) << "the accessibility bridge did not come on";
  }

  auto* buy = menu->findChild<MenuLineWidget*>(QStringLiteral("quote-menu-quick-buy"));
  ASSERT_NE(buy, nullptr);
  ASSERT_TRUE(waitFor([&] { return buy->entry().enabled && buy->onTap; }));
  buy->onTap();
  ASSERT_TRUE(waitFor([&] { return openConfirmWindowWidget() != nullptr; }));
  ConfirmWindow* confirm = openConfirmWindowWidget();
  pump(60);
  QAccessibleInterface* dialog = nodeOf(confirm);
  EXPECT_EQ(dialog->role(), QAccessible::Dialog);
  EXPECT_EQ(dialog->text(QAccessible::Name), l().confirmTitleBuy());
  QAccessibleInterface* send = nodeOf(confirm->sendButton());
  EXPECT_EQ(send->role(), QAccessible::Button);
  EXPECT_EQ(send->text(QAccessible::Name), confirm->sendLabel());
  EXPECT_TRUE(send->text(QAccessible::Description).contains(QStringLiteral("1.08012")))
      << send->text(QAccessible::Description).toStdString();
  ASSERT_TRUE(send->actionInterface());
  EXPECT_TRUE(waitFor([&] { return send->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()); }));
  EXPECT_TRUE(dialog->text(QAccessible::Description).contains(QStringLiteral("1.08012")))
      << dialog->text(QAccessible::Description).toStdString();

  // A new price within the announcement pause: nothing is announced, and the
  // description reads the new price, not the announced one.
  ASSERT_GE(market.sendTick(QStringLiteral("EURUSD"), 108'050, 108'062), 1);
  ASSERT_TRUE(waitFor([&] { return confirm->livePrice() == 108'062; }));
  pump(40);
  EXPECT_TRUE(dialog->text(QAccessible::Description).contains(QStringLiteral("1.08062")))
      << dialog->text(QAccessible::Description).toStdString();
  EXPECT_FALSE(dialog->text(QAccessible::Description).contains(QStringLiteral("1.08012")));
  if (!bridgeOn()) {
    ASSERT_FALSE(bridgeRequired()) << "the accessibility bridge did not come on";
    return;
  }
  // After the pause the new price is announced: the event carries it.
  heard().clear();
  ASSERT_TRUE(waitFor(
      [&] {
        for (const Heard& h : heard())
          if (h.type == QAccessible::DescriptionChanged && h.role == QAccessible::Dialog) return true;
        return false;
      },
      std::chrono::seconds(5)));
  EXPECT_TRUE(dialog->text(QAccessible::Description).contains(QStringLiteral("1.08062")));
}

// The ticket's SL and TP read their typed value, not their empty-field
// hint, and its Market/Pending control is a named group of two buttons.
TEST_F(AccessibilityRootTest, TheTicketsFieldsReadWhatTheyHold) {
  ASSERT_TRUE(startShell());
  tick(QStringLiteral("EURUSD"), 108'000);
  shell()->_openTicketFromChart(QStringLiteral("EURUSD"), std::nullopt, std::nullopt);
  OrderTicket* ticket = nullptr;
  ASSERT_TRUE(waitFor([&] { return (ticket = qobject_cast<OrderTicket*>(shell()->ticketDock().currentTicket())); }));
  pump(40);

  auto* kind = ticket->findChild<QkSegmented*>(QStringLiteral("order-ticket-kind"));
  ASSERT_TRUE(kind);
  QAccessibleInterface* kindNode = nodeOf(kind);
  EXPECT_EQ(kindNode->role(), QAccessible::Grouping);
  EXPECT_EQ(kindNode->text(QAccessible::Name), l().ticketOrderType());
  QAccessibleInterface* market = namedUnder(kind, QAccessible::Button, l().ticketMarket());
  QAccessibleInterface* pending = namedUnder(kind, QAccessible::Button, l().ticketPending());
  ASSERT_TRUE(market && pending);
  EXPECT_TRUE(market->state().selected);
  EXPECT_FALSE(pending->state().selected);
  ASSERT_TRUE(pending->actionInterface());
  pending->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  pump(40);
  EXPECT_EQ(ticket->kind(), OrderTicket::Kind::pending);
  EXPECT_TRUE(pending->state().selected);
  EXPECT_FALSE(market->state().selected);

  struct Case {
    const char* name;
    QString label;
  };
  for (const Case& c : {Case{"stop loss", l().ticketStopLoss()}, Case{"take profit", l().ticketTakeProfit()}}) {
    QkBareLineEdit* edit = nullptr;
    for (auto* e : ticket->findChildren<QkBareLineEdit*>())
      if (e->accessibleName() == c.label) edit = e;
    ASSERT_TRUE(edit) << c.name;
    QAccessibleInterface* node = nodeOf(edit);
    EXPECT_EQ(node->role(), QAccessible::EditableText) << c.name;
    EXPECT_EQ(node->text(QAccessible::Description), l().ticketLevelEmpty()) << c.name;
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("1.07"));
    pump(20);
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("1.07")) << c.name;
    EXPECT_EQ(node->text(QAccessible::Description), QString()) << c.name;
    edit->clear();
    EXPECT_EQ(node->text(QAccessible::Description), l().ticketLevelEmpty()) << c.name;
  }
}

class AccessibilityTradeRootTest : public RootAppFixture {
 protected:
  void SetUp() override {
    RootAppFixture::SetUp();
    heard().clear();
    _previous = QAccessible::installUpdateHandler(listen);
  }
  void TearDown() override {
    QAccessible::installUpdateHandler(_previous);
    RootAppFixture::TearDown();
  }
  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }
  const AppLocalizations& l() const { return textsAt(shell()); }

  // Signed in with two positions and a resting order on the Trade tab.
  ToolboxTrade* startWithRows() {
    QkApp* shown = startShownAndActive();
    if (!shown) return nullptr;
    QkApp& root = *shown;
    if (!waitFor([&] { return root.findChild<ToolboxTrade*>() != nullptr && gateway.lastPeer(); })) return nullptr;
    v0::ServerMessage symbols;
    *symbols.mutable_symbol_list()->add_symbols() = listedSymbol("EURUSD", 5, 100'000, "USD");
    gateway.lastPeer()->send(symbols);
    v0::ServerMessage snapshot = usdAccountSnapshot();
    snapshot.mutable_snapshot()->mutable_account()->set_balance(1'000'000'000'000);
    const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
    *snapshot.mutable_snapshot()->add_positions() = positionOf(501, "EURUSD", v0::SIDE_BUY, 1000, 108'000, now - 2000);
    *snapshot.mutable_snapshot()->add_positions() = positionOf(502, "EURUSD", v0::SIDE_SELL, 2000, 108'100, now - 1000);
    gateway.lastPeer()->send(snapshot);
    ToolboxTrade* tab = root.findChild<ToolboxTrade*>();
    if (!waitFor([&] { return tab->table()->fields().rows.size() >= 2 && tab->isVisible(); })) return nullptr;
    pump(40);
    return tab;
  }

 private:
  QAccessible::UpdateHandler _previous = nullptr;
};

// Trade rows are nodes of the tree, named by their figures, selected as the
// table marks them; each row's Close button says which position it closes.
// The summary line under them is a group, the account pill a named button.
TEST_F(AccessibilityTradeRootTest, TradeRowsTheSummaryAndTheAccountPillReadAsTheyShow) {
  ToolboxTrade* tab = startWithRows();
  ASSERT_TRUE(tab);
  QkToolboxTable* table = tab->table();
  QList<QAccessibleInterface*> rows = nodesUnder(table, QAccessible::ListItem);
  ASSERT_EQ(rows.size(), 2);
  QAccessibleInterface* row502 = nullptr;
  for (QAccessibleInterface* r : rows)
    if (r->text(QAccessible::Name).contains(QStringLiteral("502"))) row502 = r;
  ASSERT_TRUE(row502);
  const QString label = row502->text(QAccessible::Name);
  EXPECT_TRUE(label.contains(QStringLiteral("EURUSD"))) << label.toStdString();
  EXPECT_TRUE(label.contains(l().tradeColTicket() + QStringLiteral(" 502"))) << label.toStdString();
  EXPECT_FALSE(row502->state().selected);
  EXPECT_EQ(row502->parent(), nodeOf(table));
  EXPECT_GE(nodeOf(table)->indexOfChild(row502), 0);

  // With assistive technology listening, each Close button names the
  // position it closes, and pressing it closes that one.
  if (bridgeOn()) {
    QAccessibleInterface* close = nullptr;
    ASSERT_TRUE(waitFor([&] {
      for (QAccessibleInterface* b : nodesUnder(table, QAccessible::Button))
        if (b->text(QAccessible::Name) == l().tradeActionClosePosition() && b->text(QAccessible::Description) == label)
          close = b;
      return close != nullptr;
    }));
    ASSERT_TRUE(close->actionInterface());
    EXPECT_TRUE(close->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  } else {
    ASSERT_FALSE(bridgeRequired()) << "the accessibility bridge did not come on";
  }

  // Selected by a press, as the table marks it.
  const int index = [&] {
    const auto& f = table->fields().rows;
    for (int i = 0; i < f.size(); ++i)
      if (f[i].key == QStringLiteral("pos-502")) return i;
    return -1;
  }();
  ASSERT_GE(index, 0);
  const QPoint at(40, int(table->rowTop(index) + table->heightOf(QkRowKind::position) / 2));
  QTest::mousePress(table, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(table, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(waitFor([&] { return row502->state().selected; }));

  QWidget* summary = app()->window()->findChild<QWidget*>(QStringLiteral("account-summary-line"));
  ASSERT_TRUE(summary);
  EXPECT_EQ(nodeOf(summary)->role(), QAccessible::Grouping);
  EXPECT_NE(nodeOf(summary)->text(QAccessible::Name), QStringLiteral("account-summary-line"));
  bool balance = false;
  walk(nodeOf(summary), [&](QAccessibleInterface* i) {
    balance = balance || i->text(QAccessible::Name).startsWith(l().summaryEquity() + QStringLiteral(" "));
  });
  EXPECT_TRUE(balance);

  QWidget* pill = app()->window()->findChild<QWidget*>(QStringLiteral("shell-account"));
  ASSERT_TRUE(pill);
  EXPECT_EQ(nodeOf(pill)->role(), QAccessible::Button);
  EXPECT_FALSE(nodeOf(pill)->text(QAccessible::Name).isEmpty());
}

// Journal rows are buttons with their selected state and their line as
// label; the notifications panel's title is a heading.
TEST_F(AccessibilityTradeRootTest, JournalRowsAreSelectableButtonsAndPanelTitlesAreHeadings) {
  ASSERT_TRUE(startWithRows());
  AppShell* s = shell();
  s->_selectToolboxTab(ToolboxTab::journal);
  JournalView* journal = nullptr;
  ASSERT_TRUE(waitFor([&] { return (journal = app()->window()->findChild<JournalView*>()) && journal->isVisible(); }));
  pump(40);
  auto* list = journal->findChild<QWidget*>(QStringLiteral("journal-list"));
  ASSERT_TRUE(list);
  QList<QAccessibleInterface*> rows = nodesUnder(list, QAccessible::Button);
  ASSERT_FALSE(rows.empty());
  QAccessibleInterface* first = rows.front();
  EXPECT_FALSE(first->text(QAccessible::Name).isEmpty());
  EXPECT_FALSE(first->state().selected);
  ASSERT_TRUE(first->actionInterface());
  first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  pump(20);
  EXPECT_TRUE(first->state().selected);
  EXPECT_EQ(journal->selection().size(), 1);

  s->_toggleNotifications();
  ASSERT_TRUE(waitFor([&] { return s->notificationsOpen(); }));
  pump(40);
  EXPECT_TRUE(namedUnder(app()->window(), QAccessible::Heading, l().shellNotifications()));
}

// A row's buttons are given their labels on every change of the table: a
// label given again must not be announced again (each would be read out).
TEST(AccessibilityKit, AnIconButtonGivenTheSameLabelAgainAnnouncesNothing) {
  if (!bridgeOn()) {
    ASSERT_FALSE(bridgeRequired()) << "the accessibility bridge did not come on";
    GTEST_SKIP() << "name events are sent only with the accessibility bridge on (Accessibility.OnAtSpi)";
  }
  static int names = 0;
  names = 0;
  const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
    if (e->type() == QAccessible::NameChanged) ++names;
  });
  QWidget host;
  auto* button = new QkIconButton(QkGlyph::close, QStringLiteral("Close position"), &host);
  host.show();
  names = 0;
  for (int i = 0; i < 3; ++i) button->setSemanticLabel(QStringLiteral("Close position"));
  EXPECT_EQ(names, 0);
  button->setSemanticLabel(QStringLiteral("Delete order"));
  EXPECT_EQ(names, 1);
  QAccessible::installUpdateHandler(previous);
}

}  // namespace
}  // namespace qk::test
