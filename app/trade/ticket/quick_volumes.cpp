#include "trade/ticket/quick_volumes.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"

namespace qk {

const char* const QuickVolumes::kCreateTable =
    "CREATE TABLE IF NOT EXISTS quick_volumes (\n"
    "  symbol TEXT PRIMARY KEY NOT NULL,\n"
    "  units INTEGER NOT NULL\n"
    ")";

namespace {

void createSchema(SQLite::Database& db) { db.exec(QuickVolumes::kCreateTable); }

using Rows = std::vector<std::pair<QString, int64_t>>;

// Waits until the read under way has ended.
struct ReadEnd {
  std::vector<std::coroutine_handle<>>* waiters;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { waiters->push_back(h); }
  void await_resume() const noexcept {}
};

}  // namespace

QuickVolumes& QuickVolumes::shared() {
  // One store per support folder: the program has one folder for its whole
  // run; tests that point it elsewhere get a store over their own file.
  static QuickVolumes* store = nullptr;
  static QString folder;
  // Earlier folders' stores stay (screens may still point at them), held
  // for the whole run: the list is never destroyed, so they stay reachable
  // after the program's statics have gone.
  static auto* earlier = new QList<QuickVolumes*>;
  if (!store || folder != appSupportDirectory()) {
    if (store) earlier->append(store);
    folder = appSupportDirectory();
    store = new QuickVolumes(QStringLiteral("quick_volume.sqlite"));
  }
  return *store;
}

QuickVolumes::QuickVolumes(const QString& file, QObject* parent)
    : QObject(parent), _file(openSqliteFile(file, kBusyTimeoutMs, {&createSchema})) {}

QuickVolumes::~QuickVolumes() {
  // Callers still waiting for a read are never resumed: their screens are
  // gone with the program.
  _life.end();
}

QCoro::Task<void> QuickVolumes::load() {
  if (_loaded) co_return;
  if (_reading) {
    co_await ReadEnd{&_waiters};
    co_return;
  }
  auto read = _read();
  co_await std::move(read);
}

QCoro::Task<void> QuickVolumes::_read() {
  _reading = true;
  const QkLifeToken life = _life.token();
  std::optional<Rows> rows;
  try {
    auto job = _file->run([](SQLite::Database& db) {
      Rows out;
      SQLite::Statement q(db, "SELECT symbol, units FROM quick_volumes");
      while (q.executeStep())
        out.emplace_back(QString::fromStdString(q.getColumn(0).getString()), q.getColumn(1).getInt64());
      return out;
    });
    rows = co_await std::move(job);
  } catch (const std::exception& e) {
    if (life) logLine(QStringLiteral("quick volumes: could not read the stored volumes: %1").arg(e.what()));
  }
  if (!life) co_return;
  _reading = false;
  const bool firstEnd = !_readEnded;
  _readEnded = true;
  if (rows) {
    QHash<QString, int64_t> units;
    for (const auto& [symbol, value] : *rows) {
      if (value > 0) units.insert(symbol, value);
    }
    // Changes made while the file was unread win, and are written now.
    for (auto it = _changed.cbegin(); it != _changed.cend(); ++it) {
      units.insert(it.key(), it.value());
      _write(it.key(), it.value());
    }
    _loaded = true;
    _units = std::move(units);
    emit changed();  // also when nothing was stored: the volumes are known now
  } else if (firstEnd) {
    emit changed();
  }
  auto waiting = std::move(_waiters);
  _waiters.clear();
  for (auto h : waiting) h.resume();
}

int64_t QuickVolumes::unitsFor(const QString& symbol, int64_t defaultUnits) const {
  return _units.value(symbol, defaultUnits);
}

std::optional<int64_t> QuickVolumes::stored(const QString& symbol) const {
  auto it = _units.constFind(symbol);
  if (it == _units.cend()) return std::nullopt;
  return *it;
}

void QuickVolumes::setUnits(const QString& symbol, int64_t units) {
  if (units <= 0) return;
  _changed.insert(symbol, units);
  if (_units.value(symbol, 0) == units) return;
  _units.insert(symbol, units);
  if (_loaded) _write(symbol, units);
  emit changed();
}

void QuickVolumes::_write(const QString& symbol, int64_t units) {
  auto job = _file->run([s = symbol.toStdString(), units](SQLite::Database& db) {
    SQLite::Statement q(db, "INSERT OR REPLACE INTO quick_volumes (symbol, units) VALUES (?, ?)");
    q.bind(1, s);
    q.bind(2, int64_t(units));
    q.exec();
    return true;
  });
  [](QCoro::Task<bool> t, QString symbol) -> QCoro::Task<void> {
    try {
      co_await std::move(t);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("quick volumes: could not store the volume of %1: %2").arg(symbol, e.what()));
    }
  }(std::move(job), symbol);
}

QCoro::Task<void> QuickVolumes::close() {
  auto c = _file->close();
  co_await std::move(c);
}

}  // namespace qk
