/*
 * Keeps the chart's indicators and the user's default settings per type in memory, backed by two
 * SQLite tables. open fills both from the database, and after that the save methods update memory
 * first and then write through _write. Database errors in these steps are logged rather than
 * passed on, so the store goes on working from memory, as it does with no database at all.
 */
#include "chart/indicators/indicator_store.h"

#include "chart/indicators/indicator_schema.h"
#include "chart/templates/templates_db.h"
#include "core/log.h"
#include "core/storage/sqlite_file.h"

#include <QPointer>
#include <QSet>
#include <SQLiteCpp/SQLiteCpp.h>

namespace qk {

namespace {

using json = nlohmann::ordered_json;

}  // namespace

IndicatorStore::IndicatorStore(std::shared_ptr<TemplatesDb> db, QObject* parent)
    : QObject(parent), _db(std::move(db)) {}

// Salvages what it can: text that is not a JSON array gives an empty list, while a single bad
// element or unknown type is dropped and the others keep their order. The ids in the result are
// made distinct.
QList<ChartIndicator> IndicatorStore::decodeChart(const std::string& text) {
  QList<ChartIndicator> out;
  json value;
  try {
    value = json::parse(text);
  } catch (...) {
    return out;
  }
  if (!value.is_array()) return out;
  QSet<QString> ids;
  for (const auto& element : value) {
    if (!element.is_object()) continue;
    ChartIndicator c;
    try {
      c = ChartIndicator::fromJson(element);
    } catch (...) {
      continue;
    }
    if (!indicatorSchemaFor(c.name)) continue;
    // The first holder keeps its id and a later one is renamed after its type: if two elements
    // named "RSI" share an id, the second becomes "RSI#2", or "RSI#3" if that is taken. The new id
    // is stored in the settings, so an element without settings cannot be renamed and is dropped.
    if (ids.contains(c.id())) {
      if (!c.settings) continue;
      int n = 2;
      while (ids.contains(c.name + QLatin1Char('#') + QString::number(n))) ++n;
      c.settings = c.settings->withId(c.name + QLatin1Char('#') + QString::number(n));
    }
    // Must follow the renaming, so that later elements are checked against the id actually in use.
    ids.insert(c.id());
    out << c;
  }
  return out;
}

std::string IndicatorStore::encodeChart(const QList<ChartIndicator>& indicators) {
  json array = json::array();
  for (const auto& c : indicators) array.push_back(c.toJson());
  return array.dump();
}

// Returns a store even when reading fails, holding whatever was loaded before the error: if the
// second query throws, the chart from the first one stays.
QCoro::Task<std::unique_ptr<IndicatorStore>> IndicatorStore::open(std::shared_ptr<TemplatesDb> db) {
  auto store = std::make_unique<IndicatorStore>(db);
  if (!db) co_return store;
  std::exception_ptr failure;
  try {
    const auto storedChart = co_await db->sqlite().run([](SQLite::Database& d) -> std::optional<std::string> {
      SQLite::Statement q(d, "SELECT indicators FROM chart_indicators WHERE slot = ?");
      q.bind(1, 0);
      if (!q.executeStep()) return std::nullopt;
      // Copied into a string because the column text belongs to the statement, which ends with
      // this job.
      return std::string(q.getColumn(0).getText());
    });
    if (storedChart) store->_chart = decodeChart(*storedChart);
    const auto rows = co_await db->sqlite().run([](SQLite::Database& d) {
      std::vector<std::pair<std::string, std::string>> out;
      SQLite::Statement q(d, "SELECT type, settings FROM indicator_defaults");
      while (q.executeStep()) out.emplace_back(q.getColumn(0).getText(), q.getColumn(1).getText());
      return out;
    });
    for (const auto& [type, text] : rows) {
      json value;
      try {
        value = json::parse(text);
      } catch (...) {
        // Skips only this row; newInstance then uses the standard settings for that type.
        continue;
      }
      const QString rowType = QString::fromStdString(type);
      const auto settings = IndicatorSettings::fromJson(value, rowType, rowType);
      if (settings) store->_defaults.insert(rowType, *settings);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logLine(QStringLiteral("indicator store: could not read (") + describeError(failure) + QLatin1Char(')'));
  co_return store;
}

// Prefers the user's saved default and gives it the new id, as the saved copy carries the id it
// was stored with. Without one it uses the standard settings, or returns nothing for an unknown
// type.
std::optional<IndicatorSettings> IndicatorStore::newInstance(const QString& type, const QString& instanceId) const {
  auto it = _defaults.find(type);
  if (it != _defaults.end()) return it->withId(instanceId);
  return IndicatorSettings::standardOf(type, instanceId);
}

// The parameters are taken by value so that they live in the coroutine while it is suspended.
// Without a database or with empty SQL it does nothing.
QCoro::Task<void> IndicatorStore::_write(std::string sql, std::vector<std::string> texts, int slot,
                                         QString failure) {
  if (!_db || sql.empty()) co_return;
  std::exception_ptr error;
  try {
    // Named job and task: g++ 12 destroys a capturing lambda twice when it
    // is a temporary inside a co_await expression.
    auto job = [sql = std::move(sql), texts = std::move(texts), slot](SQLite::Database& d) {
      SQLite::Statement q(d, sql);
      int i = 1;
      // A slot of 0 or more is bound first and the texts after it, so the SQL must list its
      // placeholders in that order. A negative slot means the statement has none.
      if (slot >= 0) q.bind(i++, slot);
      for (const auto& t : texts) q.bind(i++, t);
      q.exec();
    };
    auto task = _db->sqlite().run(std::move(job));
    co_await task;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) logLine(QStringLiteral("indicator store: could not keep ") + failure + QStringLiteral(" (") +
                     describeError(error) + QLatin1Char(')'));
}

QCoro::Task<void> IndicatorStore::saveChart(QList<ChartIndicator> indicators) {
  // The same list again writes nothing.
  if (indicators == _chart) return _write({}, {}, -1, {});
  // Slot 0 below is the one that open reads back.
  _chart = indicators;
  return _write(
      "INSERT INTO chart_indicators (slot, indicators) VALUES (?, ?) "
      "ON CONFLICT(slot) DO UPDATE SET indicators = excluded.indicators",
      {encodeChart(indicators)}, 0, QStringLiteral("the chart"));
}

// Memory is updated before the write, so newInstance uses the new default at once. The table keeps
// one row per type, and saving again replaces it.
QCoro::Task<void> IndicatorStore::saveMyDefault(IndicatorSettings settings) {
  _defaults.insert(settings.type, settings);
  return _write(
      "INSERT INTO indicator_defaults (type, settings) VALUES (?, ?) "
      "ON CONFLICT(type) DO UPDATE SET settings = excluded.settings",
      {settings.type.toStdString(), settings.toJson().dump()}, -1, QStringLiteral("a default"));
}

}  // namespace qk
