// Trading by keys through the app root and its shell: the keys a selected
// Market Watch row takes before the shell's bindings, and the whole road from
// a row to an order, its modify dialog and its close without a mouse.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "l10n/texts_at.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/market_watch_screen.h"
#include "qk_ui/components/qk_accessibility.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/result_card.h"
#include "qk_ui/components/trade_buttons.h"
#include "qk_ui/theme/qk_style_context.h"
#include "shell/panel_divider.h"
#include "shell/shell_regions.h"
#include "shell/shell_toolbar.h"
#include "shell/ticket_dock.h"
#include "support/root_app_fixture.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_positions.h"
#include "trade/changes/modify_dialog.h"
#include "trade/confirm/confirm_window.h"
#include "trade/positions_store.h"
#include "trade/ticket/order_ticket.h"
#include "trade/ticket/ticket_fields.h"
#include "trade/toolbox_trade.h"

namespace qk::test {
namespace {

// What the widget under test is, for failure messages.
std::string nameOf(const QWidget* w) {
  if (!w) return "nothing";
  QString out;
  for (const QWidget* p = w; p && out.size() < 160; p = p->parentWidget())
    out += QString::fromLatin1(p->metaObject()->className()) + u':' + p->objectName() + u' ';
  return out.toStdString();
}

class KeyboardTradingRootTest : public RootAppFixture {
 protected:
  // The demo broker's book over the session: orders fill, positions open,
  // change and close.
  void SetUp() override {
    RootAppFixture::SetUp();
    book.setSeeding(false);
    gateway.on(v0::ClientMessage::kLogin, [this](GatewayPeer& peer, const v0::ClientMessage&) {
      peer.send(loginAck());
      peer.send(fxSymbolList({"EURUSD", "GBPUSD", "USDJPY"}));
      v0::AccountUpdate figures;
      figures.set_account_id(1);
      figures.set_currency("USD");
      figures.set_balance(10'000'00000000);
      figures.set_equity(10'000'00000000);
      book.startSession(peer, 1, figures);
    });
  }

  void sendPrices() {
    if (!gateway.lastPeer()) return;
    gateway.lastPeer()->send(tickMessage(QStringLiteral("GBPUSD"), 127'000, 127'015, wallNowUs()));
    gateway.lastPeer()->send(tickMessage(QStringLiteral("EURUSD"), 108'000, 108'015, wallNowUs()));
  }

  GatewayOrders orders{gateway};
  GatewayPositions book{orders};

  AppShell* shell() const { return app() ? app()->findChild<AppShell*>() : nullptr; }

  // Starts the root in a shown, active window and waits for the Market Watch
  // listing the session's symbols.
  AppShell& startShell() {
    start();
    EXPECT_TRUE(waitFor([&] { return app() != nullptr; }));
    QWidget* top = app()->window();
    top->resize(1400, 900);
    top->show();
    top->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(top));
    EXPECT_TRUE(waitFor([&] { return shell() && shell()->layoutReady() && shell()->marketWatch(); }));
    MarketWatchScreen* mw = shell()->marketWatch();
    EXPECT_TRUE(waitFor([&] { return mw->listView().rows.size() == 3 && app()->watchlist().ready(); }));
    return *shell();
  }

  // A click on the row's symbol, press and release apart.
  void clickRow(const QString& symbol) {
    MarketWatchScreen* mw = shell()->marketWatch();
    ASSERT_TRUE(waitFor([&] { return mw->rowOf(symbol) && mw->rowOf(symbol)->isVisible(); })) << symbol.toStdString();
    DesktopQuoteRow* row = mw->rowOf(symbol);
    const QPoint at(120, row->height() / 2);
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, at);
    pump(5);
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, at);
    pump(20);
  }

  // A key to whatever has the focus, as the keyboard gives it.
  void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target) << "nothing has the focus";
    QTest::keyClick(target, Qt::Key(key), mods);
    pump(10);
  }

  OrderTicket* ticket() const {
    return shell() ? qobject_cast<OrderTicket*>(shell()->ticketDock().currentTicket()) : nullptr;
  }
  ToolboxTrade* trade() const { return app()->findChild<ToolboxTrade*>(); }

  // The keyboard focus ring around the focused control, read from the
  // window's pixels: the accent-text colour along the edge of the control,
  // of a frame just around it, of the ring the kit lays over it, or of the
  // row a focused table rings.
  bool ringShown(QWidget* focus) {
    if (!focus) return false;
    QWidget* window = focus->window();
    pump(20);
    const QImage shot = window->grab().toImage();
    const QRgb ring = QkStyleContext::qk(focus).color(QkColorRole::accentText).rgb();
    auto isRing = [&](QRgb c) {
      return qAbs(qRed(c) - qRed(ring)) < 48 && qAbs(qGreen(c) - qGreen(ring)) < 48 && qAbs(qBlue(c) - qBlue(ring)) < 48;
    };
    auto rectOf = [&](const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    auto ringed = [&](const QRect& box) {
      if (box.width() < 6 || box.height() < 6) return false;
      const QRect outer = box.adjusted(-4, -4, 4, 4).intersected(shot.rect());
      const QRect inner = box.adjusted(3, 3, -3, -3);
      int n = 0;
      for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
          if (!inner.contains(x, y) && isRing(shot.pixel(x, y))) ++n;
      return n >= box.width() + box.height();
    };
    const QRect own = rectOf(focus);
    QList<QRect> boxes{own};
    // A frame around the control (a field's box).
    int level = 0;
    for (QWidget* p = focus->parentWidget(); p && level < 2 && p != window; p = p->parentWidget(), ++level)
      if (p->width() * p->height() <= 4 * own.width() * own.height()) boxes << rectOf(p);
    // The kit's ring laid over it.
    for (QkFocusRing* r : window->findChildren<QkFocusRing*>())
      if (r->isVisible() && r->ringVisible() && rectOf(r).intersects(own)) boxes << rectOf(r).adjusted(1, 1, -1, -1);
    // A row inside a focused table.
    for (QWidget* c : focus->findChildren<QWidget*>())
      if (c->isVisible() && c->height() <= 60 && c->width() >= 100 && rectOf(c).intersects(own))
        boxes << rectOf(c).intersected(own);
    if (auto* table = focus->findChild<QkToolboxTable*>())
      for (const QRectF& f : table->focusFrames())
        boxes << QRect(table->mapTo(window, f.topLeft().toPoint()), f.size().toSize());
    for (const QRect& b : boxes)
      if (ringed(b)) return true;
    return false;
  }

  // A key pressed and, after what it set off has run, released to whatever
  // has the focus then, as the keyboard gives it.
  void pressApart(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target) << "nothing has the focus";
    QTest::keyPress(target, Qt::Key(key), mods);
    pump(20);
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now) << "nothing has the focus after the press";
    QTest::keyRelease(now, Qt::Key(key), mods);
    pump(10);
  }

  QkMenu* rowMenu() const { return trade() ? qobject_cast<QkMenu*>(trade()->menu()) : nullptr; }

  // Down arrows until the menu's highlight is on the row labelled `label`;
  // each press moves it by one row and the highlighted row is drawn apart
  // from the others.
  void arrowTo(QkMenu* menu, const QString& label) {
    ASSERT_TRUE(menu);
    int want = -1;
    for (int i = 0; i < menu->items().size(); ++i)
      if (menu->items()[i].label == label) want = i;
    ASSERT_GE(want, 0) << label.toStdString();
    for (int i = 0; i <= menu->items().size() && menu->highlighted() != want; ++i) {
      const std::optional<int> before = menu->highlighted();
      press(Qt::Key_Down);
      ASSERT_TRUE(menu->highlighted().has_value());
      EXPECT_NE(menu->highlighted(), before);
    }
    ASSERT_EQ(menu->highlighted(), want) << label.toStdString();
    EXPECT_TRUE(highlightShown(menu, want));
  }

  // The highlighted row of a menu drawn unlike its other rows.
  bool highlightShown(QkMenu* menu, int at) {
    pump(10);
    const QImage shot = menu->grab().toImage();
    auto background = [&](int i) {
      const QRect r(menu->rows()[i]->mapTo(menu, QPoint(0, 0)), menu->rows()[i]->size());
      return shot.pixel(r.left() + 4, r.center().y());
    };
    for (int i = 0; i < menu->rows().size(); ++i)
      if (i != at && background(i) == background(at)) return false;
    return menu->rows().size() > 1;
  }

  // Tab (or Shift+Tab) until `arrived` holds, at most `limit` presses; every
  // stop on the way shows its ring.
  bool tabTo(const std::function<bool(QWidget*)>& arrived, bool back = false, int limit = 60) {
    for (int i = 0; i < limit; ++i) {
      press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
      QWidget* f = QApplication::focusWidget();
      EXPECT_TRUE(ringShown(f)) << "no ring at " << nameOf(f);
      if (f && arrived(f)) return true;
    }
    return false;
  }
};

// F9, Enter and numpad Enter on a clicked row open the ticket for that row's
// symbol, not the shell's (the chart's, here the first listed) symbol; away
// from the table F9 stays the shell's.
TEST_F(KeyboardTradingRootTest, TicketKeysOnASelectedRowOpenTheRowsSymbol) {
  AppShell& s = startShell();
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
  } cases[] = {
      {"F9", Qt::Key_F9, Qt::NoModifier},
      {"Enter", Qt::Key_Return, Qt::NoModifier},
      {"numpad Enter", Qt::Key_Enter, Qt::KeypadModifier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clickRow(QStringLiteral("GBPUSD"));
    ASSERT_EQ(s.marketWatch()->state().selected(), QStringLiteral("GBPUSD"));
    press(c.key, c.mods);
    ASSERT_TRUE(waitFor([&] { return ticket() && s.ticketDock().isOpen(); }));
    EXPECT_EQ(ticket()->symbol(), QStringLiteral("GBPUSD"));
    s.ticketDock().close();
    ASSERT_TRUE(waitFor([&] { return !s.ticketDock().holdsTicket(); }));
  }
  // Elsewhere F9 is the shell's new order.
  s.windowFocus()->setFocus(Qt::OtherFocusReason);
  pump(10);
  press(Qt::Key_F9);
  ASSERT_TRUE(waitFor([&] { return ticket() && s.ticketDock().isOpen(); }));
  EXPECT_EQ(ticket()->symbol(), QStringLiteral("EURUSD"));
}

// The whole road without a mouse but for the first click: F9 on the row,
// volume, stop loss and take profit typed, Tab to Buy, Enter; the filled
// ticket left by Escape gives the focus back to the row; Tab to the Trade
// tab; its row menu by Shift+F10 and Escape; the menu again, the arrows to
// Modify and Enter, a new stop loss typed and sent, Escape; the menu, the
// arrows to Close and Enter, Enter in the close window; and Settings and
// Escape: each gives the focus back to where it began.
TEST_F(KeyboardTradingRootTest, TradingByKeysFromARowToAClosedPosition) {
  AppShell& s = startShell();
  MarketWatchScreen* mw = s.marketWatch();
  sendPrices();
  clickRow(QStringLiteral("GBPUSD"));
  ASSERT_TRUE(mw->table()->hasFocus());

  // F9: the ticket opens on the row's symbol with the volume ready to type.
  press(Qt::Key_F9);
  ASSERT_TRUE(waitFor([&] { return ticket() && ticket()->isVisible(); }));
  OrderTicket* t = ticket();
  EXPECT_EQ(t->symbol(), QStringLiteral("GBPUSD"));
  ASSERT_TRUE(waitFor([&] { return t->isAncestorOf(QApplication::focusWidget()); }));
  ASSERT_TRUE(waitFor([&] {
    DockedTicketPanel* dock = s.regions()->dockedTicket();
    return dock && !dock->isSliding() && dock->shownWidth() == DockedTicketPanel::kWidth;
  }));
  sendPrices();
  ASSERT_TRUE(waitFor([&] { return !t->reason(); }));
  QWidget* volume = QApplication::focusWidget();
  EXPECT_TRUE(ringShown(volume)) << nameOf(volume);
  QTest::keyClicks(volume, QStringLiteral("0.20"));
  press(Qt::Key_Tab);
  QWidget* sl = QApplication::focusWidget();
  ASSERT_TRUE(t->slField()->isAncestorOf(sl)) << nameOf(sl);
  EXPECT_TRUE(ringShown(sl));
  QTest::keyClicks(sl, QStringLiteral("1.26500"));
  press(Qt::Key_Tab);
  QWidget* tp = QApplication::focusWidget();
  EXPECT_TRUE(ringShown(tp)) << nameOf(tp);
  QTest::keyClicks(tp, QStringLiteral("1.28000"));
  EXPECT_EQ(t->volume(), 2000);

  // Tab on round the window to Buy; Enter sends.
  QWidget* buy = t->tileButton(v0::SIDE_BUY);
  ASSERT_TRUE(tabTo([&](QWidget* f) { return f == buy; }));
  EXPECT_TRUE(t->tile(v0::SIDE_BUY)->content().focused);
  sendPrices();
  press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(v0::ClientMessage::kNewOrder) == 1; }));
  const v0::NewOrder sent = gateway.receivedOf(v0::ClientMessage::kNewOrder).front().new_order();
  EXPECT_EQ(sent.symbol(), "GBPUSD");
  EXPECT_EQ(sent.side(), v0::SIDE_BUY);
  EXPECT_EQ(sent.volume(), 2000);
  EXPECT_EQ(sent.sl(), 126'500);
  EXPECT_EQ(sent.tp(), 128'000);
  // Confirmed: the ticket shows the fill.
  ASSERT_TRUE(waitFor([&] { return t->resultCard() && t->resultCard()->kind() == QkResultKind::filled; }));

  // Escape: the ticket closes and the row's table has the focus again.
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !s.ticketDock().isOpen(); }));
  EXPECT_TRUE(mw->table()->hasFocus()) << nameOf(QApplication::focusWidget());
  EXPECT_TRUE(mw->focusRingShown());

  // Tab to the Trade tab: its new position is the current row.
  ToolboxTrade* tab = trade();
  ASSERT_TRUE(tab);
  auto positionRows = [&] {
    int n = 0;
    for (const auto& r : tab->table()->fields().rows) n += r.kind == QkRowKind::position;
    return n;
  };
  ASSERT_TRUE(waitFor([&] { return positionRows() == 1; })) << positionRows();
  ASSERT_TRUE(tabTo([&](QWidget* f) { return f == tab; }));
  ASSERT_TRUE(tab->selectedKey().has_value());

  // Shift+F10: the row menu under the row takes the keys; Escape closes it
  // and the row has the focus again.
  press(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(waitFor([&] { return rowMenu() && rowMenu()->isVisible(); }));
  const QRect row(tab->table()->mapToGlobal(QPoint(0, int(tab->table()->rowTop(0)))),
                  QSize(tab->table()->width(), int(tab->table()->heightOf(QkRowKind::position))));
  EXPECT_NEAR(rowMenu()->mapToGlobal(QPoint(0, 0)).y(), row.bottom(), 4);
  ASSERT_TRUE(waitFor([&] { return rowMenu()->hasFocus(); })) << nameOf(QApplication::focusWidget());
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !rowMenu() || !rowMenu()->isVisible(); }));
  ASSERT_TRUE(waitFor([&] { return tab->hasFocus(); })) << nameOf(QApplication::focusWidget());
  EXPECT_TRUE(ringShown(tab));

  // Shift+F10 again, the arrows to Modify, Enter: the modify dialog, which
  // the Enter's release does not send.
  press(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(waitFor([&] { return rowMenu() && rowMenu()->hasFocus(); })) << nameOf(QApplication::focusWidget());
  arrowTo(rowMenu(), textsAt(tab).tradeActionModify());
  pressApart(Qt::Key_Return);
  QkRouteStack* routes = QkRouteStack::of(app()->window());
  ASSERT_TRUE(waitFor([&] { return routes->top() && routes->top()->findChild<ModifyDialog*>(); }));
  ModifyDialog* modify = routes->top()->findChild<ModifyDialog*>();
  EXPECT_TRUE(!tab->menu() || !tab->menu()->isVisible());
  ASSERT_TRUE(waitFor([&] { return routes->top()->isAncestorOf(QApplication::focusWidget()) ||
                                   routes->top() == QApplication::focusWidget(); }));
  ASSERT_TRUE(waitFor([&] { return routes->top()->motion() == QkRoute::Motion::open; }));
  EXPECT_EQ(gateway.countOf(v0::ClientMessage::kModifyPosition), 0);

  // Tab to the stop loss, type a new one, Enter sends it; Escape closes the
  // dialog with the focus back on the row.
  ASSERT_TRUE(tabTo([&](QWidget* f) { return modify->slField()->isAncestorOf(f); }, false, 20));
  press(Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.26600"));
  pump(10);
  ASSERT_EQ(modify->sl(), 126'600);
  ASSERT_TRUE(modify->canSend());
  sendPrices();
  pressApart(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(v0::ClientMessage::kModifyPosition) == 1; }));
  EXPECT_EQ(gateway.receivedOf(v0::ClientMessage::kModifyPosition).front().modify_position().sl(), 126'600);
  // The terminal's position holds the new stop loss.
  ASSERT_TRUE(waitFor([&] {
    const PositionsViewPtr view = app()->positions().view().value();
    if (!view) return false;
    for (const auto& d : view->positions)
      if (d && d->position->sl() == 126'600) return true;
    return false;
  }));
  ASSERT_TRUE(QApplication::focusWidget());
  EXPECT_TRUE(routes->top()->isAncestorOf(QApplication::focusWidget()) ||
              routes->top() == QApplication::focusWidget())
      << nameOf(QApplication::focusWidget());
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !routes->top(); }));
  ASSERT_TRUE(waitFor([&] { return !app()->window()->findChild<ModifyDialog*>(); }));
  EXPECT_TRUE(tab->hasFocus()) << nameOf(QApplication::focusWidget());
  EXPECT_TRUE(ringShown(tab));

  // Shift+F10, the arrows to Close, Enter: the close window takes the focus;
  // Enter there sends the close.
  press(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(waitFor([&] { return rowMenu() && rowMenu()->hasFocus(); })) << nameOf(QApplication::focusWidget());
  arrowTo(rowMenu(), textsAt(tab).tradeActionClose());
  pressApart(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return app()->window()->findChild<ConfirmWindow*>() != nullptr; }));
  QPointer<ConfirmWindow> close = app()->window()->findChild<ConfirmWindow*>();
  ASSERT_TRUE(waitFor([&] { return close->sendButton() && close->sendButton()->hasFocus(); }))
      << nameOf(QApplication::focusWidget());
  EXPECT_TRUE(ringShown(close->sendButton()));
  EXPECT_EQ(gateway.countOf(v0::ClientMessage::kClosePosition), 0);
  sendPrices();
  // Armed after its short guard time.
  ASSERT_TRUE(waitFor([&] { return close->canPress(); }));
  pressApart(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(v0::ClientMessage::kClosePosition) == 1; }));
  ASSERT_TRUE(waitFor([&] { return positionRows() == 0; }));
  if (close && close->isVisible()) press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !close || !close->isVisible(); }));
  EXPECT_TRUE(waitFor([&] { return tab->hasFocus(); })) << nameOf(QApplication::focusWidget());

  // Settings by Ctrl+, and Escape: back on the Trade tab.
  press(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return s.settingsSection().has_value(); }));
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !s.settingsSection().has_value(); }));
  EXPECT_TRUE(tab->hasFocus()) << nameOf(QApplication::focusWidget());
}

// Tab walks every control of the window once, ringing each, and never
// stops on the window itself or a scroll area; the two panel dividers are
// stops of their own (the arrow keys resize them); the toolbar is a stop per
// control; Shift+Tab walks the same stops exactly back.
TEST_F(KeyboardTradingRootTest, TabVisitsEveryStopWithItsRingAndShiftTabWalksThemBack) {
  AppShell& s = startShell();
  MarketWatchScreen* mw = s.marketWatch();
  sendPrices();
  clickRow(QStringLiteral("GBPUSD"));
  press(Qt::Key_F9);
  ASSERT_TRUE(waitFor([&] { return ticket() && ticket()->isVisible(); }));
  mw->table()->setFocus(Qt::TabFocusReason);
  pump(10);

  QList<QWidget*> stops;
  for (int i = 0; i < 80; ++i) {
    press(Qt::Key_Tab);
    QWidget* f = QApplication::focusWidget();
    ASSERT_TRUE(f);
    if (f == mw->table()) break;
    stops << f;
    EXPECT_TRUE(ringShown(f)) << "no ring at " << nameOf(f);
    EXPECT_NE(f, s.windowFocus());
    EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(f)) << nameOf(f);
  }
  ASSERT_EQ(QApplication::focusWidget(), mw->table()) << "Tab came round to the table";
  int inToolbar = 0;
  for (QWidget* w : stops) inToolbar += s.toolbar()->isAncestorOf(w);
  EXPECT_GE(inToolbar, 3) << "new order and the order-sending styles";
  EXPECT_TRUE(stops.contains(ticket()->tileButton(v0::SIDE_SELL)));
  EXPECT_TRUE(stops.contains(ticket()->tileButton(v0::SIDE_BUY)));
  for (const char* key : {"market-watch-divider", "toolbox-divider"}) {
    auto* divider = s.findChild<PanelDivider*>(QString::fromLatin1(key));
    ASSERT_TRUE(divider) << key;
    EXPECT_TRUE(stops.contains(divider)) << key;
  }

  QList<QWidget*> back;
  for (qsizetype i = 0; i < stops.size(); ++i) {
    press(Qt::Key_Tab, Qt::ShiftModifier);
    back.prepend(QApplication::focusWidget());
  }
  EXPECT_EQ(back, stops);
  press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), mw->table());
}

// A pointer press on a toolbox tab, an order-sending style or a divider acts
// but takes no focus, so no ring stays on the control the mouse used, as with
// the kit's buttons; Tab still stops at each of them.
TEST_F(KeyboardTradingRootTest, APointerPressOnAShellControlLeavesNoRing) {
  AppShell& s = startShell();
  sendPrices();
  QWidget* window = s.window();
  auto rectIn = [&](const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
  // The kit's ring laid over the control, or the line a focused divider draws.
  auto ringOn = [&](QWidget* w) {
    pump(20);
    for (QkFocusRing* r : window->findChildren<QkFocusRing*>())
      if (r->isVisible() && r->ringVisible() && rectIn(r).intersects(rectIn(w))) return true;
    return qobject_cast<PanelDivider*>(w) && ringShown(w);
  };
  for (const char* key : {"toolbox-tab-history", "toolbox-tab-trade", "toolbar-order-style-confirm",
                          "toolbar-order-style-ticket", "market-watch-divider", "toolbox-divider"}) {
    clickRow(QStringLiteral("GBPUSD"));
    auto* w = s.findChild<QWidget*>(QString::fromLatin1(key));
    ASSERT_TRUE(w && w->isVisible()) << key;
    ASSERT_TRUE(w->focusPolicy() & Qt::TabFocus) << key << " is a Tab stop";
    const QPoint at = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    pump(5);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
    pump(20);
    EXPECT_FALSE(w->hasFocus()) << key;
    EXPECT_TRUE(QApplication::focusWidget()) << key << ": the keys stay in the window";
    EXPECT_FALSE(ringOn(w)) << key;
  }
  // The presses acted: the last tab pressed is the one shown.
  auto* trade = s.findChild<QWidget*>(QStringLiteral("toolbox-tab-trade"));
  EXPECT_TRUE(trade->property(kQkSelected).toBool());
}

// On a short window the ticket floats over the chart and scrolls, its body
// fading at the edge where more lies below; away from that edge the ticket
// shows at full strength, as the ticket itself draws it.
TEST_F(KeyboardTradingRootTest, TheFloatingTicketOnAShortWindowIsNotDimmed) {
  AppShell& s = startShell();
  app()->window()->resize(1024, 768);
  pump(50);
  sendPrices();
  clickRow(QStringLiteral("EURUSD"));
  press(Qt::Key_F9);
  ASSERT_TRUE(waitFor([&] { return ticket() && ticket()->isVisible(); }));
  auto* floating = s.findChild<QWidget*>(QStringLiteral("ticket-floating"));
  ASSERT_TRUE(floating && floating->isVisible()) << "the ticket floats at this size";
  auto* fadeEnd = s.findChild<QWidget*>(QStringLiteral("ticket-floating-body-fade-end"));
  ASSERT_TRUE(waitFor([&] { return fadeEnd && fadeEnd->isVisible(); })) << "the body scrolls and fades below";
  pump(400);  // the ticket's tiles have their prices and rest

  QWidget* window = s.window();
  for (v0::Side side : {v0::SIDE_SELL, v0::SIDE_BUY}) {
    QWidget* tile = ticket()->tileButton(side);
    ASSERT_TRUE(tile && tile->isVisible());
    const QImage own = tile->grab().toImage();
    const QImage shown = window->grab(QRect(tile->mapTo(window, QPoint(0, 0)), tile->size())).toImage();
    ASSERT_EQ(own.size(), shown.size());
    // Points on the tile's own colour, clear of its texts and corners.
    for (QPoint at : {QPoint(own.width() / 2, own.height() - 6), QPoint(14, own.height() - 6)}) {
      const QColor a = own.pixelColor(at);
      const QColor b = shown.pixelColor(at);
      EXPECT_LE(std::max({qAbs(a.red() - b.red()), qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())}), 6)
          << "side " << int(side) << " at " << at.x() << "," << at.y() << ": drawn " << a.name().toStdString()
          << ", shown " << b.name().toStdString();
    }
  }
}

// Settings closed by Escape or by its close control gives the focus back to
// the control that had it when Settings opened, and the next keys act there.
TEST_F(KeyboardTradingRootTest, ClosingSettingsGivesTheFocusBack) {
  AppShell& s = startShell();
  MarketWatchScreen* mw = s.marketWatch();
  clickRow(QStringLiteral("EURUSD"));
  ASSERT_TRUE(mw->table()->hasFocus());
  const struct {
    const char* name;
    bool byControl;
  } cases[] = {{"Escape", false}, {"close control", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    press(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return s.settingsSection().has_value(); }));
    EXPECT_FALSE(mw->table()->isVisible());
    if (c.byControl) {
      QWidget* close = app()->findChild<QWidget*>(QStringLiteral("settings-close"));
      ASSERT_TRUE(close);
      QTest::mousePress(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
      pump(5);
      QTest::mouseRelease(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
    } else {
      press(Qt::Key_Escape);
    }
    ASSERT_TRUE(waitFor([&] { return !s.settingsSection().has_value(); }));
    pump(20);
    EXPECT_TRUE(mw->table()->hasFocus()) << nameOf(QApplication::focusWidget());
    // The next key is the table's.
    const auto before = mw->state().selected();
    press(Qt::Key_Down);
    EXPECT_NE(mw->state().selected(), before);
    press(Qt::Key_Up);
  }
}

}  // namespace
}  // namespace qk::test
