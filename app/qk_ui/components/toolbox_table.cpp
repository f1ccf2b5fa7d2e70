/*
 * Shows rows of positions, orders, groups and notes as a table with sortable headers and per-row
 * action buttons, in one piece or with the first and last columns pinned beside a
 * sideways-scrolling middle. New data enters through setFields or updateRows, which keep the
 * running row tops in _tops and then call rebuild. That picks the live rows near the viewport,
 * measures columns, creates or reuses child widgets and hands over to layoutSections for
 * placement. Painting is split: the table draws fills and lines, each Section its texts, and an
 * overlay the focus frames. Pointer input arrives through an application-wide event filter,
 * because child widgets cover most of the table.
 */
#include "qk_ui/components/toolbox_table.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_painted_parts_accessible.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr char32_t kGlyphModify = 0xF43D;
constexpr char32_t kGlyphReverse = 0xF152;
constexpr char32_t kGlyphSortNone = 0xF160;
constexpr char32_t kGlyphSortAscending = 0xF1FD;
constexpr char32_t kGlyphSortDescending = 0xF1F5;
// Free space right of a cell's content. naturalWidth adds it, while painting and layoutSections
// subtract it, so all three have to use the same value.
constexpr double kRightPadding = 6;
constexpr double kMarkSize = 12;
constexpr double kMarkGap = 3;
// Longest gap, inclusive, between two presses on one row that handlePress still takes as a double
// press.
constexpr quint64 kDoublePressMs = 300;

// Data rows are the ones that get action cells and react to presses; group and note rows do
// neither.
bool isData(QkRowKind k) { return k == QkRowKind::position || k == QkRowKind::order; }

QkTextStyle headerStyle(bool sorted) { return kit::ui(11.5, sorted ? 600 : 500); }

// Used both to measure a column and to paint it. If the two styles differed, texts would no longer
// fit the widths computed for them.
QkTextStyle cellStyle(const QkColumn& c) {
  if (c.numeric) return QkText::num(11.5);
  return kit::ui(12, c.strong ? 600 : 400);
}

// Null for a text cell and also for a row with fewer cells than columns, so callers can loop over
// every column without checking the row's length.
QWidget* widgetOf(const QkTableRow& row, int column) {
  if (column >= row.cells.size()) return nullptr;
  if (auto* w = std::get_if<QWidget*>(&row.cells[column])) return *w;
  return nullptr;
}

}  // namespace

namespace toolbox_detail {

// The pressable title and sort mark of one header cell.
class SortHeader : public QkPressable {
 public:
  // The mark child paints nothing itself: it holds the rectangle in which paintEvent draws the
  // sort icon, and lets presses through to the header.
  SortHeader(QkToolboxTable* table, int index, QWidget* parent)
      : QkPressable(parent), _table(table), _index(index) {
    setObjectName(QStringLiteral("sort-header-%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    _mark = new QWidget(this);
    _mark->setObjectName(QStringLiteral("sort-mark-%1").arg(index));
    _mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Takes the new title, direction and spoken label. The label is handled before the early return
  // because it can change while title and direction stay the same.
  void set(const QString& title, std::optional<QkSortDirection> dir, const QString& label) {
    const bool same = _title == title && _dir == dir;
    _title = title;
    _dir = dir;
    if (accessibleName() != label) setAccessibleName(label);
    const QSize s = sizeHint();
    // The size is compared too: after a font change the same title can need a different width, and
    // the mark then has to move.
    if (same && s == size()) return;
    resize(s);
    _mark->setGeometry(s.width() - int(kMarkSize), (s.height() - int(kMarkSize)) / 2,
                       int(kMarkSize), int(kMarkSize));
    update();
  }
  QSize sizeHint() const override {
    // Measured at the sorted (wider) weight so sorting never moves columns.
    const double w = (_table ? _table->titleWidth(_title) : headerStyle(true).width(_title)) + kMarkGap + kMarkSize;
    // Rounded up so the text is not cut: a title 41.2 px wide gives 41.2 + 3 + 12 = 56.2, so the
    // header is 57 px wide.
    return {int(std::ceil(w)), int(std::ceil(std::max(kMarkSize, headerStyle(true).lineHeight())))};
  }
  std::optional<QkSortDirection> direction() const { return _dir; }
  char32_t markGlyph() const {
    if (!_dir) return kGlyphSortNone;
    return *_dir == QkSortDirection::ascending ? kGlyphSortAscending : kGlyphSortDescending;
  }

 protected:
  // Reports just the column. The mark changes when the owner answers with new fields and rebuild
  // passes the direction to set.
  void onTap() override {
    if (!_table) return;
    const auto onSort = _table->fields().onSort;  // the owner may hand in new fields
    if (onSort) onSort(_index);
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool sorted = _dir.has_value();
    const QkTextStyle s = headerStyle(sorted);
    s.drawIn(p, QRectF(0, 0, width() - kMarkGap - kMarkSize, height()), _title,
             t.color(sorted ? QkColorRole::textPrimary : QkColorRole::textSecondary), Qt::AlignLeft);
    QColor mark = t.color(sorted ? QkColorRole::accentText : QkColorRole::textSecondary);
    // Scales the colour's own alpha instead of replacing it, so a role that is already translucent
    // stays proportionally fainter.
    if (!sorted) mark.setAlphaF(mark.alphaF() * 0.55);
    qkDrawIcon(p, QRectF(_mark->geometry()), markGlyph(), kMarkSize, mark);
  }

 private:
  QPointer<QkToolboxTable> _table;
  int _index;
  QString _title;
  std::optional<QkSortDirection> _dir;
  QWidget* _mark;
};

// The action buttons of one row, kept by row key across rebuilds.
class ActionCell : public QWidget {
 public:
  ActionCell(QkToolboxTable* table, QWidget* parent) : QWidget(parent), _table(table) {
    setObjectName(QStringLiteral("row-actions"));
    _modify = new QkIconButton(kGlyphModify, {}, this);
    _modify->setObjectName(QStringLiteral("row-action-modify"));
    _reverse = new QkIconButton(kGlyphReverse, {}, this);
    _reverse->setObjectName(QStringLiteral("row-action-reverse"));
    _gap = new QWidget(this);
    _gap->setObjectName(QStringLiteral("row-action-gap"));
    _gap->setAttribute(Qt::WA_TransparentForMouseEvents);
    _close = new QkIconButton(QkGlyph::close, {}, this);
    _close->setObjectName(QStringLiteral("row-action-close"));
    _close->setBoxed(true);
    for (QkIconButton* b : {_modify, _reverse, _close}) b->setIconSize(13);
  }

  // Picks one of three looks. A closing row hides its buttons and shows a text; a row with its own
  // actionButton shows just that; otherwise close is shown, joined by modify on an active row and
  // reverse on an active position, each if it has a handler. A focused order with onModify thus
  // shows modify, the gap and close.
  void set(const QkTableRow& row) {
    _key = row.key;
    const QkTableLabels& labels = _table->fields().labels;
    const bool dense = _table->fields().dense;
    _closing = row.state == QkTableRowState::closing;
    _closingText = labels.closing;
    // The cell takes over the custom button, so a replaced one is deleted here. The comparison
    // keeps a button that is handed in again from being deleted while still in use.
    if (_custom && _custom != row.actionButton) _custom->deleteLater();
    _custom = row.actionButton;
    if (_custom) _custom->setParent(this);
    const bool active = row.state == QkTableRowState::hover ||
                        row.state == QkTableRowState::focused ||
                        row.state == QkTableRowState::selected;
    const bool position = row.kind == QkRowKind::position;
    const bool showModify = !_closing && !_custom && active && bool(row.onModify);
    const bool showReverse = !_closing && !_custom && active && position && bool(row.onReverse);
    // Hidden buttons are configured as well, so none keeps a handler or label from the row data it
    // had before.
    configure(_modify, labels.modify, row.onModify, dense);
    configure(_reverse, labels.reverse, row.onReverse, dense);
    configure(_close, position ? labels.closePosition : labels.deleteOrder, row.onClose, dense);
    const bool focused = row.state == QkTableRowState::focused;
    // On the focused row the key cap takes the place of the caption; actionButtonsWidth measures
    // the same two forms.
    _close->setText(focused ? QString() : (position ? labels.close : labels.deleteLabel));
    _close->setKeyCap(focused ? labels.deleteKey : QString());
    _modify->setVisible(showModify);
    _reverse->setVisible(showReverse);
    _gap->setVisible(showModify || showReverse);
    _close->setVisible(!_closing && !_custom);
    if (_custom) _custom->setVisible(!_closing);
    layoutButtons();
    update();
  }

  // Places the visible buttons from right to left, starting 8 px inside the edge. In a cell 120
  // wide with a 50 px close and 24 px for each of the others, close starts at 62, the gap at 58,
  // reverse at 34 and modify at 10. isVisibleTo is asked instead of isVisible because the cell
  // itself may not be on screen yet.
  void layoutButtons() {
    double x = width() - 8;
    auto place = [&](QWidget* w, double gapAfter) {
      if (!w || !w->isVisibleTo(this)) return;
      const QSize s = w->sizeHint();
      x -= s.width();
      w->setGeometry(int(std::round(x)), (height() - s.height()) / 2, s.width(), s.height());
      x -= gapAfter;
    };
    if (_custom) {
      place(_custom, 0);
      return;
    }
    place(_close, 0);
    if (_gap->isVisibleTo(this)) {
      x -= 4;
      _gap->setGeometry(int(std::round(x)), 0, 4, height());
    }
    place(_reverse, 0);
    place(_modify, 0);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutButtons(); }
  // Paints just the closing text, with the same 8 px right margin as the buttons; measure reserves
  // that text's width plus 8.
  void paintEvent(QPaintEvent*) override {
    if (!_closing) return;
    QPainter p(this);
    kit::ui(12, 600)
        .drawIn(p, QRectF(0, 0, width() - 8, height()), _closingText,
                QkStyleContext::qk(this).color(QkColorRole::textPrimary), Qt::AlignRight);
  }

 private:
  static void configure(QkIconButton* b, const QString& label, std::function<void()> action,
                        bool dense) {
    b->setSemanticLabel(label);
    b->setOnPressed(std::move(action));
    b->setDense(dense);
  }

 public:
  // The row the buttons act on, for assistive technology: "Close position"
  // then which position.
  void describe(const QString& row) {
    // layoutSections calls this on each pass while assistive technology is active, so descriptions
    // that did not change are left alone.
    for (QkIconButton* b : {_modify, _reverse, _close})
      if (b->accessibleDescription() != row) b->setAccessibleDescription(row);
    if (_custom && _custom->accessibleDescription() != row) _custom->setAccessibleDescription(row);
  }

 private:
  QkToolboxTable* _table;
  QkIconButton* _modify;
  QkIconButton* _reverse;
  QWidget* _gap;
  QkIconButton* _close;
  QPointer<QkIconButton> _custom;
  bool _closing = false;
  QString _closingText;
  QString _key;

 public:
  const QString& key() const { return _key; }
};

// One of the side-by-side tables: columns [from, to) and maybe the actions.
class Section : public QWidget {
 public:
  // Draws texts only; the fills and lines belong to the table behind it. Mouse tracking makes move
  // events arrive with no button held, which the table needs for hover.
  Section(QkToolboxTable* table, QWidget* parent) : QWidget(parent), _table(table) {
    setObjectName(QStringLiteral("toolbox-section"));
    setAutoFillBackground(false);
    setMouseTracking(true);
  }
  // Only stores the range. The caller has to run layoutSections afterwards, as rebuild does, to
  // give the columns their places.
  void setColumns(int from, int to, bool actions) {
    _from = from;
    _to = to;
    _actions = actions;
  }
  int from() const { return _from; }
  int to() const { return _to; }
  bool hasActions() const { return _actions; }
  // Left edge of column i within the section.
  double columnX(int i) const {
    double x = 0;
    const QList<double>& w = _table->_widths;
    for (int c = _from; c < i && c < w.size(); ++c) x += w[c];
    return x;
  }
  double actionsX() const { return columnX(_to); }
  // Uses the measured widths, not the spread ones in _widths, so the hint does not grow with the
  // space the table happens to have.
  double naturalWidth() const {
    double w = 0;
    for (int c = _from; c < _to; ++c) w += _table->_natural.value(c);
    return w + (_actions ? _table->_actionWidth : 0);
  }
  QSize sizeHint() const override {
    return {int(std::ceil(naturalWidth())), _table->sizeHint().height()};
  }

 protected:
  // Draws just the cells that touch the dirty rectangle. Row tops are used unshifted, which relies
  // on the section's top lining up with the table's. QRect::bottom is the last pixel inside, hence
  // the + 1 for an exclusive end.
  void paintEvent(QPaintEvent* e) override {
    const QkToolboxTableFields& f = _table->_f;
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor text = t.color(QkColorRole::textPrimary);
    const auto [first, last] = _table->rowsBetween(e->rect().top(), e->rect().bottom() + 1);
    for (int c = _from; c < _to; ++c) {
      const QkColumn& col = f.columns[c];
      const QkTextStyle style = cellStyle(col);
      const double x = columnX(c);
      const double w = _table->_widths.value(c);
      const double left = _table->leftPadding(c);
      for (int r = first; r < last; ++r) {
        const QString s = _table->textAt(r, c);
        // Component cells also come back as empty text from textAt; their widgets paint
        // themselves.
        if (s.isEmpty()) continue;
        const QRectF cell(x + left, _table->rowTop(r), w - left - kRightPadding,
                          _table->heightOf(f.rows[r].kind));
        if (!e->rect().intersects(cell.toAlignedRect())) continue;
        style.drawIn(p, cell, s, text, col.numeric ? Qt::AlignRight : Qt::AlignLeft);
      }
    }
  }

 private:
  QkToolboxTable* _table;
  int _from = 0;
  int _to = 0;
  bool _actions = false;
};

// Draws the focus frames above the sections and their widgets. It covers the whole table, so it
// has to let mouse events through, and layoutSections has to raise it again after new sections are
// made.
class FocusOverlay : public QWidget {
 public:
  explicit FocusOverlay(QkToolboxTable* table) : QWidget(table), _table(table) {
    setObjectName(QStringLiteral("toolbox-focus"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor c = QkStyleContext::qk(this).color(QkColorRole::accentText);
    for (const QRectF& r : _table->focusFrames()) {
      // 2 px sides inside the frame's rectangle.
      p.fillRect(QRectF(r.left(), r.top(), r.width(), 2), c);
      p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2), c);
      p.fillRect(QRectF(r.left(), r.top(), 2, r.height()), c);
      p.fillRect(QRectF(r.right() - 2, r.top(), 2, r.height()), c);
    }
  }

 private:
  QkToolboxTable* _table;
};

}  // namespace toolbox_detail

using namespace toolbox_detail;

namespace {

// The table for assistive technology: its header and buttons as they are,
// and every painted row a node of its own: a position or an order is a list
// item named by its figures (selected, focused as the owner marks it, and
// activated as a double press does), a group row a heading, a note a text.
QAccessibleInterface* tableAccessible(QkToolboxTable* table) {
  // The callbacks are kept by the accessible object and may be called after the table is gone, so
  // each goes through this guarded pointer. They read the fields at call time and therefore follow
  // later updates without being made again.
  QPointer<QkToolboxTable> guard(table);
  QkPaintedParts parts;
  parts.count = [guard] { return guard ? int(guard->fields().rows.size()) : 0; };
  parts.part = [guard](int i) {
    QkPaintedPart part;
    if (!guard || i >= guard->fields().rows.size()) return part;
    const QkTableRow& row = guard->fields().rows[i];
    part.name = guard->rowLabel(i);
    part.rect = QRect(0, int(guard->rowTop(i)), guard->width(), int(guard->heightOf(row.kind)));
    switch (row.kind) {
      case QkRowKind::group: part.role = QAccessible::Heading; break;
      case QkRowKind::note: part.role = QAccessible::StaticText; break;
      default: {
        part.role = QAccessible::ListItem;
        part.state.selectable = true;
        part.state.focusable = true;
        // The focused row counts as selected as well, since a row has a single state and cannot
        // carry both.
        part.state.selected = row.state == QkTableRowState::selected || row.state == QkTableRowState::focused;
        part.state.focused = row.state == QkTableRowState::focused;
        part.state.busy = row.state == QkTableRowState::closing;
        // A press action is offered only while the owner has a handler, and the handler is looked
        // up again when it runs because the fields may have changed in between.
        if (guard->fields().onActivate)
          part.press = [guard, i] {
            if (guard && guard->fields().onActivate) guard->fields().onActivate(i);
          };
      }
    }
    return part;
  };
  return new QkPaintedPartsAccessible(table, QAccessible::List, std::move(parts));
}

// Returning null for other objects lets Qt go on to its other accessibility factories.
QAccessibleInterface* tableFactory(const QString&, QObject* object) {
  if (auto* table = qobject_cast<QkToolboxTable*>(object)) return tableAccessible(table);
  return nullptr;
}

}  // namespace

QkToolboxTable::QkToolboxTable(QWidget* parent) : QWidget(parent) {
  // The static initializer installs the factory with the first table created; later tables skip
  // it.
  static const bool accessible = (QAccessible::installFactory(tableFactory), true);
  (void)accessible;
  setObjectName(QStringLiteral("toolbox-table"));
  setMouseTracking(true);
  // The height follows from the rows through sizeHint, so layouts may stretch the table sideways
  // but not in height.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _overlay = new FocusOverlay(this);
  _actionCells = std::make_unique<QkKeyedRows<QkTableRow, ActionCell>>(
      static_cast<QWidget*>(this), [this](const QkTableRow& row, QWidget* parent) {
        auto* cell = new ActionCell(this, parent);
        cell->set(row);
        return cell;
      });
  // Mouse events go to the section, button or component under the pointer, not to the table.
  // Filtering at the application lets the table see them all, at the price of seeing every other
  // event too, which eventFilter sorts out first.
  qApp->installEventFilter(this);
  // Cached widths depend on the fonts of the old theme, so they are dropped here and fill again as
  // they are asked for.
  qkOnThemeChange(this, [this] {
    _buttonWidths.clear();
    _textWidths.clear();
    _titleWidths.widths.clear();
    for (QWidget* h : _headers) h->update();
    update();
  });
}

// Runs before the members are destroyed, so no event is filtered by a half-destroyed table.
QkToolboxTable::~QkToolboxTable() { qApp->removeEventFilter(this); }

// Replaces everything. _tops gets one entry more than there are rows: a header of 28 and rows of
// 24, 24 and 20 give 28, 52, 76 and 96, where entry r is the top of row r and the last entry is
// the bottom of the table.
void QkToolboxTable::setFields(QkToolboxTableFields fields) {
  _f = std::move(fields);
  // Cached texts are keyed by row index, which means nothing once the rows are replaced.
  _cells.clear();
  const int n = int(_f.rows.size());
  _tops.resize(size_t(n) + 1);
  _tops[0] = headerHeight();
  _hasComponents = false;
  // noteRow only adds to these counts, so they have to start from zero before the loop.
  _positionRows = _orderRows = 0;
  _wideActionRows.clear();
  for (int r = 0; r < n; ++r) {
    const QkTableRow& row = _f.rows[r];
    _tops[size_t(r) + 1] = _tops[size_t(r)] + heightOf(row.kind);
    for (const QkTableCell& c : row.cells)
      if (std::holds_alternative<QWidget*>(c)) _hasComponents = true;
    noteRow(r);
  }
  rebuild();
  announceFocusedRow();
}

// Counts the row by kind and remembers whether its action area needs measuring on its own. It does
// not undo an earlier count, so a caller replacing a row has to subtract the old kind first.
void QkToolboxTable::noteRow(int i) {
  const QkTableRow& row = _f.rows[i];
  _positionRows += row.kind == QkRowKind::position;
  _orderRows += row.kind == QkRowKind::order;
  if (isData(row.kind) && (row.actionButton || row.state == QkTableRowState::closing)) _wideActionRows.insert(i);
  else _wideActionRows.erase(i);
}

// Replaces single rows in place; the number of rows stays as it is and indexes outside it are
// skipped. Rows listed in texts keep their data and only lose their cached cells, so cellsOf is
// asked again for them.
void QkToolboxTable::updateRows(QList<std::pair<int, QkTableRow>> entries, const QList<int>& texts) {
  const int n = int(_f.rows.size());
  bool heights = false;
  for (auto& [i, row] : entries) {
    if (i < 0 || i >= n) continue;
    if (heightOf(row.kind) != heightOf(_f.rows[i].kind)) heights = true;
    for (const QkTableCell& c : row.cells)
      if (std::holds_alternative<QWidget*>(c)) _hasComponents = true;
    _cells.remove(i);
    // Has to come before the row is overwritten, while its old kind can still be read.
    _positionRows -= _f.rows[i].kind == QkRowKind::position;
    _orderRows -= _f.rows[i].kind == QkRowKind::order;
    _f.rows[i] = std::move(row);
    noteRow(i);
  }
  for (int i : texts) _cells.remove(i);
  // The running sums are redone only when some row's height changed, since each top depends on all
  // the rows above it.
  if (heights)
    for (int r = 0; r < n; ++r) _tops[size_t(r) + 1] = _tops[size_t(r)] + heightOf(_f.rows[r].kind);
  rebuild();
  announceFocusedRow();
}

// Also accepts the row count itself, which yields the bottom of the last row; layout and sizeHint
// use that as the table's height.
double QkToolboxTable::rowTop(int i) const {
  if (_tops.empty()) return headerHeight();
  return _tops[size_t(std::clamp(i, 0, int(_tops.size()) - 1))];
}

// Searches the sorted tops for the last one not above y. With tops 28, 52, 76 and 96, y = 52 finds
// row 1, as a boundary belongs to the row below it; y = 10 lies in the header and y = 96 past the
// end, so both give none.
std::optional<int> QkToolboxTable::rowAt(double y) const {
  if (y < headerHeight() || _tops.empty()) return std::nullopt;
  const int r = int(std::upper_bound(_tops.begin(), _tops.end(), y) - _tops.begin()) - 1;
  if (r < 0 || r >= _f.rows.size()) return std::nullopt;
  return r;
}

// Returns a half-open range. With tops 28, 52, 76 and 96, the span 60 to 76 gives {1, 2}: row 2
// starts exactly at the end and is left out. A span inside the header gives an empty range.
std::pair<int, int> QkToolboxTable::rowsBetween(double top, double bottom) const {
  const int n = int(_f.rows.size());
  if (_tops.empty() || n == 0) return {0, 0};
  const int first = std::clamp(int(std::upper_bound(_tops.begin(), _tops.end(), top) - _tops.begin()) - 1, 0, n);
  const int last = std::clamp(int(std::lower_bound(_tops.begin(), _tops.end(), bottom) - _tops.begin()), first, n);
  return {first, last};
}

// Computes the rows worth keeping live and, as a side effect, finds the viewport that eventFilter
// and followView rely on. The search starts afresh each time because the table may have been given
// another parent. Outside a scroll area every row is live.
std::pair<int, int> QkToolboxTable::rowsInView() {
  _viewport = nullptr;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
    if (area && area->viewport() == w) {
      _viewport = w;
      break;
    }
  }
  if (!_viewport) return {0, int(_f.rows.size())};
  // A few rows either side, so a short scroll finds its rows ready.
  const double margin = 8 * _f.rowHeight;
  // The viewport's top edge in table coordinates. With rows of 24 the margin is 192, so a 300 px
  // viewport scrolled down by 500 covers 308 to 992.
  const double top = mapFrom(_viewport, QPoint(0, 0)).y();
  return rowsBetween(top - margin, top + _viewport->height() + margin);
}

// Rebuilds only when the live range has changed, so small scroll steps within the margin cost no
// more than the range check.
void QkToolboxTable::followView() {
  if (!_viewport) return;
  if (rowsInView() != _live) rebuild();
}

// Cells given with the row win; otherwise the owner's cellsOf supplies them once per row, and the
// result is cached until setFields or updateRows drops it.
QList<QkTableCell> QkToolboxTable::cellsAt(int row) const {
  if (row < 0 || row >= _f.rows.size()) return {};
  const QkTableRow& r = _f.rows[row];
  if (!r.cells.isEmpty() || !_f.cellsOf) return r.cells;
  if (const auto it = _cells.constFind(row); it != _cells.constEnd()) return *it;
  // Runs from a copy, so the function stays alive even if the callback replaces the fields.
  const auto cellsOf = _f.cellsOf;
  QList<QkTableCell> cells = cellsOf(row);
  // Texts only: a widget made for one look has no owner to keep it.
  for (QkTableCell& c : cells)
    if (std::holds_alternative<QWidget*>(c)) c = QString();
  _cells.insert(row, cells);
  return cells;
}

// Joins the non-empty cells into one spoken line: columns Symbol and Volume with cells EURUSD and
// 0.10 give "Symbol EURUSD, Volume 0.10". A component cell contributes its accessible name.
QString QkToolboxTable::rowLabel(int row) const {
  if (row < 0 || row >= _f.rows.size()) return {};
  const QkTableRow& r = _f.rows[row];
  const QList<QkTableCell> cells = (!r.cells.isEmpty() || !_f.cellsOf) ? r.cells : cellsAt(row);
  QStringList parts;
  for (int c = 0; c < cells.size(); ++c) {
    QString value;
    if (auto* s = std::get_if<QString>(&cells[c])) value = *s;
    else if (QWidget* w = std::get<QWidget*>(cells[c])) value = w->accessibleName();
    if (value.isEmpty()) continue;
    // Group and note rows are one text; data rows name each figure by its column.
    const QString title = isData(r.kind) && c < _f.columns.size() ? _f.columns[c].title : QString();
    parts << (title.isEmpty() ? value : title + QLatin1Char(' ') + value);
  }
  return parts.join(QStringLiteral(", "));
}

// Announces the first focused row when its key differs from the last one announced. Comparing
// keys, not indexes, keeps a row quiet when sorting merely moves it. With no focus the key becomes
// empty, so a row that regains focus is announced again.
void QkToolboxTable::announceFocusedRow() {
  int focused = -1;
  for (int r = 0; r < _f.rows.size() && focused < 0; ++r)
    if (_f.rows[r].state == QkTableRowState::focused) focused = r;
  const QString key = focused >= 0 ? _f.rows[focused].key : QString();
  if (key == _announcedFocus) return;
  _announcedFocus = key;
  if (focused >= 0) qkAnnouncePartFocus(this, focused);
}

QString QkToolboxTable::textAt(int row, int column) const {
  if (row < 0 || row >= _f.rows.size()) return {};
  const QkTableRow& r = _f.rows[row];
  const QList<QkTableCell> cells = (!r.cells.isEmpty() || !_f.cellsOf) ? r.cells : cellsAt(row);
  if (column >= cells.size()) return {};
  if (auto* s = std::get_if<QString>(&cells[column])) return *s;
  return {};
}

// Two numeric columns side by side get a wider gap to keep their figures apart. Measuring,
// painting and layout all call this, so they agree on where the content starts.
double QkToolboxTable::leftPadding(int column) const {
  const QkColumn& c = _f.columns[column];
  if (c.numeric && column > 0 && _f.columns[column - 1].numeric) return 16;
  return c.strong ? 10 : 6;
}

// Title widths are cached for a single font; a different one empties the cache. SortHeader uses
// the same value for its size, so header and column fit each other.
double QkToolboxTable::titleWidth(const QString& title) const {
  const QkTextStyle style = headerStyle(true);
  if (_titleWidths.font != style.font) {
    _titleWidths.font = style.font;
    _titleWidths.widths.clear();
  }
  auto it = _titleWidths.widths.constFind(title);
  if (it == _titleWidths.widths.constEnd()) it = _titleWidths.widths.insert(title, style.width(title));
  return *it;
}

// The width a column wants: the largest of its title with sort mark, its live texts and its
// components, plus padding. A title of 40 and a widest text of 72 with 6 px padding on both sides
// give max(55, 72) + 12 = 84.
double QkToolboxTable::naturalWidth(int column) const {
  const QkColumn& col = _f.columns[column];
  const double pad = leftPadding(column) + kRightPadding;
  double w = titleWidth(col.title) + kMarkGap + kMarkSize;
  const QkTextStyle style = cellStyle(col);
  if (_textWidths.size() <= column) _textWidths.resize(column + 1);
  TextWidths& seen = _textWidths[column];
  // The cap keeps changing figures from growing the cache without end; the texts still in use are
  // simply measured again.
  if (seen.font != style.font || seen.widths.size() > 4096) {
    seen.font = style.font;
    seen.widths.clear();
  }
  std::optional<QFontMetricsF> metrics;
  // Texts of the live rows; component cells wherever they are.
  for (int r = _live.first; r < _live.second; ++r) {
    if (widgetOf(_f.rows[r], column)) continue;
    const QString text = textAt(r, column);
    if (text.isEmpty()) continue;
    auto it = seen.widths.constFind(text);
    if (it == seen.widths.constEnd()) {
      // Built on the first cache miss only, so a pass in which all texts are known creates no
      // metrics.
      if (!metrics) metrics.emplace(style.font);
      it = seen.widths.insert(text, metrics->horizontalAdvance(text));
    }
    w = std::max(w, *it);
  }
  if (_hasComponents)
    for (const QkTableRow& row : _f.rows)
      if (QWidget* cw = widgetOf(row, column)) w = std::max(w, double(cw->sizeHint().width()));
  return std::max(1.0, w + pad);
}

// Adds up the same parts that layoutButtons places: margins of 6 and 8, the 4 px gap, and the
// buttons. Modify is counted even if a row has no handler for it, so the column's width does not
// depend on handlers.
double QkToolboxTable::actionButtonsWidth(QkRowKind kind, QkTableRowState state) const {
  // The widest form of the standard buttons for that kind and state.
  const bool active = state == QkTableRowState::focused || state == QkTableRowState::hover ||
                      state == QkTableRowState::selected;
  auto button = [&](char32_t g, const QString& text, const QString& cap, bool boxed) {
    const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(uint(g)).arg(text, cap).arg(boxed).arg(_f.dense);
    if (const auto it = _buttonWidths.constFind(key); it != _buttonWidths.constEnd()) return *it;
    // A throwaway button gives the size hint, so it needs the settings ActionCell uses. The result
    // is cached under everything that varies here: glyph, text, key cap, boxed and dense.
    QkIconButton b(g, {});
    b.setIconSize(13);
    b.setDense(_f.dense);
    b.setBoxed(boxed);
    b.setText(text);
    b.setKeyCap(cap);
    const double w = b.sizeHint().width();
    _buttonWidths.insert(key, w);
    return w;
  };
  double w = 6 + 8;
  if (active) {
    w += button(kGlyphModify, {}, {}, false);
    if (kind == QkRowKind::position) w += button(kGlyphReverse, {}, {}, false);
    w += 4;
  }
  const bool focused = state == QkTableRowState::focused;
  const QString text =
      focused ? QString() : (kind == QkRowKind::position ? _f.labels.close : _f.labels.deleteLabel);
  w += button(QkGlyph::close, text, focused ? _f.labels.deleteKey : QString(), true);
  return w;
}

// Sets _natural and _actionWidth, reading _live, so rowsInView has to run first.
void QkToolboxTable::measure() {
  _natural.clear();
  const bool whole = _live.first == 0 && _live.second == _f.rows.size();
  QStringList titles;
  for (const QkColumn& c : _f.columns) titles << c.title;
  // With part of the rows live, columns keep the widest value seen so far, or they would jump
  // while scrolling: a column at 84 stays there when the new rows need just 70. The memory is
  // cleared when all rows are measured or the titles change.
  if (whole || titles != _widestTitles) _widest.clear();
  _widestTitles = titles;
  for (int c = 0; c < _f.columns.size(); ++c) {
    double w = naturalWidth(c);
    if (!whole) w = std::max(w, _widest.value(c));
    _natural << w;
  }
  _widest = _natural;
  _actionWidth = 0;
  for (QkRowKind kind : {QkRowKind::position, QkRowKind::order}) {
    const bool present = (kind == QkRowKind::position ? _positionRows : _orderRows) > 0;
    if (!present) continue;
    // Both forms are measured whatever state the rows are in, so moving the focus from row to row
    // leaves the column's width alone.
    for (QkTableRowState s : {QkTableRowState::focused, QkTableRowState::rest})
      _actionWidth = std::max(_actionWidth, actionButtonsWidth(kind, s));
  }
  // Custom buttons and the closing text have widths of their own, so just these rows are looked at
  // one by one.
  for (int i : _wideActionRows) {
    const QkTableRow& r = _f.rows[i];
    if (r.actionButton) _actionWidth = std::max(_actionWidth, 6.0 + r.actionButton->sizeHint().width() + 8);
    if (r.state == QkTableRowState::closing)
      _actionWidth = std::max(_actionWidth, kit::ui(12, 600).width(_f.labels.closing) + 8);
  }
  _actionWidth = std::ceil(_actionWidth);
}

// Qt does not pass mouse tracking on to children. Without it, moves over a cell's widgets would
// send no events and the hover row would lag behind.
void QkToolboxTable::adopt(QWidget* w) {
  w->setMouseTracking(true);
  for (QWidget* c : w->findChildren<QWidget*>()) c->setMouseTracking(true);
}

// Brings the child widgets in line with the fields. The order matters: the live range feeds the
// measuring, sections must exist before headers and cells get them as parents, and placement comes
// last because it needs all of them.
void QkToolboxTable::rebuild() {
  _live = rowsInView();
  measure();
  const bool pin = pinned();
  // Sections: one table, or three side by side.
  if (pin && !_left) {
    // Deleted later, not at once: the old section may still be the parent of component widgets and
    // action cells, which the steps below move to the new sections.
    if (_single) _single->deleteLater();
    _single = nullptr;
    _left = new Section(this, this);
    _right = new Section(this, this);
    _middle = new QkScrollEdgeFades(Qt::Horizontal, QStringLiteral("toolbox"), this);
    _center = new Section(this, nullptr);
    _middle->setContent(_center);
    // The section's size is set by layoutSections; a resizable content widget would be stretched
    // by the scroll area instead.
    _middle->controller()->setWidgetResizable(false);
    for (QWidget* w : {static_cast<QWidget*>(_left), static_cast<QWidget*>(_right),
                       static_cast<QWidget*>(_middle)})
      w->show();
    connect(_middle->controller()->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { update(); });
  } else if (!pin && !_single) {
    for (QWidget* w : {static_cast<QWidget*>(_left), static_cast<QWidget*>(_right),
                       static_cast<QWidget*>(_middle)})
      if (w) w->deleteLater();
    _left = _right = _center = nullptr;
    _middle = nullptr;
    _single = new Section(this, this);
    _single->show();
  }
  const int n = int(_f.columns.size());
  if (pin) {
    // Half-open ranges: six columns split into [0, 1), [1, 5) and [5, 6), with the actions
    // following the last one.
    _left->setColumns(0, 1, false);
    _center->setColumns(1, n - 1, false);
    _right->setColumns(n - 1, n, true);
  } else {
    _single->setColumns(0, n, true);
  }
  auto sectionOf = [&](int column) -> Section* {
    if (!pin) return _single;
    if (column == 0) return _left;
    if (column == n - 1) return _right;
    return _center;
  };
  Section* actions = pin ? _right : _single;

  // Header cells, reused by index.
  while (_headers.size() > n) _headers.takeLast()->deleteLater();
  // A header is reused if it already sits in the right section, otherwise made anew. The old one
  // is deleted later because a tap on it can lead here, through onSort and setFields, while its
  // own handler is still running.
  for (int i = 0; i < n; ++i) {
    Section* s = sectionOf(i);
    auto* h = i < _headers.size() ? static_cast<SortHeader*>(_headers[i]) : nullptr;
    if (!h || h->parentWidget() != s) {
      if (h) h->deleteLater();
      h = new SortHeader(this, i, s);
      if (i < _headers.size()) _headers[i] = h;
      else _headers << h;
    }
    const std::optional<QkSortDirection> dir =
        (_f.sort && _f.sort->column == i) ? std::optional(_f.sort->direction) : std::nullopt;
    const QString label = _f.sortLabel ? _f.sortLabel(_f.columns[i].title, dir) : _f.columns[i].title;
    h->set(_f.columns[i].title, dir, label);
    h->show();
  }

  // Component cells: taken over; those no longer given go.
  QList<QPointer<QWidget>> kept;
  if (_hasComponents)
    for (const QkTableRow& row : _f.rows)
      for (int c = 0; c < n; ++c)
        if (QWidget* w = widgetOf(row, c)) {
          // The parent is set only when it differs, since setParent hides a widget in Qt; show
          // then makes a moved one visible again.
          if (w->parentWidget() != sectionOf(c)) w->setParent(sectionOf(c));
          w->show();
          adopt(w);
          kept << w;
        }
  // The table owns component widgets once they are given, so one missing from the new rows is
  // deleted. The guarded pointers skip widgets already destroyed elsewhere.
  for (const QPointer<QWidget>& old : _components)
    if (old && !kept.contains(old)) old->deleteLater();
  _components = kept;

  // Action cells, by row key, for the live rows: the same cell for a key as
  // long as it is live, moved along when the table changes between its two
  // forms. An engaged cell of a listed row out of view stays (the keyed
  // rows keep it).
  _actionCells->reparent(actions);
  QList<QkTableRow> data;
  for (int r = _live.first; r < _live.second; ++r)
    if (isData(_f.rows[r].kind)) data << _f.rows[r];
  // The second function finds a row by key among all rows, not just the live ones, so a kept cell
  // can still reach its data; it gives nothing once the key is no longer listed.
  _actionCells->setItems(data, [](const QkTableRow& r) { return r.key; },
                         [this](const QString& key) -> std::optional<QkTableRow> {
                           for (const QkTableRow& row : std::as_const(_f.rows))
                             if (row.key == key && isData(row.kind)) return row;
                           return std::nullopt;
                         });
  for (ActionCell* cell : _actionCells->rows()) {
    adopt(cell);
    cell->show();
  }
  updateGeometry();
  layoutSections();
  update();
}

// Places everything from the widths of the last measure call without measuring again, so it can
// run on each resize.
void QkToolboxTable::layoutSections() {
  const int n = int(_f.columns.size());
  const double h = rowTop(int(_f.rows.size()));
  const double width = this->width();
  // Shares spare room in proportion to the measured widths: columns of 60 and 40 in 150 px become
  // 90 and 60. If room is short, the spare is zero and the columns keep their measured widths.
  auto spread = [&](int from, int to, double avail) {
    double sum = 0;
    for (int c = from; c < to; ++c) sum += _natural.value(c);
    const double spare = std::max(0.0, avail - sum);
    for (int c = from; c < to; ++c)
      _widths[c] = _natural[c] + (sum > 0 ? spare * _natural[c] / sum : 0);
  };
  _widths = _natural;
  Section* actions = nullptr;
  if (pinned()) {
    // The pinned sides are rounded up to whole pixels and the last column absorbs the rest: 70.4
    // plus actions of 96 gives a side of 167 and a column of 71.
    const double lw = std::ceil(_natural[0]);
    const double rw = std::ceil(_natural[n - 1] + _actionWidth);
    _widths[0] = lw;
    _widths[n - 1] = rw - _actionWidth;
    const double mid = std::max(0.0, width - lw - rw);
    spread(1, n - 1, mid);
    double cw = 0;
    for (int c = 1; c < n - 1; ++c) cw += _widths[c];
    // A sideways scroll bar takes a band of its own under the rows.
    const bool sideways = std::ceil(cw) > int(mid);
    // The scroll bar's band changes the table's height, so the parent layout is told, but only
    // when the need for it flips and not on each resize.
    if (sideways != _sideways) {
      _sideways = sideways;
      updateGeometry();
    }
    _left->setGeometry(0, 0, int(lw), int(std::ceil(h)));
    _middle->setGeometry(int(lw), 0, int(mid), int(std::ceil(h + sidewaysBand())));
    _center->resize(int(std::ceil(cw)), int(std::ceil(h)));
    _right->setGeometry(int(lw + mid), 0, int(rw), int(std::ceil(h)));
    actions = _right;
  } else if (_single) {
    _sideways = false;
    spread(0, n, width - _actionWidth);
    _single->setGeometry(0, 0, int(width), int(std::ceil(h)));
    actions = _single;
  }
  // Headers and component cells inside their columns.
  for (int i = 0; i < _headers.size() && i < n; ++i) {
    auto* hdr = static_cast<SortHeader*>(_headers[i]);
    auto* s = static_cast<Section*>(hdr->parentWidget());
    const double x = s->columnX(i);
    const double left = leftPadding(i);
    const QSize hs = hdr->size();
    const double cellW = _widths[i] - left - kRightPadding;
    // A numeric column's header ends where its right-aligned figures end; other headers start
    // where their texts start.
    const double hx = _f.columns[i].numeric ? x + left + cellW - hs.width() : x + left;
    hdr->move(int(std::round(hx)), int(std::round((headerHeight() - hs.height()) / 2)));
  }
  for (int r = 0; r < _f.rows.size() && _hasComponents; ++r) {
    const QkTableRow& row = _f.rows[r];
    const double top = rowTop(r);
    const double rh = heightOf(row.kind);
    for (int c = 0; c < n; ++c) {
      QWidget* w = widgetOf(row, c);
      if (!w) continue;
      // The cast holds because rebuild has just made a section the parent of each component cell.
      auto* s = static_cast<Section*>(w->parentWidget());
      const double left = leftPadding(c);
      const double cellW = _widths[c] - left - kRightPadding;
      const QSize ws = w->sizeHint();
      // A component wider than its cell is narrowed to it, while its height stays as hinted and is
      // centred in the row.
      const double ww = std::min<double>(ws.width(), cellW);
      const double x = s->columnX(c) + left + (_f.columns[c].numeric ? cellW - ww : 0);
      w->setGeometry(int(std::round(x)), int(std::round(top + (rh - ws.height()) / 2)), int(ww),
                     ws.height());
    }
  }
  // Action cells at their rows: the live ones, then any kept for the focus.
  const QList<ActionCell*> cells = _actionCells->rows();
  int placed = 0;
  // Moves a row's action cell to its row and counts it; rows without a cell are passed over.
  auto place = [&](int r) {
    if (!actions || !isData(_f.rows[r].kind)) return;
    ActionCell* cell = _actionCells->row(_f.rows[r].key);
    if (!cell) return;
    ++placed;
    cell->setGeometry(int(std::round(actions->actionsX())), int(std::round(rowTop(r))), int(_actionWidth),
                      int(std::round(heightOf(_f.rows[r].kind))));
    // Qt sends no resize event when the size stays the same, so the buttons are laid out
    // explicitly.
    cell->layoutButtons();
    // Building the label reads the whole row's cells, so it is done only while assistive
    // technology is listening.
    if (QAccessible::isActive()) cell->describe(rowLabel(r));
  };
  for (int r = _live.first; r < _live.second; ++r) place(r);
  // Fewer placed than existing means some cells belong to rows outside the live range; only then
  // are the remaining rows searched.
  if (placed < cells.size())
    for (int r = 0; r < _f.rows.size(); ++r)
      if (r < _live.first || r >= _live.second) place(r);
  _overlay->setGeometry(rect());
  // Sections created since the last pass would otherwise lie above the overlay and hide the
  // frames.
  _overlay->raise();
  _overlay->update();
  for (QWidget* s : {static_cast<QWidget*>(_single), static_cast<QWidget*>(_left),
                     static_cast<QWidget*>(_center), static_cast<QWidget*>(_right)})
    if (s) s->update();
}

// Null for an index out of range.
QWidget* QkToolboxTable::actionCellOf(int row) const {
  if (row < 0 || row >= _f.rows.size()) return nullptr;
  return _actionCells->row(_f.rows[row].key);
}

// Keeps the frames clear of the divider lines. A row from 52 to 76 gets a frame from 52.5 to 75.5,
// as the lines straddle the row boundaries; a last row ending at 96 stops at 95, because the
// table's bottom line lies fully inside.
QList<QRectF> QkToolboxTable::focusFrames() const {
  QList<QRectF> frames;
  const int last = int(_f.rows.size()) - 1;
  for (int r = 0; r <= last; ++r) {
    if (_f.rows[r].state != QkTableRowState::focused) continue;
    const double top = rowTop(r) + 0.5;
    const double h = heightOf(_f.rows[r].kind) - 0.5 - (r == last ? 1 : 0.5);
    frames << QRectF(1, top, width() - 2, h);
  }
  return frames;
}

QSize QkToolboxTable::sizeHint() const {
  double w = _actionWidth;
  for (double n : _natural) w += n;
  return {int(std::ceil(w)), int(std::ceil(rowTop(int(_f.rows.size())) + sidewaysBand()))};
}

double QkToolboxTable::sidewaysBand() const {
  return _sideways && pinned() ? QkScrollThumb::kThickness + 2 * QkScrollThumb::kMargin : 0;
}

// When pinned, the middle may shrink to nothing, so only the first and last columns and the
// actions count towards the smallest width.
QSize QkToolboxTable::minimumSizeHint() const {
  if (!pinned()) return sizeHint();
  // Pinned: the middle columns scroll, the edges stay.
  const double w = _natural.value(0) + _natural.value(_natural.size() - 1) + _actionWidth;
  return {int(std::ceil(w)), sizeHint().height()};
}

void QkToolboxTable::resizeEvent(QResizeEvent*) { layoutSections(); }

// Scrolling moves the table inside its viewport, so a move is the sign that other rows may have
// come into view.
void QkToolboxTable::moveEvent(QMoveEvent*) { followView(); }

// Looks for the viewport again without followView's early return, since the table may have been
// put into a scroll area after its last rebuild.
void QkToolboxTable::showEvent(QShowEvent*) {
  if (rowsInView() != _live) rebuild();
}

// Paints in layers: surface, row fills, then lines on top, so no fill covers a divider.
void QkToolboxTable::paintEvent(QPaintEvent* e) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  const double w = width();
  const double h = rowTop(int(_f.rows.size()));
  p.fillRect(e->rect(), t.color(QkColorRole::surface));
  // Widened by a pixel or so at both ends, because a line lies half in each of two rows and must
  // be redrawn when only one of them is dirty.
  const auto [first, last] = rowsBetween(e->rect().top() - 1, e->rect().bottom() + 2);
  // Fills: full-width bands behind the tables.
  for (int r = first; r < last; ++r) {
    const QkTableRow& row = _f.rows[r];
    std::optional<QRgb> fill;
    // Group rows keep their own fill in any state. Focused rows get none, as the overlay marks
    // them.
    if (row.kind == QkRowKind::group) fill = t.bg;
    else if (row.state == QkTableRowState::hover) fill = t.surfaceRaised;
    else if (row.state == QkTableRowState::selected) fill = t.selectedRow();
    if (fill) p.fillRect(QRectF(0, rowTop(r), w, heightOf(row.kind)), QColor::fromRgba(*fill));
  }
  // Lines: top, bottom, under the header and between rows; outer edges.
  const QColor line = t.color(QkColorRole::divider);
  p.fillRect(QRectF(0, 0, w, 1), line);
  p.fillRect(QRectF(0, h - 1, w, 1), line);
  // With no rows, the bottom of the table is the bottom of the header, and the bottom line above
  // already closes it.
  if (!_f.rows.isEmpty()) {
    for (int r = first; r <= last && r + 1 < _f.rows.size(); ++r)
      p.fillRect(QRectF(0, rowTop(r + 1) - 0.5, w, 1), line);
    p.fillRect(QRectF(0, headerHeight() - 0.5, w, 1), line);
  }
  p.fillRect(QRectF(0, 0, 1, h), line);
  p.fillRect(QRectF(w - 1, 0, 1, h), line);
}

// Expects table coordinates. The cells are children of a section, so their positions are mapped up
// before comparing.
bool QkToolboxTable::inActionCell(const QPoint& tablePos) const {
  for (ActionCell* cell : _actionCells->rows()) {
    if (!cell->isVisible()) continue;
    const QRect r(cell->mapTo(this, QPoint(0, 0)), cell->size());
    if (r.contains(tablePos)) return true;
  }
  return false;
}

// Handles a press on the table or anything inside it. The position is taken from the global one
// because the event's local position belongs to the widget that received it. A right press asks
// for the context menu; a left press on a data row outside the action cells selects, and a quick
// second one also activates.
void QkToolboxTable::handlePress(QMouseEvent* e) {
  const QPoint pos = mapFromGlobal(e->globalPosition().toPoint());
  _pressInActions = inActionCell(pos);
  const bool inActions = _pressInActions;
  _pressInActions = false;
  const std::optional<int> row = rowAt(pos.y());
  const bool data = row && isData(_f.rows[*row].kind);
  const QkLifeToken life = _life.token();
  // The owner may hand in new fields from inside a callback: each runs
  // from a copy, never from the fields it replaces.
  if (e->buttons() == Qt::RightButton) {
    const auto onContextMenu = _f.onContextMenu;
    if (data && onContextMenu) onContextMenu(*row, e->globalPosition().toPoint());
    return;
  }
  if (e->buttons() != Qt::LeftButton || inActions || !data) return;
  const int index = *row;
  const quint64 ts = e->timestamp();
  const auto onActivate = _f.onActivate;
  const auto onSelect = _f.onSelect;
  if (onSelect) onSelect(index);
  // onSelect may have destroyed the table; the token tells, and no member may be touched after
  // that.
  if (!life) return;
  // Presses on one row at 1000 and 1250 ms activate it. The time is then cleared, so a third at
  // 1400 starts a new pair instead of activating again. Checking ts against the last time first
  // keeps the unsigned subtraction from wrapping.
  if (_lastPressTime && _lastPressRow == index && ts >= *_lastPressTime &&
      ts - *_lastPressTime <= kDoublePressMs) {
    _lastPressTime.reset();
    if (onActivate) onActivate(index);
  } else {
    _lastPressTime = ts;
    _lastPressRow = index;
  }
}

// Reports on each move, with no row while over the header; whether the hovered row really changed
// is left to the owner.
void QkToolboxTable::handleMove(const QPoint& globalPos) {
  const auto onHover = _f.onHover;
  if (onHover) onHover(rowAt(mapFromGlobal(globalPos).y()));
}

void QkToolboxTable::leaveEvent(QEvent*) {
  const auto onHover = _f.onHover;
  if (onHover) onHover(std::nullopt);
}

// Watches without consuming: everything is passed on except a sideways wheel step it has used
// itself, so buttons and components still get their events.
bool QkToolboxTable::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The viewport is an ancestor of the table, so its resize has to be caught before the check
  // below drops whatever lies outside the table.
  if (type == QEvent::Resize && _viewport && watched == _viewport) {
    followView();
    return false;
  }
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseMove && type != QEvent::Wheel)
    return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || (w != this && !isAncestorOf(w))) return false;
  if (type == QEvent::Wheel) {
    // Sideways scrolling of the middle columns from anywhere over them.
    if (_middle && w != _middle->controller()->viewport() && !_middle->isAncestorOf(w)) {
      auto* we = static_cast<QWheelEvent*>(event);
      const QPoint p = _middle->mapFromGlobal(we->globalPosition().toPoint());
      // Purely vertical steps pass through to an outer scroll area. A sideways delta of 120 moves
      // the middle by 30 px.
      if (_middle->rect().contains(p) && we->angleDelta().x() != 0) {
        QScrollBar* b = _middle->controller()->horizontalScrollBar();
        b->setValue(b->value() - we->angleDelta().x() / 4);
        return true;
      }
    }
    return false;
  }
  // The remaining types are all mouse events. Qt delivers the second press of a quick pair as a
  // double click, so it is counted as a press below and handlePress does its own timing.
  auto* me = static_cast<QMouseEvent*>(event);
  // One press travels up through every widget that ignores it: handle it once.
  const Seen seen{int(type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : type),
                  me->timestamp(), me->globalPosition()};
  if (seen.type == _seen.type && seen.timestamp == _seen.timestamp && seen.global == _seen.global)
    return false;
  // Stored before the handler runs, since the handler may destroy the table; no member is touched
  // afterwards.
  _seen = seen;
  // Exceptions from the owner's callbacks stop here, because Qt does not support throwing through
  // its event delivery.
  try {
    if (seen.type == QEvent::MouseButtonPress) handlePress(me);
    else handleMove(me->globalPosition().toPoint());
  } catch (const std::exception& e) {
    logLine(QStringLiteral("kit: ERROR: table pointer handler failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    logLine(QStringLiteral("kit: ERROR: table pointer handler failed"));
  }
  return false;
}

}  // namespace qk
