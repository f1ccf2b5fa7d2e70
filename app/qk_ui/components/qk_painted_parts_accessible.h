#pragma once

// Parts a widget paints itself (table rows, segments of a track), each told
// to assistive technology as a node of its own: a role, a name, a state, its
// rectangle and an optional press. The widget's own child widgets stay in
// the tree, before the painted parts.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QRect>
#include <QString>
#include <functional>

namespace qk {

struct QkPaintedPart {
  QAccessible::Role role = QAccessible::Button;
  QString name;
  QString description;
  QAccessible::State state;
  QRect rect;  // widget coordinates
  std::function<void()> press;
};

struct QkPaintedParts {
  std::function<int()> count;
  std::function<QkPaintedPart(int)> part;
};

class QkPaintedPartsAccessible : public QAccessibleWidget {
 public:
  QkPaintedPartsAccessible(QWidget* w, QAccessible::Role role, QkPaintedParts parts);
  ~QkPaintedPartsAccessible() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  // The painted part marked focused, when the widget has the focus.
  QAccessibleInterface* focusChild() const override;

  // The node of painted part i (none past the end).
  QAccessibleInterface* part(int i) const;
  int partCount() const { return _parts.count ? _parts.count() : 0; }
  QkPaintedPart partAt(int i) const { return _parts.part(i); }

 private:
  int widgetChildCount() const;
  QkPaintedParts _parts;
  mutable QHash<int, QAccessible::Id> _nodes;
};

// Tells assistive technology that painted part i of `w` now has the focus
// (nothing when `w` is not told as painted parts or no one listens).
void qkAnnouncePartFocus(QWidget* w, int i);
// Tells it that the state of painted part i changed (selected, focused).
void qkAnnouncePartState(QWidget* w, int i, QAccessible::State changed);

}  // namespace qk
