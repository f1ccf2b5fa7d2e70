/*
 * Checks the text form of the desktop layout and the store that reads and writes it as a
 * preference. The store never holds a database itself; it is handed an opener coroutine, called
 * once for its read and again for each write try, so the openers here double as counters, gates
 * and failure switches. Deadlines and retry pauses run on a virtual clock and pass only when a
 * test advances it. Most tests let the load settle before they save; the others check what happens
 * when it has not.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <qcoro/qcorosignal.h>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/log.h"
#include "settings/settings_db.h"
#include "shell/desktop_layout_store.h"
#include "support/app_support_dir.h"

namespace qk {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::waitFor;

TEST(DesktopLayoutFormatTest, EncodeAndDecodeTable) {
  // An unset info height is written as null, not left out, and whole numbers carry no decimal
  // point.
  EXPECT_EQ(encodeDesktopLayout(DesktopLayout::defaults()),
            R"({"v":1,"mw":316,"mwOpen":true,"tb":250,"tbOpen":true,"info":null,"infoOpen":false})");
  EXPECT_EQ(encodeDesktopLayout(DesktopLayout::defaults().copyWith({.marketWatchWidth = 300.5, .infoHeight = 120.0})),
            R"({"v":1,"mw":300.5,"mwOpen":true,"tb":250,"tbOpen":true,"info":120,"infoOpen":false})");
  EXPECT_EQ(encodeDesktopLayout(DesktopLayout::defaults().copyWith({.marketWatchWidth = 300.0})).mid(0, 15),
            R"({"v":1,"mw":300)");

  const DesktopLayout d = DesktopLayout::defaults();
  struct Case {
    const char* text;
    DesktopLayout want;
  };
  // Decoding starts from the defaults and takes over each usable field. The version must be the
  // number 1, so 1.0 passes while 2 or a missing one discards everything. Sizes are clamped, not
  // refused: mw 900 gives 560, mw 10 gives 280, info 50 gives 96. A field of the wrong type, such
  // as "300" or 1 for a flag, keeps its default while its neighbours still count.
  const Case cases[] = {
      {R"({"v":2,"mw":400})", d},
      {R"({"mw":400})", d},
      {R"({"v":1.0,"mw":400})", d.copyWith({.marketWatchWidth = 400})},
      {R"({"v":1,"mw":900})", d.copyWith({.marketWatchWidth = 560})},
      {R"({"v":1,"mw":10,"tb":1000})", d.copyWith({.marketWatchWidth = 280, .toolboxHeight = 440})},
      {R"({"v":1,"info":50})", d.copyWith({.infoHeight = 96})},
      {R"({"v":1,"info":1500})", d.copyWith({.infoHeight = 1000})},
      {R"({"v":1,"info":null})", d},
      {R"({"v":1,"mw":"300","mwOpen":1,"tbOpen":false,"infoOpen":true})",
       d.copyWith({.toolboxOpen = false, .infoOpen = true})},
      {R"([1,2])", d},
      {R"(not json)", d},
      {R"({"v":1,"mw":1e400})", d},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeDesktopLayout(QString::fromUtf8(c.text)), c.want) << c.text;
  // Sizes inside the limits, fractions included, survive the round trip; one outside them would
  // come back clamped and compare unequal.
  const DesktopLayout odd = d.copyWith(
      {.marketWatchWidth = 333.25, .marketWatchOpen = false, .toolboxHeight = 199, .infoHeight = 140.5, .infoOpen = true});
  EXPECT_EQ(decodeDesktopLayout(encodeDesktopLayout(odd)), odd);
}

// Gives each test a real settings database in the support directory, plus a virtual clock that
// stands still unless advanced.
class DesktopLayoutStoreTest : public test::AppSupportDirTest {
 protected:
  void SetUp() override {
    AppSupportDirTest::SetUp();
    db = awaitTask(SettingsDb::open(dir.filePath("settings.sqlite")));
  }
  void TearDown() override {
    // Drops the fixture's share of the database before the base class tears down. The stores are
    // locals of the test bodies, so theirs are gone by then.
    db.reset();
    AppSupportDirTest::TearDown();
  }

  // Each call counts itself and hands out a share of the one database opened in SetUp; nothing is
  // reopened. The lambda keeps a pointer to the fixture, so a store using it must not outlive the
  // test.
  DesktopLayoutStore::Opener realOpener() {
    return [this]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
      ++opens;
      co_return std::shared_ptr<SettingsDb>(db);
    };
  }
  // Reads through db directly and not through the opener, so looking at the stored text does not
  // change opens.
  std::optional<QString> stored() { return awaitTask(db->pref(DesktopLayoutStore::kPrefKey)); }
  void settle(DesktopLayoutStore& store) { awaitTask(store.load()); }

  std::shared_ptr<SettingsDb> db;
  VirtualClock clock;
  int opens = 0;
};

TEST_F(DesktopLayoutStoreTest, ReadsTheStoredLayoutAndSkipsSavingAnEqualOne) {
  const DesktopLayout wide = DesktopLayout::defaults().copyWith({.marketWatchWidth = 420, .toolboxOpen = false});
  awaitTask(db->setPref(DesktopLayoutStore::kPrefKey, encodeDesktopLayout(wide)));
  DesktopLayoutStore store(realOpener(), clock);
  EXPECT_FALSE(store.loaded());
  settle(store);
  EXPECT_TRUE(store.loaded());
  EXPECT_EQ(store.layout(), wide);
  // A write has to call the opener, so an unchanged count shows that saving an equal layout ended
  // without touching the database.
  const int before = opens;
  awaitTask(store.save(wide));
  EXPECT_EQ(opens, before);
  EXPECT_FALSE(store.writing());
}

TEST_F(DesktopLayoutStoreTest, NothingStoredSettlesWithDefaultsAndTheDefaultIsNotWritten) {
  DesktopLayoutStore store(realOpener(), clock);
  settle(store);
  EXPECT_EQ(store.layout(), DesktopLayout::defaults());
  // The defaults equal what the store already holds after an empty read, so the save is skipped
  // and the preference stays absent.
  awaitTask(store.save(DesktopLayout::defaults()));
  EXPECT_EQ(stored(), std::nullopt);
  const DesktopLayout narrow = DesktopLayout::defaults().copyWith({.marketWatchWidth = 300});
  awaitTask(store.save(narrow));
  EXPECT_EQ(stored(), encodeDesktopLayout(narrow));
}

TEST_F(DesktopLayoutStoreTest, SavesWhileAWriteRunsAreCoalescedToTheNewest) {
  DesktopLayoutStore::Opener real = realOpener();
  auto gate = std::make_shared<AsyncSignal>();
  bool holding = false;
  int writes = 0;
  bool loadedOnce = false;
  DesktopLayoutStore store(
      [&, real, gate]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
        // The first call is the load's read and must not count as a write.
        if (loadedOnce) {
          ++writes;
          // Only the first write is held at the gate; the second one runs straight through.
          if (writes == 1) {
            holding = true;
            co_await qCoro(gate.get(), &AsyncSignal::fired);
          }
        }
        loadedOnce = true;
        co_return co_await real();
      },
      clock);
  settle(store);
  const DesktopLayout a = DesktopLayout::defaults().copyWith({.marketWatchWidth = 300});
  const DesktopLayout b = a.copyWith({.marketWatchWidth = 400});
  const DesktopLayout c = a.copyWith({.marketWatchWidth = 500});
  bool ended = false;
  // Awaits the save in the background, since blocking on it here would hang: the gate opens only
  // further down. The lambda takes parameters instead of captures because the lambda object dies
  // with this statement, while the coroutine keeps its own copies of the parameters.
  [](QCoro::Task<> t, bool* flag) -> QCoro::Task<> {
    co_await std::move(t);
    *flag = true;
  }(store.save(a), &ended);
  // The first write must already be under way before b and c arrive; otherwise they could replace
  // a before it was ever written and the count would be off.
  ASSERT_TRUE(waitFor([&] { return holding; }));
  // The returned tasks are dropped on purpose: a QCoro task starts at once and runs on without
  // being awaited.
  store.save(b);
  store.save(c);
  gate->fire();
  ASSERT_TRUE(waitFor([&] { return ended; }));
  // Three saves make two writes: a, which was already running, and c, which replaced b while both
  // waited.
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(stored(), encodeDesktopLayout(c));
  EXPECT_EQ(store.layout(), c);
}

TEST_F(DesktopLayoutStoreTest, AReadThatNeverAnswersGivesDefaultsAfterTheDeadline) {
  LogCapture log;
  auto never = std::make_shared<AsyncSignal>();
  auto late = std::make_shared<bool>(false);
  const DesktopLayout wide = DesktopLayout::defaults().copyWith({.marketWatchWidth = 480});
  awaitTask(db->setPref(DesktopLayoutStore::kPrefKey, encodeDesktopLayout(wide)));
  std::shared_ptr<SettingsDb> database = db;
  DesktopLayoutStore store(
      [never, late, database]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
        // Only the load's read hangs. The flag flips before the wait, so later calls get the
        // database at once.
        if (!*late) {
          *late = true;
          co_await qCoro(never.get(), &AsyncSignal::fired);
        }
        co_return std::shared_ptr<SettingsDb>(database);
      },
      clock);
  bool settled = false;
  [](QCoro::Task<> t, bool* flag) -> QCoro::Task<> {
    co_await std::move(t);
    *flag = true;
  }(store.load(), &settled);
  test::pump(20);
  // 999 ms is one short of the deadline, so nothing may have settled yet; the single millisecond
  // added below reaches 1000.
  clock.advance(999ms);
  test::pump();
  EXPECT_FALSE(settled);
  EXPECT_FALSE(store.loaded());
  clock.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return settled; }));
  EXPECT_TRUE(store.loaded());
  EXPECT_EQ(store.layout(), DesktopLayout::defaults());
  EXPECT_TRUE(log.contains("desktop layout: the stored layout did not arrive within 1000 ms; using the defaults for "
                           "this session"));
  // The late answer is ignored.
  never->fire();
  test::pump(20);
  EXPECT_EQ(store.layout(), DesktopLayout::defaults());
  // The next save writes the current layout over the stored one.
  const DesktopLayout narrow = DesktopLayout::defaults().copyWith({.toolboxHeight = 200});
  awaitTask(store.save(narrow));
  EXPECT_EQ(stored(), encodeDesktopLayout(narrow));
}

TEST_F(DesktopLayoutStoreTest, TheOldInfoFileMovesIntoThePreference) {
  {
    // The inner block closes the file before the store loads; until then the text might still sit
    // in QFile's write buffer.
    QFile old(dir.filePath("symbol-info-state"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("open\n");
  }
  DesktopLayoutStore store(realOpener(), clock);
  settle(store);
  const DesktopLayout want = DesktopLayout::defaults().copyWith({.infoOpen = true});
  EXPECT_EQ(store.layout(), want);
  // The load itself has written the preference; no save was asked for.
  EXPECT_EQ(stored(), encodeDesktopLayout(want));
  EXPECT_FALSE(QFile::exists(dir.filePath("symbol-info-state")));
  // The moved value counts as stored: saving it writes nothing more.
  const int before = opens;
  awaitTask(store.save(want));
  EXPECT_EQ(opens, before);
}

TEST_F(DesktopLayoutStoreTest, FailingWritesAreRetriedThreeTimesThenLogged) {
  LogCapture log;
  QList<int64_t> tries;
  bool loadedOnce = false;
  DesktopLayoutStore store(
      [&]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
        if (loadedOnce) tries << clock.monotonicMs();
        loadedOnce = true;
        // A null database makes the read fall back to the defaults and every write try fail.
        co_return std::shared_ptr<SettingsDb>();
      },
      clock);
  settle(store);
  EXPECT_EQ(store.layout(), DesktopLayout::defaults());
  bool ended = false;
  [](QCoro::Task<> t, bool* flag) -> QCoro::Task<> {
    co_await std::move(t);
    *flag = true;
  }(store.save(DesktopLayout::defaults().copyWith({.marketWatchOpen = false})), &ended);
  ASSERT_TRUE(waitFor([&] { return tries.size() == 1; }));
  // A pause starts only once the try before it has failed, so time moves in small steps with the
  // event loop run between them. 17 steps of 100 ms reach 1700, the moment of the last try.
  for (int i = 0; i < 17 && !ended; ++i) {
    clock.advance(100ms);
    test::pump();
  }
  ASSERT_TRUE(waitFor([&] { return ended; }));
  // The pauses are 200, 500 and 1000 ms, which puts the four tries at 0, 200, 700 and 1700.
  EXPECT_EQ(tries, (QList<int64_t>{0, 200, 700, 1700}));
  EXPECT_TRUE(log.contains("desktop layout: could not save the layout after 4 tries (StateError); it stays pending "
                           "until the next save"));
  // The next save starts a fresh loop.
  store.save(DesktopLayout::defaults().copyWith({.toolboxOpen = false}));
  // The fifth try comes without advancing the clock: a new save does not wait out any earlier
  // pause.
  ASSERT_TRUE(waitFor([&] { return tries.size() == 5; }));
}

// A store that goes ends the waits on it instead of leaving them suspended:
// a load whose read never answered, a save waiting for its writer, and the
// writer's pause before a retry.
TEST_F(DesktopLayoutStoreTest, AStoreThatGoesEndsTheWaitsOnIt) {
  // The flag is shared, so a coroutine that resumes late still writes to live memory even if the
  // test has already returned.
  const auto endsInto = [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
    co_await std::move(t);
    *flag = true;
  };
  auto gate = std::make_shared<AsyncSignal>();
  auto store = std::make_unique<DesktopLayoutStore>(
      [gate]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
        co_await qCoro(gate.get(), &AsyncSignal::fired);
        co_return std::shared_ptr<SettingsDb>();
      },
      clock);
  auto loadEnded = std::make_shared<bool>(false);
  auto saveEnded = std::make_shared<bool>(false);
  endsInto(store->load(), loadEnded);
  endsInto(store->save(DesktopLayout::defaults().copyWith({.toolboxOpen = false})), saveEnded);
  test::pump(20);
  EXPECT_FALSE(*loadEnded);
  EXPECT_FALSE(*saveEnded);
  store.reset();
  ASSERT_TRUE(waitFor([&] { return *loadEnded && *saveEnded; }));
  gate->fire();  // the read's late answer finds no store
  test::pump(20);

  // Gone during the pause after a failed write: the pause ends with it.
  auto failing = std::make_unique<DesktopLayoutStore>(
      []() -> QCoro::Task<std::shared_ptr<SettingsDb>> { co_return std::shared_ptr<SettingsDb>(); }, clock);
  settle(*failing);
  failing->save(DesktopLayout::defaults().copyWith({.marketWatchOpen = false}));
  ASSERT_TRUE(waitFor([&] { return clock.activeTimers() == 1; }));
  // The clock is not advanced, so the pause cannot run out by itself; the timer can only go
  // because the store does.
  failing.reset();
  EXPECT_TRUE(waitFor([&] { return clock.activeTimers() == 0; }));
}

TEST_F(DesktopLayoutStoreTest, ASaveBeforeTheReadSettledIsWrittenAfterIt) {
  const DesktopLayout old = DesktopLayout::defaults().copyWith({.marketWatchWidth = 450});
  awaitTask(db->setPref(DesktopLayoutStore::kPrefKey, encodeDesktopLayout(old)));
  auto gate = std::make_shared<AsyncSignal>();
  bool first = true;
  DesktopLayoutStore::Opener real = realOpener();
  DesktopLayoutStore store(
      [&, gate, real]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
        if (first) {
          // Cleared before the wait, so the write's call of the opener is not held as well.
          first = false;
          co_await qCoro(gate.get(), &AsyncSignal::fired);
        }
        co_return co_await real();
      },
      clock);
  store.load();
  const DesktopLayout mine = DesktopLayout::defaults().copyWith({.toolboxHeight = 300});
  bool ended = false;
  [](QCoro::Task<> t, bool* flag) -> QCoro::Task<> {
    co_await std::move(t);
    *flag = true;
  }(store.save(mine), &ended);
  test::pump(20);
  EXPECT_FALSE(ended);
  gate->fire();
  ASSERT_TRUE(waitFor([&] { return ended; }));
  // The early save wins as a whole: the stored width of 450 is not merged into it, although it was
  // read before the write.
  EXPECT_EQ(stored(), encodeDesktopLayout(mine));
  EXPECT_EQ(store.layout(), mine);
}

}  // namespace
}  // namespace qk
