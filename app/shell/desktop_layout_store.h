#pragma once

// The window's layout kept on this device: one JSON text under the device
// preference "desktop_layout", read once per run within a deadline, written
// by one coalescing writer loop that retries a failed write.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "qk_ui/components/qk_lifetime.h"
#include "shell/desktop_layout.h"

namespace qk {

class Clock;
class SettingsDb;

QString encodeDesktopLayout(const DesktopLayout& layout);
DesktopLayout decodeDesktopLayout(const QString& text);

class DesktopLayoutStore : public QObject {
  Q_OBJECT
 public:
  static inline const QString kPrefKey = QStringLiteral("desktop_layout");
  static inline const QString kOldInfoFile = QStringLiteral("symbol-info-state");

  // Gives the settings database, or null when the device has none.
  using Opener = std::function<QCoro::Task<std::shared_ptr<SettingsDb>>()>;
  struct Timing {
    std::chrono::milliseconds readDeadline{1000};
    std::vector<std::chrono::milliseconds> retryDelays{std::chrono::milliseconds(200), std::chrono::milliseconds(500),
                                                       std::chrono::milliseconds(1000)};
  };

  DesktopLayoutStore(Opener opener, Clock& clock, Timing timing, QObject* parent = nullptr);
  DesktopLayoutStore(Opener opener, Clock& clock, QObject* parent = nullptr)
      : DesktopLayoutStore(std::move(opener), clock, Timing{}, parent) {}
  ~DesktopLayoutStore() override;

  // Starts the read on the first call; completes once the read settled.
  QCoro::Task<> load();
  QCoro::Task<> ready() { return load(); }
  // Makes `layout` current and sees it reach the database; completes when
  // the writer loop that carries it ends.
  QCoro::Task<> save(DesktopLayout layout);

  const DesktopLayout& layout() const { return _layout; }
  bool loaded() const { return _loaded; }
  bool writing() const { return _writing; }

 signals:
  void settled();
  void writerEnded();

 private:
  QCoro::Task<> _read();
  QCoro::Task<std::optional<DesktopLayout>> _migrateOldInfoFile(std::shared_ptr<SettingsDb> db);
  QCoro::Task<> _writeUntilStored();
  QCoro::Task<> _write(QString text);
  QCoro::Task<> _sleep(std::chrono::milliseconds d);
  void _settle();

  Opener _opener;
  Clock& _clock;
  Timing _timing;
  DesktopLayout _layout;
  std::optional<DesktopLayout> _stored;
  bool _loaded = false;
  bool _gaveUp = false;
  bool _readStarted = false;
  bool _settled = false;
  bool _writing = false;
  bool _savedEarly = false;
  std::unique_ptr<class Timer> _deadline;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
