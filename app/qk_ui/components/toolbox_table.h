#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class QkIconButton;
class QkScrollEdgeFades;

enum class QkSortDirection { ascending, descending };

struct QkTableSort {
  int column = 0;
  QkSortDirection direction = QkSortDirection::ascending;
  bool operator==(const QkTableSort&) const = default;
};

struct QkColumn {
  QString title;
  bool numeric = false;  // right-aligned, number style
  bool strong = false;   // semibold text, wider left padding
};

struct QkTableLabels {
  QString close;          // short label of a position's close button
  QString deleteLabel;    // short label of an order's close button
  QString closePosition;  // assistive label, position
  QString deleteOrder;    // assistive label, order
  QString modify;
  QString reverse;
  QString deleteKey;  // key cap while a row is focused ("Del")
  QString closing;    // shown instead of the buttons while closing
};

enum class QkRowKind { position, order, group, note };
enum class QkTableRowState { rest, hover, focused, selected, closing };

// A cell: a text, or a ready widget (the table takes it over).
using QkTableCell = std::variant<QString, QWidget*>;

struct QkTableRow {
  QString key;
  QList<QkTableCell> cells;
  QkRowKind kind = QkRowKind::position;
  QkTableRowState state = QkTableRowState::rest;
  std::function<void()> onClose;
  std::function<void()> onModify;
  std::function<void()> onReverse;
  // Replaces the standard action buttons when given (the table takes it over).
  QkIconButton* actionButton = nullptr;
};

struct QkToolboxTableFields {
  std::optional<QkTableSort> sort;
  std::function<void(int column)> onSort;
  std::function<QString(const QString& title, std::optional<QkSortDirection>)> sortLabel;
  QList<QkColumn> columns;
  QList<QkTableRow> rows;
  QkTableLabels labels;
  bool dense = false;
  bool pinEdges = false;
  double rowHeight = 28;
  std::function<void(std::optional<int> row)> onHover;
  std::function<void(int row)> onSelect;
  std::function<void(int row)> onActivate;
  std::function<void(int row, QPoint globalPos)> onContextMenu;
  // The text cells of a row whose `cells` are empty, asked for only while
  // the row is in view (a long list formats what is shown, not the list).
  std::function<QList<QkTableCell>(int row)> cellsOf;
};

namespace toolbox_detail {
class Section;
class ActionCell;
class FocusOverlay;
}  // namespace toolbox_detail

// The dense desktop table of positions and orders. It holds no data: the
// owner hands it new fields on every change. The table itself is made once:
// the header cells stay by column and each row's action buttons by row key,
// so a press on a button or the focus on it survives a change; the texts
// are painted from the fields. Inside a scroll area only the rows in view
// (and a few around them) have action buttons and formatted cells, so a
// table of thousands of rows costs what is on screen.
class QkToolboxTable : public QWidget {
  Q_OBJECT
 public:
  explicit QkToolboxTable(QWidget* parent = nullptr);
  ~QkToolboxTable() override;

  void setFields(QkToolboxTableFields fields);
  const QkToolboxTableFields& fields() const { return _f; }
  // Some rows changed, the list itself did not (same rows, same order): the
  // given rows take their new entries and the rows in `texts` have their
  // texts asked for anew; the rest keeps its cells and widths.
  void updateRows(QList<std::pair<int, QkTableRow>> entries, const QList<int>& texts);

  double headerHeight() const { return _f.dense ? 22 : 24; }
  double heightOf(QkRowKind kind) const {
    return kind == QkRowKind::group ? headerHeight() : _f.rowHeight;
  }
  // Top of row `i` from the table's top.
  double rowTop(int i) const;
  // The cells of row i: its own, else the owner's `cellsOf` (kept until the
  // next fields).
  QList<QkTableCell> cellsAt(int row) const;
  // Rows [first, last) that have action cells and measured widths now.
  std::pair<int, int> liveRows() const { return _live; }
  // The row under `y` (table coordinates), or none.
  std::optional<int> rowAt(double y) const;
  bool pinned() const { return _f.pinEdges && _f.columns.size() > 2; }
  // Left padding of column i (right padding is always 6).
  double leftPadding(int column) const;
  // Width of the action column (0 when there are no position or order rows).
  double actionWidth() const { return _actionWidth; }
  // Column widths as laid out, left to right.
  QList<double> columnWidths() const { return _widths; }
  QkScrollEdgeFades* middle() const { return _middle; }
  // The band under the rows that the middle columns' sideways scroll bar
  // takes while they scroll (0 otherwise), so it covers no row.
  double sidewaysBand() const;
  // The action cell of row i (none for group and note rows).
  QWidget* actionCellOf(int row) const;
  // Focus frames drawn over the table, table coordinates.
  QList<QRectF> focusFrames() const;
  // A header title's width at the sorted weight, measured once per font.
  double titleWidth(const QString& title) const;
  // What assistive technology reads for row i: each figure after its
  // column's title ("Symbol EURUSD, Type Buy, …"); a group or note row's text.
  QString rowLabel(int row) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void leaveEvent(QEvent*) override;

 private:
  friend class toolbox_detail::Section;
  friend class toolbox_detail::ActionCell;
  friend class toolbox_detail::FocusOverlay;
  void rebuild();
  void layoutSections();
  void measure();
  double naturalWidth(int column) const;
  double actionButtonsWidth(QkRowKind kind, QkTableRowState state) const;
  void handlePress(QMouseEvent* e);
  void handleMove(const QPoint& globalPos);
  bool inActionCell(const QPoint& tablePos) const;
  void adopt(QWidget* w);
  // Rows [first, last) that meet table rows [top, bottom).
  std::pair<int, int> rowsBetween(double top, double bottom) const;
  // The rows in view of the scroll area around the table (all without one).
  std::pair<int, int> rowsInView();
  // Follows a scroll or a resize of the view: new rows in view get their
  // action cells and widths.
  void followView();
  QString textAt(int row, int column) const;
  // Notes what measuring needs to know of row i beyond its texts.
  void noteRow(int i);
  // A row the owner newly marks focused gets the focus for assistive technology.
  void announceFocusedRow();
  QString _announcedFocus;

  QkToolboxTableFields _f;
  std::vector<double> _tops;  // row tops, one past the last row's bottom at the end
  mutable QHash<int, QList<QkTableCell>> _cells;  // from `cellsOf`, by row
  std::pair<int, int> _live{0, 0};
  QPointer<QWidget> _viewport;
  // Widest cell seen per column while only part of a long table was in
  // view, so columns do not narrow as it scrolls.
  QList<double> _widest;
  QStringList _widestTitles;
  bool _hasComponents = false;
  mutable QHash<QString, double> _buttonWidths;
  // Press state kept across rebuilds.
  bool _pressInActions = false;
  std::optional<quint64> _lastPressTime;
  int _lastPressRow = -1;
  // Last pointer event seen, so that one event travelling up through several
  // widgets of the table is handled once.
  struct Seen {
    int type = 0;
    quint64 timestamp = 0;
    QPointF global;
  } _seen;

  // Measured cell texts per column, for the font they were measured in: a
  // figure seen once costs nothing the next frame.
  struct TextWidths {
    QFont font;
    QHash<QString, double> widths;
  };
  mutable QList<TextWidths> _textWidths;
  mutable TextWidths _titleWidths;
  // What measuring reads of the rows, kept as they are set: which data kinds
  // are listed and the rows with their own action button or closing.
  int _positionRows = 0;
  int _orderRows = 0;
  std::set<int> _wideActionRows;
  QList<double> _natural;
  QList<double> _widths;
  double _actionWidth = 0;
  bool _sideways = false;
  toolbox_detail::Section* _single = nullptr;
  toolbox_detail::Section* _left = nullptr;
  toolbox_detail::Section* _center = nullptr;
  toolbox_detail::Section* _right = nullptr;
  QkScrollEdgeFades* _middle = nullptr;
  toolbox_detail::FocusOverlay* _overlay = nullptr;
  QList<QWidget*> _headers;
  std::unique_ptr<QkKeyedRows<QkTableRow, toolbox_detail::ActionCell>> _actionCells;  // by row key
  QList<QPointer<QWidget>> _components;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
