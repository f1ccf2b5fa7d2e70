// The trader's lines on a real chart page: what each drop asks and sends on
// the wire, locks while a change is unanswered, the follow-up until the
// stores show it, refusals, a symbol change and the close control.
#include <QPointer>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "chart/trade_lines/trade_line_texts.h"
#include "l10n/texts_at.h"
#include "core/haptics.h"
#include "trade/changes/close_position_flow.h"
#include "trade/changes/modify_dialog.h"
#include "trade/ticket/ticket_fields.h"
#include "chart/trade_lines/trade_lines_fixture.h"
#include "l10n/app_localizations_lookup.h"
#include "market/lot_format.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/format/money_format.h"
#include "trade/ticket/order_formats.h"

namespace qk::test {
namespace {

// Expiration of the book's order in microseconds. It comes back in the expected text of each order
// modification, because a changed price or stop must carry the expiration along unchanged.
constexpr int64_t kExpiry = 1'893'456'000'000'000LL;

// Adds a standard book of three positions and one resting order. Tests that use the order call
// startBook() first, then play the page with drop() or report() and the trader with pressChip().
class TradeLinesTest : public TradeLinesFixture {
 protected:
  // Buy 11 and sell 12 without stops, buy 13 with both stops and trailing,
  // all opened at 1.08500; and a buy limit at 1.07000 with a stop loss.
  void startBook() {
    start({position(11, v0::SIDE_BUY, 108'500), position(12, v0::SIDE_SELL, 108'500),
           position(13, v0::SIDE_BUY, 108'500, 108'000, 109'000, 25)});
    order = placeOrder(buyLimit(107'000, 106'500, kExpiry));
    // The store already knows the order here, but its line and the page's copy may lag behind.
    // Waiting for both gives the tests a settled list, so that later counts of sent lists start
    // from a known point.
    ASSERT_TRUE(waitFor([&] { return line(orderKey() + ":price").has_value(); }));
    ASSERT_TRUE(pageCaughtUp());
  }
  // Start of the order's line ids; the part is appended, such as ":price", ":sl" or ":tp". It
  // reads order, so it needs startBook() to have run.
  QString orderKey() const { return orderSubjectKey(order.orderId); }

  // Clicks the chip's button with that key. If the button is missing, the assertion leaves only
  // this helper and the calling test goes on.
  void pressChip(const char* key) {
    QkButton* b = chart->chip().button(QString::fromLatin1(key));
    ASSERT_TRUE(b) << key;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Here n is the total since the test began, not the number of new commands. wire() counts
  // modifications only, so placing the book's order does not add to it.
  bool waitWire(int n) {
    return waitFor([&] { return wire().size() >= n; });
  }
  // Waits until the newest outbox entry is answered.
  bool waitAnswered() {
    // A missing or empty list counts as not answered. Only the last entry is examined, so the
    // change under test must already be stored, which the tests ensure by calling waitWire()
    // first.
    return waitFor([&] {
      const auto list = outbox->entries().value();
      return list && !list->empty() && !isUnanswered(list->back().state);
    });
  }

  DisplayPendingOrder order;
};

TEST_F(TradeLinesTest, TheLinesFollowTheStoresAndReachThePageOnlyWhenTheyChange) {
  startBook();
  const json open = sentLine("p13:open");
  ASSERT_FALSE(open.is_null());
  // json is an ordered type here, so equality depends on key order too: the keys must stand in the
  // order in which the line writes them. The position's volume of 1000 shows as 0.10, and the
  // order's 2000 below as 0.20.
  json want = {{"id", "p13:open"},      {"kind", "positionOpen"}, {"buy", true},        {"price", 108'500},
               {"label", "Buy 0.10"},   {"draggable", true},      {"pending", false},   {"word", "Buy"},
               {"volume", "0.10"},      {"profit", formatSignedMoney(0, "USD").toStdString()},
               {"closable", true},      {"slWord", "SL"},         {"tpWord", "TP"}};
  EXPECT_EQ(open, want) << "a profit of exactly 0 has no profitUp";
  EXPECT_EQ(sentLine("p13:sl"), (json{{"id", "p13:sl"}, {"kind", "stopLoss"}, {"buy", true}, {"price", 108'000},
                                      {"label", "SL"}, {"draggable", true}, {"pending", false}, {"closable", false}}));
  EXPECT_EQ(sentLine("p13:tp")["price"], 109'000);
  EXPECT_TRUE(sentLine("p11:sl").is_null()) << "no stop, no line";
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const std::string type = pendingTypeLabel(*en, v0::ORDER_TYPE_BUY_LIMIT).toStdString();
  const json o = sentLine(orderKey() + ":price");
  EXPECT_EQ(o["label"], type + " 0.20");
  EXPECT_EQ(o["word"], type);
  EXPECT_EQ(o["detail"], "SL 1.06500") << "no take profit, so only the stop loss";
  EXPECT_EQ(o["closable"], true);
  EXPECT_FALSE(o.contains("slWord"));
  EXPECT_EQ(sentLine(orderKey() + ":sl")["price"], 106'500);

  // Another symbol's trades and an unrelated command change nothing on the page.
  const int sends = linesSent.size();
  sendPosition(position(21, v0::SIDE_BUY, 126'000, 0, 0, 0, "GBPUSD"));
  const OutboxEntry other = submit(marketOrder("GBPUSD"));
  ASSERT_TRUE(waitState(other.key, OutboxState::confirmed));
  // That nothing is sent cannot be waited for, so this gives an unwanted list time to arrive
  // before the count is compared.
  pump(100);
  EXPECT_EQ(linesSent.size(), sends);
  EXPECT_EQ(lines().lines().size(), 7u) << "3 + 1 + 1 + 2 lines of EURUSD";

  // A live profit: the money text and profitUp by sign.
  send(tickOf("EURUSD", 108'600, 108'620));
  // The stores were built on the fixture's frame clock, which the test steps by hand, so the
  // tick's profit is let through here.
  frames.runFrame();
  ASSERT_TRUE(waitFor([&] { return sentLine("p11:open").contains("profitUp"); }));
  // Both tick prices lie above the open price of 108500, so the buy gains and the sell loses
  // whichever of them is used.
  EXPECT_EQ(sentLine("p11:open")["profitUp"], true);
  EXPECT_EQ(sentLine("p12:open")["profitUp"], false);

  // Traditional Chinese words.
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  // The page gets the full list each time, so once one word has changed, the other words can be
  // read from the last list without more waits.
  ASSERT_TRUE(waitFor([&] { return sentLine("p13:sl")["label"] == "止損"; }));
  EXPECT_EQ(sentLine("p13:open")["word"], "買入");
  EXPECT_EQ(sentLine("p12:open")["word"], "賣出");
  EXPECT_EQ(sentLine("p13:open")["tpWord"], "止盈");
  EXPECT_EQ(sentLine(orderKey() + ":price")["detail"], "止損 1.06500");
}

TEST_F(TradeLinesTest, EachDropAsksThenSendsTheExactModification) {
  startBook();
  const QString o = orderKey();
  const std::string id = std::to_string(order.orderId);
  const std::string exp = " expiration_us: " + std::to_string(kExpiry);
  // The wire text is the command's debug form, where a field without a value does not appear: buy
  // 11 has no take profit, so its first row ends after sl.
  struct Drop {
    QString line;
    int64_t price;
    QString question;
    std::string wire;
  };
  // What an open line's drop means depends on the side. Below 108500 it is a stop loss for buy 11
  // but a take profit for sell 12, and above it the other way round. Moving one value repeats the
  // others, so the rows of 13 keep the trailing points. The order's rows build on each other:
  // after its stop moves to 106600, the next two rows expect that stop.
  const Drop table[] = {
      {"p11:open", 108'200, "Set SL at 1.08200?", "position position_id: 11 sl: 108200"},
      {"p11:open", 108'800, "Set TP at 1.08800?", "position position_id: 11 tp: 108800"},
      {"p12:open", 108'800, "Set SL at 1.08800?", "position position_id: 12 sl: 108800"},
      {"p12:open", 108'200, "Set TP at 1.08200?", "position position_id: 12 tp: 108200"},
      {"p13:sl", 107'900, "Move SL to 1.07900?", "position position_id: 13 sl: 107900 tp: 109000 trailing_points: 25"},
      {"p13:tp", 109'400, "Move TP to 1.09400?", "position position_id: 13 sl: 108000 tp: 109400 trailing_points: 25"},
      {o + ":sl", 106'600, "Move SL to 1.06600?", "order order_id: " + id + " price: 107000 sl: 106600" + exp},
      {o + ":price", 106'800, "Move order to 1.06800?", "order order_id: " + id + " price: 106800 sl: 106600" + exp},
      {o + ":tp", 107'500, "Set TP at 1.07500?", "order order_id: " + id + " price: 106800 sl: 106600 tp: 107500" + exp},
  };
  int sent = 0;
  for (const Drop& d : table) {
    SCOPED_TRACE(d.line.toStdString() + " at " + std::to_string(d.price));
    drop(d.line, d.price);
    EXPECT_EQ(chart->chip().text(), d.question);
    EXPECT_TRUE(chart->chip().isVisible());
    EXPECT_EQ(wire().size(), sent) << "nothing goes out before Confirm";
    pressChip("trade-lines-confirm");
    ASSERT_TRUE(waitWire(++sent));
    EXPECT_EQ(wire().last().toStdString(), d.wire);
    EXPECT_FALSE(chart->chip().isVisible());
    ASSERT_TRUE(waitAnswered());
    // The position store never shows the change here: publishing the
    // position anew ends the follow-up. The order store shows it itself.
    if (d.line.startsWith('p')) {
      // Takes the two digits after the p, so "p13:sl" gives 13; a position id of another length
      // would not work here.
      const uint64_t pid = d.line.mid(1, 2).toULongLong();
      // The book's original values are published, not the change. This is why the p13:tp row still
      // expects sl: 108000 after the row before it asked for 107900.
      sendPosition(pid == 13 ? position(13, v0::SIDE_BUY, 108'500, 108'000, 109'000, 25)
                             : position(pid, pid == 11 ? v0::SIDE_BUY : v0::SIDE_SELL, 108'500));
    }
    // While a request key remains, the trade is locked and would ignore the next row's drop.
    ASSERT_TRUE(waitFor([&] { return lines().requestKeys().isEmpty(); }));
  }
}

TEST_F(TradeLinesTest, TheChipKeepsItsButtonsSoAPressSpanningANewQuestionLands) {
  startBook();
  drop("p11:open", 108'200);
  // A QPointer turns null when its object is deleted, so a chip that rebuilt its buttons for the
  // new question would be caught below. A plain pointer would dangle.
  QPointer<QkButton> confirm = chart->chip().button("trade-lines-confirm");
  ASSERT_TRUE(confirm);
  // The press, then the page reports the line dropped again lower, then the release.
  QTest::mousePress(confirm, Qt::LeftButton);
  drop("p11:open", 108'300);
  pump(20);
  ASSERT_TRUE(confirm);
  EXPECT_EQ(chart->chip().button("trade-lines-confirm"), confirm.data());
  EXPECT_EQ(chart->chip().text(), "Set SL at 1.08300?");
  QTest::mouseRelease(confirm, Qt::LeftButton);
  // The click confirms the question shown at release: 108300 goes out, not the 108200 asked when
  // the press began.
  ASSERT_TRUE(waitWire(1));
  EXPECT_EQ(wire().last().toStdString(), "position position_id: 11 sl: 108300");
}

TEST_F(TradeLinesTest, DropsThatChangeNothingAndOneClick) {
  startBook();
  // The dropped-line moment is felt for stop lines only (asked through the scope's haptics).
  int felt = 0;
  new HapticsScope(window.get(), std::make_shared<Haptics>([&] {
    ++felt;
    return true;
  }));
  // Back on the open price, an id without its part, no price, an unknown trade: nothing.
  drop("p11:open", 108'500);
  EXPECT_FALSE(lines().prompt());
  drop("p11", 108'200);
  drop("p11:open", 0);
  drop("p99:sl", 108'000);
  EXPECT_FALSE(lines().prompt());
  EXPECT_FALSE(chart->chip().isVisible());
  // A moved stop dropped back on its price takes its question away.
  drop("p13:sl", 107'900);
  EXPECT_EQ(chart->chip().text(), "Move SL to 1.07900?");
  EXPECT_EQ(line("p13:sl")->price, 107'900) << "the draft shows where it was dropped";
  EXPECT_FALSE(line("p13:sl")->pending);
  drop("p13:sl", 108'000);
  EXPECT_FALSE(lines().prompt());
  EXPECT_FALSE(lines().hasDraft());
  // The three are p99:sl and the two drops of p13:sl, at 107900 and 108000. The take profit drop
  // comes later and is not in this count.
  EXPECT_EQ(felt, 3) << "every released stop line (p99:sl too); open lines and unpriced drops are not felt";
  // Cancel drops the question, and the line goes back.
  drop("p13:tp", 109'200);
  pressChip("trade-lines-cancel");
  EXPECT_FALSE(lines().prompt());
  EXPECT_EQ(line("p13:tp")->price, 109'000);
  EXPECT_TRUE(wire().isEmpty());

  // One click: sent at once, no question at any moment.
  oneClick = true;
  int asked = 0;
  // Looks at the prompt on each change signal, so a question that came and went before waitWire()
  // returned would still be counted. It must be connected before the drop.
  QObject::connect(&lines(), &TradeLinesController::changed, chart, [&] { asked += bool(lines().prompt()); });
  drop("p11:open", 108'300);
  ASSERT_TRUE(waitWire(1));
  EXPECT_EQ(wire().last(), "position position_id: 11 sl: 108300");
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(chart->chip().isVisible());
}

TEST_F(TradeLinesTest, LockedAndPendingWhileAnyChangeIsUnansweredThenHeldUntilTheStoreShowsIt) {
  startBook();
  // A change written elsewhere (as the modify dialog does), still unanswered.
  orders.hold(true);
  // Only the stop loss differs from the book. Take profit and trailing points repeat the current
  // values, which is why p13:sl alone turns pending while all three lines of 13 are locked.
  v0::ModifyPosition m;
  m.set_position_id(13);
  m.set_sl(107'700);
  m.set_tp(109'000);
  m.set_trailing_points(25);
  awaitTask(outbox->submitModifyPosition(m));
  ASSERT_TRUE(waitFor([&] { return sentLine("p13:sl")["price"] == 107'700; }));
  for (const char* part : {"p13:open", "p13:sl", "p13:tp"}) EXPECT_EQ(sentLine(part)["draggable"], false) << part;
  EXPECT_EQ(sentLine("p13:sl")["pending"], true);
  EXPECT_EQ(sentLine("p13:tp")["pending"], false) << "its take profit is not changing";
  EXPECT_EQ(sentLine("p13:open")["pending"], false);
  EXPECT_EQ(sentLine("p11:open")["draggable"], true) << "other trades stay free";
  drop("p13:sl", 107'500);
  EXPECT_FALSE(lines().prompt()) << "a locked trade takes no drop";
  orders.release();
  // A change made elsewhere is not held after its answer, unlike the chart's own change below. No
  // position update was sent, so the line falls back from 107700 to the store's 108000.
  ASSERT_TRUE(waitFor([&] { return sentLine("p13:sl")["draggable"] == true; }));
  EXPECT_EQ(sentLine("p13:sl")["price"], 108'000) << "answered: the store's value again";

  // The chart's own change: locked at the requested value while unanswered...
  orders.hold(true);
  drop("p13:sl", 107'600);
  pressChip("trade-lines-confirm");
  // The change submitted directly to the outbox above was the first modification, so the chart's
  // own is the second.
  ASSERT_TRUE(waitWire(2));
  ASSERT_TRUE(pageCaughtUp());
  EXPECT_EQ(sentLine("p13:sl")["price"], 107'600);
  EXPECT_EQ(sentLine("p13:sl")["pending"], true);
  EXPECT_EQ(sentLine("p13:open")["draggable"], false);
  // ...and after the gateway confirms, until the store shows the value.
  orders.release();
  ASSERT_TRUE(waitAnswered());
  // The change is confirmed, but the store has not shown it. The pause gives a line that unlocked
  // too early time to reach the page.
  pump(100);
  ASSERT_TRUE(pageCaughtUp());
  EXPECT_EQ(sentLine("p13:sl")["price"], 107'600);
  EXPECT_EQ(sentLine("p13:sl")["pending"], true);
  EXPECT_EQ(sentLine("p13:sl")["draggable"], false);
  sendPosition(position(13, v0::SIDE_BUY, 108'500, 107'600, 109'000, 25));
  ASSERT_TRUE(waitFor([&] { return sentLine("p13:sl")["draggable"] == true; }));
  EXPECT_EQ(sentLine("p13:sl")["price"], 107'600);
  EXPECT_EQ(sentLine("p13:sl")["pending"], false);
  EXPECT_TRUE(lines().requestKeys().isEmpty());

  // The pending order's stop changed in the modify dialog, the edit its line opens.
  orders.hold(true);
  openPendingOrderEdit(window.get(), *conn, order, *outbox);
  ModifyDialog* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] { return (dialog = window->findChild<ModifyDialog*>()) != nullptr; }));
  QLineEdit* sl = dialog->slField()->lineEdit();
  sl->setFocus();
  // Typed keys replace selected text; without the selection they would be inserted into the old
  // stop.
  sl->selectAll();
  QTest::keyClicks(sl, QStringLiteral("1.06700"));
  dialog->pressModify();
  const QString o = orderKey();
  ASSERT_TRUE(waitFor([&] { return sentLine(o + ":sl")["price"] == 106'700; }));
  EXPECT_EQ(sentLine(o + ":sl")["pending"], true);
  EXPECT_EQ(sentLine(o + ":price")["draggable"], false);
  EXPECT_EQ(sentLine(o + ":price")["pending"], false);
  EXPECT_EQ(sentLine(o + ":price")["detail"], "SL 1.06700");
  drop(o + ":price", 106'900);
  EXPECT_FALSE(lines().prompt());
  // No update is published by hand for the order: its store takes over the confirmed change by
  // itself, so the line can unlock at the new price.
  orders.release();
  ASSERT_TRUE(waitFor([&] { return sentLine(o + ":sl")["draggable"] == true; }));
  EXPECT_EQ(sentLine(o + ":sl")["price"], 106'700) << "the store shows the saved change";
  EXPECT_EQ(sentLine(o + ":sl")["pending"], false);
}

TEST_F(TradeLinesTest, ADuplicateAnswerUnlocksAtOnce) {
  startBook();
  orders.hold(true);
  drop("p11:open", 108'100);
  pressChip("trade-lines-confirm");
  ASSERT_TRUE(waitWire(1));
  // An answer is matched to its request by this key, so it has to be read before the answer is
  // built.
  const QString key = newestKey();
  ASSERT_TRUE(pageCaughtUp());
  EXPECT_EQ(sentLine("p11:sl")["price"], 108'100);
  // The gateway is holding back its own answer, so this one arrives in its place. The duplicate
  // flag is what ends the follow-up: a plain ok would keep the line at 108100, locked, until the
  // store showed that stop.
  v0::ServerMessage answer;
  answer.mutable_request_result()->set_client_request_id(key.toStdString());
  answer.mutable_request_result()->set_ok(true);
  answer.mutable_request_result()->set_duplicate(true);
  send(answer);
  ASSERT_TRUE(waitFor([&] { return lines().requestKeys().isEmpty(); }));
  ASSERT_TRUE(pageCaughtUp());
  EXPECT_TRUE(sentLine("p11:sl").is_null()) << "the store still has no stop loss";
  EXPECT_EQ(sentLine("p11:open")["draggable"], true);
}

TEST_F(TradeLinesTest, ARefusalShowsItsSentenceUntilADragOrOk) {
  startBook();
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const QString sentence = rejectCodeSentence(*en, v0::REJECT_CODE_INVALID_STOPS, false);
  for (bool byOk : {false, true}) {
    SCOPED_TRACE(byOk ? "OK" : "drag");
    // Set anew in each round, one scripted refusal for the one change that the round sends.
    orders.script({OrderStep{.ok = false, .rejectCode = v0::REJECT_CODE_INVALID_STOPS}});
    drop("p13:sl", 108'600);
    pressChip("trade-lines-confirm");
    ASSERT_TRUE(waitFor([&] { return chart->chip().text() == sentence; }));
    EXPECT_TRUE(chart->chip().button("trade-lines-dismiss"));
    EXPECT_TRUE(lines().requestKeys().isEmpty());
    ASSERT_TRUE(pageCaughtUp());
    EXPECT_EQ(sentLine("p13:sl")["price"], 108'000) << "back to the store's value";
    EXPECT_EQ(sentLine("p13:sl")["draggable"], true);
    // A drag of another position's line, not yet released, is enough to take the notice about 13
    // away.
    if (byOk) pressChip("trade-lines-dismiss");
    else dragging("p11:open", 108'400);
    EXPECT_FALSE(lines().prompt());
    EXPECT_FALSE(chart->chip().isVisible());
  }
}

TEST_F(TradeLinesTest, NothingIsSentWithoutASession) {
  // With false the outbox follows a connection that is never started, while positions still arrive
  // over the connected one. The line can therefore be dropped and confirmed, but the change cannot
  // be stored.
  start({position(13, v0::SIDE_BUY, 108'500, 108'000, 109'000, 25)}, false);
  drop("p13:sl", 107'900);
  pressChip("trade-lines-confirm");
  ASSERT_TRUE(waitFor([&] { return chart->chip().text() == tradeLinesSaveFailedText(englishTexts()); }));
  EXPECT_TRUE(lines().requestKeys().isEmpty());
  ASSERT_TRUE(pageCaughtUp());
  EXPECT_EQ(sentLine("p13:sl")["price"], 108'000);
  bool logged = false;
  // The failure has to reach the log as well as the chip; one line with this phrase is enough.
  for (const QString& l : logs.lines()) logged |= l.contains("while storing a change made on the chart");
  EXPECT_TRUE(logged);
  pump(100);
  EXPECT_TRUE(wire().isEmpty());
  pressChip("trade-lines-dismiss");
  EXPECT_FALSE(chart->chip().isVisible());
}

TEST_F(TradeLinesTest, ASymbolChangeDropsEverythingAndLateAnswersAreIgnored) {
  startBook();
  orders.hold(true);
  drop("p11:open", 108'100);
  pressChip("trade-lines-confirm");
  ASSERT_TRUE(waitWire(1));
  // Position 11 now has an unanswered request and 13 an open question, so the symbol change has
  // both kinds of state to clear.
  drop("p13:tp", 109'300);
  ASSERT_TRUE(lines().prompt());
  const int before = loads;
  ChartHostInputs h = chart->host().inputs();
  h.symbol = "GBPUSD";
  chart->setInputs(h);
  // Read without a wait: the state must already be gone when setInputs() returns. Only the page's
  // new load and its empty list, as the book has no GBPUSD trades, take time.
  EXPECT_FALSE(lines().prompt());
  EXPECT_FALSE(lines().hasDraft());
  EXPECT_TRUE(lines().requestKeys().isEmpty());
  EXPECT_FALSE(chart->chip().isVisible());
  ASSERT_TRUE(waitFor([&] { return loads > before && linesSent.last().empty(); }));
  orders.script({});
  orders.release();
  // The answer to 11's change arrives only now, after its request was dropped. It must bring back
  // neither a line nor a question.
  ASSERT_TRUE(waitAnswered());
  pump(100);
  EXPECT_TRUE(linesSent.last().empty());
  EXPECT_FALSE(lines().prompt());
}

TEST_F(TradeLinesTest, TheCloseControlOpensTheCloseOrTheOrderEdit) {
  startBook();
  // Three of these six reports act: the open lines of 11 and 12 ask for a close, and the order's
  // price line for its edit. Stop and take profit lines have no close control, and trade 99 does
  // not exist.
  report(R"({"t":"action","action":"line_close","id":"p11:open","x":100,"y":200})");
  report(R"({"t":"action","action":"line_close","id":"p12:open"})");
  report(json{{"t", "action"}, {"action", "line_close"}, {"id", (orderKey() + ":price").toStdString()}}.dump());
  report(R"({"t":"action","action":"line_close","id":"p13:sl"})");
  report(R"({"t":"action","action":"line_close","id":"p13:tp"})");
  report(R"({"t":"action","action":"line_close","id":"p99:open"})");
  ASSERT_TRUE(waitFor([&] { return closed.size() == 2 && edited.size() == 1; }));
  // The wait above ends at the first match, so this leaves time for a wrong extra call before the
  // sizes are checked again.
  pump(100);
  ASSERT_EQ(closed.size(), 2);
  EXPECT_EQ(closed[0].first, 11u);
  // The page reports the point in its own coordinates, but the anchor is in screen coordinates: a
  // 16 by 16 square centred on the point, so its corner lies 8 px up and left.
  const QPoint centre = chart->host().mapToGlobal(QPoint(100, 200));
  EXPECT_EQ(closed[0].second, QRect(centre - QPoint(8, 8), QSize(16, 16)));
  EXPECT_EQ(closed[1].first, 12u);
  EXPECT_FALSE(closed[1].second) << "no point, no anchor";
  EXPECT_EQ(edited, QList<uint64_t>{order.orderId});
}

TEST_F(TradeLinesTest, TheChipInBothThemesAndLanguages) {
  startBook();
  struct Shot {
    bool zh, light, notice, lower;
    const char* name;
  };
  // Four rounds cover each pairing of theme and language. One of them shows a refusal notice in
  // place of a question, and one sets lower, which moves the chip to the top of the chart.
  const Shot shots[] = {{false, false, false, false, "trade_lines_chip_dark_en"},
                        {false, true, false, true, "trade_lines_chip_light_en"},
                        {true, false, true, false, "trade_lines_notice_dark_zh"},
                        {true, true, false, false, "trade_lines_chip_light_zh"}};
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    scope->setLocale(LocaleId::fromTag(s.zh ? u"zh-Hant" : u"en"));
    theme.set(s.light ? QkThemeMode::light : QkThemeMode::dark);
    if (s.notice) {
      // A notice appears only after a refused change, so this round has to send one and have it
      // turned down.
      orders.script({OrderStep{.ok = false, .rejectCode = v0::REJECT_CODE_INVALID_STOPS}});
      drop("p13:sl", 108'600, s.lower);
      pressChip("trade-lines-confirm");
      ASSERT_TRUE(waitFor([&] { return chart->chip().button("trade-lines-dismiss") != nullptr; }));
      EXPECT_EQ(chart->chip().text(),
                rejectCodeSentence(*lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant")),
                                   v0::REJECT_CODE_INVALID_STOPS, false));
    } else {
      drop("p13:tp", 109'250, s.lower);
      EXPECT_EQ(chart->chip().text(), s.zh ? QString::fromUtf8("將止盈移至 1.09250？") : QString("Move TP to 1.09250?"));
      ASSERT_TRUE(chart->chip().button("trade-lines-confirm"));
      EXPECT_EQ(chart->chip().button("trade-lines-confirm")->label(), s.zh ? QString::fromUtf8("確認") : "Confirm");
      EXPECT_EQ(chart->chip().button("trade-lines-cancel")->label(), s.zh ? QString::fromUtf8("取消") : "Cancel");
    }
    pump(50);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge, and the
    // same holds for right() below.
    const QRect g = chart->chip().geometry();
    if (s.lower) EXPECT_EQ(g.top(), 12);
    else EXPECT_EQ(g.bottom() + 1, chart->height() - 36);
    // The two gaps may differ by 1 because an odd remainder cannot be halved: a 301 px chip at x =
    // 299 in a 900 px chart leaves 287 and 288.
    EXPECT_LE(std::abs((g.left() - 12) - (chart->width() - 12 - g.right() - 1)), 1) << "centred between the margins";
    const QImage image = checkedGrab(&chart->chip());
    EXPECT_TRUE(image.save(screenshotDir() + "/" + s.name + ".png"));
    // The chip must be gone before the next round, or that round could read an old question.
    // Cancel also puts the take profit line back, so each drop at 109250 is a change again.
    if (s.notice) pressChip("trade-lines-dismiss");
    else pressChip("trade-lines-cancel");
    ASSERT_FALSE(chart->chip().isVisible());
  }
}

}  // namespace
}  // namespace qk::test
