#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <QTest>

#include "kit_fixture.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "qk_ui/components/toolbox_table.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

QkTableLabels labels() {
  return {"Close", "Delete", "Close position", "Delete order", "Modify", "Reverse", "Del",
          "Closing…"};
}

QList<QkColumn> columns(int n) {
  QList<QkColumn> c = {{"Symbol", false, true}, {"Ticket", false, false}, {"Volume", true, false},
                       {"Price", true, false},  {"Profit", true, false}};
  return c.mid(0, n);
}

class ToolboxTableTest : public test::KitWindow {
 protected:
  void SetUp() override {
    test::KitWindow::SetUp();
    window->resize(760, 360);
    table = new QkToolboxTable(window.get());
    table->move(10, 10);
  }

  QkToolboxTableFields fields(int cols = 5) {
    QkToolboxTableFields f;
    f.columns = columns(cols);
    f.labels = labels();
    f.rowHeight = 28;
    f.sortLabel = [this](const QString& title, std::optional<QkSortDirection> d) {
      ++sortLabelCalls;
      return title + (d ? (*d == QkSortDirection::ascending ? ", ascending" : ", descending") : "");
    };
    f.onSort = [this](int i) { sorts << i; };
    f.onSelect = [this](int i) { selected << i; };
    f.onActivate = [this](int i) { activated << i; };
    f.onHover = [this](std::optional<int> i) { hovers << i.value_or(-1); };
    f.onContextMenu = [this](int i, QPoint) { menus << i; };
    auto row = [&](QString key, QkRowKind kind, QList<QkTableCell> cells) {
      QkTableRow r;
      r.key = key;
      r.kind = kind;
      r.cells = cells;
      if (kind == QkRowKind::position || kind == QkRowKind::order) {
        r.onClose = [this, key] { closes << key; };
        r.onModify = [this, key] { modifies << key; };
        if (kind == QkRowKind::position) r.onReverse = [this, key] { reverses << key; };
      }
      return r;
    };
    f.rows = {row("p1", QkRowKind::position, {"EURUSD", "1001", "0.10", "1.08450", "+12.30"}),
              row("n1", QkRowKind::note, {"Stop loss moved"}),
              row("p2", QkRowKind::position, {"USDJPY", "1002", "1.00", "148.123"}),
              row("g1", QkRowKind::group, {"Pending orders"}),
              row("o1", QkRowKind::order, {"GBPUSD", "2001", "0.50", "1.26000", ""})};
    return f;
  }

  void show(QkToolboxTableFields f) {
    table->setFields(std::move(f));
    table->resize(740, table->sizeHint().height());
    table->show();
    test::pump();
  }

  // A real press travelling to the widget under `pos` (table coordinates),
  // with an explicit time stamp in milliseconds.
  void press(QPoint pos, quint64 ts, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* target = table->childAt(pos);
    if (!target) target = table;
    const QPointF local = target->mapFrom(table, pos);
    const QPointF global = table->mapToGlobal(QPointF(pos));
    QMouseEvent down(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    down.setTimestamp(ts);
    QApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton,
                   Qt::NoModifier);
    up.setTimestamp(ts + 1);
    QApplication::sendEvent(target, &up);
  }
  QPoint rowPoint(int row, int x = 40) const {
    return {x, int(table->rowTop(row) + table->heightOf(table->fields().rows[row].kind) / 2)};
  }

  QkToolboxTable* table = nullptr;
  QList<int> sorts, selected, activated, hovers, menus;
  QStringList closes, modifies, reverses;
  int sortLabelCalls = 0;
};

TEST_F(ToolboxTableTest, DoublePressWithin300ms) {
  show(fields());
  press(rowPoint(0), 1000);
  press(rowPoint(0), 1300);  // 300 ms: activates
  EXPECT_EQ(selected, (QList<int>{0, 0}));
  EXPECT_EQ(activated, QList<int>{0});
  press(rowPoint(0), 2000);
  press(rowPoint(0), 2301);  // 301 ms: no, and starts a new pair
  EXPECT_TRUE(activated.size() == 1);
  press(rowPoint(0), 2500);  // 199 ms after the last press
  EXPECT_EQ(activated, (QList<int>{0, 0}));
  // A press on another row in between breaks the pair.
  press(rowPoint(0), 3000);
  press(rowPoint(2), 3100);
  press(rowPoint(0), 3200);
  EXPECT_EQ(activated.size(), 2);
  EXPECT_EQ(selected.size(), 8);
}

TEST_F(ToolboxTableTest, ActionButtonsActWithoutSelecting) {
  QkToolboxTableFields f = fields();
  f.rows[0].state = QkTableRowState::hover;
  show(f);
  QWidget* cell = table->actionCellOf(0);
  ASSERT_NE(cell, nullptr);
  auto* close = cell->findChild<QkIconButton*>("row-action-close");
  auto* modify = cell->findChild<QkIconButton*>("row-action-modify");
  auto* reverse = cell->findChild<QkIconButton*>("row-action-reverse");
  ASSERT_TRUE(close && modify && reverse);
  EXPECT_TRUE(close->isVisible() && modify->isVisible() && reverse->isVisible());
  EXPECT_TRUE(cell->findChild<QWidget*>("row-action-gap")->isVisible());
  EXPECT_EQ(close->accessibleName(), "Close position");

  const QPoint closeAt = close->mapTo(table, close->rect().center());
  press(closeAt, 5000);
  EXPECT_EQ(closes, QStringList{"p1"});
  EXPECT_TRUE(selected.isEmpty());
  press(closeAt, 5100);  // still no activation from button presses
  EXPECT_TRUE(activated.isEmpty());
  // A secondary press on the button still opens the row menu.
  press(closeAt, 5200, Qt::RightButton);
  EXPECT_EQ(menus, QList<int>{0});
  // A press in the action cell next to the buttons selects nothing either.
  press(QPoint(cell->mapTo(table, QPoint(2, 2))), 5300);
  EXPECT_TRUE(selected.isEmpty());
  QTest::mouseClick(modify, Qt::LeftButton);
  QTest::mouseClick(reverse, Qt::LeftButton);
  EXPECT_EQ(modifies, QStringList{"p1"});
  EXPECT_EQ(reverses, QStringList{"p1"});

  // A resting row shows Close with its text only; an order row has no reverse.
  QWidget* rest = table->actionCellOf(2);
  EXPECT_FALSE(rest->findChild<QkIconButton*>("row-action-modify")->isVisible());
  QWidget* order = table->actionCellOf(4);
  EXPECT_EQ(order->findChild<QkIconButton*>("row-action-close")->accessibleName(), "Delete order");
  // Group and note rows have no action cell.
  EXPECT_EQ(table->actionCellOf(1), nullptr);
  EXPECT_EQ(table->actionCellOf(3), nullptr);
}

TEST_F(ToolboxTableTest, PressesOutsideDataRowsDoNothing) {
  show(fields());
  press(rowPoint(1), 100);                  // note
  press(rowPoint(3), 200);                  // group
  press(rowPoint(3), 300, Qt::RightButton);
  press(QPoint(40, 10), 400);               // header
  press(QPoint(40, table->height() - 1 + 5), 500);  // below the last row
  EXPECT_TRUE(selected.isEmpty());
  EXPECT_TRUE(menus.isEmpty());
  press(rowPoint(4), 600, Qt::RightButton);
  EXPECT_EQ(menus, QList<int>{4});
  EXPECT_TRUE(selected.isEmpty());
}

TEST_F(ToolboxTableTest, RowLookupHeightsAndPaddings) {
  QkToolboxTableFields f = fields();
  f.dense = true;
  f.rowHeight = 23;
  show(f);
  EXPECT_EQ(table->headerHeight(), 22);
  EXPECT_EQ(table->heightOf(QkRowKind::group), 22);
  EXPECT_EQ(table->heightOf(QkRowKind::note), 23);
  EXPECT_FALSE(table->rowAt(21.9).has_value());
  EXPECT_EQ(table->rowAt(22), 0);
  EXPECT_EQ(table->rowAt(22 + 23), 1);
  EXPECT_EQ(table->rowAt(22 + 3 * 23 + 21.9), 3);  // the group row
  EXPECT_FALSE(table->rowAt(22 + 4 * 23 + 22 + 1).has_value());
  EXPECT_EQ(table->sizeHint().height(), 22 + 4 * 23 + 22);
  EXPECT_EQ(table->leftPadding(0), 10);  // strong
  EXPECT_EQ(table->leftPadding(1), 6);   // text
  EXPECT_EQ(table->leftPadding(2), 6);   // numeric after text
  EXPECT_EQ(table->leftPadding(3), 16);  // numeric after numeric
}

TEST_F(ToolboxTableTest, SortHeadersReportTheirColumn) {
  QkToolboxTableFields f = fields();
  f.sort = QkTableSort{3, QkSortDirection::descending};
  show(f);
  EXPECT_EQ(sortLabelCalls, 5);
  auto* header = table->findChild<QWidget*>("sort-header-3");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->accessibleName(), "Price, descending");
  EXPECT_EQ(table->findChild<QWidget*>("sort-header-0")->accessibleName(), "Symbol");
  EXPECT_NE(header->findChild<QWidget*>("sort-mark-3"), nullptr);
  QTest::mouseClick(header, Qt::LeftButton);
  QTest::mouseClick(table->findChild<QWidget*>("sort-header-1"), Qt::LeftButton);
  EXPECT_EQ(sorts, (QList<int>{3, 1}));
  EXPECT_TRUE(selected.isEmpty());
}

TEST_F(ToolboxTableTest, PinnedFormAndEdgeCases) {
  // Two columns never pin.
  QkToolboxTableFields two = fields(2);
  two.pinEdges = true;
  show(two);
  EXPECT_FALSE(table->pinned());
  EXPECT_EQ(table->middle(), nullptr);

  QkToolboxTableFields f = fields();
  f.pinEdges = true;
  show(f);
  ASSERT_TRUE(table->pinned());
  ASSERT_NE(table->middle(), nullptr);
  EXPECT_EQ(table->middle()->keyName(), "toolbox");
  // The edges keep their natural widths; the middle takes the rest.
  const QList<double> w = table->columnWidths();
  EXPECT_NEAR(table->middle()->width(), table->width() - std::ceil(w[0]) -
                                            std::ceil(w[4] + table->actionWidth()), 1);
  // Narrow: the middle scrolls and fades at its end.
  table->resize(table->minimumSizeHint().width() + 60, table->height());
  test::waitFor([&] { return table->middle()->endFadeShown(); }, std::chrono::milliseconds(500));
  EXPECT_TRUE(table->middle()->endFadeShown());
  EXPECT_FALSE(table->middle()->startFadeShown());
  // Presses on the middle part still select.
  const QPoint mid = table->middle()->mapTo(table, QPoint(10, 0)) + QPoint(0, rowPoint(2).y());
  press(mid, 100);
  EXPECT_EQ(selected, QList<int>{2});

  // No rows: the header alone.
  QkToolboxTableFields empty = fields();
  empty.rows.clear();
  show(empty);
  EXPECT_EQ(table->sizeHint().height(), 24);
  EXPECT_EQ(table->actionWidth(), 0);
}

TEST_F(ToolboxTableTest, ClosingAndFocusedRows) {
  QkToolboxTableFields f = fields();
  f.rows[0].state = QkTableRowState::closing;
  f.rows[4].state = QkTableRowState::focused;
  f.rows.append(f.rows[4]);
  f.rows.last().key = "o2";
  f.rows.last().state = QkTableRowState::focused;
  show(f);
  QWidget* closing = table->actionCellOf(0);
  EXPECT_FALSE(closing->findChild<QkIconButton*>("row-action-close")->isVisible());
  QWidget* focused = table->actionCellOf(4);
  EXPECT_TRUE(focused->findChild<QkIconButton*>("row-action-modify")->isVisible());
  // Frames: 1 px in from each end, 0.5 below the row's top; the last row's
  // frame stops 1 px above its bottom.
  const QList<QRectF> frames = table->focusFrames();
  ASSERT_EQ(frames.size(), 2);
  EXPECT_EQ(frames[0], QRectF(1, table->rowTop(4) + 0.5, table->width() - 2, 28 - 1));
  EXPECT_EQ(frames[1], QRectF(1, table->rowTop(5) + 0.5, table->width() - 2, 28 - 1.5));
  // The action column keeps one width whatever the states.
  const double width = table->actionWidth();
  f.rows[0].state = QkTableRowState::rest;
  f.rows[4].state = QkTableRowState::rest;
  show(f);
  EXPECT_EQ(table->actionWidth(), width);
  // Hover reports the row under the pointer.
  QTest::mouseMove(table, rowPoint(2, 200));
  test::pump();
  EXPECT_TRUE(hovers.contains(2));
}

TEST_F(ToolboxTableTest, RowsKeepTheirButtonsAcrossChangesAndAPressSpansOne) {
  QkToolboxTableFields f = fields();
  f.rows[0].state = QkTableRowState::hover;
  show(f);
  QPointer<QWidget> cell = table->actionCellOf(0);
  QPointer<QkIconButton> close = cell->findChild<QkIconButton*>("row-action-close");
  ASSERT_TRUE(cell && close);

  // New prices, a new row above and another form of the table: the row of
  // key p1 keeps its cell and buttons.
  struct Change {
    const char* what;
    std::function<void(QkToolboxTableFields&)> apply;
  };
  const QList<Change> changes = {
      {"new texts", [](QkToolboxTableFields& g) { g.rows[0].cells[3] = QStringLiteral("1.08460"); }},
      {"a row above", [](QkToolboxTableFields& g) {
         QkTableRow r = g.rows[2];
         r.key = "p0";
         g.rows.prepend(r);
       }},
      {"pinned edges", [](QkToolboxTableFields& g) { g.pinEdges = true; }},
      {"one table again", [](QkToolboxTableFields& g) { g.pinEdges = false; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply(f);
    show(f);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int at = -1;
    for (int i = 0; i < f.rows.size(); ++i)
      if (f.rows[i].key == "p1") at = i;
    EXPECT_EQ(table->actionCellOf(at), cell.data());
    EXPECT_TRUE(close && close->isVisible());
  }

  // Press, a change of the row, then the release: the row's close runs once.
  QTest::mousePress(close, Qt::LeftButton);
  f.rows[1].cells[4] = QStringLiteral("+13.10");
  show(f);
  ASSERT_TRUE(close);
  QTest::mouseRelease(close, Qt::LeftButton);
  EXPECT_EQ(closes, QStringList{"p1"});

  // A row that leaves the list takes its cell with it.
  f.rows.removeAt(1);
  show(f);
  EXPECT_TRUE(!cell || cell->isHidden());
}

// Rows changed in place leave the table measured as a table given the same
// rows anew: a row starting or ending its close, the last order row turned
// into a position, a header title changed.
TEST_F(ToolboxTableTest, RowsChangedInPlaceMeasureAsTheSameRowsGivenAnew) {
  QkToolboxTableFields f = fields();
  f.labels.closing = QStringLiteral("Closing the position, please wait…");
  show(f);
  auto* fresh = new QkToolboxTable(window.get());
  auto same = [&](const char* what) {
    SCOPED_TRACE(what);
    test::pump();
    QkToolboxTableFields g = table->fields();
    fresh->setFields(g);
    fresh->resize(table->size());
    fresh->show();
    test::pump();
    EXPECT_EQ(table->actionWidth(), fresh->actionWidth());
    EXPECT_EQ(table->columnWidths(), fresh->columnWidths());
    EXPECT_EQ(table->sizeHint(), fresh->sizeHint());
  };
  same("as given");
  const double rest = table->actionWidth();

  QkTableRow closing = table->fields().rows[0];
  closing.state = QkTableRowState::closing;
  table->updateRows({{0, closing}}, {});
  same("a row closing");
  EXPECT_GT(table->actionWidth(), rest) << "the long closing label widens the action column";

  QkTableRow done = table->fields().rows[0];
  done.state = QkTableRowState::rest;
  table->updateRows({{0, done}}, {});
  same("the close ended");
  EXPECT_EQ(table->actionWidth(), rest);

  QkTableRow position = table->fields().rows[4];
  position.kind = QkRowKind::position;
  position.onReverse = [] {};
  table->updateRows({{4, position}}, {4});
  same("no order row left");

  f = table->fields();
  f.columns[2].title = QStringLiteral("Volume in lots, long title");
  const double narrow = table->columnWidths()[2];
  show(f);
  same("a longer title");
  EXPECT_GT(table->columnWidths()[2], narrow);
}

// A long table in a scroll area: only the rows in view have action cells
// and formatted texts; scrolling brings the rows in view theirs; a list
// replaced while scrolled leaves no button anywhere but at its row.
TEST_F(ToolboxTableTest, ALongTableInAScrollAreaCostsWhatIsInView) {
  auto* scroll = new QScrollArea(window.get());
  scroll->setGeometry(0, 0, 740, 300);
  scroll->setWidgetResizable(true);
  auto* longTable = new QkToolboxTable;
  scroll->setWidget(longTable);
  QList<int> formatted;
  auto many = [&](const QString& prefix, int n) {
    QkToolboxTableFields f = fields();
    f.rows.clear();
    for (int i = 0; i < n; ++i) {
      QkTableRow r;
      r.key = prefix + QString::number(i);
      r.onClose = [this, key = r.key] { closes << key; };
      f.rows << r;
    }
    f.cellsOf = [&formatted, prefix](int row) -> QList<QkTableCell> {
      formatted << row;
      return {prefix + QString::number(row), QString::number(1000 + row), "0.10", "1.08450", "+1.00"};
    };
    return f;
  };
  longTable->setFields(many("a", 5'000));
  scroll->show();
  test::pump();
  auto cells = [&] { return longTable->findChildren<QWidget*>("row-actions"); };
  auto shownCloses = [&] {
    QList<QWidget*> out;
    for (QWidget* b : longTable->findChildren<QWidget*>("row-action-close"))
      if (b->isVisibleTo(longTable)) out << b;
    return out;
  };
  const int inView = 300 / 28 + 1;
  EXPECT_GE(cells().size(), inView);
  EXPECT_LE(cells().size(), inView + 2 * 8 + 2) << "no cell for rows far out of view";
  EXPECT_LE(formatted.size(), 5 * (inView + 2 * 8 + 2)) << "texts made for the rows in view only";
  EXPECT_EQ(longTable->height(), int(std::ceil(longTable->rowTop(5'000))));

  // Scrolled to the middle: the rows there have their cells, the first not.
  scroll->verticalScrollBar()->setValue(2'500 * 28);
  test::pump();
  EXPECT_EQ(longTable->actionCellOf(0), nullptr);
  const std::optional<int> middle = longTable->rowAt(2'500 * 28 + 150);
  ASSERT_TRUE(middle);
  QWidget* cell = longTable->actionCellOf(*middle);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->mapTo(longTable, QPoint()).y(), int(std::round(longTable->rowTop(*middle))));
  EXPECT_TRUE(formatted.contains(*middle));
  EXPECT_LE(cells().size(), inView + 2 * 8 + 2);
  QWidget* button = cell->findChild<QWidget*>("row-action-close");
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  EXPECT_EQ(closes, QStringList{"a" + QString::number(*middle)});

  // Replaced by three new rows while scrolled far down.
  longTable->setFields(many("b", 3));
  test::pump();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  test::pump();
  const QList<QWidget*> shown = shownCloses();
  ASSERT_EQ(shown.size(), 3);
  for (int r = 0; r < 3; ++r) {
    QWidget* c = longTable->actionCellOf(r);
    ASSERT_NE(c, nullptr);
    const QRect at(c->mapTo(longTable, QPoint()), c->size());
    EXPECT_GE(at.top(), int(longTable->headerHeight())) << "never over the header";
    EXPECT_EQ(at.top(), int(std::round(longTable->rowTop(r))));
  }
  for (QWidget* b : shown) {
    const QPoint top = b->mapTo(longTable, QPoint());
    EXPECT_GE(top.y(), int(longTable->headerHeight()));
    EXPECT_LT(top.y(), int(longTable->rowTop(3)));
  }
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

// A row's action cell that holds the focus stays at its row while the row
// scrolls out of view, and goes once the focus leaves it.
TEST_F(ToolboxTableTest, AFocusedActionCellOutOfViewStaysUntilTheFocusLeaves) {
  auto* scroll = new QScrollArea(window.get());
  scroll->setGeometry(0, 0, 740, 300);
  scroll->setWidgetResizable(true);
  auto* longTable = new QkToolboxTable;
  scroll->setWidget(longTable);
  QkToolboxTableFields f = fields();
  f.rows.clear();
  for (int i = 0; i < 1'000; ++i) {
    QkTableRow r;
    r.key = QStringLiteral("a%1").arg(i);
    r.cells = {r.key, QString::number(1000 + i), "0.10", "1.08450", "+1.00"};
    r.onClose = [this, key = r.key] { closes << key; };
    f.rows << r;
  }
  longTable->setFields(f);
  scroll->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  test::pump();
  QPointer<QWidget> cell = longTable->actionCellOf(0);
  ASSERT_TRUE(cell);
  QPointer<QWidget> close = cell->findChild<QWidget*>("row-action-close");
  ASSERT_TRUE(close);
  close->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(close->hasFocus());

  scroll->verticalScrollBar()->setValue(500 * 28);
  test::pump();
  EXPECT_EQ(longTable->actionCellOf(0), cell.data()) << "the focused cell stays";
  ASSERT_TRUE(cell && close);
  EXPECT_EQ(cell->mapTo(longTable, QPoint()).y(), int(std::round(longTable->rowTop(0))));
  EXPECT_TRUE(close->hasFocus());

  const std::optional<int> middle = longTable->rowAt(500 * 28 + 150);
  ASSERT_TRUE(middle);
  QWidget* other = longTable->actionCellOf(*middle)->findChild<QWidget*>("row-action-close");
  other->setFocus(Qt::TabFocusReason);
  test::pump();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(longTable->actionCellOf(0), nullptr);
  EXPECT_FALSE(cell) << "released once the focus left it";
}

}  // namespace
}  // namespace qk
