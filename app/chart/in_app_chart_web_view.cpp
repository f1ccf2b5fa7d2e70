/*
 * Runs the chart page in a Qt WebEngine view and holds it to that page. The constructor builds the
 * profile, request filter, page and view, attaches the report channel and only then starts
 * loading. Scripts go in through evaluate() and answer through a callback, while the page's own
 * reports come out through the channel as signals. An event filter on the view and its child
 * widgets swallows zoom input. The _open flag, cleared first in dispose(), silences reports, load
 * signals and script callbacks during teardown.
 */
#include "chart/in_app_chart_web_view.h"

#include "core/log.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWheelEvent>

namespace qk {

namespace {

// Only the application's own resources may load.
class _OwnResourcesOnly : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    // Decided by scheme alone: a qrc path passes whatever it names, while http, https and file
    // requests are blocked.
    if (info.requestUrl().scheme() != QLatin1String("qrc")) info.block(true);
  }
};

class _ChartPage : public QWebEnginePage {
 public:
  _ChartPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    // The fragment is dropped before comparing, so host.html#a still counts as the page, but a
    // query string makes the address differ and is refused. Subframes are refused whatever their
    // address.
    return isMainFrame && url.adjusted(QUrl::RemoveFragment) == InAppChartWebView::pageUrl();
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override {
#ifdef QK_CHART_DEVTOOLS
    logLine(QStringLiteral("chart page console: ") + message + QStringLiteral(" (") + source +
            QLatin1Char(':') + QString::number(line) + QLatin1Char(')'));
#else
    Q_UNUSED(level) Q_UNUSED(message) Q_UNUSED(line) Q_UNUSED(source)
#endif
  }
};

// A remote-debugging port only when the build asks for developer tools.
void refuseRemoteDebugging() {
#ifndef QK_CHART_DEVTOOLS
  // Chromium reads its environment settings when the engine starts, so this has to run before the
  // first profile is made. Flags without the debugging text keep their order: "--a
  // --remote-debugging-port=1 --b" becomes "--a --b".
  qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.contains("remote-debugging")) {
    QList<QByteArray> kept;
    for (const QByteArray& f : flags.split(' '))
      if (!f.contains("remote-debugging")) kept << f;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", kept.join(' '));
  }
#endif
}

}  // namespace

void ChartReportChannel::post(const QVariant& report) {
  if (report.typeId() == QMetaType::QString) emit reported(report.toString());
}

QUrl InAppChartWebView::pageUrl() { return QUrl(QStringLiteral("qrc:/assets/chart/host.html")); }

InAppChartWebView::InAppChartWebView(QObject* parent) : QObject(parent) {
  refuseRemoteDebugging();
  // Neither the profile nor the view gets a parent here, because dispose() deletes them itself in
  // a fixed order.
  _profile = new QWebEngineProfile();  // no storage name: off the record
  _profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  _profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  _interceptor = new _OwnResourcesOnly(this);
  _profile->setUrlRequestInterceptor(_interceptor);

  _view = new QWebEngineView();
  _page = new _ChartPage(_profile, _view);
  QWebEngineSettings* s = _page->settings();
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  // The engine asks for fonts that would fall back to a serif face.
  const QString cjk = QStringLiteral("Noto Sans CJK TC");
  s->setFontFamily(QWebEngineSettings::StandardFont, cjk);
  s->setFontFamily(QWebEngineSettings::SansSerifFont, cjk);
  s->setFontFamily(QWebEngineSettings::SerifFont, cjk);
  s->setFontFamily(QWebEngineSettings::FixedFont, cjk);

  _channel = new ChartReportChannel(this);
  _webChannel = new QWebChannel(this);
  // Registered and attached before load() below, so that the object is there when the page's
  // script connects.
  _webChannel->registerObject(QStringLiteral("qk"), _channel);
  _page->setWebChannel(_webChannel);
  connect(_channel, &ChartReportChannel::reported, this, [this](const QString& text) {
    if (_open) emit reportReceived(text);
  });
  connect(_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (ok && _open) emit pageLoaded();
  });
  connect(_page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
            // Waits for the next turn of the event loop, so the load does not start inside the
            // termination signal. With this as context, the timer is dropped if the object goes
            // first.
            QTimer::singleShot(0, this, [this] { reload(); });
          });

  _view->setPage(_page);
#ifdef QK_CHART_DEVTOOLS
  _view->setContextMenuPolicy(Qt::DefaultContextMenu);
#else
  _view->setContextMenuPolicy(Qt::NoContextMenu);
#endif
  watchForZoom(_view);
  _page->load(pageUrl());
}

InAppChartWebView::~InAppChartWebView() { dispose(); }

// WebEngine takes input in a widget below the view, so the filter has to sit on the descendants
// too. Those created later are caught by ChildAdded in eventFilter(). Installing the filter again
// on the same object does not make it run twice.
void InAppChartWebView::watchForZoom(QObject* object) {
  object->installEventFilter(this);
  for (QObject* child : object->children())
    if (child->isWidgetType()) watchForZoom(child);
}

bool InAppChartWebView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      // The child may still be under construction at this point, so only its QObject and QWidget
      // parts can be relied on.
      if (child->isWidgetType()) watchForZoom(child);
      break;
    }
    case QEvent::Wheel:
      // Ctrl + wheel would zoom the page.
      if (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier) {
        QWheelEvent* w = static_cast<QWheelEvent*>(event);
        // The copy without Ctrl passes through this filter again, finds no modifier and goes on to
        // the page as a plain scroll; the original is consumed.
        QWheelEvent plain(w->position(), w->globalPosition(), w->pixelDelta(), w->angleDelta(),
                          w->buttons(), Qt::NoModifier, w->phase(), w->inverted());
        QCoreApplication::sendEvent(watched, &plain);
        return true;
      }
      break;
    case QEvent::NativeGesture:
      if (static_cast<QNativeGestureEvent*>(event)->gestureType() == Qt::ZoomNativeGesture)
        return true;
      break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(event);
      // Key_Equal is included because plus shares a key with it on many keyboard layouts.
      if ((k->modifiers() & Qt::ControlModifier) &&
          (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus || k->key() == Qt::Key_0 ||
           k->key() == Qt::Key_Equal))
        return true;
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void InAppChartWebView::evaluate(const QString& script, Done done) {
  evaluateWrapped(QLatin1String(kScriptPrefix) + script + QLatin1String(kScriptSuffix), std::move(done));
}

void InAppChartWebView::evaluateWrapped(const QString& wrapped, Done done) {
  if (!_page) {
    if (done) done(QStringLiteral("chart web view not created yet"));
    return;
  }
  // The token is copied into the callback and tested before _open, since _open must not be read
  // once this object is gone. After dispose() a pending callback is dropped, and its `done` is not
  // called.
  _page->runJavaScript(wrapped, [this, life = _life.token(), done](const QVariant& result) {
    if (!done || !life || !_open) return;  // the page went with its view
    // The wrapper returns true after running the expression, so the expression's own value is
    // lost. A thrown Error("bad") arrives as the string "bad" and becomes the error text.
    if (result.typeId() == QMetaType::Bool && result.toBool()) return done(std::nullopt);
    if (result.typeId() == QMetaType::QString) return done(result.toString());
    done(QStringLiteral("no result from the page"));
  });
}

void InAppChartWebView::setBackground(const QColor& colour) {
  if (_page) _page->setBackgroundColor(colour);
  if (_view) {
    QPalette pal = _view->palette();
    pal.setColor(QPalette::Window, colour);
    _view->setPalette(pal);
  }
}

void InAppChartWebView::reload() {
  if (_page) _page->load(pageUrl());
}

void InAppChartWebView::dispose() {
  _open = false;
  // The page goes before its view, and both before the profile they use.
  delete _page.data();
  delete _view.data();
  delete _profile;
  _profile = nullptr;
}

}  // namespace qk
