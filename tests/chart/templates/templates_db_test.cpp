/*
 * Checks how chart templates, the chart's indicators and the indicator defaults are kept in one
 * SQLite file. Each test works on a file in the fixture's folder: it opens the database through
 * the program, reads or damages the same file with separate SQL connections, and compares what the
 * stores return, what the rows hold and what was logged. Asynchronous calls are awaited one by
 * one, so each write is finished before the file is looked at.
 */
#include "chart/indicators/indicator_store.h"
#include "chart/templates/templates_db.h"
#include "core/log.h"
#include "core/storage/sqlite_file.h"
#include "support/app_support_dir.h"
#include "support/await_task.h"

#include <QFile>
#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace qk {
namespace {

using test::awaitTask;

// Starts from the standard settings and replaces the period alone, so two results differ just by
// period and id. The cast picks the 64-bit integer form of the input value.
ChartIndicator rsi(int period = 14, const QString& id = "QK_RSI") {
  auto s = IndicatorSettings::standardOf("QK_RSI", id);
  return ChartIndicator{"QK_RSI", false, s->withInput("period", IndicatorValue(int64_t(period))), false};
}

ChartDrawing segment(const QString& id) {
  ChartDrawing d;
  d.id = id;
  d.name = "segment";
  d.points = {{1'000'000, 108'000}, {2'000'000, 109'000}};
  return d;
}

class TemplatesDbTest : public test::AppSupportDirTest {
 protected:
  QString path() const { return dir.filePath(TemplatesDb::kFileName); }
  std::shared_ptr<TemplatesDb> openDb() { return awaitTask(TemplatesDb::openDefault()); }
  // Direct SQL on the file, outside the program's own connection.
  void exec(const std::string& sql) {
    // The create flag lets a test lay down an old file before the program first opens it. The
    // connection closes when the function returns, so it holds no lock against the program's own.
    SQLite::Database db(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
  }
  // Returns the first column of every row as text, so a version number reads "3". A null reads
  // "NULL", which keeps it apart from an empty string.
  std::vector<std::string> column(const std::string& sql) {
    SQLite::Database db(path().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, sql);
    std::vector<std::string> out;
    while (q.executeStep()) out.push_back(q.isColumnNull(0) ? "NULL" : q.getColumn(0).getString());
    return out;
  }
  LogCapture logs;
};

TEST_F(TemplatesDbTest, NewFileHasTheThreeTablesAtVersionThreeAndOneSharedOpening) {
  auto db = openDb();
  // While one opening is held, a second gives the same object and not another connection.
  EXPECT_EQ(awaitTask(TemplatesDb::openDefault()), db);
  EXPECT_EQ(column("PRAGMA user_version"), std::vector<std::string>{"3"});
  EXPECT_EQ(column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (std::vector<std::string>{"chart_indicators", "chart_templates", "indicator_defaults"}));
  // The column order matters here too: the raw inserts below name no columns and rely on it.
  EXPECT_EQ(column("SELECT name FROM pragma_table_info('chart_templates') ORDER BY cid"),
            (std::vector<std::string>{"name", "style", "magnet", "indicators", "drawings", "drawings_symbol"}));
}

TEST_F(TemplatesDbTest, VersionOneFileWithRowsGainsColumnsAndTables) {
  // An old file with three columns and one row. Opening it must bring it up to version 3 without
  // losing the row.
  exec("CREATE TABLE chart_templates (name TEXT NOT NULL PRIMARY KEY, style TEXT NOT NULL, magnet INTEGER NOT NULL);"
       "INSERT INTO chart_templates VALUES ('Old', 'bars', 1); PRAGMA user_version = 1;");
  auto db = openDb();
  const auto list = awaitTask(db->loadAll());
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].name, "Old");
  EXPECT_EQ(list[0].style, ChartStyle::bars);
  EXPECT_TRUE(list[0].magnet);
  // Columns added by the upgrade hold nothing for old rows, which reads as no list at all and not
  // as an empty list.
  EXPECT_FALSE(list[0].indicators);
  EXPECT_FALSE(list[0].drawings);
  EXPECT_EQ(column("PRAGMA user_version"), std::vector<std::string>{"3"});
  EXPECT_EQ(column("SELECT count(*) FROM sqlite_master WHERE name IN ('chart_indicators', 'indicator_defaults')"),
            std::vector<std::string>{"2"});
}

TEST_F(TemplatesDbTest, SaveReplacesByNameKeepsOrderAndWritesEmptyListsAsBrackets) {
  TemplatesStore store(openDb());
  awaitTask(store.load());
  // The lists here are present but empty, unlike the absent ones in the second Zeta below. The two
  // must stay distinct in the file: "[]" against NULL.
  ChartTemplate plain{"Zeta", ChartStyle::line, false, QList<ChartIndicator>{}, QList<ChartDrawing>{}, std::nullopt};
  awaitTask(store.save(plain));
  awaitTask(store.save(ChartTemplate{"A & B", ChartStyle::candles, true, QList<ChartIndicator>{rsi()},
                                     QList<ChartDrawing>{segment("d1")}, QString("EURUSD")}));
  awaitTask(store.save(plain.copyWith("Mid")));
  // The same name replaces the first Zeta whole: its empty lists become absent ones and are not
  // kept from the earlier save.
  awaitTask(store.save(ChartTemplate{"Zeta", ChartStyle::bars, true, std::nullopt, std::nullopt, std::nullopt}));
  QStringList names;
  for (const auto& t : store.templates()) names << t.name;
  // The order is by name, not by time of saving: Zeta was saved first and still comes last.
  EXPECT_EQ(names, QStringList({"A & B", "Mid", "Zeta"}));
  EXPECT_EQ(store.templates()[2].style, ChartStyle::bars);
  EXPECT_EQ(column("SELECT indicators FROM chart_templates WHERE name = 'Mid'"), std::vector<std::string>{"[]"});
  EXPECT_EQ(column("SELECT drawings_symbol FROM chart_templates WHERE name = 'Mid'"),
            std::vector<std::string>{"NULL"});
  EXPECT_EQ(column("SELECT indicators FROM chart_templates WHERE name = 'Zeta'"), std::vector<std::string>{"NULL"});

  // What was written reads back the same.
  TemplatesStore again(openDb());
  awaitTask(again.load());
  EXPECT_EQ(again.templates(), store.templates());
  awaitTask(again.remove("Mid"));
  EXPECT_EQ(again.templates().size(), 2);
  EXPECT_EQ(column("SELECT count(*) FROM chart_templates"), std::vector<std::string>{"2"});
}

TEST_F(TemplatesDbTest, BadRowsLoadWithoutToolsOrAreSkippedWithOneLineEach) {
  auto db = openDb();
  // NotList holds an object where a list belongs. One unreadable tool list drops both, so its
  // drawings are absent although "[]" could be read. The unknown style costs BadStyle its whole
  // row, so two of the three rows load.
  exec("INSERT INTO chart_templates VALUES ('NotList', 'candles', 0, '{\"a\":1}', '[]', 'EURUSD');"
       "INSERT INTO chart_templates VALUES ('BadStyle', 'heikin', 0, NULL, NULL, NULL);"
       "INSERT INTO chart_templates VALUES ('Good', 'line', 1, '[]', NULL, 'EURUSD');");
  const auto list = awaitTask(db->loadAll());
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].name, "Good");
  EXPECT_FALSE(list[0].drawingsSymbol);  // no drawings: no drawings symbol
  EXPECT_EQ(list[1].name, "NotList");
  EXPECT_FALSE(list[1].indicators);
  EXPECT_FALSE(list[1].drawings);
  EXPECT_TRUE(logs.contains("chart templates: tools of \"NotList\" are unreadable (not a list)"));
  EXPECT_TRUE(logs.contains("chart templates: \"BadStyle\" skipped: \"heikin\" is not a chart style"));
}

TEST_F(TemplatesDbTest, UnopenableFileFailsAndIsLeftByteForByteThenOpensOnceMended) {
  {
    // The inner block closes this file at its end, so the bytes are written out before they are
    // read back for the comparison.
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
  }
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  // The failure reaches the caller as an exception, and the file must not be repaired, replaced or
  // emptied on the way.
  EXPECT_ANY_THROW(openDb());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  f.close();
  QFile::remove(path());
  EXPECT_NE(openDb(), nullptr);  // a failed opening is not kept
}

// The indicator store keeps its tables in the templates database, so the same file helpers and log
// capture serve here.
class IndicatorStoreTest : public TemplatesDbTest {};

TEST_F(IndicatorStoreTest, EmptyDatabaseGivesStandardInstancesAndDefaultsWin) {
  auto db = openDb();
  auto store = awaitTask(IndicatorStore::open(db));
  EXPECT_TRUE(store->chart().isEmpty());
  EXPECT_EQ(store->newInstance("QK_RSI", "x"), IndicatorSettings::standardOf("QK_RSI", "x"));
  // An unknown type gives no settings, so callers must check the result before using it.
  EXPECT_FALSE(store->newInstance("NOPE", "x"));
  awaitTask(store->saveMyDefault(*rsi(21).settings));
  // A saved default supplies the inputs, here period 21, while the id is the one asked for and not
  // the one saved with the default.
  EXPECT_EQ(store->newInstance("QK_RSI", "QK_RSI#2"), rsi(21, "QK_RSI#2").settings);
  auto reopened = awaitTask(IndicatorStore::open(db));
  EXPECT_EQ(reopened->newInstance("QK_RSI", "y"), rsi(21, "y").settings);
}

TEST_F(IndicatorStoreTest, SavedListReadsBackWithRepairsAndSameListWritesOnce) {
  auto db = openDb();
  // The pieces join into one JSON list of nine entries, of which four survive. The three with
  // settings share an id and become QK_RSI, QK_RSI#2 and QK_RSI#3, the one named RSI included. The
  // two QK_MA entries without settings count once. An unknown type, a name or flag of the wrong
  // kind and a bare number are left out.
  exec(R"(INSERT INTO chart_indicators VALUES (0, '[)"
       R"({"name":"RSI","overPrice":false,"settings":{"version":1,"id":"QK_RSI","type":"QK_RSI"}},)"
       R"({"name":"QK_RSI","overPrice":false,"settings":{"version":1,"id":"QK_RSI","type":"QK_RSI"}},)"
       R"({"name":"QK_RSI","overPrice":false,"settings":{"version":1,"id":"QK_RSI","type":"QK_RSI"}},)"
       R"({"name":"QK_MA","overPrice":true},{"name":"QK_MA","overPrice":true},)"
       R"({"name":"NOT_A_TYPE","overPrice":true},{"name":5,"overPrice":true},{"name":"QK_MA","overPrice":"yes"},7]'))");
  auto store = awaitTask(IndicatorStore::open(db));
  QStringList ids;
  for (const auto& c : store->chart()) ids << c.id();
  EXPECT_EQ(ids, QStringList({"QK_RSI", "QK_RSI#2", "QK_RSI#3", "QK_MA"}));
  exec("DELETE FROM chart_indicators");
  const QList<ChartIndicator> list{rsi(9)};
  awaitTask(store->saveChart(list));
  // The row is removed behind the store's back, so a second write of the same list would show as a
  // row.
  exec("DELETE FROM chart_indicators");
  awaitTask(store->saveChart(list));  // the same list: nothing written
  EXPECT_EQ(column("SELECT count(*) FROM chart_indicators"), std::vector<std::string>{"0"});
  // An empty list differs from the last one saved, so it is written, as brackets in slot 0.
  awaitTask(store->saveChart({}));
  EXPECT_EQ(column("SELECT indicators FROM chart_indicators WHERE slot = 0"), std::vector<std::string>{"[]"});
}

TEST_F(IndicatorStoreTest, BadDefaultsAreIgnoredOrStandardAndReadFailuresLogged) {
  auto db = openDb();
  // One default is not JSON and the other has a negative period. Both must give the standard
  // settings.
  exec(R"(INSERT INTO indicator_defaults VALUES ('QK_MA', 'not json'), ('QK_RSI', '{"version":1,"inputs":{"period":-4}}'))");
  auto store = awaitTask(IndicatorStore::open(db));
  EXPECT_EQ(store->newInstance("QK_RSI", "a"), IndicatorSettings::standardOf("QK_RSI", "a"));
  EXPECT_EQ(store->newInstance("QK_MA", "b"), IndicatorSettings::standardOf("QK_MA", "b"));
  exec("DROP TABLE indicator_defaults");
  // With the table gone, opening still gives a usable store and logs the failed read instead of
  // throwing.
  auto broken = awaitTask(IndicatorStore::open(db));
  EXPECT_TRUE(logs.containsPrefix("indicator store: could not read ("));
  exec("DROP TABLE chart_indicators");
  // The write fails, but the awaited save does not throw and the store keeps the new list in
  // memory.
  awaitTask(broken->saveChart({rsi(5)}));
  EXPECT_TRUE(logs.containsPrefix("indicator store: could not keep the chart ("));
  EXPECT_EQ(broken->chart(), QList<ChartIndicator>{rsi(5)});
}

}  // namespace
}  // namespace qk
