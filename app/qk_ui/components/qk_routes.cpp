/*
 * Shows sheets and dialogs as child widgets laid over their host window rather than as windows of
 * their own. showQkSheet and showQkDialog create a QkRoute, give it the opener's theme, run the
 * builder and call open, which puts the route on the window's QkRouteStack and animates _progress
 * towards 1. close takes the route off that stack, hands the focus back, reports the result and
 * animates _progress to 0, after which the route deletes itself. _progress drives the sheet's
 * offset, the dialog's opacity and the barrier's alpha. Escape and popOwnRoute act only on the
 * topmost route of the stack.
 */
#include "qk_ui/components/qk_routes.h"

#include <QApplication>
#include <QScrollArea>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "l10n/localization_scope.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {
constexpr QRgb kSheetBarrierBeforeBuild = 0x8A000000;  // black at 54 %
constexpr int kSheetMaxWidth = 640;
constexpr const char* kStackProperty = "_qk_route_stack";

// Gathers the visible, enabled tab stops below root, then sorts them by walking the focus chain.
// The chain covers the whole window, so widgets outside root are skipped, and the step limit ends
// the walk if it does not come back to root.
QList<QWidget*> focusableIn(QWidget* root) {
  QList<QWidget*> out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // A scrolled region is no stop: its controls are.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(root) && w->isEnabled() &&
        w->isVisible() && !qobject_cast<QScrollArea*>(w))
      out << w;
  }
  // Follow the window's tab chain order.
  QList<QWidget*> ordered;
  QWidget* start = root;
  QWidget* w = start->nextInFocusChain();
  int guard = 0;
  while (w && w != start && guard++ < 10000) {
    if (out.contains(w) && !ordered.contains(w)) ordered << w;
    w = w->nextInFocusChain();
  }
  // Stops the walk did not reach go at the end, so that none is lost.
  for (QWidget* rest : out)
    if (!ordered.contains(rest)) ordered << rest;
  return ordered;
}
}  // namespace

// ---- stack -----------------------------------------------------------------

QkRouteStack::QkRouteStack(QWidget* window) : QObject(window) {}

// Creates the window's stack on first use and keeps it in a dynamic property, so later calls with
// the same window find the same one. The window is its parent and destroys it.
QkRouteStack* QkRouteStack::of(QWidget* window) {
  const QVariant v = window->property(kStackProperty);
  if (v.isValid())
    if (auto* s = qobject_cast<QkRouteStack*>(v.value<QObject*>())) return s;
  auto* s = new QkRouteStack(window);
  window->setProperty(kStackProperty, QVariant::fromValue<QObject*>(s));
  return s;
}

QList<QkRoute*> QkRouteStack::routes() const {
  QList<QkRoute*> out;
  for (const auto& r : _routes)
    if (r) out << r.data();
  return out;
}

// Searches from the newest entry and skips null ones, since a route can be destroyed without
// having been closed.
QkRoute* QkRouteStack::top() const {
  for (auto it = _routes.crbegin(); it != _routes.crend(); ++it)
    if (*it) return it->data();
  return nullptr;
}

void QkRouteStack::push(QkRoute* route) {
  _routes.append(route);
  emit changed();
}

void QkRouteStack::remove(QkRoute* route) {
  _routes.removeAll(QPointer<QkRoute>(route));
  // Also drops entries whose route has been destroyed in the meantime.
  _routes.removeAll(QPointer<QkRoute>());
  emit changed();
}

// ---- route -----------------------------------------------------------------

QkRoute::QkRoute(QWidget* window, QWidget* opener, Kind kind, bool dismissible)
    : QWidget(window), _kind(kind), _dismissible(dismissible), _opener(opener) {
  setObjectName(kind == Kind::dialog ? QStringLiteral("qk-dialog-route")
                                     : QStringLiteral("qk-sheet-route"));
  setAttribute(Qt::WA_NoSystemBackground);
  // Lets open() focus the route itself, so that Escape works even when the content has no control
  // to focus.
  setFocusPolicy(Qt::StrongFocus);
  window->installEventFilter(this);
  setGeometry(window->rect());
  // Placed on the window, it speaks the language of where it was opened.
  LocalizationScope::openedFrom(this, opener);
}

void QkRoute::followOpenerTheme(QWidget* opener) {
  // Draw the content in the opener's theme when it differs from the window's.
  QkThemeHost* source = QkThemeHost::nearest(opener);
  // With the same host on both sides the route already inherits the right theme and needs no host
  // of its own.
  if (!source || source == QkThemeHost::nearest(parentWidget())) return;
  QkThemeHost* own = QkThemeHost::install(this, source->theme());
  // With own as the context object, the connection ends when the route's host is destroyed.
  connect(source, &QkThemeHost::themeChanged, own,
          [own, source] { own->setTheme(source->theme()); });
}

void QkRoute::open(QWidget* content) {
  _content = content;
  if (_kind == Kind::dialog) {
    auto* scrim = new QkLiveScrim(this);
    scrim->setGeometry(rect());
    _scrim = scrim;
  }
  if (content) {
    content->setParent(this);
    content->show();
    content->raise();
  }
  if (_kind == Kind::sheet && _sheet.showDragHandle.value_or(false)) {
    auto* handle = new QkSheetHandle(this);
    handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    handle->show();
    handle->raise();
    _handle = handle;
  }
  // Must be read before setFocus below moves the focus; close() uses it to decide where the focus
  // returns.
  _focusBefore = QApplication::focusWidget();
  QkRouteStack::of(parentWidget())->push(this);
  layoutContent();
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
  const auto d = QkMotion::of(this, _kind == Kind::dialog ? QkMotion::kDialogIn : QkMotion::kSheetIn);
  animateTo(1.0, d, _life.guard([this] {
    if (_closing) return;
    _motion = Motion::open;
    emit motionChanged(Motion::open);
  }));
}

void QkRoute::onClosed(QkRouteResult callback) { _callbacks << std::move(callback); }

// For a sheet this is the colour of its last paint, or the constant before the first one; a dialog
// looks its colour up on each call.
QRgb QkRoute::barrierColor() const {
  if (_kind == Kind::dialog) return QkStyleContext::qk(this).scrim;
  return _liveBarrier.value_or(kSheetBarrierBeforeBuild);
}

void QkRoute::close(std::optional<QVariant> result) {
  if (_closing) return;
  // Set before any handler runs, so a handler that calls close again returns at once and the first
  // result stands.
  _closing = true;
  QkRouteStack::of(parentWidget())->remove(this);
  // While the route animates out, clicks already go to what lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The focus goes back to what had it when the route opened; when that is
  // gone, hidden or only the window around the opener, to the opener (or its
  // nearest ancestor that takes the focus).
  auto usable = [this](QWidget* w) {
    return w && !isAncestorOf(w) && w->window() == window() && w->isVisible() && w->isEnabled() &&
           w->focusPolicy() != Qt::NoFocus;
  };
  QWidget* back = usable(_focusBefore) ? _focusBefore.data() : nullptr;
  // A previous focus that merely contains the opener is too coarse, so the opener and the controls
  // inside it are tried first. It remains the last resort further down.
  if (back && _opener && back != _opener && back->isAncestorOf(_opener)) back = nullptr;
  if (!back && usable(_opener)) back = _opener;
  if (!back && _opener) {
    // The first control inside the opener, in tab order.
    QWidget* w = _opener->nextInFocusChain();
    for (int guard = 0; w && w != _opener && guard < 10000; ++guard, w = w->nextInFocusChain())
      if (_opener->isAncestorOf(w) && usable(w)) {
        back = w;
        break;
      }
  }
  if (!back)
    for (QWidget* w = _opener ? _opener->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget())
      if (usable(w)) {
        back = w;
        break;
      }
  if (!back && usable(_focusBefore)) back = _focusBefore;
  if (back) back->setFocus(Qt::OtherFocusReason);
  else clearFocus();
  // The handlers run from a local list, so one that registers another callback does not change the
  // list being walked.
  const auto callbacks = std::move(_callbacks);
  _callbacks.clear();
  for (const auto& cb : callbacks) {
    // A throwing handler must not keep the remaining ones from running or the route from leaving
    // and being deleted.
    try {
      cb(result);
    } catch (...) {
      logLine(QStringLiteral("kit: ERROR: route result handler failed"));
    }
  }
  // The flag tells a close without a result from one whose result is an invalid QVariant.
  emit closed(result.value_or(QVariant()), result.has_value());
  _motion = Motion::leaving;
  emit motionChanged(Motion::leaving);
  const auto d = QkMotion::of(this, _kind == Kind::dialog ? QkMotion::kDialogOut : QkMotion::kSheetOut);
  // Deletion is deferred because this can run inside a signal of the animation, which is a child
  // of the route.
  animateTo(0.0, d, _life.guard([this] { deleteLater(); }));
}

// Starts from the current _progress, so a route closed at 0.4 while opening runs from 0.4 to 0.
// With a zero duration, done runs before this returns: open() then emits motionChanged before the
// show function has handed the route to its caller.
void QkRoute::animateTo(double target, std::chrono::milliseconds d, std::function<void()> done) {
  if (_anim) {
    // An animation stopped before its end emits no finished signal, so the done callback of the
    // replaced run is dropped.
    _anim->stop();
    delete _anim.data();
  }
  auto apply = [this] {
    layoutContent();
    if (_kind == Kind::dialog && _content) {
      auto* fx = qobject_cast<QGraphicsOpacityEffect*>(_content->graphicsEffect());
      if (_progress >= 1.0) {
        // A fully shown dialog is drawn without the effect; closing creates a new one as soon as
        // _progress falls below 1.
        if (fx) _content->setGraphicsEffect(nullptr);
      } else {
        if (!fx) {
          fx = new QGraphicsOpacityEffect(_content);
          _content->setGraphicsEffect(fx);
        }
        fx->setOpacity(_progress);
      }
    }
    update();
  };
  if (d.count() <= 0) {
    _progress = target;
    apply();
    if (done) done();
    return;
  }
  auto* anim = new QVariantAnimation(this);
  anim->setStartValue(_progress);
  anim->setEndValue(target);
  anim->setDuration(int(d.count()));
  anim->setEasingCurve(target > 0.5 ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
  connect(anim, &QVariantAnimation::valueChanged, this, [this, apply](const QVariant& v) {
    _progress = v.toDouble();
    apply();
  });
  connect(anim, &QVariantAnimation::finished, this, [this, target, apply, done] {
    _progress = target;
    apply();
    if (done) done();
  });
  _anim = anim;
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Where the content sits once fully open, whatever _progress is. A sheet with a height hint of
// 500, no constraints, no scroll control and no height-for-width, in a 1000 × 800 route, gets
// width 640 and height 800 * 9 / 16 = 450, placed at x 180 and y 350.
QRect QkRoute::contentRestRect() const {
  if (!_content) return {};
  const QRect area = rect();
  QSize hint = _content->sizeHint();
  if (!hint.isValid()) hint = _content->size();
  hint = hint.expandedTo(_content->minimumSizeHint())
             .expandedTo(_content->minimumSize())
             .boundedTo(_content->maximumSize());
  if (_kind == Kind::dialog) {
    const int w = std::min(hint.width(), area.width());
    int h = _content->hasHeightForWidth() ? _content->heightForWidth(w) : hint.height();
    h = std::min(h, area.height());
    return QRect(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
  }
  const int maxW = _sheet.constraints ? _sheet.constraints->width() : kSheetMaxWidth;
  const int w = std::min(area.width(), maxW);
  int h = _content->hasHeightForWidth() ? _content->heightForWidth(w) : hint.height();
  const int maxH = _sheet.isScrollControlled ? area.height() : area.height() * 9 / 16;
  h = std::min({h, maxH, _sheet.constraints ? _sheet.constraints->height() : h});
  // QRect::bottom() is the last row inside the rectangle, hence the + 1 to touch the lower edge.
  return QRect(area.left() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h);
}

void QkRoute::layoutContent() {
  if (_scrim) _scrim->setGeometry(rect());
  if (!_content) return;
  QRect r = contentRestRect();
  // At _progress 0.25 a sheet 400 high sits 300 below its resting place.
  if (_kind == Kind::sheet) r.translate(0, int(std::round((1.0 - _progress) * r.height())));
  _content->setGeometry(r);
  if (_handle) _handle->setGeometry(r.left(), r.top(), r.width(), _handle->sizeHint().height());
}

void QkRoute::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor barrier;
  if (_kind == Kind::sheet) {
    // Read at every paint, so a theme switch recolours the open sheet's barrier.
    _liveBarrier = QkStyleContext::qk(this).scrim;
    barrier = QColor::fromRgba(*_liveBarrier);
  } else {
    barrier = QColor::fromRgba(barrierColor());
  }
  barrier.setAlphaF(barrier.alphaF() * std::clamp(_progress, 0.0, 1.0));
  p.fillRect(rect(), barrier);
  if (_kind == Kind::sheet && _content) {
    // The sheet's own surface, unless the caller draws it (transparent).
    const QColor bg = _sheet.backgroundColor.value_or(QkStyleContext::qk(this).color(QkColorRole::overlay));
    if (bg.alpha() > 0) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(bg);
      // The surface reaches 28 below the content, so at rest its lower rounded corners fall
      // outside the route and only the upper ones show.
      const QRectF r = QRectF(_content->geometry()).adjusted(0, 0, 0, 28);
      p.drawRoundedRect(r, 28, 28);
    }
  }
}

void QkRoute::mousePressEvent(QMouseEvent* e) {
  e->accept();
  _barrierPressed = e->button() == Qt::LeftButton;
}

void QkRoute::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  const bool tap = _barrierPressed && e->button() == Qt::LeftButton;
  _barrierPressed = false;
  if (!tap || _closing || !_dismissible) return;
  // Mouse events the content ignores travel up to the route, so a click on an empty part of the
  // content has to be ruled out here.
  if (_content && _content->geometry().contains(e->position().toPoint())) return;
  dismiss();
}

void QkRoute::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Accepted even when nothing is dismissed, so Escape does not travel on to the window.
    e->accept();
    if (_dismissible && !_closing && QkRouteStack::of(parentWidget())->top() == this) dismiss();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool QkRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    layoutContent();
  }
  // The event is only observed; the window still handles its own resize.
  return false;
}

// QWidget passes Tab and Backtab up through the parents, so moves from controls inside the content
// arrive here too. Returning true ends the search before it reaches the window.
bool QkRoute::focusNextPrevChild(bool next) {
  // Keyboard focus stays inside the route while it is open.
  const QList<QWidget*> chain = focusableIn(this);
  if (chain.isEmpty()) {
    setFocus(Qt::TabFocusReason);
    return true;
  }
  QWidget* current = QApplication::focusWidget();
  int i = int(chain.indexOf(current));
  // When the route itself has the focus, Tab goes to the first stop and Backtab to the last. With
  // three stops, Tab gives (-1 + 1 + 3) % 3 = 0 and Backtab (3 - 1 + 3) % 3 = 2.
  if (i < 0) i = next ? -1 : int(chain.size());
  i = (i + (next ? 1 : -1) + int(chain.size())) % int(chain.size());
  chain[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// ---- scrim and handle -------------------------------------------------------

QkLiveScrim::QkLiveScrim(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-live-scrim"));
  // Presses on the scrim must reach the route, which decides about dismissing.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(QString());
}

void QkLiveScrim::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(QkStyleContext::qk(this).scrim));
}

QkSheetHandle::QkSheetHandle(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-sheet-handle"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QkSheetHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QkStyleContext::qk(this).color(QkColorRole::borderStrong));
  // A 38 × 5 bar, centred and 8 below the top; at width 640 it starts at x 301.
  p.drawRoundedRect(QRectF((width() - 38) / 2.0, 8, 38, 5), 3, 3);
}

// ---- operations ---------------------------------------------------------------

QkRoute* showQkSheet(QWidget* context, QkRouteBuilder builder, const QkSheetOptions& options) {
  QWidget* window = context->window();
  auto* route = new QkRoute(window, context, QkRoute::Kind::sheet, options.isDismissible);
  // Set before open(), which reads the options for the drag handle and the layout.
  route->_sheet = options;
  route->followOpenerTheme(context);
  route->open(builder ? builder(route) : nullptr);
  return route;
}

QkRoute* showQkDialog(QWidget* context, QkRouteBuilder builder, bool barrierDismissible) {
  QWidget* window = context->window();
  auto* route = new QkRoute(window, context, QkRoute::Kind::dialog, barrierDismissible);
  route->followOpenerTheme(context);
  route->open(builder ? builder(route) : nullptr);
  return route;
}

QkRoute* qkEnclosingRoute(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* r = qobject_cast<QkRoute*>(const_cast<QWidget*>(w))) return r;
  return nullptr;
}

// Closes the route around context only while it is topmost and not yet closing. A late call from a
// sheet that has a dialog above it returns false and leaves both open.
bool popOwnRoute(QWidget* context, std::optional<QVariant> result) {
  if (!context) return false;
  QkRoute* route = qkEnclosingRoute(context);
  if (!route || route->isClosing()) return false;
  if (QkRouteStack::of(route->parentWidget())->top() != route) return false;
  route->close(std::move(result));
  return true;
}

}  // namespace qk
