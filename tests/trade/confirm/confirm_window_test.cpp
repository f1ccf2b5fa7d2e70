/*
 * Drives the confirmation window from opening to outcome, for new orders and, in the derived
 * fixture, for closing a position. The usual path is to connect, open the window, arm it, press
 * Send or Enter, and then compare the phase, the texts and the messages the gateway received.
 * Replies are scripted or held back before the press. Time is moved by hand: the window's clock
 * drives arming, the idle pause, announcements and toasts, frames are run one at a time, and a
 * separate outbox clock drives the status of a sent order. Messages cross a connection, so their
 * effects are waited for.
 */
#include <QAccessible>
#include <QPointer>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include "qk_ui/components/qk_tag.h"
#include "core/frame_clock.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_routes.h"
#include "trade/confirm/confirm_price_cell.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "support/qt_wait.h"
#include "trade/confirm/close_parts.h"
#include "trade/confirm/send_press_listener.h"
#include "trade/confirm/show_confirm_window.h"
#include "trade/ticket/quick_orders.h"
#include "trade/ticket/quick_toast.h"
#include "trade/ticket/ticket_fixture.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;
using Phase = ConfirmWindow::Phase;

// Everything the window is given by pointer, such as the clock, the frames and the lifecycle,
// belongs to the fixture and has to outlive the window.
class ConfirmWindowTest : public TicketFixture {
 protected:
  void TearDown() override {
    // Closed before the base fixture goes, because the window still points to the connection's
    // state and the outbox; the event loop then runs what the close has queued.
    if (auto h = openConfirmWindow()) h->close();
    QCoreApplication::processEvents();
    TicketFixture::TearDown();
  }

  // Prices are integers in the symbol's last digit: with 5 digits, 108'015 reads 1.08015.
  QuotePtr quoteOf(int64_t bid, int64_t ask, bool stale = false) {
    Quote q;
    q.symbol = QStringLiteral("EURUSD");
    q.digits = 5;
    q.bid = bid;
    q.ask = ask;
    q.stale = stale;
    return makeQuote(q);
  }

  // Default arguments for a buy of 0.10 lots (1000 units) at 1.08000 / 1.08015, with no symbol
  // specification. A test changes the returned copy before opening.
  ConfirmArgs args(v0::Side side = v0::SIDE_BUY) {
    // A root made earlier is kept, so a test that wants another language calls makeRoot first.
    if (!root) {
      makeRoot({1000, 700});
      root->show();
      // Focus tests need this: QApplication::focusWidget() reports a widget only in the active
      // window.
      QApplication::setActiveWindow(root);
    }
    ConfirmArgs a;
    a.context = root;
    // The anchor is given in screen coordinates, not in those of the root.
    a.anchor = QRect(root->mapToGlobal(QPoint(500, 100)), QSize(40, 20));
    a.messages = serverMessagesOf(*conn);
    a.outbox = outbox.get();
    a.policy = &conn->priceDelayPolicy();
    a.pricesDelayed = &conn->pricesDelayed();
    a.session = &conn->state();
    a.side = side;
    a.brief = eurusd();
    a.volume = 1000;
    a.quote = quoteOf(108'000, 108'015);
    a.clock = &winClock;
    a.frames = &frames;
    a.lifecycle = &life;
    return a;
  }

  // Opening replaces a window that is already open, so an earlier pointer must not be used after a
  // second call.
  ConfirmWindow* open(ConfirmArgs a) {
    showConfirmWindow(std::move(a));
    return openConfirmWindowWidget();
  }

  // The phone form: a sheet sliding in.
  ConfirmWindow* openSheet() {
    ConfirmArgs a = args();
    a.phone = true;
    return open(std::move(a));
  }

  // The next order or close is answered with a requote.
  void scriptRequote() {
    OrderStep requote = OrderStep::report(v0::ORDER_STATUS_REJECTED);
    requote.rejectCode = v0::REJECT_CODE_REQUOTE;
    orders.script({requote});
  }

  // The first frame, then the 250 ms of arming.
  void arm() {
    frames.runFrame();
    // The first frame takes the focus and speaks the opening sentence; only the second starts the
    // arming, so the 250 ms must come after both.
    frames.runFrame();
    winClock.advance(250ms);
    QCoreApplication::processEvents();
  }

  // Sent straight to the given widget and handled before the call returns, so the caller can check
  // the phase on its next line. The repeat flag marks the key events of a key held down.
  void key(QWidget* to, int k, QEvent::Type type = QEvent::KeyPress, bool repeat = false) {
    QKeyEvent e(type, k, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(to, &e);
  }

  // The point is worked out from where the button is now. A second call after a layout change
  // therefore follows the button, which a real pointer would not do; realClick covers that case.
  PressEvent at(ConfirmWindow* w, bool inside = true, int pointer = 0, Qt::MouseButtons b = Qt::LeftButton) {
    QWidget* s = w->sendButton();
    const QPoint p = inside ? s->mapToGlobal(s->rect().center()) : s->mapToGlobal(QPoint(-50, -50));
    return PressEvent{pointer, PressPointerKind::mouse, QPointF(p), b, 0};
  }

  // A pointer is released where it was pressed (or outside).
  void click(ConfirmWindow* w, bool releaseInside = true) {
    // Calls the window's own press handlers and so goes past the listener on the button, with its
    // slop and pointer tracking.
    const PressEvent press = at(w);
    w->_down(press);
    w->_up(releaseInside ? press : at(w, false));
  }

  // What a real pointer meets: the send button and the window on screen.
  struct Seen {
    // Compared as a whole, so a shift or a new size of any of the three rectangles counts as a
    // movement.
    QRect button;
    QRect window;
    QRect frame;
    bool operator==(const Seen&) const = default;
  };
  // Lets a failed comparison print the rectangles in readable form.
  friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
    const auto r = [&](const char* n, QRect q) { os << n << ' ' << q.x() << ',' << q.y() << ' ' << q.width() << 'x' << q.height() << ' '; };
    r("button", s.button);
    r("window", s.window);
    r("frame", s.frame);
    return os;
  }
  static Seen seen(ConfirmWindow* w) {
    QWidget* send = w->findChild<SendPressListener*>(QStringLiteral("confirm-send-press"));
    QWidget* frame = w->parentWidget();
    return Seen{QRect(send->mapToGlobal(QPoint()), send->size()), QRect(w->mapToGlobal(QPoint()), w->size()),
                QRect(frame->mapToGlobal(QPoint()), frame->size())};
  }

  // A real mouse click on Send: pressed at the button's centre, every queued
  // layout and repaint run, `during` (ticks…), then released at the same
  // point of the screen. Gives what was seen at the press and at the release.
  std::pair<Seen, Seen> realClick(ConfirmWindow* w, const std::function<void()>& during = {}) {
    auto* send = w->findChild<SendPressListener*>(QStringLiteral("confirm-send-press"));
    // Kept as a point of the screen and mapped back to the button for the release. If the layout
    // moves the button in between, the release still happens where the pointer is.
    const QPoint at = send->mapToGlobal(send->rect().center());
    const Seen before = seen(w);
    QTest::mousePress(send, Qt::LeftButton, {}, send->mapFromGlobal(at));
    const Seen pressed = seen(w);
    EXPECT_EQ(pressed, before) << "at the press";
    QCoreApplication::processEvents();
    if (during) during();
    QCoreApplication::processEvents();
    const Seen held = seen(w);
    QTest::mouseRelease(send, Qt::LeftButton, {}, send->mapFromGlobal(at));
    return {before, held};
  }

  // Goes over the connection like a server tick and returns once the counter has moved. It depends
  // on countTicks having been called; without it the counter stands still and the wait runs out.
  void tick(int64_t bid, int64_t ask, bool stale = false) {
    auto m = tickMessage(QStringLiteral("EURUSD"), bid, ask, wallNowUs());
    m.mutable_tick()->set_stale(stale);
    const int before = ticks;
    peer().send(m);
    ASSERT_TRUE(waitFor([&] { return ticks > before; }));
  }

  void countTicks() {
    // There is one slot for the subscription, so a test that subscribes for its own purpose uses
    // this slot instead of counting ticks.
    unsubscribe = serverMessagesOf(*conn)([this](const v0::ServerMessage& m) {
      if (m.has_tick()) ++ticks;
    });
  }

  // A line is found by its object name and its text by the same name with "-text" added. An empty
  // result means that the line is absent or has no text, which is how tests check that a line is
  // shown.
  QString textOf(ConfirmWindow* w, const char* key) {
    auto* line = w->findChild<QWidget*>(QString::fromLatin1(key));
    if (!line || line->objectName().isEmpty()) return {};
    auto* text = line->findChild<QkTextView*>(QString::fromLatin1(key) + QStringLiteral("-text"));
    return text ? text->plainText() : QString();
  }

  // Not a gtest hook: each test that subscribed calls it at its end, as the handler refers to the
  // test's own data.
  void TearDownTicks() {
    if (unsubscribe) unsubscribe();
  }

  // Stands still until a test advances it. It is declared before the frame clock, which is built
  // from it; members are initialised in the order of their declaration.
  VirtualClock winClock;
  FrameClock frames{winClock, false};
  FakeLifecycle life;
  // Ticks seen by the subscription; tick() compares it with its value before sending.
  int ticks = 0;
  std::function<void()> unsubscribe;
};

TEST_F(ConfirmWindowTest, ArmsAfterTheFirstFrameAndAQuarterSecond) {
  openConnected();
  ConfirmWindow* w = open(args());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->canPress());
  frames.runFrame();  // the first frame: focus, announcement
  frames.runFrame();  // arming starts
  winClock.advance(249ms);
  EXPECT_FALSE(w->canPress());
  // One millisecond early, Enter has no effect and is not remembered: the phase is still ready.
  key(w->sendButton(), Qt::Key_Return);
  EXPECT_EQ(w->phase(), Phase::ready);
  winClock.advance(1ms);
  EXPECT_TRUE(w->canPress());
  // A volume of 1000 reads 0.10 lots, and a buy speaks the ask.
  EXPECT_TRUE(ConfirmAnnouncements::recorded().last().startsWith(QStringLiteral("Buy 0.10 lots EURUSD. Ask 1.08015.")));
}

TEST_F(ConfirmWindowTest, TheSheetArmsOnlyAfterItsEntryAnimation) {
  openConnected();
  ConfirmWindow* w = openSheet();
  ASSERT_NE(w, nullptr);
  // The window's parent is the route that slides it in, and its motion tells when the sheet has
  // come to rest.
  auto* route = qobject_cast<QkRoute*>(w->parentWidget());
  ASSERT_NE(route, nullptr);
  ASSERT_EQ(route->motion(), QkRoute::Motion::entering);
  // These frames and 250 ms fall within the slide and do not count. Arming starts over once the
  // sheet is open, which is why arm() has to be called a second time.
  arm();
  EXPECT_FALSE(w->settled());
  EXPECT_FALSE(w->canPress()) << "still sliding in";
  ASSERT_TRUE(waitFor([&] { return route->motion() == QkRoute::Motion::open; }));
  EXPECT_TRUE(w->settled());
  EXPECT_FALSE(w->canPress());
  arm();
  EXPECT_TRUE(w->canPress());
}

// A line that comes grows the sheet upward: it stays on the bottom edge.
TEST_F(ConfirmWindowTest, TheSheetGrowsUpwardWhenALineComes) {
  openConnected();
  ConfirmWindow* w = openSheet();
  ASSERT_NE(w, nullptr);
  auto* route = qobject_cast<QkRoute*>(w->parentWidget());
  ASSERT_NE(route, nullptr);
  ASSERT_TRUE(waitFor([&] { return route->motion() == QkRoute::Motion::open; }));
  arm();
  // The bottom edge is the fixed point: the extra height must show as a higher top edge.
  const int bottom = route->rect().bottom();
  ASSERT_EQ(w->geometry().bottom(), bottom);
  const int before = w->height();
  scriptRequote();
  // The requote brings the window back to ready with one more line of text, which makes it taller.
  click(w);
  ASSERT_TRUE(waitFor([&] { return w->requotes() == 1; }));
  QCoreApplication::processEvents();
  EXPECT_GT(w->height(), before) << "the requote line";
  // The sheet takes the full height its content asks for at this width, so the new line is not cut
  // off.
  EXPECT_EQ(w->height(), w->heightForWidth(w->width()));
  EXPECT_EQ(w->geometry().bottom(), bottom);
}

TEST_F(ConfirmWindowTest, ANewLivePriceFlashesAndAStaleOneDoesNot) {
  openConnected();
  countTicks();
  ConfirmWindow* w = open(args());
  arm();
  auto* cell = w->findChild<ConfirmPriceCell*>(QStringLiteral("confirm-price-value"));
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(cell->flashing()) << "the first price is not a change";
  // Both sides rise by 10 points, so the cell marks the change as up.
  tick(108'010, 108'025);
  EXPECT_TRUE(cell->flashing());
  EXPECT_EQ(cell->tick(), QkTick::up);
  auto* tag = w->findChild<QkTag*>(QStringLiteral("confirm-price-tag"));
  ASSERT_NE(tag, nullptr);
  EXPECT_FALSE(tag->isVisible()) << "no tag on a live price";
  // The price moves here too; it is the stale mark that holds back the flash.
  tick(108'012, 108'027, true);
  EXPECT_FALSE(cell->flashing()) << "a stale price does not flash";
  // The kit's warning tag with its icon says how old the price is; no price is spoken.
  EXPECT_TRUE(tag->isVisible());
  EXPECT_TRUE(tag->spec().text.startsWith(QStringLiteral("Stale "))) << tag->spec().text.toStdString();
  EXPECT_EQ(tag->spec().tone, QkTagTone::warning);
  EXPECT_TRUE(tag->spec().icon.has_value());
  // The description normally speaks the price, so it is emptied while the price is stale.
  EXPECT_EQ(w->sendButton()->accessibleDescription(), QString());
  TearDownTicks();
}

TEST_F(ConfirmWindowTest, AnEighteenDigitPriceKeepsTheSpreadOnOneLine) {
  openConnected();
  ConfirmArgs a = args();
  a.brief.set_digits(18);
  Quote q;
  q.symbol = QStringLiteral("EURUSD");
  q.digits = 18;
  // The largest digits that still fit: the ask comes to about 1.0001e18, within the 9.2e18 of a
  // signed 64-bit integer. The spread shown is ask minus bid, 123456789012345 points.
  q.bid = 1'000'000'000'000'000'000LL;
  q.ask = q.bid + 123'456'789'012'345LL;
  a.quote = makeQuote(q);
  ConfirmWindow* w = open(std::move(a));
  arm();
  auto* spread = w->findChild<QkTextView*>(QStringLiteral("confirm-price-right"));
  ASSERT_NE(spread, nullptr);
  EXPECT_EQ(spread->plainText(), QStringLiteral("123456789012345"));
  // Both checks are needed: enough width for the unbroken text, and a height under two lines to
  // show that it did not wrap.
  EXPECT_GE(spread->width(), int(spread->naturalWidth()));
  EXPECT_LT(spread->height(), 2 * spread->lineHeight()) << "drawn on one line";
}

TEST_F(ConfirmWindowTest, EnterKeysAsATable) {
  openConnected();
  struct Row {
    const char* name;
    QEvent::Type type;
    bool repeat;
    bool focusSend;
    bool awake;
    bool sends;
  };
  // Of these rows only the first sends: a first key-down, with the focus on Send and the window
  // awake.
  const Row rows[] = {
      {"key-down with send focus", QEvent::KeyPress, false, true, true, true},
      {"repeat", QEvent::KeyPress, true, true, true, false},
      {"release", QEvent::KeyRelease, false, true, true, false},
      {"focus elsewhere", QEvent::KeyPress, false, false, true, false},
      {"asleep", QEvent::KeyPress, false, true, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // With the reply held back a sent order cannot finish, so a phase other than ready shows that
    // Enter has sent.
    orders.hold(true);
    ConfirmWindow* w = open(args());
    arm();
    // A second widget that can take the focus away from Send. It is deleted at the end of the row,
    // so the next row starts without it.
    auto* other = new QLineEdit(root);
    other->show();
    if (r.focusSend) w->sendButton()->setFocus();
    else other->setFocus();
    // The idle time is let pass after arming, so the window falls asleep from an armed state.
    if (!r.awake) winClock.advance(ConfirmWindow::kIdle);
    EXPECT_EQ(w->awake(), r.awake);
    // Goes to the widget that has the focus, as a real key would, and not always to the button.
    key(QApplication::focusWidget(), Qt::Key_Return, r.type, r.repeat);
    EXPECT_EQ(w->phase() != Phase::ready, r.sends);
    if (auto h = openConfirmWindow()) h->close();
    delete other;
    QCoreApplication::processEvents();
  }
}

// Space is swallowed with the send focus, other keys keep the window awake
// and pass on, Escape closes on key-down only.
TEST_F(ConfirmWindowTest, SpaceIsSwallowedOtherKeysKeepItAwakeEscapeCloses) {
  openConnected();
  orders.hold(true);
  ConfirmWindow* w = open(args());
  arm();
  w->sendButton()->setFocus();
  const auto press = [&](int k, bool repeat = false) {
    // A key event starts out accepted, so false here means that the window chose to let the key
    // pass on.
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(w->sendButton(), &e);
    return e.isAccepted();
  };
  EXPECT_TRUE(press(Qt::Key_Space));
  EXPECT_EQ(w->phase(), Phase::ready) << "Space does not send";
  // 29 s, then a key, then another 29 s: 58 s have gone by in all, but only 29 s since the key, so
  // the window is awake. One more second completes the 30.
  winClock.advance(ConfirmWindow::kIdle - 1s);
  EXPECT_FALSE(press(Qt::Key_A));
  winClock.advance(ConfirmWindow::kIdle - 1s);
  EXPECT_TRUE(w->awake()) << "a key restarts the 30 s";
  winClock.advance(1s);
  EXPECT_FALSE(w->awake());
  // Accepted although it does nothing, so a held Escape does not travel on to whatever lies behind
  // the window.
  EXPECT_TRUE(press(Qt::Key_Escape, true));
  EXPECT_NE(openConfirmWindow(), nullptr) << "a repeated Escape does nothing";
  EXPECT_TRUE(press(Qt::Key_Escape));
  EXPECT_EQ(openConfirmWindow(), nullptr);
}

TEST_F(ConfirmWindowTest, AHeldEnterSendsOnceAtTheLivePrice) {
  openConnected();
  ConfirmWindow* w = open(args());
  arm();
  w->sendButton()->setFocus();
  key(w->sendButton(), Qt::Key_Return);
  // The same key held down arrives as repeats, and these must not place further orders.
  key(w->sendButton(), Qt::Key_Return, QEvent::KeyPress, true);
  key(w->sendButton(), Qt::Key_Return, QEvent::KeyPress, true);
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() >= 1; }));
  // Gives a second order, if there were one, the chance to arrive before the count is taken.
  QCoreApplication::processEvents();
  EXPECT_EQ(sentOrders().size(), 1);
  EXPECT_EQ(sentOrders().first().price(), 108'015);
  // Without a symbol specification no deviation is sent, and the price is the current ask.
  EXPECT_EQ(sentOrders().first().max_deviation_points(), 0);
}

TEST_F(ConfirmWindowTest, PressesThatMustNotSend) {
  openConnected();
  countTicks();
  {
    ConfirmWindow* w = open(args());
    arm();
    click(w, false);  // released outside
    // The right button never starts a press, so the left release that follows has nothing to
    // complete.
    w->_down(at(w, true, 0, Qt::RightButton));  // a right click
    w->_up(at(w));
    w->_down(at(w));
    // The press began on a live price, but whether it may send is decided again at the release.
    tick(108'001, 108'016, true);  // stale during the hold
    w->_up(at(w));
    EXPECT_EQ(w->phase(), Phase::ready);
    // The press was dropped, and the block now names the reason why the next one would be refused
    // as well.
    EXPECT_EQ(w->block(), ConfirmWindow::Block::stale);
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(sentOrders().isEmpty());
  // A fresh tick re-arms: again 250 ms after the next frame.
  ConfirmWindow* w = openConfirmWindowWidget();
  tick(108'002, 108'017);
  EXPECT_FALSE(w->canPress());
  // One frame is enough this time: focus and the opening sentence belong to the first frame after
  // opening.
  frames.runFrame();
  winClock.advance(250ms);
  EXPECT_TRUE(w->canPress());
  TearDownTicks();
}

TEST_F(ConfirmWindowTest, InstantExecutionSendsThePriceOfThePress) {
  openConnected();
  countTicks();
  ConfirmArgs a = args();
  v0::SymbolSpec spec;
  spec.set_execution_mode("instant");
  // 20 points at 5 digits are 2.0 pips, the figure in the line below.
  spec.set_max_deviation_points(20);
  a.spec = spec;
  ConfirmWindow* w = open(a);
  arm();
  EXPECT_EQ(textOf(w, "confirm-exec"), QStringLiteral("Instant: fills at this price or up to 2.0 pips worse."));
  w->_down(at(w));
  // The press freezes the price in instant execution: what is read while pressing is what is sent.
  EXPECT_TRUE(w->frozen());
  // The ask goes from 1.08015 to 1.08065 during the hold. The shown price and the order both keep
  // 1.08015.
  tick(108'050, 108'065);
  EXPECT_EQ(w->shownPrice(), 108'015);
  w->_up(at(w));
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() == 1; }));
  EXPECT_EQ(sentOrders().first().price(), 108'015);
  TearDownTicks();
}

TEST_F(ConfirmWindowTest, IdlePauseClickWakesAndInactiveDisarms) {
  openConnected();
  orders.hold(true);
  ConfirmWindow* w = open(args());
  arm();
  winClock.advance(ConfirmWindow::kIdle);
  EXPECT_FALSE(w->awake());
  // The pause is shown as a line of its own, so the user can see why Enter does nothing.
  EXPECT_FALSE(textOf(w, "confirm-disarmed").isEmpty());
  w->_touched();
  EXPECT_TRUE(w->awake());
  // Losing the active state pauses Enter at once, without waiting for the idle time.
  life.set(AppLifecycle::State::inactive);
  EXPECT_FALSE(w->awake());
  // A pointer press still sends while Enter is paused.
  click(w);
  EXPECT_EQ(w->phase(), Phase::sending);
}

TEST_F(ConfirmWindowTest, RequotesReturnToSendAgainWithANewKey) {
  openConnected();
  ConfirmArgs a = args();
  v0::SymbolSpec spec;
  spec.set_execution_mode("instant");
  spec.set_max_deviation_points(20);
  a.spec = spec;
  ConfirmWindow* w = open(a);
  arm();
  QStringList keys;
  for (int i = 1; i <= 3; ++i) {
    scriptRequote();
    click(w);
    // Waits for the count as well as the phase, so that each round is sure to have had its own
    // requote.
    ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::ready && w->requotes() == i; }));
    // The key that identifies the order. A retry with the old key would name the refused order
    // again, so the three must differ.
    keys << orders.keys().last();
    EXPECT_EQ(w->sendLabel(), QStringLiteral("Buy 0.10 lots"));
    EXPECT_FALSE(w->canPress());  // re-armed
    // The arming after a requote protects against a second press meant for the old price; the next
    // round can press only after this frame and the 250 ms.
    frames.runFrame();
    winClock.advance(250ms);
  }
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 3);
  auto* send = w->sendButton();
  // The visible label still names the order, while screen readers are told that this is a repeat.
  EXPECT_EQ(send->accessibleName(), QStringLiteral("Send again"));
  // The second sentence is the note on a fast market, here after the third requote in a row.
  EXPECT_EQ(textOf(w, "confirm-requote"),
            QStringLiteral("Not filled: price moved over 2.0 pips. Fast market: over 2.0 pips between press and server."));
}

// Screen readers hear the price at most once every 3 s, then the latest.
TEST_F(ConfirmWindowTest, PriceAnnouncementsComeAtMostOnceEvery3Seconds) {
  openConnected();
  countTicks();
  ConfirmWindow* w = open(args());
  arm();  // the opening sentence at the first frame, 250 ms ago
  ASSERT_NE(w, nullptr);
  // A reference to the live list, so its size grows as sentences are recorded; the counts are
  // compared with the size at this point.
  const QStringList& said = ConfirmAnnouncements::recorded();
  const qsizetype opened = said.size();
  tick(108'010, 108'025);
  tick(108'011, 108'026);
  EXPECT_EQ(said.size(), opened) << "within 3 s of the opening sentence";
  // 250 ms have passed since the opening sentence: 250 + 2749 = 2999, one short of 3 s.
  winClock.advance(2749ms);
  EXPECT_EQ(said.size(), opened);
  winClock.advance(1ms);
  ASSERT_EQ(said.size(), opened + 1);
  // Two prices came while waiting. Only the later one, 1.08026, is spoken; 1.08025 is dropped and
  // not queued.
  EXPECT_EQ(said.last(), QStringLiteral("Ask 1.08026"));
  EXPECT_EQ(w->accessibleDescription(), QStringLiteral("Ask 1.08026"));
  tick(108'012, 108'027);
  winClock.advance(2999ms);
  EXPECT_EQ(said.size(), opened + 1);
  winClock.advance(1ms);
  ASSERT_EQ(said.size(), opened + 2);
  EXPECT_EQ(said.last(), QStringLiteral("Ask 1.08027"));
  // With more than 3 s of silence behind it, the next new price need not wait.
  winClock.advance(5s);
  tick(108'013, 108'028);
  ASSERT_EQ(said.size(), opened + 3) << "3 s after the last one: at once";
  tick(108'013, 108'028);
  winClock.advance(5s);
  EXPECT_EQ(said.size(), opened + 3) << "the same price is not said again";
  TearDownTicks();
}

// Closed while the order waits for a dealer: its outcome still shows.
TEST_F(ConfirmWindowTest, ClosedWhileRoutedTheOutcomeStillShows) {
  openConnected();
  uint64_t orderId = 0;
  // The order id is given out on the server's side, so it is read from the report of the routed
  // order and used again in the fill below.
  unsubscribe = serverMessagesOf(*conn)([&](const v0::ServerMessage& m) {
    if (m.has_execution_report()) orderId = m.execution_report().order_id();
  });
  ConfirmWindow* w = open(args());
  arm();
  // Routed is not a final status: the order waits for a dealer, and the window shows it as
  // pending.
  orders.script({OrderStep::report(v0::ORDER_STATUS_ROUTED)});
  click(w);
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::pendingConfirmation; }));
  // Copied before the close, since the window that holds it is about to go.
  const QString key = *w->followedKey();
  openConfirmWindow()->close();
  // The handle closes first and the widget goes later. The wait makes sure that no window is left
  // to show the outcome itself.
  ASSERT_TRUE(waitFor([&] { return !openConfirmWindowWidget(); }));
  frames.runFrame();  // the hand-off
  v0::ServerMessage fill;
  auto* r = fill.mutable_execution_report();
  // The client order id ties this fill to the order that the closed window was following.
  r->set_client_order_id(key.toStdString());
  r->set_order_id(orderId);
  r->set_status(v0::ORDER_STATUS_FILLED);
  r->set_symbol("EURUSD");
  r->set_side(v0::SIDE_BUY);
  r->set_volume(1000);
  r->set_filled_volume(1000);
  r->set_fill_price(108'020);
  r->set_position_id(7009);
  peer().send(fill);
  // Looks up the note on each call, because it appears only some time after the fill has been
  // sent.
  auto noteText = [&] {
    QWidget* note = currentQuickNote(root);
    auto* toast = note ? note->findChild<QuickToast*>() : nullptr;
    return toast ? toast->plainText() : QString();
  };
  ASSERT_TRUE(waitFor([&] { return !noteText().isEmpty(); }));
  EXPECT_TRUE(noteText().startsWith(QStringLiteral("Bought 0.10 EURUSD at 1.08020"))) << noteText().toStdString();
  TearDownTicks();
}

// Texts follow the language: the window in Traditional Chinese.
TEST_F(ConfirmWindowTest, TheWindowSpeaksTraditionalChinese) {
  openConnected();
  // Comes before args(), which would otherwise build a root in the default language and use that.
  makeRoot({1000, 700}, "zh_Hant");
  root->show();
  QApplication::setActiveWindow(root);
  ConfirmArgs a = args();
  v0::SymbolSpec spec;
  spec.set_execution_mode("market");
  a.spec = spec;
  ConfirmWindow* w = open(a);
  arm();
  EXPECT_EQ(w->sendLabel(), QStringLiteral("買入 0.10 手"));
  EXPECT_EQ(textOf(w, "confirm-exec"), QStringLiteral("市價執行：按市價成交，可能比顯示的價格更好或更差。"));
  EXPECT_EQ(w->accessibleName(), QStringLiteral("確認買入"));
  // Only the end is compared: the sentence on the keys, which closes the announcement in this
  // language too.
  EXPECT_TRUE(ConfirmAnnouncements::recorded().last().endsWith(QStringLiteral("。按 Enter 發送，按 Esc 取消。")));
}

// The execution line and the send button's price hint follow the symbol's
// execution mode: no spec yet, market, instant (frozen while held).
TEST_F(ConfirmWindowTest, ExecutionLinesAndHintsAsATable) {
  openConnected();
  struct Row {
    const char* mode;  // empty: no symbol spec yet
    const char* exec;
    bool tip;
    const char* hint;
    const char* heldLabel;
  };
  // The tip appears once a specification is known. While Send is held the label says "Sending at"
  // in instant mode, where the price is frozen, and "Ask now" in the other two, where it goes on
  // moving.
  const Row rows[] = {
      {"", "The fill price can differ from the price shown.", false, "Ask 1.08015", "Ask now"},
      {"market", "Market: fills at market price, better or worse than shown.", true, "Ask 1.08015, indicative",
       "Ask now"},
      {"instant", "Instant: fills at this price or up to 2.0 pips worse.", true, "Ask 1.08015", "Sending at"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    ConfirmArgs a = args();
    // An empty mode leaves the specification unset, which is different from one with an empty
    // mode.
    if (*r.mode) {
      v0::SymbolSpec spec;
      spec.set_execution_mode(r.mode);
      spec.set_max_deviation_points(20);
      a.spec = spec;
    }
    ConfirmWindow* w = open(a);
    arm();
    EXPECT_EQ(textOf(w, "confirm-exec"), QString::fromUtf8(r.exec));
    EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("confirm-exec"))->findChild<AppTip*>() != nullptr, r.tip);
    // Read before the press, while the price is live. In market mode it adds "indicative", since
    // the fill may differ.
    EXPECT_EQ(w->sendButton()->accessibleDescription(), QString::fromUtf8(r.hint));
    w->_down(at(w));
    auto* label = w->findChild<QkTextView*>(QStringLiteral("confirm-price-label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->plainText(), QString::fromUtf8(r.heldLabel));
    // Ends the hold without sending, so a row leaves no order behind to affect the next one.
    w->_cancelHold();
    openConfirmWindow()->close();
    QCoreApplication::processEvents();
  }
}

// What is left to press: no "Try again" after a refusal for disabled
// trading; only the dismiss button in an unknown status without the Trade tab.
TEST_F(ConfirmWindowTest, WhatRemainsAfterADisabledTradingRefusalOrAnUnknownStatus) {
  openConnected();
  // Lists the buttons that are really visible, in a fixed order, so that one comparison shows both
  // what is there and what is not.
  const auto shown = [](ConfirmWindow* w) {
    QStringList keys;
    for (const char* k : {"confirm-cancel", "confirm-send-press", "confirm-try-again", "confirm-show-trade"}) {
      auto* b = w->findChild<QWidget*>(QString::fromLatin1(k));
      if (b && b->isVisible()) keys << QString::fromLatin1(k);
    }
    return keys;
  };
  ConfirmWindow* w = open(args());
  arm();
  OrderStep off = OrderStep::report(v0::ORDER_STATUS_REJECTED);
  // Sending the same order again cannot help while trading is disabled, so this refusal leaves
  // only the dismiss button; other refusals offer "Try again".
  off.rejectCode = v0::REJECT_CODE_TRADING_DISABLED;
  orders.script({off});
  click(w);
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::rejected; }));
  EXPECT_EQ(shown(w), QStringList{QStringLiteral("confirm-cancel")});

  orders.hold(true);
  w = open(args());
  arm();
  click(w);
  // The outbox clock, not the window's: after 60 s without an answer the status of the order
  // counts as unknown.
  outboxClock.advance(std::chrono::seconds(60));
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::unknown; }));
  // No onShowTrade was given, so there is no Trade tab to offer. Sending again is not offered
  // either, as the first order may have gone through.
  EXPECT_EQ(shown(w), QStringList{QStringLiteral("confirm-cancel")});
  EXPECT_EQ(w->findChild<QkButton*>(QStringLiteral("confirm-cancel"))->label(), QStringLiteral("Close"));
}

// A market order cancelled with nothing filled did not trade: not filled,
// never the fill toast.
TEST_F(ConfirmWindowTest, ACancelWithNothingFilledIsNotFilled) {
  openConnected();
  ConfirmWindow* w = open(args());
  arm();
  orders.script({OrderStep::report(v0::ORDER_STATUS_CANCELLED)});
  click(w);
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::rejected; }));
  ASSERT_TRUE(w->message());
  // The refusal wording is used although the status is cancelled and not rejected, because nothing
  // was filled.
  EXPECT_TRUE(w->message()->startsWith(QStringLiteral("Not filled: "))) << w->message()->toStdString();
  EXPECT_EQ(openConfirmWindowWidget(), w) << "the window stays open, no fill toast";
}

TEST_F(ConfirmWindowTest, OneWindowPerProgramAndTheTapGroup) {
  openConnected();
  // The handle is kept to show that it reports closed once the second window takes its place.
  ConfirmHandlePtr first = showConfirmWindow(args());
  ConfirmArgs second = args(v0::SIDE_SELL);
  auto* panel = new QWidget(root);
  panel->setGeometry(0, 600, 300, 60);
  panel->show();
  second.tapGroup = std::make_shared<ConfirmTapRegions>();
  // The panel lies outside the window, but belongs to its group. A click on it does not count as a
  // click outside, while the later click on bare root does and closes the window.
  second.tapGroup->regions << panel;
  ConfirmHandlePtr h = showConfirmWindow(second);
  EXPECT_FALSE(first->isOpen());
  EXPECT_TRUE(h->isOpen());
  // The lookup gives the newest handle; there is one at most.
  EXPECT_EQ(openConfirmWindow(), h);
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
  QCoreApplication::processEvents();
  EXPECT_TRUE(h->isOpen());
  QTest::mouseClick(root, Qt::LeftButton, {}, QPoint(900, 650));
  QCoreApplication::processEvents();
  EXPECT_FALSE(h->isOpen());
  EXPECT_EQ(openConfirmWindow(), nullptr);
}

TEST_F(ConfirmWindowTest, FocusGoesBackToItsOldHolder) {
  openConnected();
  makeRoot({1000, 700});
  root->show();
  QApplication::setActiveWindow(root);
  auto* field = new QLineEdit(root);
  field->show();
  field->setFocus();
  ConfirmHandlePtr h = showConfirmWindow(args());
  // The window takes the focus at its first frame, not when it is opened. Without this frame the
  // field would still have it, and the test would prove nothing.
  frames.runFrame();
  EXPECT_NE(QApplication::focusWidget(), field);
  h->close();
  // Given back within close(), before any event is processed.
  EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(ConfirmWindowTest, TryAgainOpensWithTheLatestQuote) {
  openConnected();
  countTicks();
  ConfirmWindow* w = open(args());
  arm();
  orders.script({OrderStep::report(v0::ORDER_STATUS_REJECTED)});
  click(w);
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::rejected; }));
  // A refused window goes on following the price, so that trying again can start from it.
  tick(109'000, 109'020);
  EXPECT_EQ(w->livePrice(), 109'020);
  auto* again = w->findChild<QkButton*>(QStringLiteral("confirm-try-again"));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isVisible());
  QTest::mouseClick(again, Qt::LeftButton);
  QCoreApplication::processEvents();
  ConfirmWindow* next = openConfirmWindowWidget();
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next, w);
  // The new window opens at 1.09020 and not at the 1.08015 of the arguments that opened the first.
  EXPECT_EQ(next->livePrice(), 109'020);
  TearDownTicks();
}

TEST_F(ConfirmWindowTest, TryAgainAfterTheOpenerHasGoneDoesNothing) {
  openConnected();
  ConfirmArgs a = args();
  auto* opener = new QWidget(root);
  opener->show();
  // The opener is a child widget here, so it can go away while the root and the window stay.
  a.context = opener;
  ConfirmWindow* w = open(a);
  arm();
  orders.script({OrderStep::report(v0::ORDER_STATUS_REJECTED)});
  click(w);
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::rejected; }));
  auto* again = w->findChild<QkButton*>(QStringLiteral("confirm-try-again"));
  ASSERT_NE(again, nullptr);
  // Deleted before the click, so "Try again" finds no widget to open the next window from. It
  // closes the old one and leaves it at that.
  delete opener;
  QTest::mouseClick(again, Qt::LeftButton);
  EXPECT_EQ(openConfirmWindow(), nullptr);
  EXPECT_TRUE(waitFor([] { return openConfirmWindowWidget() == nullptr; })) << "no new window";
}

// A fill without a position id shows no ticket detail.
TEST_F(ConfirmWindowTest, AFillWithoutAPositionIdHasNoTicketDetail) {
  makeRoot({1000, 700});
  root->show();
  // Calls the toast function directly with a hand-made outbox entry, with no connection and no
  // window.
  ConfirmRequest request;
  request.brief = eurusd();
  request.clock = &winClock;
  v0::ClientMessage command;
  command.mutable_new_order()->set_symbol("EURUSD");
  command.mutable_new_order()->set_side(v0::SIDE_SELL);
  // The report below has only a status and a price. The side, the symbol and the 0.20 lots in the
  // text have to come from the command.
  command.mutable_new_order()->set_volume(2000);
  v0::ExecutionReport report;
  report.set_status(v0::ORDER_STATUS_FILLED);
  report.set_fill_price(108'004);
  OutboxEntry entry;
  entry.command = std::make_shared<const v0::ClientMessage>(command);
  entry.report = std::make_shared<const v0::ExecutionReport>(report);
  _fillToast(root, request, entry);
  QuickToast* toast = nullptr;
  // Toasts are told apart by the key in their spec, so another toast under the root is not taken
  // for this one.
  for (auto* t : root->findChildren<QuickToast*>()) {
    if (t->spec().key == QStringLiteral("confirm-toast")) toast = t;
  }
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->plainText(), QStringLiteral("Sold 0.20 EURUSD at 1.08004"));
}

TEST_F(ConfirmWindowTest, FilledOrderShowsTheToastFor4Seconds) {
  openConnected();
  ConfirmWindow* w = open(args());
  arm();
  // Nothing was scripted: the order is filled by default, and the window closes by itself.
  click(w);
  ASSERT_TRUE(waitFor([&] { return !openConfirmWindow(); }));
  auto toast = [&] {
    for (auto* t : root->findChildren<QuickToast*>()) {
      if (t->spec().key == QStringLiteral("confirm-toast") && t->isVisible()) return t;
    }
    return static_cast<QuickToast*>(nullptr);
  };
  ASSERT_NE(toast(), nullptr);
  EXPECT_TRUE(toast()->plainText().startsWith(QStringLiteral("Bought 0.10 EURUSD at ")));
  // 3.9 s and then 4.1 s, on either side of the 4 s. The toast runs on the window's clock although
  // the window has gone.
  winClock.advance(3900ms);
  EXPECT_NE(toast(), nullptr);
  winClock.advance(200ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(toast(), nullptr);
}

TEST_F(ConfirmWindowTest, ASpecificationIsReusedInTheSessionButNotAfterAReconnect) {
  openConnected();
  int loads = 0;
  // Each opening gets a loader of its own, but they share the counter, which therefore shows
  // whether the stored specification was used.
  auto withLoader = [&] {
    ConfirmArgs a = args();
    a.specLoader = [&](const QString&) -> QCoro::Task<v0::SymbolSpec> {
      ++loads;
      v0::SymbolSpec s;
      s.set_execution_mode("market");
      co_return s;
    };
    return a;
  };
  ConfirmWindow* w = open(withLoader());
  ASSERT_TRUE(waitFor([&] { return w->spec().has_value(); }));
  EXPECT_EQ(textOf(w, "confirm-exec"), QStringLiteral("Market: fills at market price, better or worse than shown."));
  w = open(withLoader());
  // No waiting here: the stored specification is there as soon as the window opens, and the loader
  // is not called.
  EXPECT_TRUE(w->spec().has_value());
  EXPECT_EQ(loads, 1);
  // The stored specifications last as long as the session, since a symbol's terms may differ in
  // the next one.
  reconnect();
  w = open(withLoader());
  // A new session starts with no cached specifications: it is asked again.
  ASSERT_TRUE(waitFor([&] { return loads == 2; }));
}

TEST_F(ConfirmWindowTest, ReArmsWhenTheEarlierOrderIsAnsweredAndWhenThePolicyEndsThePause) {
  openConnected();
  orders.hold(true);
  // One unanswered order for the symbol is enough to block the next, so that the user does not
  // send twice in doubt.
  submit();  // an unanswered order for the symbol
  ConfirmWindow* w = open(args());
  arm();
  EXPECT_EQ(w->block(), ConfirmWindow::Block::waiting);
  EXPECT_EQ(textOf(w, "confirm-why"), QStringLiteral("Waiting for the last EURUSD order"));
  EXPECT_TRUE(w->sendButton()->accessibleDescription().startsWith(QStringLiteral("Ask ")))
      << "the live price is still spoken while sending only waits";
  orders.release();
  ASSERT_TRUE(waitFor([&] { return w->block() == ConfirmWindow::Block::none; }));
  // The block is gone but the button is not yet live: a press aimed just as the block ends must
  // not send. The frame and the 250 ms run again.
  EXPECT_FALSE(w->canPress());
  frames.runFrame();
  winClock.advance(250ms);
  EXPECT_TRUE(w->canPress());

  // The delay alone does not block. It does so only together with this policy; with warnOnly the
  // same delay leaves sending open.
  conn->priceDelayPolicy().set(PriceDelayPolicy::pauseNewOrders);
  conn->pricesDelayed().set(true);
  EXPECT_EQ(w->block(), ConfirmWindow::Block::delayed);
  conn->priceDelayPolicy().set(PriceDelayPolicy::warnOnly);
  // The prices are still delayed; changing the policy lifts the block at once, and arming starts
  // over.
  EXPECT_EQ(w->block(), ConfirmWindow::Block::none);
  EXPECT_FALSE(w->canPress());
  frames.runFrame();
  winClock.advance(250ms);
  EXPECT_TRUE(w->canPress());
}

TEST_F(ConfirmWindowTest, StatusUnknownOffersTheTradeTab) {
  openConnected();
  orders.hold(true);
  bool shown = false;
  ConfirmArgs a = args();
  a.onShowTrade = [&] { shown = true; };
  ConfirmWindow* w = open(a);
  arm();
  click(w);
  // Waits for the key too, so the order is in the outbox before its clock is moved.
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::sending && w->followedKey(); }));
  // Without an answer the order is being checked after 10 s and unknown after 60 s in all.
  outboxClock.advance(std::chrono::seconds(10));
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::checking; }));
  EXPECT_EQ(textOf(w, "confirm-note"), QStringLiteral("Checking order status…"));
  outboxClock.advance(std::chrono::seconds(50));
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::unknown; }));
  auto* trade = w->findChild<QkButton*>(QStringLiteral("confirm-show-trade"));
  ASSERT_NE(trade, nullptr);
  // The button calls the given callback and closes the window.
  QTest::mouseClick(trade, Qt::LeftButton);
  EXPECT_TRUE(shown);
  EXPECT_EQ(openConfirmWindow(), nullptr);
}

TEST_F(ConfirmWindowTest, ARealClickOnSendSendsAndARightClickDoesNot) {
  openConnected();
  ConfirmWindow* w = open(args());
  arm();
  auto* send = w->findChild<SendPressListener*>(QStringLiteral("confirm-send-press"));
  ASSERT_NE(send, nullptr);
  // These clicks go through the listener on the button, unlike click(), so its filtering of mouse
  // buttons is covered too.
  QTest::mouseClick(send, Qt::RightButton, {}, send->rect().center());
  EXPECT_EQ(w->phase(), Phase::ready);
  QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() == 1; }));
}

TEST_F(ConfirmWindowTest, ALongHoldStillSendsOnRelease) {
  openConnected();
  countTicks();
  ConfirmWindow* w = open(args());
  arm();
  auto* send = w->findChild<SendPressListener*>(QStringLiteral("confirm-send-press"));
  const QPoint at = send->mapToGlobal(send->rect().center());
  QTest::mousePress(send, Qt::LeftButton, {}, send->rect().center());
  tick(108'001, 108'016);
  winClock.advance(ConfirmWindow::kIdle);  // the pause line comes: the button moves
  QCoreApplication::processEvents();
  // Released at the same point of the screen. The button has moved since the press, but the
  // pointer has not strayed, so the press still counts.
  QTest::mouseRelease(send, Qt::LeftButton, {}, send->mapFromGlobal(at));
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() == 1; }));
  TearDownTicks();
}


TEST_F(ConfirmWindowTest, AClickOnSendRightAfterTheIdlePauseSends) {
  openConnected();
  countTicks();
  ConfirmWindow* w = open(args());
  arm();
  // The pause line is already on screen before the press. Were the press to remove it, the layout
  // would shift and the button would slip away from the pointer.
  winClock.advance(ConfirmWindow::kIdle);
  QCoreApplication::processEvents();
  ASSERT_FALSE(w->awake());
  auto* send = w->findChild<SendPressListener*>(QStringLiteral("confirm-send-press"));
  ASSERT_NE(send, nullptr);
  const QPoint at = send->mapToGlobal(send->rect().center());
  // Repaints between the press and the release keep the button where it was.
  QTest::mousePress(send, Qt::LeftButton, {}, send->rect().center());
  tick(108'001, 108'016);
  QCoreApplication::processEvents();
  // Checked in the middle of the hold, after the tick and the queued layout have run.
  EXPECT_EQ(send->mapToGlobal(send->rect().center()), at);
  QTest::mouseRelease(send, Qt::LeftButton, {}, send->mapFromGlobal(at));
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() == 1; }));
  TearDownTicks();
}

TEST_F(ConfirmWindowTest, RepaintsChangeTheStatusLinesInPlace) {
  openConnected();
  countTicks();
  ConfirmWindow* w = open(args());
  arm();
  auto* exec = w->findChild<QWidget*>(QStringLiteral("confirm-exec"));
  ASSERT_NE(exec, nullptr);
  // Turns null if the widget is destroyed. Together with the lookup below it shows that the line
  // was updated and not rebuilt.
  const QPointer<QWidget> kept(exec);
  auto* send = w->findChild<SendPressListener*>(QStringLiteral("confirm-send-press"));
  const QPoint before = send->mapToGlobal(QPoint());
  tick(108'002, 108'017);
  tick(108'003, 108'018);
  QCoreApplication::processEvents();
  EXPECT_TRUE(kept);
  EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("confirm-exec")), kept.data());
  EXPECT_EQ(send->mapToGlobal(QPoint()), before);
  // A line that goes gives up its name, so it is not found while hidden.
  winClock.advance(ConfirmWindow::kIdle);
  QCoreApplication::processEvents();
  EXPECT_FALSE(textOf(w, "confirm-disarmed").isEmpty());
  // Waking removes the pause line, and a lookup by name must then find nothing.
  w->_touched();
  QCoreApplication::processEvents();
  EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("confirm-disarmed")), nullptr);
  TearDownTicks();
}

// ---- close mode ----

class ConfirmCloseTest : public ConfirmWindowTest {
 protected:
  ConfirmArgs closeArgs(int64_t volume = 10'000) {
    // Closing a position trades the opposite side, so a bought position is closed with a sell.
    ConfirmArgs a = args(v0::SIDE_SELL);
    position = std::make_shared<v0::Position>();
    position->set_position_id(7001);
    position->set_symbol("EURUSD");
    position->set_side(v0::SIDE_BUY);
    position->set_volume(volume);
    position->set_open_price(107'500);
    // Profit is counted in units of 1e-8: this is 5.00 USD, and so closing half of it is previewed
    // as +2.50.
    position->set_profit(500'000'000);
    a.kind = ConfirmKind::close;
    a.volume = volume;
    a.position = ConfirmPosition{position, QStringLiteral("USD"), &positions};
    return a;
  }
  // Sends a changed copy of the position made by closeArgs, which must have been called before.
  // The original is not touched, so updates do not build on one another.
  void positionUpdate(int64_t volume, bool closed = false, v0::CloseReason reason = v0::CLOSE_REASON_UNSPECIFIED) {
    v0::ServerMessage m;
    auto* p = m.mutable_position_update()->mutable_position();
    *p = *position;
    p->set_volume(volume);
    p->set_closed(closed);
    p->set_close_reason(reason);
    peer().send(m);
  }
  std::shared_ptr<v0::Position> position;
  // Starts with an empty view; the window is given its address, so it lives in the fixture.
  Observable<PositionsViewPtr> positions{std::make_shared<PositionsView>()};
};

TEST_F(ConfirmCloseTest, PartialCloseSendsTheChosenVolumeAndShowsTheToast) {
  openConnected();
  ConfirmWindow* w = open(closeArgs());
  arm();
  auto* chips = w->findChild<CloseChips*>();
  ASSERT_NE(chips, nullptr);
  QTest::mouseClick(chips->chip(50), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->choice()->volume(), 5000);
  EXPECT_EQ(w->sendLabel(), QStringLiteral("Close 0.50 lots"));
  auto* preview = w->findChild<ClosePreview*>();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->plainText(), QStringLiteral("Closing 0.50 of 1.00 lots, about +2.50 USD. 0.50 stays open."));
  orders.script({OrderStep::report(v0::ORDER_STATUS_FILLED)});
  click(w);
  ASSERT_TRUE(waitFor([&] { return !openConfirmWindow(); }));
  const auto closes = gateway.receivedOf(Body::kClosePosition);
  ASSERT_EQ(closes.size(), 1);
  // The part goes with the volume held when it was chosen, 5000 of 10'000 here.
  EXPECT_EQ(closes.first().close_position().volume(), 5000);
  EXPECT_EQ(closes.first().close_position().expected_volume(), 10'000);
  auto toast = [&] {
    for (auto* t : root->findChildren<QuickToast*>()) {
      if (t->spec().key == QStringLiteral("close-toast") && t->isVisible()) return t;
    }
    return static_cast<QuickToast*>(nullptr);
  };
  ASSERT_NE(toast(), nullptr);
  EXPECT_TRUE(toast()->plainText().contains(QStringLiteral("0.50 still open"))) << toast()->plainText().toStdString();
  winClock.advance(3900ms);
  EXPECT_NE(toast(), nullptr);
  winClock.advance(200ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(toast(), nullptr) << "gone after 4 s";
}

// Nothing moves under the pointer at a press: not the button, not the
// window (the held look and the repaint keep every size).
TEST_F(ConfirmCloseTest, APressMovesNothing) {
  openConnected();
  countTicks();
  ConfirmWindow* w = open(closeArgs());
  arm();
  QCoreApplication::processEvents();
  // With the reply held back the window stays in its sending state long enough to be measured.
  orders.hold(true);
  // The tick arrives while the button is down, so the frozen look and the repaint are both part of
  // the comparison.
  const auto [before, held] = realClick(w, [&] { tick(108'001, 108'016); });
  EXPECT_EQ(held, before);
  ASSERT_TRUE(waitFor([&] { return gateway.receivedOf(Body::kClosePosition).size() == 1; }));
  // Sending adds its line: the popover grows to the window's whole content.
  ASSERT_TRUE(waitFor([&] { return w->findChild<QWidget*>(QStringLiteral("confirm-note")) != nullptr; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(w->height(), w->heightForWidth(w->width()));
  // The window may grow, but only after the release: the sending line adds to the height measured
  // before the press.
  EXPECT_GT(w->height(), before.window.height());
  TearDownTicks();
}

TEST_F(ConfirmCloseTest, VolumeChangeResetsAndAClosedPositionIsGone) {
  openConnected();
  ConfirmWindow* w = open(closeArgs());
  arm();
  w->findChild<CloseChips*>()->chip(25);
  // The held volume falls from 10'000 to 6000. An amount chosen for the old volume no longer means
  // the same, so the choice goes back to the whole, 0.60 lots.
  positionUpdate(6000);
  ASSERT_TRUE(waitFor([&] { return w->notice().has_value(); }));
  EXPECT_EQ(*w->notice(), QStringLiteral("Position is now 0.60 lots. Choose the amount again."));
  EXPECT_EQ(w->choice()->volume(), 6000);
  EXPECT_EQ(w->choice()->chip(), 100);
  EXPECT_FALSE(w->canPress());  // re-armed
  positionUpdate(6000, true, v0::CLOSE_REASON_SL);
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::gone; }));
  EXPECT_EQ(*w->message(), QStringLiteral("Closed by stop loss. Nothing to send."));
  frames.runFrame();
  // Well past the 250 ms, so that it is the closed position, and not the arming, that stops the
  // click.
  winClock.advance(1s);
  click(w);
  QCoreApplication::processEvents();
  EXPECT_TRUE(gateway.receivedOf(Body::kClosePosition).isEmpty());
}

TEST_F(ConfirmCloseTest, ARequoteOfACloseIsRefused) {
  openConnected();
  ConfirmWindow* w = open(closeArgs());
  arm();
  scriptRequote();
  click(w);
  // A new order goes back to ready after a requote and counts it; a close ends as rejected and its
  // count stays at 0.
  ASSERT_TRUE(waitFor([&] { return w->phase() == Phase::rejected; }));
  EXPECT_EQ(w->requotes(), 0);
}

TEST_F(ConfirmCloseTest, APositionTooSmallToSplitClosesWhole) {
  openConnected();
  // No part can be split off 0.10 lots, so the amount controls are off and a line says why. The
  // whole can still be closed.
  ConfirmWindow* w = open(closeArgs(1000));
  arm();
  EXPECT_FALSE(w->findChild<QkButton*>(QStringLiteral("confirm-amount-dec"))->hasOnPressed());
  EXPECT_FALSE(w->findChild<QkButton*>(QStringLiteral("confirm-amount-inc"))->hasOnPressed());
  EXPECT_FALSE(w->amountField()->isEnabled());
  EXPECT_NE(w->findChild<QWidget*>(QStringLiteral("close-why-tiny")), nullptr);
  ASSERT_TRUE(w->canPress());
  click(w);
  ASSERT_TRUE(waitFor([&] { return gateway.receivedOf(Body::kClosePosition).size() == 1; }));
  const auto close = gateway.receivedOf(Body::kClosePosition).first().close_position();
  // Zero asks for the whole position, and the expected volume says how much that was when Send was
  // pressed.
  EXPECT_EQ(close.volume(), 0) << "the whole position";
  EXPECT_EQ(close.expected_volume(), 1000);
}

// What is being typed stays through ticks; leaving the field commits it.
TEST_F(ConfirmCloseTest, TypingSurvivesTicksAndLeavingTheFieldCommits) {
  openConnected();
  countTicks();
  ConfirmWindow* w = open(closeArgs());
  arm();
  QLineEdit* field = w->amountField();
  // The field reads as its row: "Close", the typed lots, of how many.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(field);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Close"));
  EXPECT_TRUE(node->text(QAccessible::Description).contains(QStringLiteral("1.00"))) << node->text(QAccessible::Description).toStdString();
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  field->setText(QStringLiteral("0.3"));
  // setText() alone does not emit textEdited(), which Qt keeps for edits by the user, so the test
  // emits it.
  emit field->textEdited(field->text());
  tick(108'004, 108'019);
  // The tick repaints the window. Text still being typed must not be replaced by the formatted
  // volume.
  EXPECT_EQ(field->text(), QStringLiteral("0.3"));
  // Taking the focus away commits the text: "0.3" becomes 3000 units and is written back with two
  // decimals.
  w->sendButton()->setFocus();
  EXPECT_EQ(field->text(), QStringLiteral("0.30"));
  EXPECT_EQ(w->choice()->volume(), 3000);
  EXPECT_EQ(w->sendLabel(), QStringLiteral("Close 0.30 lots"));
  TearDownTicks();
}

TEST_F(ConfirmCloseTest, TypedAmountErrorsOfferTheUseButtons) {
  openConnected();
  ConfirmArgs a = closeArgs();
  // A step of 0.01 puts 0.95 on the step, so the error comes from the 0.05 that would stay open.
  a.brief.set_volume_step(100);
  ConfirmWindow* w = open(a);
  arm();
  QLineEdit* field = w->amountField();
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->setText(QStringLiteral("0.95"));
  emit field->textEdited(field->text());
  EXPECT_TRUE(w->choice()->error().has_value());
  EXPECT_FALSE(w->canPress());
  auto* top = w->findChild<CloseUseButton*>(QStringLiteral("close-use-top"));
  ASSERT_NE(top, nullptr);
  // The largest part that leaves the minimum: 1.00 - 0.10 = 0.90.
  EXPECT_EQ(top->label(), QStringLiteral("Use 0.90"));
  // Taking the offered amount sets the volume and clears the error together.
  QTest::mouseClick(top, Qt::LeftButton);
  EXPECT_EQ(w->choice()->volume(), 9000);
  EXPECT_FALSE(w->choice()->error().has_value());
}

}  // namespace
}  // namespace qk::test
