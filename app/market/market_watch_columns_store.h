#pragma once

// The quote table's optional columns as the user chose them, kept as the
// device preference "market_watch_columns" (a JSON array of column names in
// canonical order) and read back once at start.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <qcoro/qcorotask.h>

#include "core/observable.h"
#include "market/write_chain.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class SettingsDb;

// In canonical order.
enum class MwColumn { day, spread, highLow, time };
using MwColumns = std::set<MwColumn>;

QString mwColumnName(MwColumn column);
// The stored form: ["day","time"] and so on, canonical order.
QString encodeMarketWatchColumns(const MwColumns& columns);
// {day} for no text, malformed JSON, a value that is not an array or any
// element that names no column; otherwise the named columns.
MwColumns decodeMarketWatchColumns(const std::optional<QString>& text);

class MarketWatchColumnsStore : public QObject {
  Q_OBJECT
 public:
  static inline const QString kPrefKey = QStringLiteral("market_watch_columns");
  using Opener = std::function<QCoro::Task<std::shared_ptr<SettingsDb>>()>;

  explicit MarketWatchColumnsStore(Opener opener, QObject* parent = nullptr);
  // A store that is never read or written.
  static std::unique_ptr<MarketWatchColumnsStore> memory();
  ~MarketWatchColumnsStore() override;

  // The one read of the stored choice; later calls wait for the same read.
  QCoro::Task<void> load();
  // Sets the columns at once and writes them; completes once written.
  QCoro::Task<void> save(const MwColumns& columns);

  Observable<MwColumns>& columns() { return _columns; }
  bool hasOpener() const { return bool(_opener); }
  void dispose();

 private:
  QCoro::Task<void> _read();

  Opener _opener;
  Observable<MwColumns> _columns{MwColumns{MwColumn::day}};
  bool _chosen = false;
  WriteChain _chain;
  std::shared_ptr<AsyncDone> _loaded;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
