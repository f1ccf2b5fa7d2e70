#pragma once

// The sort orders of the trade table (positions and pending orders), kept
// as the device preference "table_sort_trade" and read back once at start.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/observable.h"
#include "market/write_chain.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class SettingsDb;

// The trade table's column names, left to right.
const QStringList& tradeColumnNames();

struct SectionSort {
  QString column;  // one of tradeColumnNames()
  bool descending = false;
  bool operator==(const SectionSort&) const = default;
};

// Each section's sort; none is the natural order.
struct TradeSort {
  std::optional<SectionSort> positions;
  std::optional<SectionSort> orders;
  bool operator==(const TradeSort&) const = default;
};

// {"version":1,"positions":{"column":"profit","direction":"descending"},
//  "orders":null}
QString encodeTradeSort(const TradeSort& sort);
// No text, bad JSON, another version or anything malformed reads as the
// natural order of both sections; so does a section naming no known column
// or direction.
TradeSort decodeTradeSort(const std::optional<QString>& text);

class TradeSortStore : public QObject {
  Q_OBJECT
 public:
  static inline const QString kPrefKey = QStringLiteral("table_sort_trade");
  using Opener = std::function<QCoro::Task<std::shared_ptr<SettingsDb>>()>;

  explicit TradeSortStore(Opener opener, QObject* parent = nullptr);
  static std::unique_ptr<TradeSortStore> memory();
  ~TradeSortStore() override;

  // The one read of the stored orders; later calls wait for the same read.
  QCoro::Task<void> load();
  // Sets the orders at once and writes them; completes once written.
  QCoro::Task<void> save(const TradeSort& sort);

  Observable<TradeSort>& sort() { return _sort; }
  void dispose();

 private:
  QCoro::Task<void> _read();

  Opener _opener;
  Observable<TradeSort> _sort;
  bool _chosen = false;
  WriteChain _chain;
  std::shared_ptr<AsyncDone> _loaded;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
