/*
 * Gives assistive technology its view of the market watch's painted widgets. Qt asks marketFactory
 * for an object's interface, and it picks a wrapper by class, or by the marker property for the
 * table. The wrappers read names and states from their widget at each query, so these follow its
 * changes. Quote rows and menu lines hide their children, while the quote header makes up child
 * nodes for its painted column heads. Keyboard focus stays on the table, whose selected row is
 * reported as focused; announceMarketRowFocus() sends the event when that row changes.
 */
#include "market/view/market_accessibility.h"
#include "l10n/texts_at.h"

#include <QAccessible>
#include <QApplication>
#include <QAccessibleWidget>
#include <QHash>

#include "l10n/app_localizations.h"
#include "market/view/desktop_quote_columns.h"
#include "market/view/desktop_quote_row.h"
#include "market/view/menu_line.h"
#include "market/view/watchlist_parts.h"

namespace qk {

namespace {

bool isMarketTable(const QObject* o) { return o && o->property(kMarketTableMarker).isValid(); }

// True while the market watch's table holds the keyboard focus and `w` lies in it.
bool marketTableHasFocusOver(const QWidget* w) {
  // Focus on a child of the table gives false, since the focus widget itself must carry the
  // marker.
  const QWidget* f = QApplication::focusWidget();
  return f && isMarketTable(f) && f->isAncestorOf(w);
}

DesktopQuoteRow* selectedRowIn(const QWidget* table) {
  // Hidden row widgets are skipped even if their inputs still say selected; the result is null
  // when no visible row is selected.
  for (auto* row : table->findChildren<DesktopQuoteRow*>())
    if (row->isVisible() && row->inputs().selected) return row;
  return nullptr;
}

// The table of quote rows: a list named "Market Watch" whose focus, while it
// has the keyboard focus, is its selected row.
class MarketTableAccessible : public QAccessibleWidget {
 public:
  explicit MarketTableAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::List) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return textsAt(widget()).mwTitle();
    return QAccessibleWidget::text(t);
  }
  QAccessibleInterface* focusChild() const override {
    if (widget()->hasFocus())
      if (DesktopQuoteRow* row = selectedRowIn(widget())) return QAccessible::queryAccessibleInterface(row);
    return QAccessibleWidget::focusChild();
  }
};

class QuoteRowAccessible : public QAccessibleWidget {
 public:
  explicit QuoteRowAccessible(DesktopQuoteRow* row) : QAccessibleWidget(row, QAccessible::Button) {}
  DesktopQuoteRow* row() const { return static_cast<DesktopQuoteRow*>(widget()); }
  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: return row()->semanticLabel();
      case QAccessible::Description:
        // Uses the same test as actionNames(), so a row without a ticket action gets neither the
        // hint nor the press action.
        return row()->canActivate() ? textsAt(row()).mwRowHint() : QString();
      default: return QAccessibleWidget::text(t);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = row()->inputs().selected;
    // The list's focus is on its selected row: moving the selection moves it.
    s.focusable = true;
    // The row widget need not hold the keyboard focus: this is derived from the table's focus and
    // has to agree with MarketTableAccessible::focusChild(), which returns the selected row.
    s.focused = s.selected && marketTableHasFocusOver(row());
    return s;
  }
  // Its cells are not exposed one by one.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QStringList actionNames() const override {
    if (!row()->canActivate()) return {};
    return {QAccessibleActionInterface::pressAction()};
  }
  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) row()->activate();
  }
};

// A line of the market watch's pop-up menus: a menu item (a title or a
// divider for those entries), disabled when it cannot be chosen.
class MenuLineAccessible : public QAccessibleWidget {
 public:
  explicit MenuLineAccessible(MenuLineWidget* line) : QAccessibleWidget(line, roleOf(line->entry())) {}
  // Static because the constructor calls it for the base class, before this object is complete.
  // The role is fixed from then on, while state() reads the entry afresh.
  static QAccessible::Role roleOf(const MenuEntry& e) {
    switch (e.kind) {
      case MenuEntry::Kind::divider: return QAccessible::Separator;
      case MenuEntry::Kind::title: return QAccessible::StaticText;
      default: return QAccessible::MenuItem;
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const MenuEntry& e = static_cast<MenuLineWidget*>(widget())->entry();
    if (e.kind == MenuEntry::Kind::item && !e.enabled) s.disabled = true;
    if (e.chevron) s.hasPopup = true;
    return s;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

class SectionHeaderAccessible : public QAccessibleWidget {
 public:
  explicit SectionHeaderAccessible(WatchlistSectionHeader* h) : QAccessibleWidget(h, QAccessible::Heading) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<WatchlistSectionHeader*>(widget())->title();
    return QAccessibleWidget::text(t);
  }
};

// One column head: a node without a widget of its own.
class HeadAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // The node holds the column's key, not its index, so it keeps meaning the same column when the
  // heads change order.
  HeadAccessible(DesktopQuoteHeader* header, QString key) : _header(header), _key(std::move(key)) {}
  // A column taken out of the header makes its node invalid without deleting it; the node is valid
  // again if the column returns.
  bool isValid() const override { return _header && _head(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_header.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const auto head = _head();
    if (!head || t != QAccessible::Name) return {};
    if (!head->swap) return head->title;
    // The swap head's name also carries its tooltip, in the form "title, tooltip".
    return head->title + QStringLiteral(", ") + _header->tooltipOf(_key);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const auto head = _head();
    if (!head) return {};
    // The box is in the header's coordinates; only its corner is mapped to the screen, as the size
    // needs no shift.
    return QRect(_header->mapToGlobal(head->box.topLeft().toPoint()), head->box.size().toSize());
  }
  QAccessible::Role role() const override {
    const auto head = _head();
    return head && head->swap ? QAccessible::Button : QAccessible::ColumnHeader;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!_header || !_header->isVisible()) s.invisible = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    const auto head = _head();
    if (!head) return {};
    QStringList names;
    if (head->swap) names << pressAction();
    names << columnsAction();
    return names;
  }
  QString localizedActionName(const QString& name) const override {
    return name == columnsAction() ? textsAt(_header.data()).mwMenuColumns()
                                   : QAccessibleActionInterface::localizedActionName(name);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& name) override {
    const auto head = _head();
    if (!head) return;
    // The swap test is repeated here, so a press asked of an ordinary head does nothing.
    if (name == pressAction() && head->swap) _header->swap();
    else if (name == columnsAction()) _header->pickColumnsAt(_key);
  }
  // An identifier that doAction() compares, so it is not translated; localizedActionName() gives
  // the text for the user.
  static QString columnsAction() { return QStringLiteral("Columns"); }

 private:
  std::optional<DesktopQuoteHeader::Head> _head() const {
    if (!_header) return std::nullopt;
    for (const auto& h : _header->heads())
      if (h.key == _key) return h;
    return std::nullopt;
  }
  QPointer<DesktopQuoteHeader> _header;
  QString _key;
};

class QuoteHeaderAccessible : public QAccessibleWidget {
 public:
  explicit QuoteHeaderAccessible(DesktopQuoteHeader* h) : QAccessibleWidget(h, QAccessible::Row) {}
  ~QuoteHeaderAccessible() override {
    // The nodes have no QObject whose end would remove them from Qt's registry, so the header's
    // interface deletes the ones it registered.
    for (QAccessible::Id id : std::as_const(_ids)) QAccessible::deleteAccessibleInterface(id);
  }
  DesktopQuoteHeader* header() const { return static_cast<DesktopQuoteHeader*>(widget()); }
  int childCount() const override { return int(header()->heads().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto heads = header()->heads();
    if (index < 0 || index >= int(heads.size())) return nullptr;
    return _nodeOf(heads[size_t(index)].key);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto heads = header()->heads();
    // The index comes from the present order of the heads. A head whose node was never asked for
    // cannot match, and none is made for it here.
    for (int i = 0; i < int(heads.size()); ++i)
      if (_ids.contains(heads[size_t(i)].key) &&
          QAccessible::accessibleInterface(_ids.value(heads[size_t(i)].key)) == child)
        return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i)
      if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }

 private:
  // One node per key, made on the first request and then reused, so child() gives the same pointer
  // each time and indexOfChild() can compare by identity. Registering hands the node to Qt, and
  // _ids keeps only its id.
  QAccessibleInterface* _nodeOf(const QString& key) const {
    if (auto it = _ids.constFind(key); it != _ids.constEnd()) return QAccessible::accessibleInterface(*it);
    auto* node = new HeadAccessible(header(), key);
    _ids.insert(key, QAccessible::registerAccessibleInterface(node));
    return node;
  }
  mutable QHash<QString, QAccessible::Id> _ids;
};

// The table is known by its marker and not by a class, so the cast requires that only widgets
// carry the marker. Null leaves the object to Qt's other factories.
QAccessibleInterface* marketFactory(const QString&, QObject* object) {
  if (auto* row = qobject_cast<DesktopQuoteRow*>(object)) return new QuoteRowAccessible(row);
  if (isMarketTable(object)) return new MarketTableAccessible(static_cast<QWidget*>(object));
  if (auto* line = qobject_cast<MenuLineWidget*>(object)) return new MenuLineAccessible(line);
  if (auto* h = qobject_cast<WatchlistSectionHeader*>(object)) return new SectionHeaderAccessible(h);
  if (auto* h = qobject_cast<DesktopQuoteHeader*>(object)) return new QuoteHeaderAccessible(h);
  return nullptr;
}

}  // namespace

void announceMarketRowFocus(QWidget* table, QWidget* selectedRow, QString* announced) {
  auto* row = table->hasFocus() ? qobject_cast<DesktopQuoteRow*>(selectedRow) : nullptr;
  // Focus elsewhere gives an empty name, which is stored as well. Leaving the table from row
  // EURUSD and coming back to it therefore announces EURUSD again.
  const QString now = row ? row->symbol() : QString();
  if (now == *announced) return;
  *announced = now;
  if (!row || !QAccessible::isActive()) return;
  QAccessibleEvent event(row, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

void installMarketAccessibility() {
  // The static initializer runs once, so further calls install nothing.
  static const bool installed = [] {
    QAccessible::installFactory(marketFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace qk
