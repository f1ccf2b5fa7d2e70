#include "qk_ui/components/qk_keyed_rows.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/frame_clock.h"

namespace qk {

QkFrameUpdate::QkFrameUpdate(QObject* owner, std::function<void()> apply, FrameClock* frames)
    : _owner(owner), _apply(std::move(apply)), _frames(frames ? *frames : FrameClock::instance()) {}

QkFrameUpdate::~QkFrameUpdate() { *_alive = false; }

void QkFrameUpdate::markDirty() {
  if (*_dirty) return;
  *_dirty = true;
  std::weak_ptr<bool> alive = _alive;
  _frames.requestFrameCallback([this, alive] {
    const auto live = alive.lock();
    if (!live || !*live) return;
    flush();
  });
}

void QkFrameUpdate::flush() {
  if (!*_dirty) return;
  *_dirty = false;
  if (!_owner || !_apply) return;
  _apply();
}

QkKeyedColumn::QkKeyedColumn(QWidget* parent, Scrolling scrolling, Qt::Orientation orientation)
    : QWidget(parent) {
  if (orientation == Qt::Horizontal) _layout = new QHBoxLayout(this);
  else _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  _layout->addStretch(1);
  if (scrolling != Scrolling::none) {
    _scroll = new QScrollArea(parent);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    if (scrolling == Scrolling::vertical) {
      _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
      // Scrolled sideways by its owner (wheel, scroll-into-view); no bars.
      _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setWidget(this);
    setAutoFillBackground(false);
  }
}

QWidget* QkKeyedColumn::outer() { return _scroll ? static_cast<QWidget*>(_scroll) : this; }

void QkKeyedColumn::setSpacing(int spacing) { _layout->setSpacing(spacing); }

void QkKeyedColumn::setContentsMargins(int left, int top, int right, int bottom) {
  _layout->setContentsMargins(left, top, right, bottom);
}

QList<QWidget*> QkKeyedColumn::arranged() const {
  QList<QWidget*> out;
  for (const auto& w : _order)
    if (w) out.push_back(w);
  return out;
}

void QkKeyedColumn::arrange(const QList<QWidget*>& rows) {
  if (arranged() == rows) {
    for (QWidget* w : rows)
      if (w->isHidden()) w->show();
    return;
  }
  // Move each row to its place; insertWidget on a widget already in the
  // layout only moves its item, the widget stays as it is.
  for (int i = 0; i < rows.size(); ++i) {
    QWidget* w = rows[i];
    const int at = _layout->indexOf(w);
    if (at != i) {
      if (at >= 0) _layout->removeWidget(w);
      _layout->insertWidget(i, w);
    }
    if (w->isHidden()) w->show();
  }
  _order.clear();
  for (QWidget* w : rows) _order.push_back(w);
  updateGeometry();
}

void qkReleaseRow(QWidget* row) {
  if (!row) return;
  row->hide();
  // Out of the widget tree at once, so lookups by name find only live rows.
  row->setParent(nullptr);
  row->deleteLater();
}

void QkKeyedColumn::release(QWidget* row) {
  if (!row) return;
  _order.removeAll(row);
  _layout->removeWidget(row);
  qkReleaseRow(row);
}

}  // namespace qk
