#pragma once

// The strip along the bottom of the signed-in window: the connection, the
// gateway's clock in UTC ticking every second while it is known, the
// measured ping and reminders of four keyboard shortcuts.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/connection/ping_meter.h"
#include "core/connection/session_state.h"
#include "core/observable.h"

class QTimer;

namespace qk {

class AppLocalizations;
class ServerClock;

// A connected flag and a short text, shared by the title row and the status bar.
struct ShellConnection {
  bool connected = false;
  QString label;
  static std::optional<ShellConnection> of(const SessionState& state, const AppLocalizations& l);
};

// The icons of a live and of a missing connection.
char32_t shellConnectionIcon(bool connected);

struct ShellShortcutHint {
  QString keys;
  QString label;
};
QList<ShellShortcutHint> shellShortcutHints(const AppLocalizations& l);

// Whole milliseconds, halves away from zero.
long long pingMilliseconds(std::chrono::microseconds ping);

class ShellStatusBar : public QWidget {
  Q_OBJECT
 public:
  ShellStatusBar(ShellConnection connection, QList<ShellShortcutHint> hints, ServerClock& clock,
                 Observable<PingMeter::Ping>& ping, Clock& timers, QWidget* parent = nullptr);
  ~ShellStatusBar() override;

  void update(ShellConnection connection, QList<ShellShortcutHint> hints, ServerClock& clock,
              Observable<PingMeter::Ping>& ping);
  bool ticking() const { return bool(_timer); }

  // What the bar shows now, as drawn (tests read these).
  QString serverTimeText() const;
  QString pingText() const;
  QString hintsText() const;
  const ShellConnection& connection() const { return _connection; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _syncTimer();
  void _listen();

  ShellConnection _connection;
  QList<ShellShortcutHint> _hints;
  ServerClock* _clock;
  QPointer<Observable<PingMeter::Ping>> _ping;
  Clock& _timers;
  QMetaObject::Connection _offsetListener;
  QMetaObject::Connection _pingListener;
  std::unique_ptr<Timer> _timer;
};

}  // namespace qk
