/*
 * Draws a row of pill-shaped segments on a rounded track and turns clicks into calls of _onChanged
 * with the segment's index. A click does not move the selection itself; that happens through
 * setSelected. segmentRects is the shared geometry behind painting, hit testing and the focus
 * ring. Setters that affect look or size end in changed(), which brings cursor, ring, tap area and
 * layout hints up to date. If a minimum tap height asks for more room than the track has, a
 * transparent sibling widget takes the clicks and hands them back through segmentAt and tapAt.
 */
#include "qk_ui/components/qk_segmented.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_painted_parts_accessible.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {
// tapExtra (the 4) and segmentAt (2.0 and 2.01) repeat this padding as plain numbers, so a new
// value has to be carried over there.
constexpr double kTrackPad = 2;
constexpr double kSegmentGap = 2;
}  // namespace

// Widens the control's taps vertically: a transparent sibling laid over the
// control and `extra` px above and below it, passing taps on with the
// vertical position clamped into the track.
class QkSegmentedTapArea : public QWidget {
 public:
  // The parent is the control's parent because a child widget would be clipped to the control and
  // could not reach above or below it.
  explicit QkSegmentedTapArea(QkSegmented* control)
      : QWidget(control->parentWidget()), _control(control) {
    setObjectName(QStringLiteral("qk-segmented-tap-area"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

  void sync() {
    if (!_control) return;
    const double extra = _control->tapExtra();
    // Widget geometry is whole pixels, so it is rounded up; accepts() still tests the exact value.
    // An extra of 5.5 gives 6 px of widget, of which 5.5 take taps.
    const int e = int(std::ceil(extra));
    setGeometry(_control->geometry().adjusted(0, -e, 0, e));
    setVisible(_control->isVisible() && extra > 0);
    // Raised above the control, it receives the clicks on the control's own area as well, not just
    // those in the margins.
    if (isVisible()) raise();
  }

  // The control's hit test: inside when 0 <= x < w and -extra <= y < h + extra.
  bool accepts(const QPointF& controlPos) const {
    const double extra = _control->tapExtra();
    return controlPos.x() >= 0 && controlPos.x() < _control->width() && controlPos.y() >= -extra &&
           controlPos.y() < _control->height() + extra;
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    const QPointF p = toControl(e->position());
    if (e->button() != Qt::LeftButton || !accepts(p)) {
      e->ignore();
      return;
    }
    _pressed = _control->segmentAt(p);
    e->accept();
  }
  // Qt sends the second press of a quick pair as a double click; handling it as a press lets rapid
  // taps each count.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPointF p = toControl(e->position());
    const int was = _pressed;
    // Cleared before the checks so that a rejected release leaves no old segment behind. A press
    // in a gap stored -1 and ends here without a tap.
    _pressed = -1;
    if (e->button() != Qt::LeftButton || was < 0 || !accepts(p)) {
      e->ignore();
      return;
    }
    e->accept();
    if (_control->segmentAt(p) == was) _control->tapAt(p);
  }

 private:
  // Both geometries are relative to the same parent, so their difference is the offset. With 6 px
  // extra, local (10, 3) becomes (10, -3) in the control, which segmentAt then clamps into the
  // track.
  QPointF toControl(const QPointF& local) const {
    return local + QPointF(geometry().topLeft() - _control->geometry().topLeft());
  }
  QPointer<QkSegmented> _control;
  int _pressed = -1;
};

QkSegmented::QkSegmented(const QList<QkSegment>& segments, QWidget* parent)
    : QkPressable(parent), _segments(segments) {
  setObjectName(QStringLiteral("qk-segmented"));
  setFocusPolicy(Qt::NoFocus);
  _ring = new QkFocusRing(this, 999, 2);
  changed();
}

// The tap area belongs to the parent widget and would otherwise outlive the control.
QkSegmented::~QkSegmented() { delete _tapArea.data(); }

void QkSegmented::setSegments(const QList<QkSegment>& segments) { _segments = segments; changed(); }
void QkSegmented::setKeys(const QStringList& keys) { _keys = keys; }
// Does not call _onChanged, so an owner can set the index from that callback without a loop. The
// index is stored unchecked; one outside the list simply leaves no segment painted as chosen. Both
// the old and the new segment are announced, after the new index is in place.
void QkSegmented::setSelected(int index) {
  const int was = _selected;
  _selected = index;
  changed();
  if (was != index) {
    QAccessible::State selected;
    selected.selected = true;
    qkAnnouncePartState(this, was, selected);
    qkAnnouncePartState(this, index, selected);
  }
}
void QkSegmented::setOnChanged(std::function<void(int)> onChanged) { _onChanged = std::move(onChanged); changed(); }
void QkSegmented::setMinTapHeight(std::optional<double> h) { _minTapHeight = h; changed(); }
void QkSegmented::setSegmentHeight(std::optional<double> h) { _height = h; changed(); }
void QkSegmented::setCompact(bool compact) { _compact = compact; changed(); }
void QkSegmented::setFill(bool fill) { _fill = fill; changed(); }
void QkSegmented::setBoldSelected(bool bold) { _boldSelected = bold; changed(); }
void QkSegmented::setFocusedIndex(int index) {
  const bool moved = index != _focusedIndex;
  _focusedIndex = index;
  changed();
  // Announced only when the index really moved while the control has focus; a negative index just
  // hides the ring.
  if (moved && hasFocus() && index >= 0) qkAnnouncePartFocus(this, index);
}
void QkSegmented::setSemanticLabel(const QString& label) { setAccessibleName(label); }

// An explicit height wins, then dense, then a filled control that is not compact; textSize picks
// in the same order without the explicit height.
double QkSegmented::segmentHeight() const {
  if (_height) return *_height;
  if (dense()) return 20;
  if (_fill && !_compact) return 34;
  return 28;
}

double QkSegmented::textSize() const {
  if (dense()) return 11;
  if (_fill && !_compact) return 14;
  return 13;
}

double QkSegmented::tapExtra() const {
  if (!_minTapHeight) return 0;
  // Half of what the track lacks goes on each side: a minimum of 44 with 28 px segments gives (44
  // - 32) / 2 = 6. A minimum already met would be negative and becomes 0, which means no tap area.
  return std::clamp((*_minTapHeight - (segmentHeight() + 4)) / 2.0, 0.0, 100.0);
}

double QkSegmented::naturalSegmentWidth(int i) const {
  // Measured with the semibold face so choosing a segment never resizes it.
  QkTextStyle s = kit::ui(textSize(), 600);
  if (!_segments[i].fontFamily.isEmpty()) s = QkText::withFamily(s, _segments[i].fontFamily);
  return s.width(_segments[i].label) + 2 * segmentPadding();
}

QList<QRectF> QkSegmented::segmentRects() const {
  QList<QRectF> out;
  const int n = int(_segments.size());
  if (n == 0) return out;
  const double h = segmentHeight();
  double x = kTrackPad;
  // When filling, segments share the width left after padding and gaps: 308 px and three segments
  // give (308 - 4 - 4) / 3 = 100, starting at 2, 104 and 206. Too narrow a width would go negative
  // and is held at 0 below.
  const double share = (width() - 2 * kTrackPad - kSegmentGap * (n - 1)) / n;
  for (int i = 0; i < n; ++i) {
    const double w = _fill ? std::max(0.0, share) : naturalSegmentWidth(i);
    out.append(QRectF(x, kTrackPad, w, h));
    x += w + kSegmentGap;
  }
  return out;
}

int QkSegmented::segmentAt(const QPointF& pos) const {
  // Clamping y makes the padding and the extra tap margin above and below count as the segment
  // there. x is left alone, so gaps and the track's ends give -1.
  const double y = std::clamp(pos.y(), 2.0, height() - 2.01);
  const QPointF at(pos.x(), y);
  const auto rects = segmentRects();
  for (int i = 0; i < rects.size(); ++i)
    if (rects[i].contains(at)) return i;
  return -1;
}

QWidget* QkSegmented::expandedTapArea() const { return _tapArea.data(); }

QSize QkSegmented::sizeHint() const {
  const int n = int(_segments.size());
  double w = 2 * kTrackPad + kSegmentGap * std::max(0, n - 1);
  for (int i = 0; i < n; ++i) w += naturalSegmentWidth(i);
  return {int(std::ceil(w)), int(std::ceil(segmentHeight() + 2 * kTrackPad))};
}

QSize QkSegmented::minimumSizeHint() const {
  // A filled control may shrink to little more than its padding because paintEvent scales labels
  // down; otherwise the natural width is also the minimum.
  if (!_fill) return sizeHint();
  const int n = int(_segments.size());
  return {int(2 * kTrackPad + kSegmentGap * std::max(0, n - 1) + n * 2 * segmentPadding()),
          int(std::ceil(segmentHeight() + 2 * kTrackPad))};
}

// The ring needs fresh rectangles whenever width, labels or sizes change, which is why resizeEvent
// comes through here too. A focused index outside the current list hides the ring instead of
// reading past the end.
void QkSegmented::changed() {
  setSizePolicy(_fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(_onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
  const auto rects = segmentRects();
  const bool ringed = _focusedIndex >= 0 && _focusedIndex < rects.size();
  if (ringed && _ring) _ring->setTargetRect(rects[_focusedIndex]);
  if (_ring) _ring->setRingVisible(ringed);
  syncTapArea();
  updateGeometry();
  update();
}

void QkSegmented::syncTapArea() {
  const bool want = tapExtra() > 0 && parentWidget();
  if (want && !_tapArea) _tapArea = new QkSegmentedTapArea(this);
  if (!want && _tapArea) {
    delete _tapArea.data();
    return;
  }
  if (_tapArea) static_cast<QkSegmentedTapArea*>(_tapArea.data())->sync();
}

bool QkSegmented::hitTest(const QPoint& pos) const { return segmentAt(pos) >= 0; }

void QkSegmented::mousePressEvent(QMouseEvent* e) {
  // Remembered so that event() taps only if the release falls on the same segment.
  _pressedSegment = segmentAt(e->position());
  QkPressable::mousePressEvent(e);
}

// Has no position and so cannot tell which segment was hit; event() delivers the tap through tapAt
// instead.
void QkSegmented::onTap() {}

void QkSegmented::choose(int i) {
  if (i >= 0 && i < _segments.size() && _onChanged) _onChanged(i);
}

void QkSegmented::tapAt(const QPointF& pos) {
  const int i = segmentAt(pos);
  if (i >= 0 && _onChanged) _onChanged(i);
}

bool QkSegmented::event(QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(e);
    const int i = segmentAt(me->position());
    // The pressed state is read before the base class handles the release, and the callback runs
    // after it. Releases elsewhere go on to the base class without a tap.
    if (me->button() == Qt::LeftButton && isPressedDown() && i >= 0 && i == _pressedSegment) {
      QkPressable::mouseReleaseEvent(me);
      tapAt(me->position());
      return true;
    }
  } else if (e->type() == QEvent::ParentChange) {
    // The old tap area is a child of the former parent, so it is dropped and, if still wanted,
    // made again under the new one.
    delete _tapArea.data();
    syncTapArea();
  }
  return QkPressable::event(e);
}

void QkSegmented::resizeEvent(QResizeEvent*) { changed(); }
// A sibling does not move, show or hide along with the control, so these three handlers carry such
// changes over to the tap area.
void QkSegmented::moveEvent(QMoveEvent*) { syncTapArea(); }
void QkSegmented::showEvent(QShowEvent*) { syncTapArea(); }
void QkSegmented::hideEvent(QHideEvent*) { syncTapArea(); }

void QkSegmented::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, 0, width(), segmentHeight() + 2 * kTrackPad);
  p.setPen(Qt::NoPen);
  p.setBrush(t.color(QkColorRole::surfaceRaised));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);

  const auto rects = segmentRects();
  for (int i = 0; i < rects.size(); ++i) {
    const QRectF r = rects[i];
    const bool chosen = i == _selected;
    const double rr = r.height() / 2;
    if (chosen) {
      qkPaintBoxShadows(p, r, rr, t.chipShadow());
      p.setPen(Qt::NoPen);
      p.setBrush(t.color(QkColorRole::bg));
      p.drawRoundedRect(r, rr, rr);
      p.setPen(QPen(t.color(QkColorRole::borderStrong), 1));
      p.setBrush(Qt::NoBrush);
      // A 1 px line is centred on its path; moving the path in by half a pixel, radius included,
      // keeps the whole border inside the pill.
      p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), rr - 0.5, rr - 0.5);
    }
    QkTextStyle s = kit::ui(textSize(), chosen && _boldSelected ? 600 : 500);
    if (!_segments[i].fontFamily.isEmpty()) s = QkText::withFamily(s, _segments[i].fontFamily);
    const QColor c = t.color(chosen ? QkColorRole::textPrimary : QkColorRole::textSecondary);
    const QRectF content = r.adjusted(segmentPadding(), 0, -segmentPadding(), 0);
    const double w = s.width(_segments[i].label);
    if (_fill && w > content.width() && w > 0) {
      // Shrinks to its share, never grows.
      const double k = content.width() / w;
      p.save();
      p.translate(content.center());
      p.scale(k, k);
      p.translate(-content.center());
      // The label is laid out at its full width and shrunk about the centre: 80 px of text in 60
      // px of room is drawn in an 80 px box at scale 0.75 and so comes out 60 px wide.
      s.drawIn(p, QRectF(content.center().x() - w / 2, content.top(), w, content.height()),
               _segments[i].label, c);
      p.restore();
    } else {
      s.drawIn(p, content, _segments[i].label, c);
    }
  }
}

}  // namespace qk
