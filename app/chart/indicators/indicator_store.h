#pragma once

#include "chart/chart_tools_state.h"
#include "chart/indicators/indicator_settings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <qcoro/qcorotask.h>

namespace qk {

class TemplatesDb;

// The first chart tab's indicators and the user's default settings per
// type, kept in the chart database. Reads and writes never fail the caller:
// failures are logged with "indicator store: " and the store goes on with
// what it holds in memory.
class IndicatorStore : public QObject {
  Q_OBJECT
 public:
  // Reads slot 0 of chart_indicators and every default. A null database
  // gives an empty store that keeps changes in memory only.
  static QCoro::Task<std::unique_ptr<IndicatorStore>> open(std::shared_ptr<TemplatesDb> db);
  explicit IndicatorStore(std::shared_ptr<TemplatesDb> db, QObject* parent = nullptr);

  // The indicators kept for the first chart tab.
  QList<ChartIndicator> chart() const { return _chart; }
  // The user's default of the type under `instanceId`, else the type's
  // standard settings; none for a type the catalogue does not know.
  std::optional<IndicatorSettings> newInstance(const QString& type, const QString& instanceId) const;
  // Keeps the list when it differs from the kept one, and writes it.
  QCoro::Task<void> saveChart(QList<ChartIndicator> indicators);
  // Makes the settings the default of their type, and writes them.
  QCoro::Task<void> saveMyDefault(IndicatorSettings settings);

  // The stored list text as the store reads it (older names mapped, unknown
  // types and unreadable elements dropped, repeated ids renumbered).
  static QList<ChartIndicator> decodeChart(const std::string& text);
  static std::string encodeChart(const QList<ChartIndicator>& indicators);

 private:
  // Runs one write (an optional slot, then the texts, bound in order) and
  // logs "indicator store: could not keep " + what on failure.
  QCoro::Task<void> _write(std::string sql, std::vector<std::string> texts, int slot, QString what);

  std::shared_ptr<TemplatesDb> _db;
  QList<ChartIndicator> _chart;
  QHash<QString, IndicatorSettings> _defaults;
};

}  // namespace qk
