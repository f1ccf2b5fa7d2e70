/*
 * Runs the history screen against the test gateway and checks what it asks for, what it keeps and
 * what its widgets say. A test fills the book, opens the screen and waits for its phase, since
 * answers come through the event loop; filters, views and scrolling then lead to further requests.
 * Replies queued in `scripts` take the place of the normal answers to the next requests, which is
 * how failures, repeated cursors and wrong totals are played. Widgets are looked up by object
 * name, so those names are part of what is tested. The last test feeds a summary card directly,
 * without a gateway.
 */
#include "history/history_screen.h"

#include <QFile>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QPointer>
#include <cmath>

#include "core/log.h"
#include "history/history_fixture.h"
#include "history/history_lazy_list.h"
#include "history/history_summary.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"
#include "support/qt_wait.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {
namespace {

using test::GatewayHistory;
using test::deal;
using test::ledger;
using test::position;
using Reply = GatewayHistory::Reply;
using Phase = HistoryScreen::Phase;

constexpr int64_t kDay = 86'400'000'000LL;

class HistoryScreenTest : public test::HistoryFixture {
 protected:
  // `n` deals, one a minute, ending an hour before now.
  void deals(int n, uint64_t firstId = 1) {
    // For n = 450 the first deal lies 8.5 hours back and the last 61 minutes back, well inside the
    // default last month. Ids rise with time, which lets tests tell a row's place from its id.
    const int64_t start = clock.nowUs() - 3'600'000'000LL - int64_t(n) * 60'000'000;
    for (int i = 0; i < n; ++i) {
      // Indexes 0, 3, 6 and so on are USDJPY, the others EURUSD. A deal nets 95: 100 profit less 5
      // commission, in 1e-8 units.
      book().looseDeals.push_back(deal(firstId + uint64_t(i), i % 3 ? "EURUSD" : "USDJPY", v0::SIDE_BUY, "in", 1000,
                                       108'000 + i, start + int64_t(i) * 60'000'000, 100, -5));
    }
  }
  HistoryScreenInputs dealsInputs() {
    HistoryScreenInputs in = inputs();
    in.initialView = HistoryView::deals;
    return in;
  }
  void scrollToEnd() {
    HistoryLazyList* list = screen->list();
    // The list moves at once, but the screen reacts in its next-frame work, so frames() has to
    // follow before a request can be expected.
    list->jumpTo(list->maxExtent());
    frames();
  }
  QString textOf(const QString& name) {
    auto* v = find<QkTextView>(name);
    // A missing view reads as an empty string, so a comparison fails with a message instead of a
    // crash on null.
    return v ? v->plainText() : QString();
  }
};

// 450 deals come as pages of 200, 200 and 50, hence three requests. Rows run oldest first: deal 1
// is in view at the start and deal 450 at the end.
TEST_F(HistoryScreenTest, PagesAsTheUserScrollsAndStopsOnTheLastPage) {
  connected();
  sendAccount();
  deals(450);
  open(dealsInputs());
  ASSERT_TRUE(loaded());
  EXPECT_EQ(screen->rows().deals.size(), 200u);
  EXPECT_EQ(history->requests.back().limit(), 200u);
  EXPECT_EQ(history->requests.back().kind(), v0::HistoryRequest::KIND_DEALS);
  frames();
  EXPECT_EQ(requests(), 1);  // 200 rows fill the view: nothing more yet
  EXPECT_TRUE(shown(QStringLiteral("deal-1")));

  scrollToEnd();
  ASSERT_TRUE(test::waitFor([&] { return screen->rows().deals.size() == 400; }));
  EXPECT_EQ(requests(), 2);
  scrollToEnd();
  ASSERT_TRUE(test::waitFor([&] { return screen->rows().deals.size() == 450; }));
  // An empty cursor marks the last page. The scroll after it must leave the count at three
  // requests; otherwise the end of the list would keep asking.
  EXPECT_TRUE(screen->cursor().isEmpty());
  scrollToEnd();
  EXPECT_EQ(requests(), 3);
  EXPECT_FALSE(shown(QStringLiteral("history-loading-more")));
  EXPECT_TRUE(shown(QStringLiteral("deal-450")));
  // The rows shown first were built once and kept while pages came.
  EXPECT_EQ(screen->list()->count(), 450);
}

TEST_F(HistoryScreenTest, AShortFirstPagePullsTheNextAtOnce) {
  connected();
  sendAccount();
  deals(30);
  HistoryScreenInputs in = dealsInputs();
  // With 5 rows a page, the wait for 20 rows takes four pages, hence at least four requests. The
  // exact number depends on how many rows the window holds.
  in.pageSize = 5;
  open(in);
  // Five rows do not fill the window: pages follow until they do.
  ASSERT_TRUE(test::waitFor([&] { return screen->rows().deals.size() >= 20; }));
  ASSERT_TRUE(test::waitFor([&] { return !screen->loadingMore(); }));
  EXPECT_GE(requests(), 4);
}

TEST_F(HistoryScreenTest, APeriodChangeMidLoadShowsOnlyTheNewPeriod) {
  connected();
  sendAccount();
  deals(10);
  // Twenty days back is inside the last month but outside the last week, so this deal would show
  // up as an 11th row if the first answer were used.
  book().looseDeals.push_back(deal(900, "EURUSD", v0::SIDE_BUY, "in", 1000, 1, clock.nowUs() - 20 * kDay));
  history->hold(true);
  open(dealsInputs());
  // The first request must have reached the gateway before the filter changes, or there would be
  // no answer of the old period left to arrive late.
  ASSERT_TRUE(test::waitFor([&] { return history->heldCount() == 1; }));
  HistoryFilter f = screen->filter().withPeriod(HistoryPeriod::lastWeek);
  screen->setFilter(f);
  ASSERT_TRUE(test::waitFor([&] { return history->heldCount() == 2; }));
  // Both answers go out now. The month's was asked for before the change and must be dropped; the
  // opening load and the filter change make generation 2.
  history->release();
  ASSERT_TRUE(loaded());
  frames();
  EXPECT_EQ(screen->filter().period, HistoryPeriod::lastWeek);
  EXPECT_EQ(screen->rows().deals.size(), 10u);  // not deal 900 of the month's answer
  EXPECT_EQ(screen->generation(), 2);
}

TEST_F(HistoryScreenTest, AFailedNextPageStopsPagingUntilRetry) {
  connected();
  sendAccount();
  deals(300);
  open(dealsInputs());
  ASSERT_TRUE(loaded());
  // Queued after the first page is in, so the error meets the request for the second page.
  history->scripts.push_back({Reply::error, v0::ERROR_CODE_INTERNAL});
  scrollToEnd();
  ASSERT_TRUE(test::waitFor([&] { return screen->moreFailure().has_value(); }));
  EXPECT_EQ(screen->rows().deals.size(), 200u);
  frames();
  ASSERT_TRUE(shown(QStringLiteral("history-more-failed")));
  auto* failed = find(QStringLiteral("history-more-failed"));
  const auto texts = failed->findChildren<QkTextView*>();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts.front()->plainText(), "Couldn't load more. The server couldn't read your history just now.");
  const int before = requests();
  // Leaving the end and coming back is what would normally ask for the page again; the failure has
  // to hold that off until Retry is pressed.
  screen->list()->jumpTo(0);
  scrollToEnd();
  EXPECT_EQ(requests(), before);  // no automatic paging after a failure
  ASSERT_TRUE(press(QStringLiteral("history-more-retry")));
  ASSERT_TRUE(test::waitFor([&] { return screen->rows().deals.size() == 300; }));
  EXPECT_FALSE(screen->moreFailure());
}

TEST_F(HistoryScreenTest, OfflineLoadHealsOnReconnect) {
  // The connection is made but not started until conn->start() below, so the first load meets no
  // session and fails as offline.
  make();
  open(inputs());
  ASSERT_TRUE(test::waitFor([&] { return screen->phase() == Phase::failed; }));
  EXPECT_EQ(screen->failure(), HistoryFailure::offline);
  ASSERT_TRUE(shown(QStringLiteral("history-load-failed")));
  const auto texts = find(QStringLiteral("history-load-failed"))->findChildren<QkTextView*>();
  QStringList all;
  for (auto* t : texts) all << t->plainText();
  EXPECT_TRUE(all.contains(QStringLiteral("You're offline. History needs a connection to the server.")));
  answerLogins();
  conn->start();
  ASSERT_TRUE(waitKind(test::Kind::connected));
  // Nothing presses Retry here: after an offline failure the screen loads again by itself once the
  // session is up.
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(shown(QStringLiteral("history-empty")));

  // Any other failure waits for Retry.
  history->scripts.push_back({Reply::error, v0::ERROR_CODE_INTERNAL});
  screen->setView(HistoryView::deals);
  ASSERT_TRUE(test::waitFor([&] { return screen->phase() == Phase::failed; }));
  EXPECT_EQ(screen->failure(), HistoryFailure::unavailable);
}

TEST_F(HistoryScreenTest, ShowInDealsFindsTheDealAcrossPagesAndPeriods) {
  connected();
  sendAccount();
  // A position closed 40 days ago (outside the month), its close deal on the
  // third page of that day's deals.
  const int64_t day = (clock.nowUs() - 40 * kDay) / kDay * kDay;
  // Whole-number division drops the time of day, so `day` is midnight UTC. The deals follow a
  // minute apart; index 420 is at 07:00 and, with 200 rows a page, past the first 400.
  for (int i = 0; i < 450; ++i) {
    book().looseDeals.push_back(deal(1000 + uint64_t(i), "EURUSD", v0::SIDE_BUY, "in", 1000, 1, day + i * 60'000'000LL));
  }
  const v0::DealRow close = deal(1420, "EURUSD", v0::SIDE_SELL, "out", 1000, 108'100, day + 420 * 60'000'000LL, 700);
  // Deal 1420 is taken out of the loose deals because the position brings its own; left in, the
  // same id would come up twice.
  book().looseDeals.erase(book().looseDeals.begin() + 420);
  book().positions.push_back(position(77, "EURUSD", v0::SIDE_BUY,
                                      {deal(99, "EURUSD", v0::SIDE_BUY, "in", 1000, 108'000, day), close}));
  open();
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(screen->rows().positions.empty());
  screen->showInDeals(close);
  // The phase alone is not enough: the positions view is already loaded when the jump starts.
  ASSERT_TRUE(test::waitFor([&] { return screen->view() == HistoryView::deals && screen->phase() == Phase::loaded; }));
  EXPECT_EQ(screen->filter().period, HistoryPeriod::custom);
  // QDateTime counts milliseconds, so the microseconds are divided by 1000. The screen narrows the
  // period to the one UTC day of the close, with both ends on the same date.
  EXPECT_EQ(screen->filter().customFrom, QDateTime::fromMSecsSinceEpoch(day / 1000, QTimeZone::utc()).date());
  EXPECT_EQ(screen->filter().customTo, screen->filter().customFrom);
  EXPECT_GE(screen->rows().deals.size(), 421u);  // the pages up to the deal
  EXPECT_EQ(screen->selectedDealId(), 1420u);
  frames(12);
  QWidget* row = find(QStringLiteral("deal-1420"));
  ASSERT_TRUE(row && row->isVisibleTo(host.get()));
  EXPECT_EQ(row->accessibleDescription(), "selected");
  // If the row is not built, the empty string stands for not selected.
  EXPECT_NE(find(QStringLiteral("deal-1419")) ? find(QStringLiteral("deal-1419"))->accessibleDescription() : QString(),
            "selected");

  // The symbol filter stays: a deal of another symbol is not found.
  screen->setFilter(screen->filter().withPeriod(HistoryPeriod::lastMonth).withSymbol(QStringLiteral("USDJPY")));
  ASSERT_TRUE(loaded());
  screen->showInDeals(close);
  ASSERT_TRUE(test::waitFor([&] { return screen->phase() == Phase::loaded && screen->view() == HistoryView::deals; }));
  frames();
  EXPECT_TRUE(screen->rows().deals.empty());
  EXPECT_EQ(screen->filter().symbol, "USDJPY");
}

// A cursor equal to the one just used would fetch the same page for ever. The screen keeps the
// rows it got, 200 + 200, drops the cursor as on a last page and logs a line.
TEST_F(HistoryScreenTest, ARepeatedCursorEndsThePaging) {
  connected();
  sendAccount();
  deals(450);
  LogCapture logged(true);
  open(dealsInputs());
  ASSERT_TRUE(loaded());
  history->scripts.push_back({Reply::repeatCursor});
  scrollToEnd();
  ASSERT_TRUE(test::waitFor([&] { return screen->cursor().isEmpty() && !screen->loadingMore(); }));
  EXPECT_EQ(screen->rows().deals.size(), 400u);  // the rows stay
  scrollToEnd();
  frames();
  EXPECT_EQ(requests(), 2);
  EXPECT_FALSE(shown(QStringLiteral("history-loading-more")));
  EXPECT_TRUE(logged.containsPrefix(QStringLiteral("history: ")));
}

TEST_F(HistoryScreenTest, ExportsTheShownViewThroughTheSavePanel) {
  connected();
  sendAccount();
  // The first page shows 200 of these rows, yet the note and the file speak of 1234: the export
  // fetches the whole period itself and does not stop at the loaded rows.
  deals(1234);
  open(dealsInputs());
  ASSERT_TRUE(loaded());
  ASSERT_TRUE(press(QStringLiteral("history-export")));
  ASSERT_TRUE(test::waitFor([&] { return !screen->exporting() && screen->note(); }));
  EXPECT_EQ(screen->note()->kind, HistoryNoteKind::saved);
  ASSERT_EQ(panel->asked.size(), 1);
  const QString name = panel->asked.front();
  EXPECT_TRUE(name.startsWith(QStringLiteral("history_"))) << name.toStdString();
  EXPECT_EQ(textOf(QStringLiteral("history-export-note-text")), "Saved. 1234 deals in " + name + ".");
  QFile file(panel->folder.filePath(name));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("Time (UTC),Deal,Symbol,"));
  // One line end for the header and one for each of the 1234 deals.
  EXPECT_EQ(bytes.count("\r\n"), 1235);
  // With the note dismissed, the next wait can end only on the note of the next export.
  ASSERT_TRUE(press(QStringLiteral("history-export-dismiss")));
  EXPECT_FALSE(screen->note());

  // Saved under another name in the panel: the note names that file.
  panel->answer = panel->folder.filePath(QStringLiteral("my deals.csv"));
  ASSERT_TRUE(press(QStringLiteral("history-export")));
  ASSERT_TRUE(test::waitFor([&] { return !screen->exporting() && screen->note(); }));
  EXPECT_EQ(screen->note()->kind, HistoryNoteKind::saved);
  EXPECT_EQ(textOf(QStringLiteral("history-export-note-text")), "Saved. 1234 deals in my deals.csv.");
  EXPECT_TRUE(QFile::exists(panel->answer));
  panel->answer.clear();
  ASSERT_TRUE(press(QStringLiteral("history-export-dismiss")));

  // Totals that differ from the rows: nothing offered.
  history->scripts = {{Reply::byRules}, {Reply::byRules}, {Reply::wrongTotals}};
  ASSERT_TRUE(press(QStringLiteral("history-export")));
  ASSERT_TRUE(test::waitFor([&] { return !screen->exporting() && screen->note(); }));
  EXPECT_EQ(screen->note()->kind, HistoryNoteKind::inconsistent);
  EXPECT_EQ(textOf(QStringLiteral("history-export-note-text")),
            "Export failed. History changed. Nothing saved. Try again.");
  // Still the two saves from before: the totals are checked before the panel opens.
  EXPECT_EQ(panel->asked.size(), 2);
  EXPECT_TRUE(pressable(QStringLiteral("history-export-retry")));

  // A file that cannot be written.
  LogCapture logged(true);
  // The folders `no/such` do not exist, so writing the file fails after the panel has answered.
  panel->answer = panel->folder.filePath(QStringLiteral("no/such/folder.csv"));
  ASSERT_TRUE(press(QStringLiteral("history-export-retry")));
  ASSERT_TRUE(test::waitFor([&] { return !screen->exporting() && screen->note(); }));
  EXPECT_EQ(screen->note()->kind, HistoryNoteKind::saveFailed);
  EXPECT_TRUE(logged.containsPrefix(QStringLiteral("history: the export file could not be written: ")));
  EXPECT_FALSE(QFile::exists(panel->answer));
}

TEST_F(HistoryScreenTest, AnEmptyPeriodExportsNothing) {
  connected();
  sendAccount();
  open(inputs());
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(shown(QStringLiteral("history-empty")));
  screen->startExport();
  ASSERT_TRUE(test::waitFor([&] { return !screen->exporting() && screen->note(); }));
  EXPECT_EQ(screen->note()->kind, HistoryNoteKind::nothing);
  EXPECT_EQ(textOf(QStringLiteral("history-export-note-text")), "Nothing to export. There are no trades in this period.");
  EXPECT_TRUE(panel->asked.isEmpty());
  // Zero rows with totals that are not zero.
  history->scripts = {{Reply::wrongTotals}};
  screen->startExport();
  ASSERT_TRUE(test::waitFor([&] { return !screen->exporting() && screen->note(); }));
  // Totals are compared before the empty case is told, so wrong totals are not passed off as an
  // empty period.
  EXPECT_EQ(screen->note()->kind, HistoryNoteKind::inconsistent);
  EXPECT_TRUE(panel->asked.isEmpty());
}

TEST_F(HistoryScreenTest, PositionsTableShowsPartsStatusAndSigns) {
  connected();
  sendAccount();
  const int64_t t = clock.nowUs() - 5 * kDay;
  // Position 10 opens 3.00 lots and closes them in three parts of 1.00 with +10.00, +20.00 and
  // -50.00, so its net is -20.00. Position 11 opens 0.20 and closes 0.10, which leaves 1'000
  // units, or 0.10 lots.
  book().positions = {
      position(10, "EURUSD", v0::SIDE_BUY,
               {deal(1, "EURUSD", v0::SIDE_BUY, "in", 30'000, 108'000, t),
                deal(2, "EURUSD", v0::SIDE_SELL, "out", 10'000, 108'100, t + 60'000'000, 1'000'000'000LL),
                deal(3, "EURUSD", v0::SIDE_SELL, "out", 10'000, 108'200, t + 120'000'000, 2'000'000'000LL),
                deal(4, "EURUSD", v0::SIDE_SELL, "out", 10'000, 107'000, t + 180'000'000, -5'000'000'000LL)},
               0, v0::CLOSE_REASON_SL),
      position(11, "XAUUSD", v0::SIDE_SELL,
               {deal(5, "XAUUSD", v0::SIDE_SELL, "in", 2'000, 235'000, t + 1),
                deal(6, "XAUUSD", v0::SIDE_BUY, "out", 1'000, 234'000, t + 2, 100'000'000)},
               1'000),
  };
  open();
  ASSERT_TRUE(loaded());
  frames();
  QWidget* line = find(QStringLiteral("pos-10"));
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->accessibleName().contains(QStringLiteral("Closed in 3 parts · Stop loss"))) << line->accessibleName().toStdString();
  // The minus is the sign U+2212, not a hyphen, so the expected text has to use it too.
  EXPECT_TRUE(line->accessibleName().endsWith(QStringLiteral("net −20.00")));
  EXPECT_TRUE(line->toolTip().contains(QStringLiteral("Profit −20.00 · Commission 0.00")));
  auto* expand = find<PositionPressable>(QStringLiteral("pos-expand-10"));
  ASSERT_TRUE(expand);
  EXPECT_EQ(expand->label(), "Show the 3 parts of 10");
  EXPECT_FALSE(find(QStringLiteral("pos-expand-11")));  // one close: no parts
  QWidget* open11 = find(QStringLiteral("pos-11"));
  ASSERT_TRUE(open11);
  EXPECT_TRUE(open11->accessibleName().contains(QStringLiteral("0.10 still open")));
  EXPECT_TRUE(open11->accessibleName().contains(QStringLiteral("net so far +1.00")));
  ASSERT_TRUE(find(QStringLiteral("pos-trade-11")));
  QTest::keyClick(find(QStringLiteral("pos-trade-11")), Qt::Key_Space);
  EXPECT_EQ(traded, QList<uint64_t>{11});

  QTest::keyClick(expand, Qt::Key_Return);
  frames();
  EXPECT_EQ(screen->expanded(), std::set<uint64_t>{10});
  for (const char* part : {"pos-part-2", "pos-part-3", "pos-part-4"}) EXPECT_TRUE(find(QLatin1String(part))) << part;
  // Part 2 is deal 3, as parts count the closes and leave out the opening deal. The name is cut at
  // 34 characters, so the rest of it is not pinned here.
  EXPECT_EQ(find(QStringLiteral("pos-part-3"))->accessibleName().left(34), "Part 2 of 3, ticket 3, 1.00 lots a");
  EXPECT_EQ(find<PositionPressable>(QStringLiteral("pos-expand-10"))->label(), "Hide the 3 parts of 10");
  const QImage image = test::checkedGrab(host.get());
  EXPECT_FALSE(image.isNull());
}

TEST_F(HistoryScreenTest, SummaryFollowsCurrencyTotalsAndPublicDemo) {
  // There is no sendAccount() yet, so the currency is unknown while the history itself loads.
  connected();
  open();
  ASSERT_TRUE(loaded());
  // Before the currency is known, every value is a dash.
  auto* summary = find<HistorySummary>(QStringLiteral("history-summary"));
  ASSERT_TRUE(summary);
  for (const HistoryFigure& f : summary->figures()) EXPECT_EQ(f.text, QStringLiteral("\u2014")) << f.label.toStdString();
  // 150'000'000'000 in 1e-8 units is 1'500, written without decimals as the yen has none.
  sendAccount(QStringLiteral("JPY"), 150'000'000'000LL);
  book().looseDeals = {deal(1, "USDJPY", v0::SIDE_BUY, "out", 1000, 157'000, clock.nowUs() - kDay, -150'000'000'000LL)};
  screen->setView(HistoryView::deals);
  ASSERT_TRUE(loaded());
  summary = find<HistorySummary>(QStringLiteral("history-summary"));
  ASSERT_TRUE(summary);
  const QList<HistoryFigure> figures = summary->figures();
  ASSERT_EQ(figures.size(), 8);
  EXPECT_EQ(figures[0].label, "Balance");
  EXPECT_EQ(figures[0].text, "1,500");
  EXPECT_EQ(figures[4].text, "0");  // commission of a JPY account, zero bare
  EXPECT_EQ(figures[6].text, QStringLiteral("\u22121,500"));
  EXPECT_EQ(figures[6].tone, QkColorRole::sell);

  // Public demo: no money view, no deposit or withdrawal figures.
  new PublicDemoScope(host.get(), true, {});
  HistoryScreenInputs in = inputs();
  in.initialView = HistoryView::money;
  // The old screen goes first: two under one host would both answer to the same object names.
  delete screen;
  open(in);
  // The money view asked for at the start falls back to positions; setView() below refuses it too,
  // so neither way in leads there.
  EXPECT_EQ(screen->view(), HistoryView::positions);
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(find(QStringLiteral("history-view-money")));
  summary = find<HistorySummary>(QStringLiteral("history-summary"));
  ASSERT_TRUE(summary);
  // Eight less the deposit and the withdrawal figure.
  EXPECT_EQ(summary->figures().size(), 6);
  EXPECT_EQ(summary->figures()[0].label, "Virtual balance \u2014 cannot be withdrawn");
  screen->setView(HistoryView::money);
  EXPECT_EQ(screen->view(), HistoryView::positions);
}

// The bar, the summary and their buttons are the same widgets through data
// changes, so a press that spans one still acts on its release.
TEST_F(HistoryScreenTest, ThePartsStayThroughDataChangesAndAPressSpanningOneActs) {
  connected();
  open();
  ASSERT_TRUE(loaded());
  // A QPointer turns null when its widget is destroyed, so a rebuilt part shows up here rather
  // than as a dangling pointer.
  QPointer<HistoryFilterBar> bar = screen->filterBar();
  QPointer<HistorySummary> summary = find<HistorySummary>(QStringLiteral("history-summary"));
  QPointer<QkButton> exportButton = find<QkButton>(QStringLiteral("history-export"));
  ASSERT_TRUE(bar && summary && exportButton);

  // A click needs press and release on the same button. Replacing the button in between would lose
  // the click, so the currency is sent between the two.
  QTest::mousePress(exportButton, Qt::LeftButton);
  sendAccount(QStringLiteral("USD"), 150'000'000'000LL);  // the currency arrives mid-press
  ASSERT_TRUE(test::waitFor([&] { return summary && summary->figures()[0].text == "1,500.00"; }));
  ASSERT_TRUE(exportButton) << "the pressed button is the same widget after the change";
  QTest::mouseRelease(exportButton, Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return screen->note().has_value(); })) << "the export ran and told its outcome";
  EXPECT_EQ(screen->filterBar(), bar.data());
  EXPECT_EQ(find<HistorySummary>(QStringLiteral("history-summary")), summary.data());
  EXPECT_EQ(find<QkButton>(QStringLiteral("history-export")), exportButton.data());
}

TEST_F(HistoryScreenTest, NarrowMoneyListInChineseWithoutCurrency) {
  connected();
  // The account is not sent in this test, so no currency is known and the amounts read as dashes.
  chinese();
  host->resize(420, 800);
  // The notes cover trimming: "  =1+1 " shows as "=1+1", and a note of blanks counts as none. The
  // type `bonus` has no wording of its own and shows as it came, also in Chinese.
  book().ledger = {ledger(5, "deposit", 100'000'000'000LL, 100'000'000'000LL, clock.nowUs() - kDay, "  =1+1 "),
                   ledger(6, "bonus", 1'000'000'000LL, -5'000'000'000LL, clock.nowUs() - 1000, "   ")};
  HistoryScreenInputs in = inputs();
  in.initialView = HistoryView::money;
  open(in);
  ASSERT_TRUE(loaded());
  frames();
  EXPECT_FALSE(screen->wide());
  QWidget* row = find(QStringLiteral("money-5"));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->accessibleName().startsWith(QStringLiteral("存款, \u2014, 變動後結餘 \u2014"))) << row->accessibleName().toStdString();
  EXPECT_TRUE(row->accessibleName().endsWith(QStringLiteral(", 備註 =1+1")));
  QWidget* bonus = find(QStringLiteral("money-6"));
  ASSERT_TRUE(bonus);
  EXPECT_TRUE(bonus->accessibleName().startsWith(QStringLiteral("bonus, ")));
  EXPECT_FALSE(bonus->accessibleName().contains(QStringLiteral("備註")));
  EXPECT_FALSE(find(QStringLiteral("money-note-6")));
  EXPECT_TRUE(shown(QStringLiteral("history-money-no-symbol")));
  EXPECT_EQ(textOf(QStringLiteral("history-money-no-symbol")), "不按產品篩選");
  const QStringList problems = test::screenProblems(host.get());
  EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST_F(HistoryScreenTest, TheStatementsButtonFollowsTheOfferInBothLayouts) {
  connected();
  sendAccount();
  int opened = 0;
  HistoryScreenInputs in = inputs();
  in.onStatements = [&] { ++opened; };
  open(in);
  ASSERT_TRUE(loaded());
  ASSERT_TRUE(pressable(QStringLiteral("history-statements")));
  press(QStringLiteral("history-statements"));
  EXPECT_EQ(opened, 1);

  // Another account that offers none: the button goes, the rows stay.
  const size_t rows = screen->rows().positions.size();
  screen->setOnStatements({});
  frames();
  EXPECT_FALSE(shown(QStringLiteral("history-statements")));
  EXPECT_EQ(screen->rows().positions.size(), rows);

  // Narrow: the title row carries it, and drops it the same way.
  host->resize(420, 800);
  // Adds 10 rather than 1, so the final 11 (1 + 10) shows that the new callback ran once and the
  // old one not again. open() took a copy of `in`, so it can be used a second time.
  in.onStatements = [&] { opened += 10; };
  delete screen;
  open(in);
  ASSERT_TRUE(loaded());
  frames();
  ASSERT_FALSE(screen->wide());
  ASSERT_TRUE(pressable(QStringLiteral("history-statements")));
  press(QStringLiteral("history-statements"));
  EXPECT_EQ(opened, 11);
  screen->setOnStatements({});
  frames();
  EXPECT_FALSE(shown(QStringLiteral("history-statements")));
}

TEST_F(HistoryScreenTest, NarrowMoneyNotesWrapToAtMostThreeLines) {
  connected();
  sendAccount();
  host->resize(420, 800);
  const QString longNote = QStringLiteral("Correction of the swap charged twice on the weekend rollover, ") +
                           QStringLiteral("as agreed with the desk by phone; the difference is booked here ") +
                           QStringLiteral("and the statement of the month shows both entries side by side.");
  const QString twoLines = QStringLiteral("Card deposit through the payment provider, reference 8842-1");
  const QByteArray longUtf8 = longNote.toUtf8(), twoUtf8 = twoLines.toUtf8();
  book().ledger = {ledger(7, "fee", -500'000'000LL, 99'500'000'000LL, clock.nowUs() - 3000, "Monthly fee"),
                   ledger(8, "correction", 2'500'000'000LL, 102'000'000'000LL, clock.nowUs() - 2000, longUtf8.constData()),
                   ledger(9, "deposit", 100'000'000'000LL, 100'000'000'000LL, clock.nowUs() - 1000, twoUtf8.constData())};
  HistoryScreenInputs in = inputs();
  in.initialView = HistoryView::money;
  open(in);
  ASSERT_TRUE(loaded());
  frames();
  ASSERT_FALSE(screen->wide());
  // The line height can be a fraction, and the sum of the lines is rounded up once: with lines of
  // 16.5, three take 49.5 and so 50, not 3 × 17 = 51.
  const double line = QkText::ui(12).lineHeight();
  struct Case {
    int id;
    QString note;
    int lines;
  } cases[] = {{7, QStringLiteral("Monthly fee"), 1}, {8, longNote, 3}, {9, twoLines, 2}};
  for (const Case& c : cases) {
    QWidget* row = find(QStringLiteral("money-%1").arg(c.id));
    QWidget* note = find(QStringLiteral("money-note-%1").arg(c.id));
    ASSERT_TRUE(row && note) << c.id;
    // The accessible name keeps the full text, even where the view stops after three lines.
    EXPECT_EQ(note->accessibleName(), c.note) << c.id;
    EXPECT_EQ(note->heightForWidth(note->width()), int(std::ceil(c.lines * line))) << c.id;
    // The row is tall enough for its note: nothing is cut off at the bottom.
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << c.id;
    // The note's bottom edge, taken into the row's coordinates, must not pass the row's height.
    EXPECT_LE(note->mapTo(row, QPoint(0, note->height())).y(), row->height()) << c.id;
  }
  EXPECT_GT(find(QStringLiteral("money-8"))->height(), find(QStringLiteral("money-9"))->height());
  EXPECT_GT(find(QStringLiteral("money-9"))->height(), find(QStringLiteral("money-7"))->height());

  // "Balance after · Credit after" on one line while it fits, the second
  // pair under the first when not; the row grows by that line.
  const auto pairTops = [&] {
    // The view is looked up afresh on each call, so the lambda also holds after the resize, even
    // if the row was built anew. Equal tops mean side by side; a second top of one line height
    // means stacked.
    QWidget* after = find(QStringLiteral("money-after-7"));
    QList<int> tops;
    if (after)
      for (QWidget* pair : after->findChildren<QkTextView*>(Qt::FindDirectChildrenOnly)) tops << pair->y();
    return tops;
  };
  // At a width of 100000 nothing wraps, which gives the height of a single line.
  const int afterLine = find(QStringLiteral("money-after-7"))->heightForWidth(100000);
  EXPECT_EQ(pairTops(), (QList<int>{0, 0}));
  const int oneLine = find(QStringLiteral("money-7"))->height();
  host->resize(300, 800);
  screen->resize(300, 800);
  frames();
  EXPECT_EQ(pairTops(), (QList<int>{0, afterLine}));
  QWidget* row = find(QStringLiteral("money-7"));
  QWidget* after = find(QStringLiteral("money-after-7"));
  ASSERT_TRUE(row && after);
  // Exactly one line is added; the note "Monthly fee" still fits on one line at the new width.
  EXPECT_EQ(row->height(), oneLine + afterLine);
  EXPECT_GE(after->height(), 2 * afterLine);
  EXPECT_LE(after->mapTo(row, QPoint(0, after->height())).y(), row->height());
  const QStringList problems = test::screenProblems(host.get());
  EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST_F(HistoryScreenTest, NarrowPositionCardsAndTheCloseSheet) {
  connected();
  sendAccount();
  host->resize(480, 900);
  // Midnight UTC three days ago plus nine hours. From 09:00, a minute later is the same day and
  // kDay later the next one, so the closes of position 40 fall on two dates.
  const int64_t day = (clock.nowUs() - 3 * kDay) / kDay * kDay + 9 * 3'600'000'000LL;
  const v0::DealRow first = deal(21, "EURUSD", v0::SIDE_SELL, "out", 5'000, 108'100, day + 60'000'000, 500'000'000);
  const v0::DealRow second =
      deal(22, "EURUSD", v0::SIDE_SELL, "out", 5'000, 108'300, day + kDay, 1'500'000'000, -35'000'000);
  book().positions = {
      position(40, "EURUSD", v0::SIDE_BUY, {deal(20, "EURUSD", v0::SIDE_BUY, "in", 10'000, 108'000, day), first, second}),
      position(41, "EURUSD", v0::SIDE_BUY, {deal(23, "EURUSD", v0::SIDE_BUY, "in", 10'000, 108'000, day + 1)}),
      position(42, "USDJPY", v0::SIDE_SELL,
               {deal(24, "USDJPY", v0::SIDE_SELL, "in", 2'000, 157'000, day + kDay),
                deal(25, "USDJPY", v0::SIDE_BUY, "out", 1'000, 156'000, day + kDay + 5)},
               1'000)};
  book().looseDeals = {deal(19, "EURUSD", v0::SIDE_BUY, "in", 1, 1, day - 10)};
  open();
  ASSERT_TRUE(loaded());
  frames();
  EXPECT_FALSE(screen->wide());
  ASSERT_TRUE(find(QStringLiteral("history-title-row")));
  // Two days, three cards; a close on a later day shows its date.
  for (const char* key : {"pos-40", "pos-close-21", "pos-close-22", "pos-41", "pos-42", "pos-close-25", "pos-trade-42"})
    EXPECT_TRUE(find(QLatin1String(key))) << key;
  // Read from the deal: 5'000 units are 0.50 lots, 108'100 is 1.08100 and 500'000'000 is +5.00.
  auto* firstClose = find<PositionPressable>(QStringLiteral("pos-close-21"));
  EXPECT_TRUE(firstClose->label().startsWith(QStringLiteral("Close 1 of 2: 0.50 at 1.08100, +5.00 USD")))
      << firstClose->label().toStdString();
  // Position 42 still has 1'000 units open, so its close is called a part close, while the fully
  // closed position 40 counts 1 of 2.
  EXPECT_TRUE(find<PositionPressable>(QStringLiteral("pos-close-25"))->label().startsWith(QStringLiteral("Part close 1")));
  EXPECT_EQ(find<PositionPressable>(QStringLiteral("pos-trade-42"))->label(), "0.10 still open, Open in Trade");

  // The sheet of the first close, closed with Escape: focus goes back.
  QApplication::setActiveWindow(host.get());
  screen->openClose(screen->rows().positions[0], first, 1, 2);
  QWidget* sheet = find(QStringLiteral("pos-sheet"));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->accessibleName(), "EURUSD · Close 1 of 2");
  EXPECT_EQ(find<QkTextView>(QStringLiteral("pos-sheet-profit-value"))->plainText(), "+5.00");
  EXPECT_EQ(find<QkTextView>(QStringLiteral("pos-sheet-net-value"))->plainText(), "+5.00 USD");
  QTest::keyClick(sheet, Qt::Key_Escape);
  // Either state ends the wait, a sheet that is gone or one that is merely hidden, as closing need
  // not delete it at once.
  ASSERT_TRUE(test::waitFor([&] { return !find(QStringLiteral("pos-sheet")) || !find(QStringLiteral("pos-sheet"))->isVisible(); }));
  frames();
  // The sheet was opened by a call, not from the button, yet focus goes to the button of that
  // close.
  EXPECT_TRUE(find(QStringLiteral("pos-close-21"))->hasFocus());

  // Show in Deals from the sheet: the deals view with the close highlighted.
  screen->openClose(screen->rows().positions[0], second, 2, 2);
  ASSERT_TRUE(press(QStringLiteral("pos-sheet-show-deals")));
  ASSERT_TRUE(test::waitFor([&] { return screen->view() == HistoryView::deals && screen->phase() == Phase::loaded; }));
  frames(12);
  EXPECT_EQ(screen->selectedDealId(), 22u);
  // The close lies about two days back, inside the last month, so the jump leaves the filter
  // alone; a deal out of range would switch it to that deal's day.
  EXPECT_EQ(screen->filter().period, HistoryPeriod::lastMonth);  // inside the period: kept
  QWidget* row = find(QStringLiteral("deal-22"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->accessibleDescription(), "selected");
  ASSERT_TRUE(test::waitFor([&] { return !find(QStringLiteral("pos-sheet")); }));
  const QStringList problems = test::screenProblems(host.get());
  EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// In a narrow, low toolbox the table scrolls sideways: its scroll bar
// takes a band of its own, and the last row scrolled into view shows whole
// above it.
TEST_F(HistoryScreenTest, TheSidewaysBarHidesNoRow) {
  connected();
  sendAccount();
  book() = GatewayHistory::demoBook(1001, clock.nowUs());
  new LocalizationScope(host.get(), LocaleId::fromTag(u"en"));
  host->resize(760, 300);
  open();
  ASSERT_TRUE(loaded());
  frames();
  HistoryLazyList* list = screen->list();
  ASSERT_TRUE(list);
  QScrollBar* sideways = list->horizontalScrollBar();
  ASSERT_TRUE(test::waitFor([&] { return sideways->isVisible(); })) << "the table is wider than the screen";
  // The end of the list is where a bar laid over the rows would cover the last one.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  frames();
  screenshot(host.get(), QStringLiteral("history-narrow-scrolled"));
  // Bar and rows are both mapped to the list's coordinates; their own positions are relative to
  // different parents and cannot be compared.
  const QRect bar(sideways->mapTo(list, QPoint(0, 0)), sideways->size());
  // Every shown row lies wholly above the bar.
  int rows = 0;
  for (QWidget* w : list->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isVisible()) continue;
    const QRect r(w->mapTo(list, QPoint(0, 0)), w->size());
    // Widgets wholly above or below the viewport are not on screen, so where they lie says nothing
    // about the bar.
    if (r.bottom() < 0 || r.top() >= list->viewport()->height()) continue;
    ++rows;
    EXPECT_FALSE(r.intersects(bar)) << w->objectName().toStdString() << " at " << r.top() << "+" << r.height()
                                    << ", bar at " << bar.top();
  }
  // Without this, a list with no visible row would pass the loop unchecked.
  EXPECT_GT(rows, 1);
}

TEST_F(HistoryScreenTest, WideScreensInBothThemesAndLanguagesPassTheScreenCheck) {
  connected();
  sendAccount();
  book() = GatewayHistory::demoBook(1001, clock.nowUs());
  auto* texts = new LocalizationScope(host.get(), LocaleId::fromTag(u"en"));
  open();
  ASSERT_TRUE(loaded());
  frames();
  // The theme changes on the open screen, so this also covers restyling widgets that already
  // exist. Dark comes last and stays on for the Chinese part.
  for (const bool dark : {false, true}) {
    themes.set(dark ? QkThemeMode::dark : QkThemeMode::light);
    frames();
    QStringList problems = test::screenProblems(host.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    screenshot(host.get(), dark ? QStringLiteral("history-positions-dark") : QStringLiteral("history-positions-light"));
  }
  texts->setLocale(LocaleId::fromTag(u"zh-Hant"));
  frames();
  EXPECT_EQ(find<QkSegmented>(QStringLiteral("history-view")) ? find<QkSegmented>(QStringLiteral("history-view"))->keyAt(0)
                                                               : QString(),
            "history-view-positions");
  auto* summary = find<HistorySummary>(QStringLiteral("history-summary"));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->figures()[0].label, "結餘");  // rebuilt in the new language
  EXPECT_EQ(find(QStringLiteral("history-export")) ? find<QkButton>(QStringLiteral("history-export"))->label() : QString(),
            "匯出持倉記錄");
  const QStringList problems = test::screenProblems(host.get());
  EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
  screenshot(host.get(), QStringLiteral("history-positions-zh"));
}

// The narrow screen's title row is made once: a new language words it anew.
TEST_F(HistoryScreenTest, TheNarrowTitleRowTakesANewLanguageInPlace) {
  connected();
  sendAccount();
  book() = GatewayHistory::demoBook(1001, clock.nowUs());
  auto* texts = new LocalizationScope(host.get(), LocaleId::fromTag(u"en"));
  host->resize(480, 900);
  open();
  ASSERT_TRUE(loaded());
  frames();
  ASSERT_FALSE(screen->wide());
  QPointer<QWidget> row = find(QStringLiteral("history-title-row"));
  QPointer<QkTextView> title = find<QkTextView>(QStringLiteral("history-title"));
  ASSERT_TRUE(row && title);
  EXPECT_EQ(title->plainText(), lookupAppLocalizations(LocaleId::fromTag(u"en"))->historyTitle());
  texts->setLocale(LocaleId::fromTag(u"zh-Hant"));
  frames();
  // Comparing the address shows that the row was kept, not replaced by another with the same name.
  EXPECT_EQ(find(QStringLiteral("history-title-row")), row.data()) << "the title row was made again";
  ASSERT_TRUE(title);
  EXPECT_EQ(title->plainText(), lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"))->historyTitle());
}

// Account updates come with prices: the card keeps its widgets, shows a new
// balance in the same text view and changes nothing for an equity move.
TEST(HistorySummaryUpdates, ANewBalanceChangesTheTextInPlace) {
  // This test builds its own host with theme and language, as it runs without the fixture.
  QWidget host;
  QkThemeHost::install(&host, AppTheme::dark(test::kTestAccent));
  new LocalizationScope(&host, LocaleId::fromTag(u"en"));
  auto* layout = new QVBoxLayout(&host);
  HistorySummary::AccountValue account;
  // Each call hands over a new message object, with balance and equity in 1e-8 units:
  // 100'000'000'000 is 1,000.00.
  auto update = [&](int64_t balance, int64_t equity) {
    auto a = std::make_shared<v0::AccountUpdate>();
    a->set_currency("USD");
    a->set_balance(balance);
    a->set_equity(equity);
    account.set(a);
  };
  update(100'000'000'000LL, 100'000'000'000LL);
  auto* summary = new HistorySummary(v0::HistoryTotals(), &account, QStringLiteral("USD"), false, &host);
  layout->addWidget(summary);
  host.resize(400, 300);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QPointer<QkTextView> balance = host.findChild<QkTextView*>(QStringLiteral("history-summary-balance"));
  ASSERT_TRUE(balance);
  EXPECT_EQ(balance->plainText(), QStringLiteral("1,000.00"));
  const QList<QkTextView*> before = summary->findChildren<QkTextView*>();
  update(100'000'000'000LL, 101'000'000'000LL);
  // The card gets time to react to the equity move; a view made anew would be caught by the list
  // compared at the end.
  test::pump(40);
  update(123'450'000'000LL, 101'000'000'000LL);
  ASSERT_TRUE(test::waitFor([&] { return balance && balance->plainText() == QStringLiteral("1,234.50"); }));
  // The list holds addresses, so equality means that the same views stand in the same order after
  // both updates.
  EXPECT_EQ(summary->findChildren<QkTextView*>(), before) << "the same text views";
}

}  // namespace
}  // namespace qk
