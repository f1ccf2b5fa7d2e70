/*
 * Turns the two section sorts into versioned JSON and back, and keeps the current value in an
 * observable backed by a device preference. Loading starts a single read whose completion all
 * callers share, while saving updates the observable at once and queues the write on a chain. A
 * save made before the read finishes takes precedence over what was read.
 */
#include "trade/trade_sort_store.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "settings/pref_io.h"

namespace qk {

namespace {

// Compared for equality on reading, so raising it makes every sort stored earlier read as the
// natural order.
constexpr int kVersion = 1;

nlohmann::json sectionJson(const std::optional<SectionSort>& s) {
  if (!s) return nullptr;
  return {{"column", s->column.toStdString()}, {"direction", s->descending ? "descending" : "ascending"}};
}

// Gives none unless both fields are known strings: {"column":"profit","direction":"down"} is
// dropped whole, not read as ascending.
std::optional<SectionSort> sectionOf(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto column = j.find("column");
  const auto direction = j.find("direction");
  if (column == j.end() || direction == j.end() || !column->is_string() || !direction->is_string()) {
    return std::nullopt;
  }
  SectionSort s;
  s.column = QString::fromStdString(column->get<std::string>());
  if (!tradeColumnNames().contains(s.column)) return std::nullopt;
  const std::string d = direction->get<std::string>();
  if (d != "ascending" && d != "descending") return std::nullopt;
  s.descending = d == "descending";
  return s;
}

}  // namespace

// These names are also the stored form. Renaming one makes a saved sort on that column fail the
// check in sectionOf and fall back to the natural order.
const QStringList& tradeColumnNames() {
  static const QStringList names{
      QStringLiteral("symbol"), QStringLiteral("ticket"),    QStringLiteral("time"), QStringLiteral("type"),
      QStringLiteral("volume"), QStringLiteral("openPrice"), QStringLiteral("sl"),   QStringLiteral("tp"),
      QStringLiteral("price"),  QStringLiteral("swap"),      QStringLiteral("profit")};
  return names;
}

QString encodeTradeSort(const TradeSort& sort) {
  const nlohmann::json j = {
      {"version", kVersion}, {"positions", sectionJson(sort.positions)}, {"orders", sectionJson(sort.orders)}};
  return QString::fromStdString(j.dump());
}

TradeSort decodeTradeSort(const std::optional<QString>& text) {
  if (!text) return {};
  // The final false turns off exceptions: bad text gives a discarded value, tested on the next
  // line.
  const nlohmann::json j = nlohmann::json::parse(text->toStdString(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  const auto version = j.find("version");
  if (version == j.end() || !version->is_number_integer() || version->get<int64_t>() != kVersion) return {};
  TradeSort out;
  // Sections are judged separately, so a bad "positions" entry still leaves a valid "orders" sort
  // in force.
  if (const auto p = j.find("positions"); p != j.end()) out.positions = sectionOf(*p);
  if (const auto o = j.find("orders"); o != j.end()) out.orders = sectionOf(*o);
  return out;
}

TradeSortStore::TradeSortStore(Opener opener, QObject* parent) : QObject(parent), _opener(std::move(opener)) {}

std::unique_ptr<TradeSortStore> TradeSortStore::memory() { return std::make_unique<TradeSortStore>(Opener()); }

TradeSortStore::~TradeSortStore() = default;

QCoro::Task<void> TradeSortStore::load() {
  if (!_loaded) {
    // Set before _read() runs, because the coroutine starts at once and takes its own copy of this
    // pointer.
    _loaded = std::make_shared<AsyncDone>();
    _read();
  }
  return awaitDone(_loaded);
}

QCoro::Task<void> TradeSortStore::_read() {
  // The token and the shared completion are taken before the first wait, so what follows it can
  // run even if the store has gone.
  const QkLifeToken life = _life.token();
  std::shared_ptr<AsyncDone> loaded = _loaded;
  try {
    auto reading = readPref(_opener, kPrefKey, life);
    const std::optional<QString> text = co_await std::move(reading);
    // A sort chosen while the read ran wins over the stored one.
    if (life && !_chosen) _sort.set(decodeTradeSort(text));
  } catch (...) {
    logLine(QStringLiteral("trade sort: could not read the stored sort: ") + describeError(std::current_exception()));
  }
  // Reached after a failure too; otherwise everyone waiting on load() would hang.
  loaded->complete();
}

QCoro::Task<void> TradeSortStore::save(const TradeSort& sort) {
  _chosen = true;
  _sort.set(sort);
  // Without an opener, as in the memory() store, the sort lives in the observable alone and
  // nothing is queued.
  if (!_opener) return _chain.idle();
  // Encoded now, so a queued write carries the sort of its own call even when later saves have
  // changed the current one.
  const QString text = encodeTradeSort(sort);
  Opener opener = _opener;
  return _chain.then([opener, text] {
    return writePref(opener, kPrefKey, text, QStringLiteral("trade sort: could not save the sort: "));
  });
}

// A read still running then finishes without touching the sort, and its waiters are still
// released.
void TradeSortStore::dispose() { _life.end(); }

}  // namespace qk
