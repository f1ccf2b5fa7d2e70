// Trading by keys through the app root and its shell: the keys a selected
// Market Watch row takes before the shell's bindings, and the whole road from
// a row to an order, its modify dialog and its close without a mouse.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app_shell.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/market_watch_screen.h"
#include "qk_ui/components/qk_focus_ring.h"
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

}  // namespace
}  // namespace qk::test
