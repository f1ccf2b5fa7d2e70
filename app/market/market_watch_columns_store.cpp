/*
 * Holds the chosen columns in an observable and mirrors them to a stored preference as JSON.
 * Loading starts a single read that later callers share, while saving updates the observable at
 * once and then queues the write. A choice made before the read finishes takes precedence over the
 * stored value.
 */
#include "market/market_watch_columns_store.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "settings/pref_io.h"

namespace qk {

namespace {

// Sets the order of the stored names and is the list that names are looked up in, so a column
// missing here is neither saved nor recognised.
constexpr MwColumn kCanonical[] = {MwColumn::day, MwColumn::spread, MwColumn::highLow, MwColumn::time};

}  // namespace

QString mwColumnName(MwColumn column) {
  switch (column) {
    case MwColumn::day: return QStringLiteral("day");
    case MwColumn::spread: return QStringLiteral("spread");
    case MwColumn::highLow: return QStringLiteral("highLow");
    case MwColumn::time: return QStringLiteral("time");
  }
  return QString();
}

QString encodeMarketWatchColumns(const MwColumns& columns) {
  nlohmann::json names = nlohmann::json::array();
  for (MwColumn c : kCanonical) {
    if (columns.count(c)) names.push_back(mwColumnName(c).toStdString());
  }
  return QString::fromStdString(names.dump());
}

MwColumns decodeMarketWatchColumns(const std::optional<QString>& text) {
  const MwColumns fallback{MwColumn::day};
  if (!text) return fallback;
  // With exceptions turned off, malformed text comes back as a discarded value, tested next.
  const nlohmann::json value = nlohmann::json::parse(text->toStdString(), nullptr, false);
  if (value.is_discarded() || !value.is_array()) return fallback;
  MwColumns out;
  for (const auto& e : value) {
    if (!e.is_string()) return fallback;
    const QString name = QString::fromStdString(e.get<std::string>());
    bool known = false;
    for (MwColumn c : kCanonical) {
      if (mwColumnName(c) == name) {
        out.insert(c);
        known = true;
      }
    }
    // One unknown name rejects the whole list: ["time","x"] gives {day}, not {time}. An empty
    // array passes and gives no columns.
    if (!known) return fallback;
  }
  return out;
}

MarketWatchColumnsStore::MarketWatchColumnsStore(Opener opener, QObject* parent)
    : QObject(parent), _opener(std::move(opener)) {}

std::unique_ptr<MarketWatchColumnsStore> MarketWatchColumnsStore::memory() {
  return std::make_unique<MarketWatchColumnsStore>(Opener());
}

MarketWatchColumnsStore::~MarketWatchColumnsStore() = default;

QCoro::Task<void> MarketWatchColumnsStore::load() {
  if (!_loaded) {
    // Set before the read starts, because _read() copies this pointer as its first steps.
    _loaded = std::make_shared<AsyncDone>();
    _read();
  }
  return awaitDone(_loaded);
}

QCoro::Task<void> MarketWatchColumnsStore::_read() {
  const QkLifeToken life = _life.token();
  // A copy of its own, so waiters can be completed even if the store goes away during the read.
  std::shared_ptr<AsyncDone> loaded = _loaded;
  try {
    auto reading = readPref(_opener, kPrefKey, life);
    const std::optional<QString> text = co_await std::move(reading);
    // A choice made while the read ran wins over the stored one.
    if (life && !_chosen) _columns.set(decodeMarketWatchColumns(text));
  } catch (...) {
    logLine(QStringLiteral("market watch columns: could not read the stored choice: ") +
            describeError(std::current_exception()));
  }
  // Reached after a failure too, so callers of load() go on with the columns they have.
  loaded->complete();
}

QCoro::Task<void> MarketWatchColumnsStore::save(const MwColumns& columns) {
  // Set first, so a read still under way does not overwrite this choice.
  _chosen = true;
  MwColumns canonical;
  for (MwColumn c : kCanonical) {
    if (columns.count(c)) canonical.insert(c);
  }
  _columns.set(canonical);
  // Without an opener the choice lives in memory alone.
  if (!_opener) return _chain.idle();
  const QString text = encodeMarketWatchColumns(canonical);
  Opener opener = _opener;
  // Captures copies and not the store, so the write does not depend on the store's members.
  return _chain.then([opener, text] {
    return writePref(opener, kPrefKey, text, QStringLiteral("market watch columns: could not save the choice: "));
  });
}

// A read still under way then leaves the columns as they are.
void MarketWatchColumnsStore::dispose() { _life.end(); }

}  // namespace qk
