#include "qk_ui/components/qk_keyed_rows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGlobal>

#include "core/frame_clock.h"

namespace qk {

QkFrameUpdate::QkFrameUpdate(QObject* owner, std::function<void()> apply, FrameClock* frames)
    : _owner(owner), _apply(std::move(apply)), _frames(frames ? *frames : FrameClock::instance()) {}

QkFrameUpdate::~QkFrameUpdate() = default;

void QkFrameUpdate::markDirty() {
  if (_dirty) return;
  _dirty = true;
  _frames.requestFrameCallback([this, life = _life.token()] {
    if (!life) return;
    flush();
  });
}

void QkFrameUpdate::flush() {
  if (!_dirty) return;
  _dirty = false;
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
  take(row);
  qkReleaseRow(row);
}

void QkKeyedColumn::take(QWidget* row) {
  if (!row) return;
  _order.removeAll(row);
  _layout->removeWidget(row);
}

namespace {

// The one holder of engaged rows, watching the program's events: which
// widget a press went into, and when an engagement may have ended.
class RowHolder : public QObject {
 public:
  static RowHolder& instance() {
    static QPointer<RowHolder> holder;
    if (!holder) {
      holder = new RowHolder(QCoreApplication::instance());
      if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(holder);
    }
    return *holder;
  }

  // The widget the press under way went into, if any. A press from the
  // window system has ended when its buttons are up, even if its release
  // went astray.
  QWidget* pressed() const {
    if (_pressed && _pressedSpontaneous && QGuiApplication::mouseButtons() == Qt::NoButton) return nullptr;
    return _pressed;
  }

  void hold(QWidget* row, QkLifeToken owner, std::function<bool()> done) {
    drop(row);
    _held.push_back({row, std::move(owner), std::move(done)});
    // It may be free already (a gone row hidden under the pointer).
    queueCheck();
  }
  void drop(QWidget* row) {
    if (_held.empty()) return;
    std::erase_if(_held, [row](const Held& h) { return !h.row || h.row == row; });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (auto* w = qobject_cast<QWidget*>(watched)) notePress(w, static_cast<QMouseEvent*>(e));
        break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton) {
          _pressed = nullptr;
          queueCheck();
        }
        break;
      case QEvent::Leave:
      case QEvent::FocusOut:
      case QEvent::Hide:
      case QEvent::WindowDeactivate:
        queueCheck();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  using QObject::QObject;
  struct Held {
    QPointer<QWidget> row;
    QkLifeToken owner;
    std::function<bool()> done;
  };

  // The deepest widget a press reaches; the same press passed on to the
  // widgets above it (which see the same time and place) does not move it.
  void notePress(QWidget* w, const QMouseEvent* e) {
    if (_pressed && _pressedAt == e->globalPosition() && _pressedTime == e->timestamp() &&
        w->isAncestorOf(_pressed))
      return;
    _pressed = w;
    _pressedAt = e->globalPosition();
    _pressedTime = e->timestamp();
    _pressedSpontaneous = e->spontaneous();
  }

  // After the event being handled: rows no longer engaged are let go.
  void queueCheck() {
    if (_held.empty() || _checkQueued) return;
    _checkQueued = true;
    QTimer::singleShot(0, this, [this] {
      _checkQueued = false;
      check();
    });
  }

  void check() {
    const std::vector<Held> held = _held;
    bool again = false;
    for (const Held& h : held) {
      if (!h.row || !h.owner) {
        drop(h.row);
        continue;
      }
      if (qkRowEngaged(h.row)) continue;
      // `done` may hold or drop rows itself.
      if (h.done()) drop(h.row);
      else again = true;
    }
    if (again) queueCheck();
  }

  std::vector<Held> _held;
  QPointer<QWidget> _pressed;
  QPointF _pressedAt;
  quint64 _pressedTime = 0;
  bool _pressedSpontaneous = false;
  bool _checkQueued = false;
};

}  // namespace

bool qkRowEngaged(const QWidget* row) {
  if (!row) return false;
  const QWidget* pressed = RowHolder::instance().pressed();
  if (pressed && (pressed == row || row->isAncestorOf(pressed))) return true;
  // A hidden row is under no pointer and holds no focus.
  if (!row->isVisible()) return false;
  if (row->underMouse()) return true;
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == row || row->isAncestorOf(focus));
}

namespace keyed_rows_detail {

void watchPresses() { RowHolder::instance(); }

void holdRow(QWidget* row, QkLifeToken owner, std::function<bool()> done) {
  RowHolder::instance().hold(row, std::move(owner), std::move(done));
}

void dropRow(QWidget* row) { RowHolder::instance().drop(row); }

void retireRow(QWidget* row) {
  if (!row) return;
  row->hide();
  row->setEnabled(false);
  // Out of the widget tree at once, so lookups by name find only live rows.
  row->setParent(nullptr);
}

void reportDuplicateKey(const QString& key) {
#ifndef QT_NO_DEBUG
  qWarning("keyed rows: the key \"%s\" is listed more than once; its first item has the row",
           qUtf8Printable(key));
#else
  Q_UNUSED(key);
#endif
}

void reportNestedUpdate() {
#ifndef QT_NO_DEBUG
  qWarning("keyed rows: an update asked for from inside an update runs after it");
#endif
}

}  // namespace keyed_rows_detail

}  // namespace qk
