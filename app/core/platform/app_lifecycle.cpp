/*
 * Funnels the last closed window, Qt's Quit event, requestExit() and SIGTERM into
 * requestFromPlatform(), which emits exitRequested() or, with no listener, leaves the loop at
 * once. respondExit() sets _exiting, after which further requests are dropped and a Quit event
 * passes the filter. The SIGTERM pipe and the previous signal action are process-wide, so one
 * instance at a time owns them and puts them back in its destructor.
 */
#include "core/platform/app_lifecycle.h"

#include "core/platform/secure_storage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qk {

namespace {

// A QPointer turns null when the lifecycle is destroyed, so current() gives no dangling pointer.
QPointer<AppLifecycle>& currentLifecycle() {
  static QPointer<AppLifecycle> lifecycle;
  return lifecycle;
}

// SIGTERM goes through a self-pipe: the handler only writes one byte, and
// the notifier turns it into an exit request on the UI thread.
int g_sigtermPipe[2] = {-1, -1};
struct sigaction g_previousSigterm;
QtAppLifecycle* g_sigtermOwner = nullptr;

// Runs in signal context, so it sticks to write(2) and puts errno back for the code it
// interrupted. A full pipe loses the byte without harm: the bytes already waiting wake the
// notifier.
extern "C" void onSigterm(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_sigtermPipe[1], &byte, 1);
  errno = saved;
}

AppLifecycle::State fromQt(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive: return AppLifecycle::State::resumed;
    case Qt::ApplicationInactive: return AppLifecycle::State::inactive;
    case Qt::ApplicationHidden: return AppLifecycle::State::hidden;
    case Qt::ApplicationSuspended: return AppLifecycle::State::paused;
  }
  return AppLifecycle::State::unknown;
}

}  // namespace

AppLifecycle::~AppLifecycle() = default;

AppLifecycle* AppLifecycle::current() { return currentLifecycle().data(); }

void AppLifecycle::setCurrent(AppLifecycle* lifecycle) { currentLifecycle() = lifecycle; }

QtAppLifecycle::QtAppLifecycle(QObject* parent, bool handleSigterm) : AppLifecycle(parent) {
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The exit hook decides when to leave, not Qt.
    _quitOnLastWindowClosed = gui->quitOnLastWindowClosed();
    gui->setQuitOnLastWindowClosed(false);
    connect(gui, &QGuiApplication::lastWindowClosed, this, &QtAppLifecycle::requestFromPlatform);
    connect(gui, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { emit stateChanged(fromQt(s)); });
  }
  if (handleSigterm) installSigterm();
}

QtAppLifecycle::~QtAppLifecycle() {
  removeSigterm();
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    gui->setQuitOnLastWindowClosed(_quitOnLastWindowClosed);
  }
  // A lifecycle made current after this one stays in place.
  if (current() == this) setCurrent(nullptr);
}

AppLifecycle::State QtAppLifecycle::state() const {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    return fromQt(QGuiApplication::applicationState());
  }
  return State::unknown;
}

void QtAppLifecycle::respondExit() {
  // Set before the loop is told to end, so a request arriving while it unwinds does not emit
  // exitRequested() again.
  _exiting = true;
  QCoreApplication::exit(0);
}

QCoro::Task<void> QtAppLifecycle::requestExit() {
  if (!QCoreApplication::instance()) {
    throw PlatformException(QStringLiteral("unavailable"),
                            QStringLiteral("no application is running"));
  }
  // Queued, so exitRequested() is emitted from the event loop and not inside the caller's own
  // call.
  QMetaObject::invokeMethod(this, &QtAppLifecycle::requestFromPlatform, Qt::QueuedConnection);
  co_return;
}

// Installed on the application object, the filter sees the events of other objects too, hence the
// check of `watched`. Returning true keeps the Quit from Qt's own handler, which would end the
// loop.
bool QtAppLifecycle::eventFilter(QObject* watched, QEvent* event) {
  // A Quit from the platform or from QCoreApplication::quit() is held back
  // and becomes an exit request; the answer ends the loop instead.
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !_exiting) {
    event->ignore();
    requestFromPlatform();
    return true;
  }
  return AppLifecycle::eventFilter(watched, event);
}

void QtAppLifecycle::requestFromPlatform() {
  if (_exiting) return;
  // With nobody to close files first, the request is answered at once.
  if (!isSignalConnected(QMetaMethod::fromSignal(&AppLifecycle::exitRequested))) {
    respondExit();
    return;
  }
  emit exitRequested();
}

void QtAppLifecycle::installSigterm() {
  // A second instance runs without SIGTERM handling while the first one holds it.
  if (g_sigtermOwner) return;
  // The pipe exists before the handler is installed, so an early signal finds a valid descriptor.
  // O_NONBLOCK serves both ends: the handler cannot block on a full pipe, and the draining loop
  // ends when it is empty.
  if (::pipe2(g_sigtermPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = onSigterm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGTERM, &action, &g_previousSigterm) != 0) {
    ::close(g_sigtermPipe[0]);
    ::close(g_sigtermPipe[1]);
    g_sigtermPipe[0] = g_sigtermPipe[1] = -1;
    return;
  }
  g_sigtermOwner = this;
  _ownsSigterm = true;
  _sigtermNotifier = new QSocketNotifier(g_sigtermPipe[0], QSocketNotifier::Read, this);
  connect(_sigtermNotifier, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    // Signals that pile up become one request: 20 waiting bytes are read as 16, then 4, then the
    // empty pipe gives -1.
    while (::read(g_sigtermPipe[0], buffer, sizeof buffer) > 0) {
    }
    requestFromPlatform();
  });
}

void QtAppLifecycle::removeSigterm() {
  if (!_ownsSigterm) return;
  ::sigaction(SIGTERM, &g_previousSigterm, nullptr);
  // The earlier SIGTERM action is back by now, so the handler no longer writes here; the notifier
  // goes before the descriptor it watches is closed.
  delete _sigtermNotifier;
  _sigtermNotifier = nullptr;
  ::close(g_sigtermPipe[0]);
  ::close(g_sigtermPipe[1]);
  g_sigtermPipe[0] = g_sigtermPipe[1] = -1;
  g_sigtermOwner = nullptr;
  _ownsSigterm = false;
}

}  // namespace qk
