/*
 * Shows a widget as a floating toast at the bottom of a host widget and takes it through fade in,
 * display time, fade out and deletion. show() ties a slide animation and a timer to the toast, and
 * the timer ends in QkToastHandle::close(), the same path a caller uses. close() goes through
 * _exit() for the fade and ends in _finish(), which emits closed() and schedules both the toast
 * and the handle for deletion. hideCurrent() skips the fade.
 */
#include "qk_ui/components/qk_toast_host.h"

#include <QVariant>

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include "core/clock.h"
#include "qk_ui/theme/qk_motion.h"
#include "core/widgets/panel_slide.h"

namespace qk {

namespace {
constexpr char kToastFloor[] = "qkToastFloor";
}

void qkSetToastFloor(QWidget* window, std::optional<int> y) {
  if (!window) return;
  // Storing an invalid QVariant removes the dynamic property, so "no floor" stays distinct from a
  // floor of 0.
  window->setProperty(kToastFloor, y ? QVariant(*y) : QVariant());
}

std::optional<int> qkToastFloor(const QWidget* window) {
  if (!window) return std::nullopt;
  const QVariant v = window->property(kToastFloor);
  if (!v.isValid()) return std::nullopt;
  return v.toInt();
}


namespace {
// Object name of a toast's slide; _exit() finds the animation again by it.
const char* kFade = "_qk_toast_fade";
}  // namespace

void QkToastHandle::close() {
  // Repeated calls are ignored, so the timer and a button press can both ask for the close.
  if (_closed || _closing) return;
  if (_host) _host->_exit(this);
  else _finish();
}

void QkToastHandle::_finish() {
  if (_closed) return;
  _closed = true;
  if (_toast) {
    _toast->hide();
    // Deletion is deferred because this can run inside a signal from the toast's own timer, slide
    // or button.
    _toast->deleteLater();
  }
  // Emitted while the handle still exists, so directly connected receivers can use it.
  emit closed();
  deleteLater();
}

QkToastHost::QkToastHost(QWidget* widget, Clock* clock)
    : QObject(widget), _clock(clock ? clock : &Clock::system()) {
  setObjectName(QStringLiteral("QkToastHost"));
  widget->installEventFilter(this);
}

QkToastHost* QkToastHost::install(QWidget* widget, Clock* clock) {
  // A widget has at most one host installed this way; a second install deletes the first along
  // with its handles.
  if (auto* old = widget->findChild<QkToastHost*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
  return new QkToastHost(widget, clock);
}

QkToastHost* QkToastHost::of(const QWidget* place) {
  // The nearest host wins, starting with the place itself; a null place gives null.
  for (const QWidget* w = place; w; w = w->parentWidget()) {
    if (auto* h = w->findChild<QkToastHost*>(QString(), Qt::FindDirectChildrenOnly)) return h;
  }
  return nullptr;
}

QWidget* QkToastHost::widget() const { return static_cast<QWidget*>(parent()); }

QkToastHandle* QkToastHost::show(QWidget* content, const Options& options) {
  QWidget* host = widget();
  auto* handle = new QkToastHandle(this);
  handle->_host = this;
  handle->_toast = content;
  _current = handle;
  _options = options;
  // Reparenting hides a widget, hence the explicit show() further down.
  content->setParent(host);
  auto* fade = new QGraphicsOpacityEffect(content);
  content->setGraphicsEffect(fade);
  auto* slide = new PanelSlide(*_clock, 0, content);
  slide->setObjectName(QString::fromLatin1(kFade));
  QObject::connect(slide, &PanelSlide::ticked, content, [fade, slide] { fade->setOpacity(slide->value()); });
  // Held by the connections below, which end with the toast.
  std::shared_ptr<Timer> timer = _clock->createTimer();
  QPointer<QkToastHandle> h(handle);
  QObject::connect(timer.get(), &Timer::timeout, content, [h, timer] {
    if (h) h->close();
  });
  const auto entrance = QkMotion::of(host, options.entrance);
  // The display time starts once the entrance is complete. With the defaults that is 160 ms in,
  // 4000 ms shown, then 160 ms out. The same signal also fires after the exit fade, where _closing
  // stops the timer from being started again.
  QObject::connect(slide, &PanelSlide::finished, content, [h, slide, timer, display = options.display] {
    if (h && !h->_closing && slide->value() >= 1) timer->start(display);
  });
  fade->setOpacity(entrance.count() > 0 ? 0 : 1);
  // Placed before it is shown, so it does not appear first at a wrong position.
  _place();
  content->show();
  content->raise();
  slide->moveTo(1, entrance, QEasingCurve::OutCubic);
  if (entrance.count() <= 0) timer->start(options.display);
  return handle;
}

void QkToastHost::_exit(QkToastHandle* handle) {
  // Set first, so that further close() calls and the entrance handler stand back.
  handle->_closing = true;
  QWidget* toast = handle->_toast;
  if (!toast) {
    handle->_finish();
    return;
  }
  auto* slide = toast->findChild<PanelSlide*>(QString::fromLatin1(kFade), Qt::FindDirectChildrenOnly);
  const auto exit = QkMotion::of(widget(), _options.exit);
  if (!slide || exit.count() <= 0) {
    handle->_finish();
    return;
  }
  QPointer<QkToastHandle> h(handle);
  QObject::connect(slide, &PanelSlide::finished, handle, [h] {
    if (h) h->_finish();
  });
  slide->moveTo(0, exit, QEasingCurve::InCubic);
}

void QkToastHost::hideCurrent() {
  if (!_current) return;
  QkToastHandle* h = _current;
  // Cleared before _finish(), so a receiver of closed() can show the next toast without having it
  // overwritten here.
  _current = nullptr;
  h->_closing = true;
  h->_finish();
}

void QkToastHost::_place() {
  if (!_current || !_current->_toast) return;
  QWidget* host = widget();
  QWidget* toast = _current->_toast;
  const int width = std::max(0, host->width() - _options.left - _options.right);
  // Wrapped text gets taller as the width shrinks, so the height is taken for the final width. A
  // 400 by 300 host with 16 px margins and a 50 px toast gives x 16, y 234 and width 368.
  const int height = toast->hasHeightForWidth() ? toast->heightForWidth(width) : toast->sizeHint().height();
  toast->setGeometry(_options.left, host->height() - _options.bottom - height, width, height);
}

bool QkToastHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) _place();
  return QObject::eventFilter(watched, event);
}

}  // namespace qk
