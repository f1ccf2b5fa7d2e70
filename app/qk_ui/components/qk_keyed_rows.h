#pragma once

// Live rows, kept by key.
//
// The house rule for every screen that shows live data (quotes, outbox
// entries, positions, notices, the journal, countdowns):
//   - a screen is built once; live data updates its widgets in place;
//   - a list of live rows keeps one row widget per key and hands it the new
//     item (`set(item)`); only rows whose keys are gone are released;
//   - change handlers only mark the screen dirty (`QkFrameUpdate`), and the
//     frame clock applies at most one update per frame;
//   - a widget under the pointer or holding the focus is never deleted by a
//     data change, and no reference into a list survives a call that may
//     replace that list (copy what you need first).
// Long lists (the journal) use a Qt model with a delegate instead.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

class QBoxLayout;
class QScrollArea;

namespace qk {

class FrameClock;

// Hides `row` and deletes it after the event being handled, so a handler
// running inside it returns safely.
void qkReleaseRow(QWidget* row);

// Applies a screen's pending change at most once a frame. `markDirty()`
// may be called any number of times between frames; the update runs once at
// the start of the next frame, and never after its owner is gone.
class QkFrameUpdate {
 public:
  // `frames` null: the program's frame clock.
  QkFrameUpdate(QObject* owner, std::function<void()> apply, FrameClock* frames = nullptr);
  ~QkFrameUpdate();
  QkFrameUpdate(const QkFrameUpdate&) = delete;
  QkFrameUpdate& operator=(const QkFrameUpdate&) = delete;

  void markDirty();
  bool dirty() const { return *_dirty; }
  // Applies a pending change now (first show, tests); nothing when clean.
  void flush();

 private:
  QPointer<QObject> _owner;
  std::function<void()> _apply;
  FrameClock& _frames;
  std::shared_ptr<bool> _dirty = std::make_shared<bool>(false);
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The column the keyed rows live in: made once, optionally inside its own
// scroll area (made once too). It only places widgets; `QkKeyedRows` decides
// which. A horizontal column lays its rows side by side (chips, tabs).
class QkKeyedColumn : public QWidget {
  Q_OBJECT
 public:
  enum class Scrolling { none, vertical, horizontal };
  explicit QkKeyedColumn(QWidget* parent = nullptr, Scrolling scrolling = Scrolling::none,
                         Qt::Orientation orientation = Qt::Vertical);

  // The widget to put into the screen's layout: the scroll area when the
  // column scrolls, else the column itself.
  QWidget* outer();
  QScrollArea* scrollArea() const { return _scroll; }
  QBoxLayout* columnLayout() const { return _layout; }
  void setSpacing(int spacing);
  void setContentsMargins(int left, int top, int right, int bottom);

  // Puts `rows` in this order under the column. Widgets already in the
  // column are moved, never recreated, so their focus and press state
  // survive; nothing happens when the order is unchanged.
  void arrange(const QList<QWidget*>& rows);
  // Hides `row`, takes it out of the column and the widget tree and deletes
  // it after the event being handled, so a handler running inside it
  // returns safely.
  void release(QWidget* row);
  QList<QWidget*> arranged() const;

 private:
  QScrollArea* _scroll = nullptr;
  QBoxLayout* _layout = nullptr;
  QList<QPointer<QWidget>> _order;
};

// Rows kept by key. `Row` is a QWidget with `void set(const Item&)`.
//
//   QkKeyedRows<Item, MyRow> rows(column, [](const Item& it, QWidget* parent) {
//     return new MyRow(it, parent);
//   });
//   rows.setItems(list, [](const Item& it) { return it.id; });
//
// An existing key's row gets `set(item)`; a new key gets a made row; a gone
// key's row is hidden and released.
template <class Item, class Row, class Key = QString>
class QkKeyedRows {
 public:
  using Make = std::function<Row*(const Item&, QWidget* parent)>;

  QkKeyedRows(QkKeyedColumn* column, Make make) : _column(column), _parent(column), _make(std::move(make)) {}
  // Rows that the owner places itself (by geometry) as children of
  // `parent`: nothing is arranged, gone rows are released all the same.
  QkKeyedRows(QWidget* parent, Make make) : _parent(parent), _make(std::move(make)) {}

  template <class Range, class KeyOf>
  void setItems(const Range& items, KeyOf keyOf) {
    QHash<Key, QPointer<Row>> next;
    QList<QPointer<Row>> shown;
    QList<QWidget*> order;
    for (const auto& item : items) {
      const Key key = keyOf(item);
      if (next.contains(key)) continue;  // one row per key: the first wins
      QPointer<Row> row = _rows.take(key);
      if (row) {
        row->set(item);
      } else {
        row = _make(item, _parent);
      }
      if (!row) continue;
      next.insert(key, row);
      shown.push_back(row);
      order.push_back(row);
    }
    // What is left has gone from the list.
    for (auto it = _rows.begin(); it != _rows.end(); ++it) {
      if (!it.value()) continue;
      if (_column) _column->release(it.value());
      else qkReleaseRow(it.value());
    }
    _rows = std::move(next);
    _order = std::move(shown);
    if (_column) _column->arrange(order);
  }

  // Owner-placed rows only: moves every row under `parent`, each the same
  // widget as before; new rows are made there from now on.
  void reparent(QWidget* parent) {
    if (_column || parent == _parent) return;
    _parent = parent;
    for (const auto& r : _order) {
      if (!r || r->parentWidget() == parent) continue;
      r->setParent(parent);
      r->show();
    }
  }

  Row* row(const Key& key) const { return _rows.value(key); }
  bool contains(const Key& key) const { return _rows.contains(key); }
  int count() const { return int(_rows.size()); }
  // The rows in their shown order.
  QList<Row*> rows() const {
    QList<Row*> out;
    for (const auto& r : _order)
      if (r) out.push_back(r);
    return out;
  }
  QkKeyedColumn* column() const { return _column; }

 private:
  QkKeyedColumn* _column = nullptr;
  QWidget* _parent = nullptr;
  Make _make;
  QHash<Key, QPointer<Row>> _rows;
  QList<QPointer<Row>> _order;
};

}  // namespace qk
