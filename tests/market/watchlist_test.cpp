/*
 * Runs a Watchlist through its changes and checks both the visible rows and the stored row. The
 * two differ on purpose: the stored order holds hidden symbols too, while the visible rows leave
 * them out and put favourites first. The usual path is setAllowed(), connect(), wait for the read,
 * change, wait for the write, compare. The later tests cover the cases in which a change must be
 * ignored or kept in memory only, and the provisional list taken from the quote cache.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <stdexcept>

#include "core/quote_cache.h"
#include "market/watchlist_fixture.h"

namespace qk {
namespace {

using test::awaitTask;
using test::briefs;
using test::names;
using V = std::vector<QString>;

class WatchlistChanges : public test::WatchlistTest {};

TEST_F(WatchlistChanges, EveryChangeWithFavouritesAndHidden) {
  auto w = make();
  w->setAllowed(briefs({"A", "B", "C", "D", "E"}));
  EXPECT_TRUE(w->ready());  // no account yet
  connect(7);
  ASSERT_TRUE(readDone(*w));
  EXPECT_EQ(names(w->rows()), V({"A", "B", "C", "D", "E"}));
  // Showing the default order does not create a saved list; the first change does.
  EXPECT_EQ(w->saved(), nullptr);

  // The steps build on each other, so their order matters. Positions given to move() count visible
  // rows: in D, E, A, C, move(3, 0) takes C to the top, but favourites stay above it, giving D, E,
  // C, A. The stored order then becomes C, A, B, D, E, with hidden B still in it.
  const struct {
    const char* what;
    std::function<void(Watchlist&)> change;
    V rows;
    const char* symbols;
    const char* favourites;
    const char* hidden;
  } steps[] = {
      {"hide B", [](Watchlist& l) { l.hide("B"); }, {"A", "C", "D", "E"}, R"(["A","B","C","D","E"])", "[]",
       R"(["B"])"},
      {"favourite D and E",
       [](Watchlist& l) {
         l.toggleFavourite("D");
         l.toggleFavourite("E");
       },
       {"D", "E", "A", "C"}, R"(["A","B","C","D","E"])", R"(["D","E"])", R"(["B"])"},
      {"move C to the top stays among the others", [](Watchlist& l) { l.move(3, 0); }, {"D", "E", "C", "A"},
       R"(["C","A","B","D","E"])", R"(["D","E"])", R"(["B"])"},
      {"move a favourite below the others stays the last favourite", [](Watchlist& l) { l.move(0, 3); },
       {"E", "D", "C", "A"}, R"(["C","A","B","E","D"])", R"(["D","E"])", R"(["B"])"},
      {"a symbol the gateway adds is offered, then appended",
       [](Watchlist& l) {
         l.setAllowed(briefs({"A", "B", "C", "D", "E", "F"}));
         // B is hidden at this point and is not offered here, since it is already in the list.
         EXPECT_EQ(names(l.addable()), V({"F"}));
         l.add("F");
       },
       {"E", "D", "C", "A", "F"}, R"(["C","A","B","E","D","F"])", R"(["D","E"])", R"(["B"])"},
      {"adding a hidden symbol shows it at its old place", [](Watchlist& l) { l.add("B"); },
       {"E", "D", "C", "A", "B", "F"}, R"(["C","A","B","E","D","F"])", R"(["D","E"])", "[]"},
      {"a hidden favourite is still a favourite",
       [](Watchlist& l) {
         l.hide("D");
         EXPECT_TRUE(l.isFavourite("D"));
         EXPECT_EQ(names(l.hiddenRows()), V({"D"}));
         l.show("D");
       },
       {"E", "D", "C", "A", "B", "F"}, R"(["C","A","B","E","D","F"])", R"(["D","E"])", "[]"},
      {"a whole order keeps favourites first and hidden places",
       [](Watchlist& l) {
         l.hide("A");
         // An order is refused unless it names each visible row exactly once. This one is too
         // short, and the next names B twice.
         EXPECT_FALSE(l.setOrder({"B", "C"}));
         EXPECT_FALSE(l.setOrder({"B", "C", "D", "E", "F", "B"}));
         // Hidden A keeps its second place in the stored order, and the visible names fill the
         // other places in turn: D, (A), E, F, C, B.
         EXPECT_TRUE(l.setOrder({"D", "E", "F", "C", "B"}));
       },
       {"D", "E", "F", "C", "B"}, R"(["D","A","E","F","C","B"])", R"(["D","E"])", R"(["A"])"},
  };
  for (const auto& s : steps) {
    // The rows are compared before settle(), because a change has to show at once and not wait for
    // its write.
    s.change(*w);
    EXPECT_EQ(names(w->rows()), s.rows) << s.what;
    settle(*w);
    const auto row = stored(7);
    ASSERT_TRUE(row) << s.what;
    EXPECT_EQ(row->symbols, s.symbols) << s.what;
    EXPECT_EQ(row->favourites, s.favourites) << s.what;
    EXPECT_EQ(row->hidden, s.hidden) << s.what;
  }
  EXPECT_EQ(w->favouriteCount(), 2);

  // Reset deletes the stored row; restore brings the old list back.
  const SavedWatchlistPtr before = w->saved();
  // The default order returns with hidden A visible again, and the row is deleted, not overwritten
  // with the defaults.
  EXPECT_TRUE(w->reset());
  EXPECT_EQ(names(w->rows()), V({"A", "B", "C", "D", "E", "F"}));
  settle(*w);
  EXPECT_FALSE(stored(7));
  w->restore(before);
  EXPECT_EQ(w->saved(), before);  // the very list, for undo
  EXPECT_EQ(names(w->rows()), V({"D", "E", "F", "C", "B"}));
  settle(*w);
  ASSERT_TRUE(stored(7));
  EXPECT_EQ(stored(7)->symbols, R"(["D","A","E","F","C","B"])");
  EXPECT_EQ(stored(7)->updatedUs, clock.nowUs());

  // Switching away and back shows the list without a new read.
  connect(8, "s2");
  ASSERT_TRUE(readDone(*w));
  EXPECT_EQ(names(w->rows()), V({"A", "B", "C", "D", "E", "F"}));
  connect(7, "s3");
  // Checked without waiting: if a read had been started, ready() would still be false here.
  EXPECT_TRUE(w->ready());
  EXPECT_EQ(names(w->rows()), V({"D", "E", "F", "C", "B"}));

  awaitTask(w->forgetAccount(7));
  EXPECT_FALSE(stored(7));
  EXPECT_EQ(w->saved(), before);  // the list in memory stays
  w->dispose();
}

TEST_F(WatchlistChanges, NothingChangesWithoutSymbolsOrBeforeTheRead) {
  auto w = make();
  QSignalSpy changes(w.get(), &Watchlist::changed);
  w->hide("A");
  EXPECT_FALSE(w->reset());
  EXPECT_EQ(changes.count(), 0);
  w->setAllowed(briefs({"A", "B"}));
  connect(3);
  EXPECT_FALSE(w->ready());  // the read is under way
  // Changes made during the read are dropped, not queued: once it ends, both symbols are still
  // visible in their old order.
  w->hide("A");
  EXPECT_FALSE(w->setOrder({"B", "A"}));
  ASSERT_TRUE(readDone(*w));
  EXPECT_EQ(names(w->rows()), V({"A", "B"}));
  EXPECT_TRUE(w->reset());  // no saved list: nothing to do
}

TEST_F(WatchlistChanges, AccountZeroIsNeverStored) {
  auto w = make();
  w->setAllowed(briefs({"A", "B"}));
  connect(0);
  EXPECT_TRUE(w->ready());
  w->hide("A");
  w->toggleFavourite("B");
  // The changes do work for account 0, but only in memory.
  EXPECT_EQ(names(w->rows()), V({"B"}));
  settle(*w);
  awaitTask(w->forgetAccount(0));
  // Even forgetAccount(0) must not open the database, since opening it would create the file.
  EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(WatchlistChanges, QuickChangesAreWrittenInOrder) {
  auto w = make();
  w->setAllowed(briefs({"A", "B", "C"}));
  connect(4);
  ASSERT_TRUE(readDone(*w));
  // Nothing is awaited between the three changes, so their writes can be pending together. If an
  // earlier one landed last, the stored hidden list would still contain A.
  w->hide("A");
  w->hide("B");
  w->show("A");
  settle(*w);
  ASSERT_TRUE(stored(4));
  EXPECT_EQ(stored(4)->hidden, R"(["B"])");
  EXPECT_EQ(names(w->rows()), V({"A", "C"}));
}

TEST_F(WatchlistChanges, AFailedReadNeverLetsAChangeReplaceTheStoredList) {
  // The stored list of account 5.
  {
    auto db = WatchlistDb::file(path());
    awaitTask(db->save(5, SavedWatchlist{{"C", "B", "A"}, {"A"}, {}}, test::kWatchServer, 1));
    awaitTask(db->close());
  }
  // The first opening fails (a folder where the file should be).
  bool broken = true;
  const QString blocked = QDir(dir.path()).filePath(QStringLiteral("blocked"));
  // SQLite cannot open a folder as a database, so this path makes the opening fail.
  ASSERT_TRUE(QDir().mkpath(blocked));
  // The lambda captures broken by reference, so the test can end the failure later without making
  // a new Watchlist.
  auto w = make([&]() -> QCoro::Task<std::shared_ptr<WatchlistDb>> {
    if (!broken) return WatchlistDb::openDefault();
    // The path is passed as a parameter because a coroutine copies its parameters into its frame.
    // A capture would live in this temporary lambda and be gone when the coroutine resumes.
    return [](QString at) -> QCoro::Task<std::shared_ptr<WatchlistDb>> {
      auto db = WatchlistDb::file(at);
      // The empty job needs an open database, so awaiting it brings the failure out here, before
      // db is returned.
      auto opened = db->sqlite().run([](SQLite::Database&) {});
      co_await std::move(opened);
      co_return db;
    }(blocked);
  });
  w->setAllowed(briefs({"A", "B", "C"}));
  connect(5, "s1");
  // A failed read also ends with ready() true, so the panel is not left waiting.
  ASSERT_TRUE(readDone(*w));
  EXPECT_TRUE(logs.containsPrefix(QStringLiteral("watchlist: reading the saved list failed: ")));
  // The default order shows and changes live in memory only.
  EXPECT_EQ(names(w->rows()), V({"A", "B", "C"}));
  w->hide("B");
  EXPECT_EQ(names(w->rows()), V({"A", "C"}));
  settle(*w);
  ASSERT_TRUE(stored(5));
  // Had the hide been written, the default order A, B, C would have replaced this one.
  EXPECT_EQ(stored(5)->symbols, R"(["C","B","A"])");

  // The next connected session reads again; the stored list takes over.
  broken = false;
  // Made after the hide above, so that only changes from the new session are counted.
  QSignalSpy changes(w.get(), &Watchlist::changed);
  connect(5, "s2");
  ASSERT_TRUE(test::waitFor([&] { return changes.count() > 0; }));
  // The stored order is C, B, A with favourite A on top. B is visible again, so the hide made in
  // memory is gone.
  EXPECT_EQ(names(w->rows()), V({"A", "C", "B"}));
  w->hide("C");
  settle(*w);
  EXPECT_EQ(stored(5)->hidden, R"(["C"])");
  EXPECT_EQ(stored(5)->symbols, R"(["C","B","A"])");
}

TEST_F(WatchlistChanges, ARowThatDoesNotDecodeCountsAsNoSavedList) {
  {
    auto db = WatchlistDb::file(path());
    awaitTask(db->save(6, SavedWatchlist{{"A"}, {}, {}}, test::kWatchServer, 1));
    awaitTask(db->close());
    SQLite::Database raw(path().toStdString(), SQLite::OPEN_READWRITE);
    // This is valid JSON but an object instead of an array, so the read itself works and only the
    // decoding fails.
    raw.exec("UPDATE watchlists SET symbols = '{\"not\":\"a list\"}'");
  }
  auto w = make();
  w->setAllowed(briefs({"A", "B"}));
  connect(6);
  ASSERT_TRUE(readDone(*w));
  EXPECT_EQ(w->saved(), nullptr);
  // Unlike after a failed read, a change may now replace the stored row.
  w->hide("B");
  settle(*w);
  EXPECT_EQ(stored(6)->symbols, R"(["A","B"])");
}

TEST_F(WatchlistChanges, AProvisionalListShowsUntilTheAccountsListIsRead) {
  {
    auto db = QuoteCacheDb::file(QStringLiteral("quote_cache.sqlite"));
    std::vector<CachedRow> rows(2);
    rows[0].brief.set_name("B");
    rows[1].brief.set_name("GONE");
    awaitTask(db->save(9, rows, clock.nowUs(), test::kWatchServer));
    awaitTask(db->close());
  }
  QuoteCache cache([] { return test::kWatchServer; }, clock);
  awaitTask(cache.load());
  quoteCache = &cache;
  auto w = make();
  EXPECT_TRUE(w->showingProvisional());
  // Until the gateway's symbols are known nothing is filtered, so GONE still shows.
  EXPECT_EQ(names(w->rows()), V({"B", "GONE"}));
  EXPECT_EQ(names(w->provisionalSymbols()), V({"B", "GONE"}));
  w->setAllowed(briefs({"A", "B"}));
  EXPECT_EQ(names(w->rows()), V({"B"}));  // only what the gateway still offers
  connect(9);
  ASSERT_TRUE(readDone(*w));
  EXPECT_FALSE(w->showingProvisional());
  // Account 9 has cached quotes but no saved watchlist, so the gateway's order replaces the
  // provisional rows.
  EXPECT_EQ(names(w->rows()), V({"A", "B"}));
  w->dropProvisional();
  EXPECT_FALSE(w->hasProvisional());
  awaitTask(cache.dispose());
}

TEST(WatchlistFilter, MatchesNameOrDescription) {
  auto list = briefs({"EURUSD", "XAUUSD"});
  // The search text is trimmed and its case ignored.
  EXPECT_EQ(names(filterSymbols("  eur ", *list)), V({"EURUSD"}));
  EXPECT_EQ(names(filterSymbols("DESCRIPTION", *list)), V({"EURUSD", "XAUUSD"}));
  EXPECT_EQ(names(filterSymbols("", *list)), V({"EURUSD", "XAUUSD"}));
}

}  // namespace
}  // namespace qk
