/*
 * Gives assistive technology a node for each part that a widget paints itself, listed after the
 * widget's real child widgets. The container gets a count and a description per index from
 * callbacks, and makes a node the first time one is asked for. A node stores just its owner and
 * index and fetches its name, state and rectangle again on each query, so it follows the widget
 * without being updated. The two announce functions send focus and state events for such a node,
 * and need the widget's own data to be up to date first.
 */
#include "qk_ui/components/qk_painted_parts_accessible.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace qk {

namespace {

class PartNode : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PartNode(QWidget* owner, int index) : _owner(owner), _index(index) {}
  QkPaintedPartsAccessible* container() const {
    // Looked up on each call and not stored, so a node that is asked after its widget has gone
    // gets null. The cast also gives null when the widget is served by another kind of interface.
    return _owner ? dynamic_cast<QkPaintedPartsAccessible*>(QAccessible::queryAccessibleInterface(_owner.data()))
                  : nullptr;
  }
  bool isValid() const override {
    const QkPaintedPartsAccessible* c = container();
    // A node stands for a position, not for a certain item: when the count drops to 3, the node
    // with index 3 becomes invalid, and it is valid again once the count grows.
    return c && _index < c->partCount();
  }
  QkPaintedPart info() const {
    const QkPaintedPartsAccessible* c = container();
    return c && _index < c->partCount() ? c->partAt(_index) : QkPaintedPart{};
  }
  // No QObject stands behind a painted part, so events about it have to be built from the
  // interface itself.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _owner ? _owner->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return container(); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return info().name;
    if (t == QAccessible::Description) return info().description;
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = info().rect;
    // Part rectangles are in widget coordinates but accessibility wants screen ones. For a widget
    // at (100, 200), a part at (10, 5) is reported at (110, 205), with its size unchanged.
    return QRect(_owner->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return info().role; }
  QAccessible::State state() const override {
    QAccessible::State s = info().state;
    if (!_owner || !_owner->isVisible()) s.invisible = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast is required: the action interface is a second base class at another address, and a
    // void pointer would carry the wrong one.
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }
  QStringList actionNames() const override {
    if (!isValid() || !info().press) return {};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid()) return;
    // The callback is copied out first, so the function tested is the one called, and it stays
    // alive even if the press changes the parts.
    if (const auto press = info().press) press();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QWidget> _owner;
  int _index;
};

}  // namespace

QkPaintedPartsAccessible::QkPaintedPartsAccessible(QWidget* w, QAccessible::Role role, QkPaintedParts parts)
    : QAccessibleWidget(w, role), _parts(std::move(parts)) {}

QkPaintedPartsAccessible::~QkPaintedPartsAccessible() {
  // Registered nodes belong to Qt's accessibility cache and not to this object, so they have to be
  // deleted by id or they would stay there after the widget.
  for (QAccessible::Id id : std::as_const(_nodes)) QAccessible::deleteAccessibleInterface(id);
}

int QkPaintedPartsAccessible::widgetChildCount() const { return QAccessibleWidget::childCount(); }

int QkPaintedPartsAccessible::childCount() const { return widgetChildCount() + partCount(); }

QAccessibleInterface* QkPaintedPartsAccessible::part(int i) const {
  if (i < 0 || i >= partCount()) return nullptr;
  auto it = _nodes.find(i);
  // Made on first request and then reused, so a client sees the same node for the same index.
  // Nodes past a reduced count stay in the hash, but the range check above keeps them from being
  // handed out.
  if (it == _nodes.end())
    it = _nodes.insert(i, QAccessible::registerAccessibleInterface(new PartNode(widget(), i)));
  return QAccessible::accessibleInterface(*it);
}

QAccessibleInterface* QkPaintedPartsAccessible::child(int index) const {
  const int widgets = widgetChildCount();
  if (index < widgets) return QAccessibleWidget::child(index);
  // With 2 child widgets and 3 parts, index 2 is part 0, index 4 is part 2 and index 5 gives null.
  return part(index - widgets);
}

int QkPaintedPartsAccessible::indexOfChild(const QAccessibleInterface* c) const {
  // Looks only through nodes already made and creates none. A node whose index is past the current
  // count is no longer a child and gives -1.
  for (auto it = _nodes.cbegin(); it != _nodes.cend(); ++it)
    if (QAccessible::accessibleInterface(it.value()) == c) return it.key() < partCount() ? widgetChildCount() + it.key() : -1;
  return QAccessibleWidget::indexOfChild(c);
}

QAccessibleInterface* QkPaintedPartsAccessible::childAt(int x, int y) const {
  // Child widgets come first, as they lie on top of what the widget paints. Among overlapping
  // parts the lowest index wins.
  if (QAccessibleInterface* w = QAccessibleWidget::childAt(x, y)) return w;
  const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
  for (int i = 0; i < partCount(); ++i)
    if (_parts.part(i).rect.contains(local)) return part(i);
  return nullptr;
}

QAccessibleInterface* QkPaintedPartsAccessible::focusChild() const {
  // A part counts as focused only while the widget itself has the keyboard focus; otherwise the
  // answer is left to the base class.
  if (widget()->hasFocus()) {
    for (int i = 0; i < partCount(); ++i)
      if (_parts.part(i).state.focused) return part(i);
  }
  return QAccessibleWidget::focusChild();
}

namespace {
QkPaintedPartsAccessible* paintedOf(QWidget* w) {
  // Events reach assistive technology only while it listens; the question
  // alone would make the interfaces.
  if (!w || !QAccessible::isActive()) return nullptr;
  return dynamic_cast<QkPaintedPartsAccessible*>(QAccessible::queryAccessibleInterface(w));
}
}  // namespace

void qkAnnouncePartFocus(QWidget* w, int i) {
  QkPaintedPartsAccessible* c = paintedOf(w);
  QAccessibleInterface* node = c ? c->part(i) : nullptr;
  if (!node) return;
  QAccessibleEvent event(node, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

void qkAnnouncePartState(QWidget* w, int i, QAccessible::State changed) {
  QkPaintedPartsAccessible* c = paintedOf(w);
  QAccessibleInterface* node = c ? c->part(i) : nullptr;
  if (!node) return;
  // `changed` marks which flags differ, not their new values. A client reads those from the node's
  // state(), so the widget must have changed its state before this is sent.
  QAccessibleStateChangeEvent event(node, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace qk
