#pragma once

#include "chart/adapters/chart_adapter.h"
#include "chart/chart_tools_state.h"
#include "qk_ui/components/qk_lifetime.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qk {

class SqliteFile;

// A named chart setup kept in the chart database.
struct ChartTemplate {
  QString name;
  ChartStyle style = ChartStyle::candles;
  bool magnet = false;
  std::optional<QList<ChartIndicator>> indicators;
  std::optional<QList<ChartDrawing>> drawings;
  std::optional<QString> drawingsSymbol;

  ChartTemplate copyWith(const QString& newName) const {
    ChartTemplate t = *this;
    t.name = newName;
    return t;
  }
  bool operator==(const ChartTemplate&) const = default;
};

std::optional<ChartStyle> chartStyleNamed(const QString& name);

// chart_templates.sqlite: the templates and the two indicator tables, at
// schema version 3. Every statement binds its values.
class TemplatesDb {
 public:
  static constexpr const char* kFileName = "chart_templates.sqlite";
  static constexpr int kSchemaVersion = 3;

  explicit TemplatesDb(std::shared_ptr<SqliteFile> file);
  ~TemplatesDb();

  // The one shared opening of the file in the application support folder:
  // every caller gets the same one; a failed opening is forgotten so the
  // next call tries again.
  static QCoro::Task<std::shared_ptr<TemplatesDb>> openDefault();
  // Opens a database over `path`; throws when it cannot be opened or migrated.
  static QCoro::Task<std::shared_ptr<TemplatesDb>> file(const QString& path);

  // Every row ordered by name. A row whose tools do not read loads without
  // them; a row whose style is no chart style is skipped. One
  // "chart templates: " line each.
  QCoro::Task<QList<ChartTemplate>> loadAll();
  QCoro::Task<void> upsert(ChartTemplate t);
  QCoro::Task<void> deleteTemplate(QString name);

  SqliteFile& sqlite() const { return *_file; }

 private:
  std::shared_ptr<SqliteFile> _file;
};

// The templates of the chart panel, sorted by name.
class TemplatesStore : public QObject {
  Q_OBJECT
 public:
  explicit TemplatesStore(std::shared_ptr<TemplatesDb> db, QObject* parent = nullptr);
  // A store without a database: no templates; saving and deleting fail.
  static TemplatesStore* empty(QObject* parent = nullptr);

  const QList<ChartTemplate>& templates() const { return _templates; }
  bool hasDatabase() const { return bool(_db); }

  QCoro::Task<void> load();
  QCoro::Task<void> save(ChartTemplate t);
  QCoro::Task<void> remove(QString name);

 signals:
  void changed();

 private:
  std::shared_ptr<TemplatesDb> _db;
  QList<ChartTemplate> _templates;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
