/*
 * Checks the pieces around the confirmation window one at a time: where its popover goes, the
 * sentences for closing, the press tracking of the send button and the shared flag that a trade
 * window is open. The placement and sentence tests compare plain return values. The press tests
 * feed hand-made events to a listener and count its callbacks, while the flag test needs the event
 * loop to run before a change can be seen.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/l10n/locale_id.h"
#include "trade/confirm/close_parts.h"
#include "trade/confirm/send_press_listener.h"
#include "trade/confirm/show_confirm_window.h"
#include "qk_ui/components/qk_routes.h"
#include "trade/trade_windows.h"

namespace qk::test {
namespace {

// Looked up once and kept for the whole run, so the returned reference stays valid across tests.
const AppLocalizations& en() {
  static const auto l = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  return *l;
}
const AppLocalizations& zh() {
  static const auto l = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  return *l;
}

TEST(ConfirmPlacementTest, PlacementTable) {
  struct Row {
    const char* name;
    QRectF anchor, bounds;
    double width, height;
    double left, caretX;
    bool above;
  };
  const QSizeF overlay(1200, 800);
  // Worked for "narrow bounds": the anchor's centre is 120, so the left edge would be 120 + 56 -
  // 288 = -112; it is held at 8 inside the bounds, 58, and the caret sits at 120 - 58 - 6 = 56. In
  // "clamped left" the caret would come to 6 and is held at 12. In the last row 520 fits on
  // neither side, and the window stays below although there is more room above.
  const Row rows[] = {
      // Well inside: the right edge 56 right of the anchor's centre, the
      // caret's axis at the centre.
      {"inside", {600, 100, 40, 20}, {0, 0, 1200, 800}, 288, 330, 620 - 288 + 56, 620 - (620 - 288 + 56) - 6, false},
      {"narrow bounds", {100, 100, 40, 20}, {50, 0, 200, 800}, 288, 330, 58, 56, false},
      {"clamped left", {10, 100, 20, 20}, {0, 0, 1200, 800}, 288, 330, 8, 12, false},
      {"no room below, more above", {600, 700, 40, 20}, {0, 0, 1200, 800}, 288, 330, 388, 226, true},
      {"little room either way", {600, 300, 40, 200}, {0, 0, 1200, 600}, 356, 520, 320, 294, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The height goes before the width here, the reverse of the row's field order.
    const auto p = ConfirmPlacement::of(r.anchor, r.bounds, overlay, r.height, r.width);
    EXPECT_DOUBLE_EQ(p.left, r.left);
    EXPECT_DOUBLE_EQ(p.caretX, r.caretX);
    EXPECT_EQ(p.above, r.above);
    EXPECT_DOUBLE_EQ(p.top, r.anchor.bottom() + 10);
    // Measured up from the overlay's bottom edge, for a window above the anchor: an anchor top of
    // 100 gives 800 - 100 + 10 = 710. Both offsets are filled in whichever side is chosen.
    EXPECT_DOUBLE_EQ(p.bottom, overlay.height() - r.anchor.top() + 10);
  }
  const auto inside = ConfirmPlacement::of({600, 100, 40, 20}, {0, 0, 1200, 800}, overlay, 330, 288);
  EXPECT_DOUBLE_EQ(inside.left + 288, 620 + 56);
  EXPECT_DOUBLE_EQ(inside.left + inside.caretX + 6, 620);
}

TEST(ClosePartsTest, LabelsAndSentencesInBothLanguages) {
  CloseChoice c(CloseAmount(10'000, 1000, 100));
  EXPECT_EQ(closeGoLabel(en(), c), QStringLiteral("Close all 1.00 lots"));
  EXPECT_EQ(closeGoLabel(zh(), c), QString::fromUtf8("全部平倉 1.00 手"));
  c.pick(50);
  EXPECT_EQ(closeGoLabel(en(), c), QStringLiteral("Close 0.50 lots"));
  c.type(QStringLiteral("0.95"));
  // While the typed amount is in error the label names no volume, since 0.50 is no longer what the
  // field shows.
  EXPECT_EQ(closeGoLabel(en(), c), QStringLiteral("Close"));
  EXPECT_EQ(closeErrorSentence(en(), *c.error(), c.amount(), QStringLiteral("EURUSD")),
            QStringLiteral("That leaves 0.05, below the 0.10 lot minimum for EURUSD."));
  EXPECT_EQ(closeErrorSentence(zh(), *c.error(), c.amount(), QStringLiteral("EURUSD")),
            QString::fromUtf8("這會剩下 0.05 手，低於 EURUSD 最小 0.10 手的限制。"));
  EXPECT_EQ(closeGoneSentence(en(), v0::CLOSE_REASON_ADMIN, false), QStringLiteral("This position is closed. Nothing to send."));
  EXPECT_EQ(closeGoneSentence(en(), v0::CLOSE_REASON_DEALER_CLOSE, true), QStringLiteral("Closed by staff. Nothing to send."));
  EXPECT_EQ(closeGoneSentence(en(), v0::CLOSE_REASON_SL, false), QStringLiteral("Closed by stop loss. Nothing to send."));
}

TEST(ClosePartsTest, MarkedSpansSkipMissingMarksAndKeepOrder) {
  const QkTextStyle base = QkText::ui(12), num = QkText::num(12);
  // The marks are looked for from left to right, each after the last one found. "9.99" is not in
  // the text and is passed over without losing the place, so the second "0.50" matches the later
  // one.
  const auto spans = closeMarkedSpans(QStringLiteral("Closing 0.50 of 1.00 lots. 0.50 stays open."), base,
                                      {{QStringLiteral("0.50"), num, {}}, {QStringLiteral("9.99"), num, {}},
                                       {QStringLiteral("1.00"), num, {}}, {QStringLiteral("0.50"), num, {}}});
  QStringList marked;
  for (const auto& s : spans) {
    if (s.style && s.style->numbers) marked << s.text;
  }
  EXPECT_EQ(marked, (QStringList{"0.50", "1.00", "0.50"}));
  EXPECT_EQ(qkPlainText(spans), QStringLiteral("Closing 0.50 of 1.00 lots. 0.50 stays open."));
}

PressEvent press(int pointer, QPointF at, PressPointerKind kind = PressPointerKind::mouse) {
  return PressEvent{pointer, kind, at, Qt::LeftButton, 0};
}

TEST(SendPressListenerTest, StrayCancelsOnceAndUntrackedReleasesAreIgnored) {
  int downs = 0, ups = 0, moves = 0, cancels = 0;
  SendPressListener l(
      new QWidget, [&](const PressEvent&) { ++downs; }, [&](const PressEvent&) { ++ups; },
      [&](const PressEvent&) { ++moves; }, [&](const PressEvent&) { ++cancels; });
  // A 2 px move stays within 18 and is passed on; 30 px from the press is a stray. After its
  // cancel the pointer is forgotten, so the further move and the release report nothing.
  l.setDeviceSlop(18);
  l.down(press(1, {10, 10}));
  l.move(press(1, {12, 10}));
  EXPECT_EQ(moves, 1);
  l.move(press(1, {40, 10}));  // strays
  l.move(press(1, {41, 10}));
  l.up(press(1, {41, 10}));
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(ups, 0);
  l.up(press(7, {0, 0}));  // never went down here
  EXPECT_EQ(ups, 0);
  l.down(press(2, {0, 0}));
  l.down(press(3, {5, 5}));
  EXPECT_EQ(l.tracked(), 2);
  l.up(press(2, {0, 0}));
  EXPECT_EQ(ups, 1);
  // Pointers 1, 2 and 3 each went down once; pointer 3 is still held at the end.
  EXPECT_EQ(downs, 3);
}

TEST(SendPressListenerTest, SheetSlopIsTighterForAMouse) {
  QWidget window;
  window.resize(400, 600);
  QkRoute* route = showQkSheet(&window, [](QWidget* parent) { return new QWidget(parent); });
  ASSERT_NE(route, nullptr);
  int cancels = 0;
  // The route's content as parent is what puts this listener in a sheet. There 2 px already
  // cancels a mouse press in spite of the slop of 18, while a touch, or a mouse outside a sheet,
  // keeps the wider slop.
  auto* inSheet = new SendPressListener(new QWidget, [](const PressEvent&) {}, [](const PressEvent&) {}, {},
                                        [&](const PressEvent&) { ++cancels; }, route->content());
  inSheet->setDeviceSlop(18);
  inSheet->down(press(1, {10, 10}));
  inSheet->move(press(1, {12, 10}));
  EXPECT_TRUE(inSheet->inSheet());
  EXPECT_EQ(cancels, 1);
  inSheet->down(press(2, {10, 10}, PressPointerKind::touch));
  inSheet->move(press(2, {12, 10}, PressPointerKind::touch));
  EXPECT_EQ(cancels, 1);
  SendPressListener outside(new QWidget, [](const PressEvent&) {}, [](const PressEvent&) {}, {},
                            [&](const PressEvent&) { ++cancels; }, &window);
  outside.setDeviceSlop(18);
  outside.down(press(1, {10, 10}));
  outside.move(press(1, {12, 10}));
  EXPECT_EQ(cancels, 1);
}

TEST(TradeWindowsOpenTest, PublishesOnceAfterTheEventAndNeverBelowZero) {
  TradeWindowsOpen& open = TradeWindowsOpen::instance();
  // The instance is shared by the whole program, so a change still queued by an earlier test is
  // let out before counting starts.
  QCoreApplication::processEvents();
  ASSERT_FALSE(open.anyOpen().value());
  int changes = 0;
  auto c = QObject::connect(&open.anyOpen(), &ObservableBase::changed, [&] { ++changes; });
  {
    TradeWindowMark ticket;
    { TradeWindowMark confirm; }
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(changes, 0);  // opened and closed within one event
  // On the heap, so that the test decides when the mark ends and can run the event loop while it
  // lives.
  auto* mark = new TradeWindowMark;
  QCoreApplication::processEvents();
  EXPECT_TRUE(open.anyOpen().value());
  delete mark;
  // The count stops at zero; at -1 the next window to open would bring it only to zero and the
  // flag would stay false.
  open.leave();  // no matching enter
  QCoreApplication::processEvents();
  EXPECT_EQ(open.count(), 0);
  EXPECT_FALSE(open.anyOpen().value());
  // One change to true and one to false; the extra leave adds none.
  EXPECT_EQ(changes, 2);
  // The lambda writes to a local counter, and the shared instance outlives this test.
  QObject::disconnect(c);
}

}  // namespace
}  // namespace qk::test
