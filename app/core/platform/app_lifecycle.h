#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

class QSocketNotifier;

namespace qk {

// The application's lifecycle as the platform reports it, and the exit
// request: the platform asks before the process ends, and the program
// answers with respondExit() once it has closed its files.
class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  enum class State { unknown, resumed, inactive, hidden, paused, detached };

  using QObject::QObject;
  ~AppLifecycle() override;

  virtual State state() const = 0;
  // The program's answer to exitRequested(): the process may end now.
  virtual void respondExit() = 0;
  // Asks the platform to close the application, which then goes through
  // exitRequested(). Throws when the platform refuses or the request fails.
  virtual QCoro::Task<void> requestExit() = 0;

  // The lifecycle the running program uses (set by the runner); may be null.
  static AppLifecycle* current();
  static void setCurrent(AppLifecycle* lifecycle);

 signals:
  void stateChanged(qk::AppLifecycle::State state);
  void exitRequested();
};

// The Qt desktop lifecycle: the last window closed, the application's Quit
// (menu, platform or QCoreApplication::quit) and SIGTERM all become
// exitRequested(); respondExit() leaves the event loop with code 0. While
// nothing listens to exitRequested(), a request is answered at once.
class QtAppLifecycle final : public AppLifecycle {
  Q_OBJECT
 public:
  explicit QtAppLifecycle(QObject* parent = nullptr, bool handleSigterm = true);
  ~QtAppLifecycle() override;

  State state() const override;
  void respondExit() override;
  QCoro::Task<void> requestExit() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void requestFromPlatform();
  void installSigterm();
  void removeSigterm();

  bool _exiting = false;
  bool _ownsSigterm = false;
  bool _quitOnLastWindowClosed = true;
  QSocketNotifier* _sigtermNotifier = nullptr;
};

}  // namespace qk
