/*
 * Places child widgets by hand, without a QLayout: one widget divides its width along a single
 * row, the other wraps its children onto lines. In both, the positions are worked out in doubles
 * from the children's size hints, and snap() makes them whole pixels just before setGeometry().
 * The flow box answers its height queries with the same pass that places the children, so the two
 * agree. Children are held by QPointer, so one deleted elsewhere drops out at the next pass.
 */
#include "qk_ui/components/primitives.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

namespace qk {

namespace {
// Edges are rounded, not sizes, so neighbours still meet: 0 to 33.4 and 33.4 to 66.8 become widths
// 33 and 34. A size of -1, from a widget with no size hint, becomes zero.
QRect snap(const QRectF& r) {
  const int x0 = int(std::round(r.left())), y0 = int(std::round(r.top()));
  const int x1 = int(std::round(r.right())), y1 = int(std::round(r.bottom()));
  return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}
}  // namespace

// ---- share row ------------------------------------------------------------------

QkShareRow::QkShareRow(double gap, QWidget* parent) : QWidget(parent), _gap(gap) {
  setObjectName(QStringLiteral("qk-share-row"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QkShareRow::addChild(QWidget* child) {
  child->setParent(this);
  _children << child;
  child->show();
  updateGeometry();
  relayout();
}

QList<QWidget*> QkShareRow::shareChildren() const {
  QList<QWidget*> out;
  for (const auto& c : _children)
    if (c) out << c.data();
  return out;
}

void QkShareRow::setGap(double gap) {
  if (gap == _gap) return;
  _gap = gap;
  relayout();
}

// Fixing a wide child lowers the share, which can make another child too wide, so the test
// repeats. For W 316, g 8 and naturals 200, 60, 30 the share goes 100, 50, 40, and the widths are
// 200, 60, 40. When every child is fixed the row may run past W.
std::vector<double> QkShareRow::widths(double W, double g, const std::vector<double>& natural) {
  const size_t n = natural.size();
  std::vector<bool> fixed(n, false);
  double share = 0;
  // Each round that goes on fixes at least one child, so n rounds and a last one without change
  // are enough.
  for (size_t round = 0; round <= n; ++round) {
    double fixedSum = 0;
    size_t free = 0;
    for (size_t i = 0; i < n; ++i) {
      if (fixed[i]) fixedSum += natural[i];
      else ++free;
    }
    // The test for no free child comes first; it also keeps n - 1 from wrapping round in an empty
    // row.
    share = free == 0 ? 0 : (W - g * double(n - 1) - fixedSum) / double(free);
    bool changed = false;
    for (size_t i = 0; i < n; ++i)
      if (!fixed[i] && natural[i] > share) {
        fixed[i] = true;
        changed = true;
      }
    if (!changed) break;
  }
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = fixed[i] ? natural[i] : share;
  return out;
}

std::vector<double> QkShareRow::offsets(const std::vector<double>& widths, double gap) {
  std::vector<double> out;
  double x = 0;
  for (double w : widths) {
    out.push_back(x);
    x += w + gap;
  }
  return out;
}

QSize QkShareRow::sizeHint() const {
  int h = 0;
  double w = 0;
  const auto kids = shareChildren();
  for (QWidget* c : kids) {
    h = std::max(h, c->sizeHint().height());
    w += c->sizeHint().width();
  }
  if (!kids.isEmpty()) w += _gap * double(kids.size() - 1);
  return {int(std::ceil(w)), h};
}

// The row reports no width of its own: it always takes what it is given.
QSize QkShareRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void QkShareRow::relayout() {
  const auto kids = shareChildren();
  std::vector<double> natural;
  for (QWidget* c : kids) natural.push_back(c->sizeHint().width());
  const auto w = widths(width(), _gap, natural);
  const auto x = offsets(w, _gap);
  for (int i = 0; i < kids.size(); ++i) {
    const int h = kids[i]->hasHeightForWidth() ? kids[i]->heightForWidth(int(w[i]))
                                               : kids[i]->sizeHint().height();
    kids[i]->setGeometry(snap(QRectF(x[i], 0, w[i], h)));
  }
}

void QkShareRow::resizeEvent(QResizeEvent*) { relayout(); }

bool QkShareRow::event(QEvent* e) {
  // With no QLayout here, a child's updateGeometry() arrives as this event.
  if (e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    relayout();
  }
  return QWidget::event(e);
}

// ---- flow box ---------------------------------------------------------------------

QkFlowBox::QkFlowBox(double gap, double runGap, QWidget* parent)
    : QWidget(parent), _gap(gap), _runGap(runGap) {
  setObjectName(QStringLiteral("qk-flow"));
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

void QkFlowBox::addChild(QWidget* child) {
  child->setParent(this);
  _children << child;
  child->show();
  updateGeometry();
}

void QkFlowBox::setChildren(const QList<QWidget*>& children) {
  // A widget left out keeps this box as its parent, so it is still deleted with the box.
  for (const auto& c : _children)
    if (c && !children.contains(c.data())) c->hide();
  _children.clear();
  for (QWidget* c : children) {
    // setParent() hides a widget and can cost it the focus, so one already here is not passed
    // through it.
    if (c->parentWidget() != this) c->setParent(this);
    _children << c;
    c->show();
  }
  updateGeometry();
  for (const auto& p : place(width(), nullptr)) p.w->setGeometry(snap(p.r));
}

// isHidden() rather than isVisible(), so children count even before the box itself is shown.
QList<QWidget*> QkFlowBox::flowChildren() const {
  QList<QWidget*> out;
  for (const auto& c : _children)
    if (c && !c->isHidden()) out << c.data();
  return out;
}

// For width 100, gap 8, run gap 6 and children 40 wide, 20, 10 and 20 high, two fit (88) and the
// third wraps (136). The second sits at y 5, the third at y 26, and the height is 46.
std::vector<QkFlowBox::Placed> QkFlowBox::place(double width, double* height) const {
  std::vector<Placed> out;
  const auto kids = flowChildren();
  double y = 0;
  size_t lineStart = 0;
  double x = 0, lineH = 0;
  int line = 0;
  // The vertical place waits until the line is complete, because centring needs its tallest child.
  auto closeLine = [&] {
    for (size_t i = lineStart; i < out.size(); ++i)
      out[i].r.moveTop(y + (lineH - out[i].r.height()) / 2.0);
    y += lineH;
  };
  for (QWidget* c : kids) {
    const QSize s = c->sizeHint();
    // The first child of a line never wraps, so one wider than the box gets a line to itself. The
    // small tolerance absorbs rounding in the sums.
    if (out.size() > lineStart && x + _gap + s.width() > width + 1e-6) {
      closeLine();
      y += _runGap;
      lineStart = out.size();
      x = 0;
      lineH = 0;
      ++line;
    }
    if (out.size() > lineStart) x += _gap;
    out.push_back({c, QRectF(x, 0, s.width(), s.height()), line});
    x += s.width();
    lineH = std::max<double>(lineH, s.height());
  }
  if (!out.empty()) closeLine();
  if (height) *height = y;
  return out;
}

double QkFlowBox::naturalWidth() const {
  double w = 0;
  const auto kids = flowChildren();
  for (QWidget* c : kids) w += c->sizeHint().width();
  if (!kids.isEmpty()) w += _gap * double(kids.size() - 1);
  return w;
}

// Hides QWidget's own minimumWidth() for callers that hold a QkFlowBox.
double QkFlowBox::minimumWidth() const {
  double w = 0;
  for (QWidget* c : flowChildren()) w = std::max<double>(w, c->sizeHint().width());
  return w;
}

double QkFlowBox::heightFor(double width) const {
  double h = 0;
  place(width, &h);
  return h;
}

int QkFlowBox::lineCountFor(double width) const {
  const auto placed = place(width, nullptr);
  return placed.empty() ? 0 : placed.back().line + 1;
}

QSize QkFlowBox::sizeHint() const {
  double h = 0;
  // A width this large keeps the children on one line, so h is the height of that line.
  place(1e9, &h);
  return {int(std::ceil(naturalWidth())), int(std::ceil(h))};
}

QSize QkFlowBox::minimumSizeHint() const {
  return {int(std::ceil(minimumWidth())), int(std::ceil(heightFor(minimumWidth())))};
}

void QkFlowBox::resizeEvent(QResizeEvent*) {
  for (const auto& p : place(width(), nullptr)) p.w->setGeometry(snap(p.r));
}

bool QkFlowBox::event(QEvent* e) {
  // Shown again: a child that changed its size while hidden could not ask.
  if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) {
    updateGeometry();
    for (const auto& p : place(width(), nullptr)) p.w->setGeometry(snap(p.r));
  }
  return QWidget::event(e);
}

}  // namespace qk
