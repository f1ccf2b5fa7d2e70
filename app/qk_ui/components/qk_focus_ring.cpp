/*
 * Draws the keyboard focus ring as a separate, mouse-transparent widget and keeps one
 * application-wide flag telling whether such rings should show. The ring filters its target's
 * events; a move, resize, show or hide ends in sync(), which picks a host, sets the geometry and
 * stacks the ring over the target. Ancestors between target and host are filtered too, since their
 * moves shift the ring as well. Owners call setRingVisible(); the ring does not read the flag
 * itself.
 */
#include "qk_ui/components/qk_focus_ring.h"

#include <QAbstractScrollArea>

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "qk_ui/theme/qk_style_context.h"

namespace qk {

QkFocusHighlight& QkFocusHighlight::instance() {
  // Kept for the life of the process and never deleted. The first call must come after the
  // application object exists, as the constructor installs its filter only then.
  static auto* h = new QkFocusHighlight();
  return *h;
}

QkFocusHighlight::QkFocusHighlight() {
  if (qApp) qApp->installEventFilter(this);
}

void QkFocusHighlight::setTraditional(bool on) {
  if (on == _traditional) return;
  _traditional = on;
  emit modeChanged();
}

bool QkFocusHighlight::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
      setTraditional(false);
      break;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
      setTraditional(true);
      break;
    default:
      break;
  }
  return false;
}

QkFocusRing::QkFocusRing(QWidget* target, double radius, double gap)
    : QWidget(target->parentWidget() ? target->parentWidget() : target),
      _target(target),
      _radius(radius),
      _gap(gap) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("qk-focus-ring"));
  target->installEventFilter(this);
  // The ring belongs to the widget that hosts it (its Qt parent) and goes
  // with it. Hosted higher up, it goes with its target too: hidden at once,
  // deleted later, so that nobody deletes a ring by hand and a list of
  // widgets taken before the target went still holds a live ring.
  connect(target, &QObject::destroyed, this, [this] {
    for (const QPointer<QWidget>& w : _between)
      if (w) w->removeEventFilter(this);
    _between.clear();
    _visible = false;
    hide();
    deleteLater();
  });
  // Marks the ring as hidden explicitly, so that showing the parent does not show it too; only
  // sync() brings it up.
  QWidget::setVisible(false);
}

QRectF QkFocusRing::ringRect(const QRectF& child, double gap) {
  // The 2 px pen is centred on this line, so half of it, 1 px, lies inside: with gap 2 the line
  // runs 3 px out and the ink covers 2 to 4 px.
  const double g = gap + 1;
  return child.adjusted(-g, -g, g, g);
}

double QkFocusRing::ringRadius(double radius, double gap) {
  return std::max(0.0, radius + gap + 1);
}

void QkFocusRing::paintRing(QPainter& p, const QRectF& child, double radius, double gap,
                            const QColor& color) {
  const QRectF r = ringRect(child, gap);
  // A corner radius cannot exceed half the shorter side. A box of 18 by 18 with radius 9 and gap 2
  // gives a 24 by 24 ring of radius 12, a full circle.
  const double rr = std::min(ringRadius(radius, gap), std::min(r.width(), r.height()) / 2);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r, rr, rr);
  p.restore();
}

void QkFocusRing::setRingVisible(bool visible) {
  if (visible == _visible) return;
  _visible = visible;
  sync();
}

void QkFocusRing::setRadius(double radius) {
  if (radius == _radius) return;
  _radius = radius;
  update();
}

void QkFocusRing::setGap(double gap) {
  if (gap == _gap) return;
  _gap = gap;
  sync();
}

void QkFocusRing::setTargetRect(std::optional<QRectF> rect) {
  if (rect == _targetRect) return;
  _targetRect = rect;
  sync();
}

QRectF QkFocusRing::childRectInTarget() const {
  return _targetRect.value_or(QRectF(_target->rect()));
}

namespace {

bool isScrollViewport(const QWidget* w) {
  auto* area = w->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
  return area && area->viewport() == w;
}

}  // namespace

QWidget* QkFocusRing::roomyHost(const QRect& inTarget) const {
  // The nearest ancestor that holds the whole ring, so that no side of it is
  // clipped; a window or a scrolled viewport ends the search.
  QWidget* host = _target->parentWidget();
  // A target without a parent hosts the ring itself, so parts outside the target are clipped.
  if (!host) return _target.data();
  while (!host->isWindow() && !isScrollViewport(host) && host->parentWidget()) {
    const QRect there(_target->mapTo(host, inTarget.topLeft()), inTarget.size());
    if (host->rect().contains(there)) break;
    host = host->parentWidget();
  }
  return host;
}

void QkFocusRing::follow(QWidget* host) {
  for (const QPointer<QWidget>& w : _between)
    if (w) w->removeEventFilter(this);
  _between.clear();
  for (QWidget* w = _target->parentWidget(); w && w != host; w = w->parentWidget()) {
    w->installEventFilter(this);
    _between << w;
  }
  if (parentWidget() != host) {
    // setParent() hides the widget; sync() shows it again at its end.
    setParent(host);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

void QkFocusRing::sync() {
  if (!_target) return;
  const bool wanted = _visible && _target->isVisible();
  if (!wanted) {
    if (isVisible()) hide();
    return;
  }
  const QRectF child = childRectInTarget();
  // The outer edge of the ink lies gap + 2 px out. For a child at (7, 3) of 18 by 18 and gap 2,
  // out is 4 and inTarget becomes (3, -1) of 26 by 26; the child then sits at (4, 4) in the ring.
  const int out = std::max(0, int(std::ceil(_gap + 2)));
  QRect inTarget = child.toAlignedRect().adjusted(-out, -out, out, out);
  // Must come before the mapping below, which uses the parent chosen here.
  follow(roomyHost(inTarget));
  QRect geo = inTarget;
  if (parentWidget() != _target.data()) geo.moveTopLeft(_target->mapTo(parentWidget(), inTarget.topLeft()));
  setGeometry(geo);
  _childInSelf = child.translated(-inTarget.topLeft());
  if (parentWidget() != _target.data()) {
    // Just above the target's branch, below any later sibling (overlays stay on top).
    QWidget* branch = _target.data();
    while (branch->parentWidget() && branch->parentWidget() != parentWidget()) branch = branch->parentWidget();
    // Qt keeps children in stacking order, lowest first, so the first sibling widget after the
    // branch is the one to stay under.
    const auto siblings = parentWidget()->children();
    const int idx = siblings.indexOf(branch);
    QWidget* next = nullptr;
    for (int i = idx + 1; i < siblings.size(); ++i) {
      auto* w = qobject_cast<QWidget*>(siblings[i]);
      if (w && w != this && !w->isWindow()) {
        next = w;
        break;
      }
    }
    if (next) stackUnder(next);
    else raise();
  } else {
    raise();
  }
  if (!isVisible()) show();
  update();
}

bool QkFocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _target.data() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    // A widget between the target and the ring's host moved.
    if (_visible) sync();
    return false;
  }
  if (watched == _target.data()) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange:
        sync();
        break;
      case QEvent::ParentChange: {
        QWidget* want = _target->parentWidget() ? _target->parentWidget() : _target.data();
        // sync() returns before follow() while the ring is not wanted, so the ring moves to the
        // new parent here even when hidden.
        follow(want);
        sync();
        break;
      }
      default:
        break;
    }
  }
  return false;
}

void QkFocusRing::paintEvent(QPaintEvent*) {
  if (!_visible || !_target) return;
  QPainter p(this);
  paintRing(p, _childInSelf, _radius, _gap, QkStyleContext::qk(this).color(QkColorRole::accentText));
}

}  // namespace qk
