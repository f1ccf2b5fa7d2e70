#pragma once

// The per-symbol quick volumes of quick trading, kept in
// quick_volume.sqlite. Read once; every change is written at once and
// announced. While the file has not been read successfully, changes live
// in memory only, so a row that was never read is never overwritten.

#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class SqliteFile;

class QuickVolumes : public QObject {
  Q_OBJECT
 public:
  static constexpr int kBusyTimeoutMs = 5000;
  static const char* const kCreateTable;

  // The program's one store, made at first use over "quick_volume.sqlite"
  // in the support folder (again when that folder changes, as in tests).
  static QuickVolumes& shared();

  // A store over `file` (relative names live in the support folder).
  explicit QuickVolumes(const QString& file, QObject* parent = nullptr);
  ~QuickVolumes() override;

  // Reads the file once; callers while it reads wait for the same read. A
  // failed read is logged and tried again by the next call.
  QCoro::Task<void> load();
  bool loaded() const { return _loaded; }
  // A read has ended: the stored volumes are known, or the read failed and
  // the defaults stand. Announced by changed().
  bool ready() const { return _loaded || _readEnded; }

  // The stored quick volume of `symbol` (1/10,000 lot), or `defaultUnits`.
  int64_t unitsFor(const QString& symbol, int64_t defaultUnits) const;
  std::optional<int64_t> stored(const QString& symbol) const;

  // Keeps a new quick volume (positive) and writes it.
  void setUnits(const QString& symbol, int64_t units);

  QCoro::Task<void> close();

 signals:
  void changed();

 private:
  QCoro::Task<void> _read();
  void _write(const QString& symbol, int64_t units);

  std::shared_ptr<SqliteFile> _file;
  QHash<QString, int64_t> _units;
  // Symbols changed in this run, so a read that ends later keeps them.
  QHash<QString, int64_t> _changed;
  bool _loaded = false;
  bool _reading = false;
  bool _readEnded = false;
  std::vector<std::coroutine_handle<>> _waiters;
  QkLifetime _life;
};

}  // namespace qk
