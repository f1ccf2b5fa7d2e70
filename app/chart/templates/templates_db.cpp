/*
 * Keeps chart templates as rows of an SQLite file and mirrors them in a sorted list that the panel
 * reads. Opening runs the schema steps and a first query, and concurrent callers of the default
 * file share one attempt. Database work runs in functions handed to the SqliteFile, which deal in
 * standard strings; JSON is decoded into chart types after the wait. The store writes to the
 * database first and replaces its list afterwards, so a failed write leaves the list as it was.
 */
#include "chart/templates/templates_db.h"

#include "core/connection/async_limit.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"

#include <QPointer>
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

namespace qk {

namespace {

using json = nlohmann::ordered_json;

void createTemplates(SQLite::Database& db) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS chart_templates ("
      "name TEXT NOT NULL PRIMARY KEY, style TEXT NOT NULL, magnet INTEGER NOT NULL)");
}

// Version 1 had only name, style and magnet.
void addToolColumns(SQLite::Database& db) {
  // The new columns have no default, so rows from before this step read as NULL, which loadAll
  // turns into an unset list.
  db.exec("ALTER TABLE chart_templates ADD COLUMN indicators TEXT");
  db.exec("ALTER TABLE chart_templates ADD COLUMN drawings TEXT");
  db.exec("ALTER TABLE chart_templates ADD COLUMN drawings_symbol TEXT");
}

void createIndicatorTables(SQLite::Database& db) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS chart_indicators ("
      "slot INTEGER NOT NULL PRIMARY KEY, indicators TEXT NOT NULL)");
  db.exec(
      "CREATE TABLE IF NOT EXISTS indicator_defaults ("
      "type TEXT NOT NULL PRIMARY KEY, settings TEXT NOT NULL)");
}

// The value is thrown away; running a query makes an unusable file fail inside file() and not at
// the first load.
void probe(SQLite::Database& db) { (void)db.execAndGet("PRAGMA user_version"); }

// getText gives an empty string for NULL, so the NULL test has to come first to keep the two
// apart.
std::optional<std::string> textOrNull(SQLite::Statement& q, int column) {
  if (q.isColumnNull(column)) return std::nullopt;
  return std::string(q.getColumn(column).getText());
}

// A row as read, with its JSON still text: a malformed list then fails in loadAll's own try block,
// where it costs one template its tools and not the whole query.
struct RawRow {
  std::string name, style;
  bool magnet = false;
  std::optional<std::string> indicators, drawings, drawingsSymbol;
};

// NULL gives nullopt while "[]" gives an empty list. One bad element throws, so a list is read
// whole or not at all.
template <typename T, typename Read>
std::optional<QList<T>> decodeList(const std::optional<std::string>& text, Read read) {
  if (!text) return std::nullopt;
  const json value = json::parse(*text);
  if (!value.is_array()) throw ChartFormatError("not a list");
  QList<T> out;
  for (const auto& element : value) {
    if (!element.is_object()) throw ChartFormatError("not an object");
    out << read(element);
  }
  return out;
}

// The reverse of decodeList: an unset list becomes NULL and an empty one "[]", so both survive a
// save and a load.
std::optional<std::string> encode(const auto& list) {
  if (!list) return std::nullopt;
  json array = json::array();
  for (const auto& item : *list) array.push_back(item.toJson());
  return array.dump();
}

// Calling bind with the index alone binds NULL.
void bindText(SQLite::Statement& q, int index, const std::optional<std::string>& text) {
  if (text) q.bind(index, *text);
  else q.bind(index);
}

// State of the shared opening. pending is true while one caller is inside file(); db and failure
// hold the outcome for those who wait on done.
struct SharedOpening {
  std::shared_ptr<TemplatesDb> db;
  QString path;
  bool pending = false;
  std::exception_ptr failure;
  AsyncSignal* done = nullptr;
};

SharedOpening& shared() {
  static SharedOpening s;
  return s;
}

}  // namespace

// Compares with chartStyleName, the function upsert writes with, so both directions share one
// spelling. A new style must join this list, or loadAll skips the rows that use it.
std::optional<ChartStyle> chartStyleNamed(const QString& name) {
  for (ChartStyle s : {ChartStyle::candles, ChartStyle::bars, ChartStyle::line})
    if (chartStyleName(s) == name) return s;
  return std::nullopt;
}

TemplatesDb::TemplatesDb(std::shared_ptr<SqliteFile> file) : _file(std::move(file)) {}
TemplatesDb::~TemplatesDb() = default;

QCoro::Task<std::shared_ptr<TemplatesDb>> TemplatesDb::file(const QString& path) {
  // The order of the steps matters: addToolColumns alters the table that createTemplates makes.
  auto sqlite = openSqliteFile(path, kSqliteDefaultBusyTimeoutMs,
                               {&createTemplates, &addToolColumns, &createIndicatorTables});
  // C++ forbids co_await inside a catch handler, so the exception is kept here, the file is closed
  // outside the handler, and the exception is then thrown on.
  std::exception_ptr failure;
  try {
    co_await sqlite->run(&probe);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await sqlite->close();
    std::rethrow_exception(failure);
  }
  co_return std::make_shared<TemplatesDb>(std::move(sqlite));
}

QCoro::Task<std::shared_ptr<TemplatesDb>> TemplatesDb::openDefault() {
  // The reference stays valid across the waits below because the object has static storage.
  SharedOpening& s = shared();
  const QString path = appSupportDirectory() + QLatin1Char('/') + QLatin1String(kFileName);
  // A closed file (quit, or a test's clean-up) or another folder opens anew.
  if (s.db && (!s.db->sqlite().isOpen() || s.path != path)) s.db.reset();
  if (s.db) co_return s.db;
  // If A is opening and B calls, B waits here; A stores the database and fires, and B returns the
  // same object or throws A's failure.
  if (s.pending) {
    QPointer<AsyncSignal> done = s.done;
    co_await qCoro(done.data(), &AsyncSignal::fired);
    if (s.db) co_return s.db;
    if (s.failure) std::rethrow_exception(s.failure);
    throw std::runtime_error("the chart database did not open");
  }
  // Nothing suspends between the test of pending and this line, so two callers on one thread
  // cannot both start an opening.
  s.pending = true;
  s.failure = nullptr;
  if (!s.done) s.done = new AsyncSignal();
  std::exception_ptr failure;
  std::shared_ptr<TemplatesDb> db;
  try {
    db = co_await file(path);
  } catch (...) {
    failure = std::current_exception();
  }
  // The outcome is stored before the signal fires, because a resumed waiter reads db and failure
  // at once. After a failure db is null and pending false, so the next call starts afresh.
  s.pending = false;
  s.db = db;
  s.path = path;
  s.failure = failure;
  s.done->fire();
  if (failure) std::rethrow_exception(failure);
  co_return db;
}

QCoro::Task<QList<ChartTemplate>> TemplatesDb::loadAll() {
  const auto rows = co_await _file->run([](SQLite::Database& db) {
    std::vector<RawRow> out;
    SQLite::Statement q(db,
                        "SELECT name, style, magnet, indicators, drawings, drawings_symbol "
                        "FROM chart_templates ORDER BY name");
    while (q.executeStep()) {
      RawRow r;
      r.name = q.getColumn(0).getText();
      r.style = q.getColumn(1).getText();
      r.magnet = q.getColumn(2).getInt64() != 0;
      r.indicators = textOrNull(q, 3);
      r.drawings = textOrNull(q, 4);
      r.drawingsSymbol = textOrNull(q, 5);
      out.push_back(std::move(r));
    }
    return out;
  });
  QList<ChartTemplate> out;
  for (const RawRow& r : rows) {
    ChartTemplate t;
    t.name = QString::fromStdString(r.name);
    const auto style = chartStyleNamed(QString::fromStdString(r.style));
    if (!style) {
      logLine(QStringLiteral("chart templates: \"") + t.name + QStringLiteral("\" skipped: \"") +
              QString::fromStdString(r.style) + QStringLiteral("\" is not a chart style"));
      continue;
    }
    t.style = *style;
    t.magnet = r.magnet;
    try {
      t.indicators = decodeList<ChartIndicator>(r.indicators, &ChartIndicator::fromJson);
      t.drawings = decodeList<ChartDrawing>(r.drawings, &ChartDrawing::fromJson);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("chart templates: tools of \"") + t.name + QStringLiteral("\" are unreadable (") +
              QString::fromUtf8(e.what()) + QLatin1Char(')'));
      // Both lists go together: if the drawings fail, indicators that were already decoded are
      // dropped too. The name, style and magnet stay.
      t.indicators.reset();
      t.drawings.reset();
    }
    if (t.drawings && r.drawingsSymbol) t.drawingsSymbol = QString::fromStdString(*r.drawingsSymbol);
    out << t;
  }
  co_return out;
}

QCoro::Task<void> TemplatesDb::upsert(ChartTemplate t) {
  // Not a coroutine itself: the values are encoded during the call and owned by the lambda, so the
  // work does not depend on t afterwards.
  return _file->run([name = t.name.toStdString(), style = chartStyleName(t.style).toStdString(), magnet = t.magnet,
                     indicators = encode(t.indicators), drawings = encode(t.drawings),
                     symbol = t.drawingsSymbol ? std::optional<std::string>(t.drawingsSymbol->toStdString())
                                               : std::nullopt](SQLite::Database& db) {
    // Saving under an existing name overwrites every other column, and an unset list replaces an
    // older one with NULL.
    SQLite::Statement q(db,
                        "INSERT INTO chart_templates (name, style, magnet, indicators, drawings, drawings_symbol) "
                        "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(name) DO UPDATE SET style = excluded.style, "
                        "magnet = excluded.magnet, indicators = excluded.indicators, "
                        "drawings = excluded.drawings, drawings_symbol = excluded.drawings_symbol");
    q.bind(1, name);
    q.bind(2, style);
    q.bind(3, magnet ? 1 : 0);
    bindText(q, 4, indicators);
    bindText(q, 5, drawings);
    bindText(q, 6, symbol);
    q.exec();
  });
}

QCoro::Task<void> TemplatesDb::deleteTemplate(QString name) {
  return _file->run([name = name.toStdString()](SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM chart_templates WHERE name = ?");
    q.bind(1, name);
    q.exec();
  });
}

TemplatesStore::TemplatesStore(std::shared_ptr<TemplatesDb> db, QObject* parent)
    : QObject(parent), _db(std::move(db)) {}

TemplatesStore* TemplatesStore::empty(QObject* parent) { return new TemplatesStore(nullptr, parent); }

QCoro::Task<void> TemplatesStore::load() {
  if (!_db) co_return;
  // The store may be destroyed during the wait. The token lives in the coroutine, so it can be
  // tested before any member is touched.
  const QkLifeToken life = _life.token();
  auto list = co_await _db->loadAll();
  if (!life) co_return;
  _templates = list;
  emit changed();
}

QCoro::Task<void> TemplatesStore::save(ChartTemplate t) {
  if (!_db) throw std::runtime_error("the chart database is not open");
  const QkLifeToken life = _life.token();
  co_await _db->upsert(t);
  if (!life) co_return;
  // Built from the list as it stands after the wait, so changes made meanwhile are kept. Dropping
  // the old entry first keeps names unique, as the primary key does.
  QList<ChartTemplate> next;
  for (const auto& e : _templates)
    if (e.name != t.name) next << e;
  next << t;
  // Compares UTF-8 bytes, as ORDER BY does under SQLite's default collation, so the order is the
  // same after a reload: "Z" (0x5A) comes before "a" (0x61).
  std::sort(next.begin(), next.end(), [](const ChartTemplate& a, const ChartTemplate& b) {
    return a.name.toStdString() < b.name.toStdString();
  });
  _templates = next;
  emit changed();
}

QCoro::Task<void> TemplatesStore::remove(QString name) {
  if (!_db) throw std::runtime_error("the chart database is not open");
  const QkLifeToken life = _life.token();
  co_await _db->deleteTemplate(name);
  if (!life) co_return;
  // Reached when the delete did not throw; a name without a row deletes nothing and raises no
  // error.
  QList<ChartTemplate> next;
  for (const auto& e : _templates)
    if (e.name != name) next << e;
  _templates = next;
  emit changed();
}

}  // namespace qk
