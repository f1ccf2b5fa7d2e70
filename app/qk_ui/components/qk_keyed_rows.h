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
//   - a row that is engaged (pressed, under the pointer or holding the
//     focus) is never deleted by a data change: `QkKeyedRows` keeps it until
//     it is no longer engaged, then releases it;
//   - no reference into a list survives a call that may replace that list
//     (copy what you need first).
// Long lists (the journal) use a Qt model with a delegate instead.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "qk_ui/components/qk_lifetime.h"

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
  bool dirty() const { return _dirty; }
  // Applies a pending change now (first show, tests); nothing when clean.
  void flush();

 private:
  QPointer<QObject> _owner;
  std::function<void()> _apply;
  FrameClock& _frames;
  bool _dirty = false;
  QkLifetime _life;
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
  // Takes `row` out of the column's order and layout; it stays as it is.
  void take(QWidget* row);
  QList<QWidget*> arranged() const;

 private:
  QScrollArea* _scroll = nullptr;
  QBoxLayout* _layout = nullptr;
  QList<QPointer<QWidget>> _order;
};


// Whether `row` is engaged: a press inside it has not ended yet (its buttons
// are not all released), or, while it shows, it is under the pointer or it
// or a widget inside it holds the focus.
bool qkRowEngaged(const QWidget* row);

namespace keyed_rows_detail {

// Rows held past their key while they are engaged. After each event that
// may end an engagement (a release, a leave, a focus change) the program's
// one holder asks each held row again, and calls its `done` once the row is
// free, while `owner` lives; `done` returns false to be asked again later.
void watchPresses();
void holdRow(QWidget* row, QkLifeToken owner, std::function<bool()> done);
// The row is no longer held (it is a listed row again, or it went).
void dropRow(QWidget* row);
// Hides the row, makes it take no input and takes it out of the widget tree.
void retireRow(QWidget* row);
// Debug builds only: a key listed twice, an update from inside an update.
void reportDuplicateKey(const QString& key);
void reportNestedUpdate();

template <class Key>
QString keyText(const Key& key) {
  if constexpr (std::is_convertible_v<Key, QString>) return QString(key);
  else if constexpr (std::is_arithmetic_v<Key>) return QString::number(key);
  else return QStringLiteral("?");
}

}  // namespace keyed_rows_detail

// Rows kept by key. `Row` is a QWidget with `void set(const Item&)` (or the
// owner hands in `set`).
//
//   QkKeyedRows<Item, MyRow> rows(column, [](const Item& it, QWidget* parent) {
//     return new MyRow(it, parent);
//   });
//   rows.setItems(list, [](const Item& it) { return it.id; });
//
// An existing key's row gets `set(item)`; a new key gets a made row; a gone
// key's row is hidden and released. One row per key: the first item wins (a
// debug build reports the duplicate).
//
// A row that is engaged (`qkRowEngaged`) when its key goes is kept until it
// is free: hidden at once, taking no input and out of the rows, and deleted
// only after the event that frees it (the release of a press on it), so a
// press on it ends without acting and no handler runs in a deleted widget.
//
// An update asked for from inside an update (a `make` or `set` that leads to
// new items) does not run inside it: its items are copied and applied once
// the running update has ended, the last one asked for winning.
template <class Item, class Row, class Key = QString>
class QkKeyedRows {
 public:
  using Make = std::function<Row*(const Item&, QWidget* parent)>;
  // Hands a row its key's item; none: `row->set(item)`.
  using Set = std::function<void(Row*, const Item&)>;
  // A key's item in the whole list, none once it has gone from it.
  using Listed = std::function<std::optional<Item>(const Key&)>;

  QkKeyedRows(QkKeyedColumn* column, Make make, Set set = {})
      : _column(column), _parent(column), _make(std::move(make)), _set(std::move(set)) {
    keyed_rows_detail::watchPresses();
  }
  // Rows that the owner places itself (by geometry) as children of
  // `parent`: nothing is arranged, gone rows are released all the same.
  QkKeyedRows(QWidget* parent, Make make, Set set = {})
      : _parent(parent), _make(std::move(make)), _set(std::move(set)) {
    keyed_rows_detail::watchPresses();
  }
  ~QkKeyedRows() {
    for (const auto& r : std::as_const(_rows))
      if (r) keyed_rows_detail::dropRow(r);
    // Rows held after their key went are out of the widget tree: they go
    // with the rows.
    for (const auto& r : std::as_const(_gone))
      if (r) {
        keyed_rows_detail::dropRow(r);
        r->deleteLater();
      }
  }
  QkKeyedRows(const QkKeyedRows&) = delete;
  QkKeyedRows& operator=(const QkKeyedRows&) = delete;

  // Rows whose keys leave are made over for keys that come (`rebind` hands
  // a row its new key's item as a made row would take it), so scrolling a
  // long list makes no new widgets. An engaged row is never made over. None:
  // rows that leave are released.
  void setRebind(Set rebind) { _rebind = std::move(rebind); }

  // All the rows, in their order.
  template <class Range, class KeyOf>
  void setItems(const Range& items, KeyOf keyOf) {
    update([&](auto&& add) {
      for (const auto& item : items) add(Key(keyOf(item)), item);
    }, nullptr);
  }

  // Rows for part of a long list (those in view). `listed` finds a key in
  // the whole list: a row whose key is listed but not among `items` stays
  // while it is engaged, with its listed item (`set`), for the owner to
  // place; `rows()` gives it after the others. Once free it is released.
  template <class Range, class KeyOf>
  void setItems(const Range& items, KeyOf keyOf, const Listed& listed) {
    update([&](auto&& add) {
      for (const auto& item : items) add(Key(keyOf(item)), item);
    }, &listed);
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
  struct Pending {
    std::vector<Key> keys;
    std::vector<Item> items;
    bool windowed = false;
    Listed listed;
  };

  template <class Each>
  void update(Each each, const Listed* listed) {
    if (_updating) {
      defer(each, listed);
      return;
    }
    _updating = true;
    struct Ended {
      bool& updating;
      ~Ended() { updating = false; }
    } ended{_updating};
    apply(each, listed);
    while (_pending) {
      const std::unique_ptr<Pending> p = std::move(_pending);
      apply(
          [&p](auto&& add) {
            for (size_t i = 0; i < p->keys.size(); ++i) add(p->keys[i], p->items[i]);
          },
          p->windowed ? &p->listed : nullptr);
    }
  }

  // Copies what a nested update asks for; the keys that may be kept for
  // being engaged have their listed items looked up now, while whatever
  // `listed` reads is still there.
  template <class Each>
  void defer(Each each, const Listed* listed) {
    keyed_rows_detail::reportNestedUpdate();
    auto p = std::make_unique<Pending>();
    each([&](const Key& key, const Item& item) {
      p->keys.push_back(key);
      p->items.push_back(item);
    });
    if (listed) {
      p->windowed = true;
      QHash<Key, std::optional<Item>> found;
      for (const auto* rows : {&_rows, &_next})
        for (auto it = rows->cbegin(); it != rows->cend(); ++it)
          if (it.value() && qkRowEngaged(it.value())) found.insert(it.key(), (*listed)(it.key()));
      p->listed = [found = std::move(found)](const Key& key) { return found.value(key, std::nullopt); };
    }
    _pending = std::move(p);
  }

  void setRow(Row* row, const Item& item) {
    if (_set) {
      _set(row, item);
      return;
    }
    if constexpr (requires(Row* r, const Item& i) { r->set(i); }) row->set(item);
  }

  void release(Row* row) {
    keyed_rows_detail::dropRow(row);
    if (_column) _column->release(row);
    else qkReleaseRow(row);
  }

  // Held rows are asked again after each event that may free them.
  void hold(Row* row) {
    keyed_rows_detail::holdRow(row, _life.token(), [this, held = QPointer<Row>(row)] { return free(held); });
  }

  bool free(Row* row) {
    if (_updating) return false;
    if (!row) return true;
    if (_gone.removeAll(row) > 0) {
      row->deleteLater();
      return true;
    }
    for (auto it = _rows.begin(); it != _rows.end(); ++it) {
      if (it.value() != row) continue;
      _rows.erase(it);
      _order.removeAll(row);
      if (_column) _column->release(row);
      else qkReleaseRow(row);
      break;
    }
    return true;
  }

  // An engaged row whose key is still listed takes its listed item.
  bool keepListed(Row* row, const Key& key, const Listed& listed) {
    const std::optional<Item> item = listed(key);
    if (!item) return false;
    setRow(row, *item);
    return true;
  }

  template <class Each>
  void apply(Each each, const Listed* listed) {
    struct Entry {
      Key key;
      const Item* item;
      QPointer<Row> row;
    };
    std::vector<Entry> entries;
    QSet<Key> seen;
    const Set rebind = _rebind;
    const bool reusing = bool(rebind);
    _next.clear();
    each([&](const Key& key, const Item& item) {
      if (seen.contains(key)) {
        keyed_rows_detail::reportDuplicateKey(keyed_rows_detail::keyText(key));
        return;
      }
      seen.insert(key);
      QPointer<Row> row = _rows.take(key);
      if (row) {
        keyed_rows_detail::dropRow(row);
        setRow(row, item);
      } else if (!reusing) {
        row = _make(item, _parent);
      }
      if (row) _next.insert(key, row);
      // Made later, once the rows that leave (which may be made over) are known.
      entries.push_back({key, reusing && !row ? &item : nullptr, row});
    });
    // What is left has left `items`: kept while engaged, else made over or
    // released.
    // Engagement is read for all of them first: hiding one that holds the
    // focus moves the focus on, maybe into another that leaves.
    struct Leaving {
      Key key;
      QPointer<Row> row;
      bool engaged;
    };
    std::vector<Leaving> leaving;
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it)
      if (it.value()) leaving.push_back({it.key(), it.value(), qkRowEngaged(it.value())});
    _rows.clear();
    std::vector<QPointer<Row>> spare, kept;
    for (auto& [key, row, engaged] : leaving) {
      if (!row) continue;
      if (engaged) {
        if (listed && keepListed(row, key, *listed)) {
          if (!row) continue;
          _next.insert(key, row);
          kept.push_back(row);
        } else {
          if (_column) _column->take(row);
          keyed_rows_detail::retireRow(row);
          _gone.push_back(row);
        }
        hold(row);
        continue;
      }
      keyed_rows_detail::dropRow(row);
      if (reusing) spare.push_back(row);
      else release(row);
    }
    for (Entry& e : entries) {
      if (e.row || !e.item) continue;
      while (!spare.empty() && !spare.back()) spare.pop_back();
      if (!spare.empty()) {
        e.row = spare.back();
        spare.pop_back();
        rebind(e.row, *e.item);
      } else {
        e.row = _make(*e.item, _parent);
      }
      if (e.row) _next.insert(e.key, e.row);
    }
    for (const auto& row : spare)
      if (row) release(row);
    QList<QPointer<Row>> order;
    QList<QWidget*> arranged;
    for (const Entry& e : entries)
      if (e.row) {
        order.push_back(e.row);
        arranged.push_back(e.row);
      }
    for (const auto& row : kept)
      if (row) {
        order.push_back(row);
        arranged.push_back(row);
      }
    _rows = std::move(_next);
    _next.clear();
    _order = std::move(order);
    if (_column) _column->arrange(arranged);
  }

  QkKeyedColumn* _column = nullptr;
  QWidget* _parent = nullptr;
  Make _make;
  Set _set;
  Set _rebind;
  QHash<Key, QPointer<Row>> _rows;
  QList<QPointer<Row>> _order;
  QHash<Key, QPointer<Row>> _next;  // the rows an update has placed so far
  QList<QPointer<Row>> _gone;       // held after their key went
  bool _updating = false;
  std::unique_ptr<Pending> _pending;
  QkLifetime _life;
};

}  // namespace qk
