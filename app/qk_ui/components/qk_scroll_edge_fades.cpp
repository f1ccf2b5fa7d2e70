/*
 * Wraps a scroll area so that its content fades out at an edge with more beyond it, lays a
 * draggable thumb along its side, and adds a separate widget that reports a child's size. The
 * area's own bars are hidden but still hold range and value: the thumb and the fades both listen
 * to them, and dragging the thumb writes to the bar, which in turn moves both. Resizes and
 * relayouts of the viewport reach the fades through an event filter. Fades and size reporter alike
 * use zero timers to act after the current event has been handled.
 */
#include "qk_ui/components/qk_scroll_edge_fades.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "qk_ui/theme/qk_style_context.h"

namespace qk {

// ---- thumb ----

QkScrollThumb::QkScrollThumb(Qt::Orientation axis, QScrollBar* bar, QWidget* parent)
    : QWidget(parent), _axis(axis), _bar(bar) {
  setObjectName(QStringLiteral("qk-scroll-thumb"));
  // The mask is cut to the thumb's place, so it has to be rebuilt with each scroll or range
  // change; a repaint alone would leave the thumb clipped to where it was.
  auto repaint = [this] {
    syncMask();
    update();
  };
  connect(bar, &QScrollBar::valueChanged, this, repaint);
  connect(bar, &QScrollBar::rangeChanged, this, repaint);
  qkOnThemeChange(this, [this] { update(); });
}

void QkScrollThumb::syncMask() {
  // Only the thumb itself takes the pointer; the content under the rest of
  // the band stays reachable.
  const QRectF r = thumbRect();
  if (r.isEmpty()) {
    setMask(QRegion(0, 0, 1, 1));  // an empty region would mean no mask at all
    // Lets even the one pixel left in the mask pass clicks to the content; the flag is cleared
    // again once there is something to scroll.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return;
  }
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setMask(QRegion(r.adjusted(-2, -2, 2, 2).toAlignedRect()));
}

void QkScrollThumb::resizeEvent(QResizeEvent*) { syncMask(); }

QRect QkScrollThumb::stripFor(Qt::Orientation axis, const QRect& area) {
  // Only the band along the side takes the pointer; the content stays
  // reachable everywhere else.
  const int band = int(kThickness + 2 * kMargin);
  // QRect::right() is left + width - 1, hence the + 1. The band is 4 + 2 * 2 = 8 px, so an area
  // 100 wide starting at 0 gives x = 99 + 1 - 8 = 92.
  if (axis == Qt::Vertical) return {area.right() + 1 - band, area.top(), band, area.height()};
  return {area.left(), area.bottom() + 1 - band, area.width(), band};
}

// The thumb takes the share of the track that the page has of the whole content, but at least 18
// px so it can still be grabbed. With a height of 204 the track is 200; page 100 and range 300
// give a length of 200 * 100 / 400 = 50, and value 150 puts it at 2 + 150 * 150 / 300 = 77. A
// vanished bar or an empty range gives an empty rectangle, which callers test before using the
// bar.
QRectF QkScrollThumb::thumbRect() const {
  if (!_bar || _bar->maximum() <= _bar->minimum()) return {};
  const double range = _bar->maximum() - _bar->minimum();
  const double page = std::max(1, _bar->pageStep());
  const double track = (_axis == Qt::Vertical ? height() : width()) - 2 * kMargin;
  const double len = std::max(18.0, track * page / (range + page));
  const double pos = kMargin + (track - len) * (_bar->value() - _bar->minimum()) / range;
  if (_axis == Qt::Vertical) return {width() - kMargin - kThickness, pos, kThickness, len};
  return {pos, height() - kMargin - kThickness, len, kThickness};
}

void QkScrollThumb::paintEvent(QPaintEvent*) {
  const QRectF r = thumbRect();
  if (r.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = QkStyleContext::qk(this).color(QkColorRole::textSecondary);
  c.setAlphaF(c.alphaF() * 0.55);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(r, 2, 2);
}

void QkScrollThumb::mousePressEvent(QMouseEvent* e) {
  const QRectF r = thumbRect();
  if (r.isEmpty() || !r.adjusted(-2, -2, 2, 2).contains(e->position())) {
    e->ignore();
    return;
  }
  // Position and value are both kept from the press, so each move is computed from the start of
  // the drag and rounding does not add up.
  _dragFrom = _axis == Qt::Vertical ? e->position().y() : e->position().x();
  _valueFrom = _bar->value();
  e->accept();
}

void QkScrollThumb::mouseMoveEvent(QMouseEvent* e) {
  if (!_dragFrom || !_bar) {
    e->ignore();
    return;
  }
  const QRectF r = thumbRect();
  const double track = (_axis == Qt::Vertical ? height() : width()) - 2 * kMargin;
  const double free = track - (_axis == Qt::Vertical ? r.height() : r.width());
  const double d = (_axis == Qt::Vertical ? e->position().y() : e->position().x()) - *_dragFrom;
  // Pixels are scaled by the room the thumb has to move in: with 150 px free and a range of 300, a
  // drag of 30 px adds 60 to the value. Without free room the division is skipped. QScrollBar
  // clamps the result to its range.
  if (free > 0)
    _bar->setValue(_valueFrom + int(d * (_bar->maximum() - _bar->minimum()) / free));
  e->accept();
}

void QkScrollThumb::mouseReleaseEvent(QMouseEvent* e) {
  _dragFrom.reset();
  e->accept();
}

// ---- fades ----

QkScrollEdgeFades::QkScrollEdgeFades(Qt::Orientation axis, const QString& keyName,
                                     QWidget* parent)
    : QWidget(parent), _axis(axis), _keyName(keyName) {
  setObjectName(keyName);
  _area = new QScrollArea(this);
  _area->setFocusPolicy(Qt::NoFocus);  // the content holds the stops
  _area->setObjectName(keyName + QStringLiteral("-scroll"));
  _area->setFrameShape(QFrame::NoFrame);
  _area->setWidgetResizable(true);
  _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _area->viewport()->setAutoFillBackground(false);
  _area->setAutoFillBackground(false);
  _area->viewport()->installEventFilter(this);
  _effect = new QGraphicsOpacityEffect(_area->viewport());
  // Only the mask fades: the effect's own opacity (0.7 unless set) would dim
  // the whole content.
  _effect->setOpacity(1.0);
  // Stays off until an edge needs fading, so content that fits is painted without the effect;
  // applyMask switches it.
  _effect->setEnabled(false);
  _area->viewport()->setGraphicsEffect(_effect);

  _thumb = new QkScrollThumb(axis, bar(), this);
  _startMarker = new QWidget(this);
  _startMarker->setObjectName(keyName + QStringLiteral("-fade-start"));
  _endMarker = new QWidget(this);
  _endMarker->setObjectName(keyName + QStringLiteral("-fade-end"));
  for (QWidget* m : {_startMarker, _endMarker}) {
    m->setAttribute(Qt::WA_TransparentForMouseEvents);
    m->hide();
  }
  connect(bar(), &QScrollBar::valueChanged, this, &QkScrollEdgeFades::follow);
  connect(bar(), &QScrollBar::rangeChanged, this, &QkScrollEdgeFades::follow);
}

QScrollBar* QkScrollEdgeFades::bar() const {
  return _axis == Qt::Horizontal ? _area->horizontalScrollBar() : _area->verticalScrollBar();
}

void QkScrollEdgeFades::build(const Builder& builder) {
  QWidget* child = builder ? builder(this, _area) : nullptr;
  if (child && _area->widget() != child) setContent(child);
}

void QkScrollEdgeFades::setContent(QWidget* content) {
  _area->setWidget(content);
  if (content) {
    // Must come after setWidget, which turns background filling on for the widget it is given.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
  }
  follow();
}

double QkScrollEdgeFades::fadeFraction(double extent) {
  if (extent <= 0) return 0;
  // An extent of 280 gives 0.1. An extent of 40 would give 0.7 and is held at 0.5, so the two
  // fades meet in the middle instead of crossing.
  return std::clamp(kFade / extent, 0.0, 0.5);
}

// Only alpha matters in the mask. The gradient runs in viewport pixels, so it goes stale when the
// size changes: at 280 px the stops lie at 0, 0.1, 0.9 and 1, and an outer stop is transparent
// only if its flag is set.
QLinearGradient QkScrollEdgeFades::maskGradient() const {
  const QSize s = _area->viewport()->size();
  QLinearGradient g(QPointF(0, 0), _axis == Qt::Horizontal ? QPointF(s.width(), 0)
                                                           : QPointF(0, s.height()));
  const double f = fadeFraction(_axis == Qt::Horizontal ? s.width() : s.height());
  g.setColorAt(0, QColor(0, 0, 0, _start ? 0 : 255));
  g.setColorAt(f, QColor(0, 0, 0, 255));
  g.setColorAt(1 - f, QColor(0, 0, 0, 255));
  g.setColorAt(1, QColor(0, 0, 0, _end ? 0 : 255));
  return g;
}

void QkScrollEdgeFades::follow() {
  QScrollBar* b = bar();
  const bool start = b->value() - b->minimum() > 0.5;
  const bool end = b->value() < b->maximum() - 0.5;
  // Scrolling between the ends changes neither flag and stops here. A pure size change does too,
  // which is why the resize paths call applyMask themselves.
  if (start == _start && end == _end) return;
  _start = start;
  _end = end;
  applyMask();
  layoutOverlays();
}

void QkScrollEdgeFades::applyMask() {
  _effect->setEnabled(_start || _end);
  if (_start || _end) _effect->setOpacityMask(QBrush(maskGradient()));
}

void QkScrollEdgeFades::layoutOverlays() {
  const QRect r = rect();
  _area->setGeometry(r);
  _thumb->setGeometry(QkScrollThumb::stripFor(_axis, r));
  // The markers are raised above the thumb afterwards, but they let the mouse through, so the
  // thumb can still be dragged beneath them.
  _thumb->raise();
  const int band = int(kFade);
  if (_axis == Qt::Horizontal) {
    _startMarker->setGeometry(0, 0, band, r.height());
    _endMarker->setGeometry(r.width() - band, 0, band, r.height());
  } else {
    _startMarker->setGeometry(0, 0, r.width(), band);
    _endMarker->setGeometry(0, r.height() - band, r.width(), band);
  }
  _startMarker->setVisible(_start);
  _endMarker->setVisible(_end);
  _startMarker->raise();
  _endMarker->raise();
}

void QkScrollEdgeFades::resizeEvent(QResizeEvent*) {
  // Goes first because the mask is measured from the viewport, which gets its new size here.
  layoutOverlays();
  applyMask();
}

bool QkScrollEdgeFades::eventFilter(QObject* watched, QEvent* event) {
  // The scrollable reports its metrics when it lays out: follow them.
  if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
    // A filter sees the event before the watched widget handles it, so the bar's range may still
    // be the old one; the timer reads it afterwards. With this object as context, the call is
    // dropped if it is destroyed first.
    QTimer::singleShot(0, this, [this] {
      follow();
      applyMask();
    });
  }
  return QWidget::eventFilter(watched, event);
}

QSize QkScrollEdgeFades::sizeHint() const {
  QWidget* w = _area->widget();
  return w ? w->sizeHint() : QSize(0, 0);
}

QSize QkScrollEdgeFades::minimumSizeHint() const {
  QWidget* w = _area->widget();
  if (!w) return {0, 0};
  const QSize s = w->minimumSizeHint();
  // Zero along the scrolling axis lets the widget shrink below its content there; across it the
  // content's minimum holds, since nothing scrolls that way.
  return _axis == Qt::Horizontal ? QSize(0, s.height()) : QSize(s.width(), 0);
}

// ---- size reporter ----

SizeReporter::SizeReporter(OnSize onSize, QWidget* parent)
    : QWidget(parent), _onSize(std::move(onSize)) {
  setObjectName(QStringLiteral("size-reporter"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
}

// The former child is only detached from layout and filter; it is neither deleted nor hidden here.
void SizeReporter::setChild(QWidget* child) {
  if (_child) {
    _child->removeEventFilter(this);
    layout()->removeWidget(_child);
  }
  _child = child;
  if (child) {
    layout()->addWidget(child);
    child->installEventFilter(this);
  }
}

void SizeReporter::resizeEvent(QResizeEvent*) { laidOut(); }

bool SizeReporter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _child && event->type() == QEvent::Resize) laidOut();
  return QWidget::eventFilter(watched, event);
}

// Several changes before the timer fires end in one report: 100x20 followed by 120x20 calls the
// action once, with 120x20. An unchanged size is dropped at the top.
void SizeReporter::laidOut() {
  const QSizeF size = _child ? QSizeF(_child->size()) : QSizeF(this->size());
  if (_last && _last->width() == size.width() && _last->height() == size.height()) return;
  _last = size;
  if (_queued) return;
  _queued = true;
  // After the frame, with the size and action current then, if still shown.
  QTimer::singleShot(0, this, [this] {
    _queued = false;
    if (!_last || !isVisible()) return;
    ++_reports;
    if (_onSize) _onSize(*_last);
  });
}

}  // namespace qk
