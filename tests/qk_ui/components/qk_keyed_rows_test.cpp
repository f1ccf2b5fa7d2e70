#include "qk_ui/components/qk_keyed_rows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "core/clock.h"
#include "core/frame_clock.h"

namespace qk {
namespace {

struct Item {
  QString key;
  QString text;
};

class Row : public QWidget {
 public:
  Row(const Item& item, QWidget* parent) : QWidget(parent) {
    auto* lay = new QHBoxLayout(this);
    label = new QLabel(item.text, this);
    button = new QPushButton(QStringLiteral("Act"), this);
    button->setFixedHeight(40);
    lay->addWidget(label);
    lay->addWidget(button);
  }
  void set(const Item& item) {
    label->setText(item.text);
    ++sets;
  }
  QLabel* label;
  QPushButton* button;
  int sets = 0;
};

QList<Item> items(std::initializer_list<const char*> keys, const char* suffix = "") {
  QList<Item> out;
  for (const char* k : keys) out.push_back({QString::fromLatin1(k), QString::fromLatin1(k) + QLatin1String(suffix)});
  return out;
}

struct Fixture {
  QWidget window;
  QkKeyedColumn* column = new QkKeyedColumn(&window, QkKeyedColumn::Scrolling::vertical);
  QkKeyedRows<Item, Row> rows{column, [](const Item& it, QWidget* parent) { return new Row(it, parent); }};
  Fixture() {
    auto* lay = new QVBoxLayout(&window);
    lay->addWidget(column->outer());
    window.resize(300, 200);
  }
  void set(const QList<Item>& list) { rows.setItems(list, [](const Item& it) { return it.key; }); }
};

TEST(QkKeyedRowsTest, RowsKeepTheirWidgetAcrossChangesAndGoneKeysAreReleased) {
  Fixture f;
  f.set(items({"a", "b", "c"}));
  QPointer<Row> a = f.rows.row("a"), b = f.rows.row("b"), c = f.rows.row("c");
  ASSERT_TRUE(a && b && c);

  // Reordered, one changed, one gone, one new.
  f.set(items({"c", "a", "d"}, "!"));
  EXPECT_EQ(f.rows.row("a"), a.data());
  EXPECT_EQ(f.rows.row("c"), c.data());
  EXPECT_EQ(a->label->text(), QStringLiteral("a!"));
  EXPECT_EQ(a->sets, 1);
  EXPECT_FALSE(f.rows.contains("b"));
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->isHidden());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(b);

  const QList<Row*> order = f.rows.rows();
  ASSERT_EQ(order.size(), 3);
  EXPECT_EQ(order[0], c.data());
  EXPECT_EQ(order[1], a.data());
  EXPECT_EQ(order[2]->label->text(), QStringLiteral("d!"));
  auto* lay = f.column->columnLayout();
  EXPECT_EQ(lay->indexOf(c), 0);
  EXPECT_EQ(lay->indexOf(a), 1);
  EXPECT_EQ(lay->indexOf(order[2]), 2);

  // A duplicate key shows once.
  f.set(items({"a", "a"}));
  EXPECT_EQ(f.rows.count(), 1);
  EXPECT_EQ(f.rows.rows().size(), 1);
}

TEST(QkKeyedRowsTest, APressFocusAndScrollSurviveAnUpdateBetweenPressAndRelease) {
  Fixture f;
  QList<Item> many;
  for (int i = 0; i < 30; ++i) many.push_back({QString::number(i), QString::number(i)});
  f.set(many);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  QScrollBar* bar = f.column->scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum() / 2);
  const int scrolled = bar->value();

  Row* row = f.rows.row("15");
  row->button->setFocus();
  QSignalSpy clicked(row->button, &QPushButton::clicked);
  QTest::mousePress(row->button, Qt::LeftButton);
  for (auto& it : many) it.text += QStringLiteral("·");
  f.set(many);
  QTest::mouseRelease(row->button, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_TRUE(row->button->hasFocus());
  EXPECT_EQ(bar->value(), scrolled);
}

TEST(QkKeyedRowsTest, ChangesApplyOnceAFrameAndNeverAfterTheOwnerIsGone) {
  VirtualClock clock;
  FrameClock frames(clock, false);
  int applied = 0;
  auto owner = std::make_unique<QObject>();
  auto update = std::make_unique<QkFrameUpdate>(owner.get(), [&] { ++applied; }, &frames);
  update->markDirty();
  update->markDirty();
  update->markDirty();
  EXPECT_EQ(applied, 0);
  EXPECT_TRUE(update->dirty());
  frames.runFrame();
  EXPECT_EQ(applied, 1);
  frames.runFrame();
  EXPECT_EQ(applied, 1);

  update->markDirty();
  update->flush();
  EXPECT_EQ(applied, 2);
  frames.runFrame();  // flushed already: nothing more
  EXPECT_EQ(applied, 2);

  update->markDirty();
  update.reset();
  frames.runFrame();
  EXPECT_EQ(applied, 2);
}

}  // namespace
}  // namespace qk
