/*
 * Shows a long list while holding widgets only for the items near the viewport. `_measure` turns
 * item heights into running tops, `_relayout` sets the scroll ranges from them, and `_place`
 * builds, moves and drops widgets for the current scroll position. Scrolling needs `_place` alone;
 * a change of source, count or width goes through `_relayout`. Setting `_measuredCount` to -1
 * forces all heights to be asked for again.
 */
#include "history/history_lazy_list.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "shell/toolbox_fit.h"

namespace qk {

namespace {
constexpr int kMargin = 200;  // built beyond the viewport on both sides
const char* const kKeep = "qkHistoryKeep";
}  // namespace

HistoryLazyList::HistoryLazyList(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(24);
  // In the toolbox the list offers the height at which all its items show:
  // the pinned header and a sideways scroll bar come on top of them.
  _fit = new FitWatch(this, [this] {
    FitRows rows;
    rows.lead = _headerHeight;
    if (horizontalScrollBar()->isVisible()) rows.lead += horizontalScrollBar()->height();
    // Heights are the differences of neighbouring tops, so the list must have been measured;
    // before that there are no rows to report.
    for (size_t i = 0; i + 1 < _tops.size() && int(i) < _count; ++i) rows.heights << double(_tops[i + 1] - _tops[i]);
    return rows;
  });
}

// Marks a widget that the list may hide but not delete, so its owner can hand it back from a later
// build.
void HistoryLazyList::keepItem(QWidget* w) { w->setProperty(kKeep, true); }

void HistoryLazyList::setSource(int count, HeightOf heightOf, Build build) {
  // Kept items (the screen's own parts) that come back in the new source
  // stay shown, so their focus and presses survive; the rest go.
  QList<QPointer<QWidget>> kept;
  // `keys()` returns a copy, which allows entries to be removed inside the loop.
  for (int i : _built.keys()) {
    QWidget* w = _built.value(i);
    if (w && w->property(kKeep).toBool()) {
      _built.remove(i);
      kept << w;
    } else {
      _drop(i);
    }
  }
  _count = std::max(0, count);
  _heightOf = std::move(heightOf);
  _build = std::move(build);
  _measuredCount = -1;
  _relayout();
  // Kept widgets that the new source did not place again are hidden only now, after the layout has
  // shown which are in use. One moved to another parent is left alone.
  const QList<QWidget*> inUse = _built.values();
  for (const QPointer<QWidget>& w : kept)
    if (w && !inUse.contains(w) && w->parentWidget() == viewport()) w->hide();
}

void HistoryLazyList::setCount(int count) {
  count = std::max(0, count);
  if (count == _count) return;
  for (int i : _built.keys()) {
    // The last item (a footer) may change its meaning: built again.
    if (i >= count || i == _count - 1) _drop(i);
  }
  _count = count;
  _measuredCount = -1;
  _relayout();
}

void HistoryLazyList::setContentMinWidth(int width) {
  if (width == _minWidth) return;
  _minWidth = width;
  _measuredCount = -1;
  _relayout();
}

int HistoryLazyList::contentWidth() const { return std::max(_minWidth, viewport()->width()); }

void HistoryLazyList::setHeader(QWidget* header, int height) {
  // The list deletes a replaced header; passing the same one again only updates its height.
  if (_header && _header != header) _header->deleteLater();
  _header = header;
  _headerHeight = header ? height : 0;
  if (header) {
    header->setParent(viewport());
    header->show();
  }
  setViewportMargins(0, 0, 0, 0);
  _relayout();
}

QWidget* HistoryLazyList::itemWidget(int index) const { return _built.value(index, nullptr); }

// `_tops` has one entry more than there are items, so the index equal to the count gives the total
// height.
int HistoryLazyList::itemTop(int index) const {
  if (index < 0 || index >= int(_tops.size())) return 0;
  return _tops[size_t(index)];
}

int HistoryLazyList::offset() const { return verticalScrollBar()->value(); }
int HistoryLazyList::maxExtent() const { return verticalScrollBar()->maximum(); }

void HistoryLazyList::jumpTo(int offset) { verticalScrollBar()->setValue(std::clamp(offset, 0, maxExtent())); }

void HistoryLazyList::showItem(int index, double alignment) {
  if (index < 0 || index >= _count) return;
  // The tops must be current before the jump. With a body of 400 px and alignment 0.5, an item at
  // 1000 leads to offset 800, its top in the middle.
  _measure();
  const int body = viewport()->height() - _headerHeight;
  jumpTo(_tops[size_t(index)] - int(body * alignment));
}

// Keeps the measured height. If the height changes too, `rebuildVisible` is needed, as it measures
// again.
void HistoryLazyList::rebuildItem(int index) {
  _drop(index);
  _place();
}

void HistoryLazyList::rebuildVisible() {
  for (int i : _built.keys()) _drop(i);
  _measuredCount = -1;
  _relayout();
}

void HistoryLazyList::_drop(int index) {
  QWidget* w = _built.take(index);
  if (!w) return;
  if (w->property(kKeep).toBool()) {
    // Not the list's to delete; hidden only while it still lies in the list.
    if (w->parentWidget() == viewport()) w->hide();
  } else {
    // Out of the tree at once, so that a name lookup finds only live items.
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
  }
}

void HistoryLazyList::_measure() {
  const int width = contentWidth();
  if (width == _measuredWidth && _count == _measuredCount) return;
  const bool widthChanged = width != _measuredWidth;
  const size_t from = widthChanged || _measuredCount < 0 ? 0 : size_t(std::max(0, _measuredCount - 1));
  _tops.resize(size_t(_count) + 1);
  if (from == 0) _tops[0] = 0;
  // Heights 40, 60 and 20 give tops 0, 40, 100 and 120; the last is the content's full height.
  for (size_t i = from; i < size_t(_count); ++i) _tops[i + 1] = _tops[i] + (_heightOf ? _heightOf(int(i), width) : 0);
  _measuredWidth = width;
  _measuredCount = _count;
}

void HistoryLazyList::_relayout() {
  _measure();
  const int total = _tops.empty() ? 0 : _tops.back();
  const int body = std::max(0, viewport()->height() - _headerHeight);
  verticalScrollBar()->setPageStep(body);
  // The header covers part of the viewport, so only the body below it counts: 1000 px of items in
  // a 400-px body scroll from 0 to 600.
  verticalScrollBar()->setRange(0, std::max(0, total - body));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - viewport()->width()));
  _place();
  if (_fit) _fit->report();
}

void HistoryLazyList::_place() {
  // Building or showing an item can cause a scroll or resize that leads back here; the nested call
  // must not change `_built` during the loops.
  if (_placing) return;
  _placing = true;
  const int y0 = verticalScrollBar()->value();
  const int x0 = horizontalScrollBar()->value();
  const int width = contentWidth();
  const int body = std::max(0, viewport()->height() - _headerHeight);
  if (_header) _header->setGeometry(-x0, 0, width, _headerHeight);
  // First and last item touching [y0 - margin, y0 + body + margin).
  const int top = y0 - kMargin, bottom = y0 + body + kMargin;
  const auto first = std::upper_bound(_tops.begin(), _tops.end(), top);
  // The item before the first top beyond the edge is the one crossing it. With 100-px items and
  // offset 450, the edge is 250 and the pass starts at item 2, which spans 200 to 300.
  const int from = std::max(0, int(first - _tops.begin()) - 1);
  int to = from;
  while (to < _count && _tops[size_t(to)] < bottom) ++to;
  for (int i : _built.keys()) {
    if (i < from || i >= to) _drop(i);
  }
  for (int i = from; i < to; ++i) {
    QWidget* w = _built.value(i, nullptr);
    if (!w && _build) {
      w = _build(i, viewport());
      // An item without a widget leaves its space blank and is asked for again on the next pass.
      if (!w) continue;
      if (w->parentWidget() != viewport()) w->setParent(viewport());
      _built.insert(i, w);
    }
    if (!w) continue;
    w->setGeometry(-x0, _headerHeight + _tops[size_t(i)] - y0, width, _tops[size_t(i) + 1] - _tops[size_t(i)]);
    w->show();
  }
  // Newly built items stack above older siblings, so the header is raised again to cover what
  // scrolls beneath it.
  if (_header) _header->raise();
  _placing = false;
}

void HistoryLazyList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  _relayout();
}

// The deltas are not needed: `_place` positions every built item from the scroll bars' values.
void HistoryLazyList::scrollContentsBy(int, int) {
  _place();
  emit scrolled();
}

bool HistoryLazyList::viewportEvent(QEvent* e) {
  // A scroll bar that appears or goes resizes the viewport while the list's own size stays the
  // same.
  if (e->type() == QEvent::Resize) _relayout();
  return QAbstractScrollArea::viewportEvent(e);
}

}  // namespace qk
