#pragma once

#include "chart/indicators/indicator_settings.h"
#include "qk_ui/components/qk_lifetime.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace qk {

class ChartAdapter;

// What the edit needs of the stored defaults: save `settings` as the default
// of its type, then call `done` (the store logs a failed write itself).
// The chart panel fills it from its indicator store.
struct IndicatorDefaultsSaver {
  std::function<void(const IndicatorSettings& settings, std::function<void()> done)> saveMyDefault;
};

// The live edit of one indicator instance on one chart: valid changes are
// previewed on the chart at once; commit keeps them, cancel undoes them.
class IndicatorEditSession : public QObject {
  Q_OBJECT
 public:
  using Change = std::function<IndicatorSettings(const IndicatorSettings&)>;

  // None when the chart holds no instance with that id or its type has no
  // standard settings. The bridge must outlive the session.
  static std::unique_ptr<IndicatorEditSession> open(ChartAdapter& bridge,
                                                    IndicatorDefaultsSaver defaults,
                                                    const QString& instanceId);

  const IndicatorSettings& initial() const { return _initial; }
  const IndicatorSettings& current() const { return _current; }
  bool finished() const { return _finished; }
  QString instanceId() const { return _initial.id; }

  TextMap<IndicatorIssue> issues() const { return _current.validate(); }
  bool canCommit() const { return !_finished && issues().isEmpty(); }

  void change(const Change& f);
  bool commit();
  void cancel();
  // Calls `done` with the outcome once the store has written (or at once
  // with false); `done` is not called when the session is gone by then.
  void saveAsMyDefault(std::function<void(bool)> done = {});
  void resetToStandard();

 signals:
  void changed();

 private:
  IndicatorEditSession(ChartAdapter& bridge, IndicatorDefaultsSaver defaults,
                       IndicatorSettings initial);

  // False once a bridge that is a QObject is gone (a window can outlive
  // its chart while both are being torn down).
  bool _bridgeAlive() const { return !_bridgeObject || bool(_bridgeLife); }

  ChartAdapter& _bridge;
  QObject* _bridgeObject = nullptr;
  QPointer<QObject> _bridgeLife;
  IndicatorDefaultsSaver _defaults;
  IndicatorSettings _initial;
  IndicatorSettings _current;
  bool _finished = false;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
