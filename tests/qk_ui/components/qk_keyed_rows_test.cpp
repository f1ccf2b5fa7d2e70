/*
 * Checks how a list of items is turned into row widgets matched by key, so that widgets survive
 * updates of the list. An update gives a kept row its new item, builds rows for new keys, and
 * hides and later deletes rows whose key is gone. Fixture joins a column and its rows in a plain
 * window; Shown puts that window on screen so that the pointer, a mouse press or the keyboard
 * focus can engage a row, which delays or changes its release. Deletion is deferred, so tests send
 * the deferred-delete events themselves before expecting a widget to be gone. One separate test
 * covers gathering several changes into a single frame.
 */
#include "qk_ui/components/qk_keyed_rows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "core/clock.h"
#include "core/frame_clock.h"

namespace qk {
namespace {

struct Item {
  QString key;
  QString text;
};

// The constructor shows the first text itself, so `sets` counts only later updates of a kept
// widget. A row built anew would start again at 0.
class Row : public QWidget {
 public:
  Row(const Item& item, QWidget* parent) : QWidget(parent) {
    auto* lay = new QHBoxLayout(this);
    label = new QLabel(item.text, this);
    button = new QPushButton(QStringLiteral("Act"), this);
    // The fixed height makes list heights predictable: 30 rows need at least 1200 px, far more
    // than the fixture's 200 px window, so such a list must scroll.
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

// The suffix goes into the text but not the key. items({"a"}, "!") is therefore the same entry as
// items({"a"}) with changed content: key "a", text "a!".
QList<Item> items(std::initializer_list<const char*> keys, const char* suffix = "") {
  QList<Item> out;
  for (const char* k : keys) out.push_back({QString::fromLatin1(k), QString::fromLatin1(k) + QLatin1String(suffix)});
  return out;
}

// Member order matters: the column needs the window and the rows need the column. Destruction runs
// the other way, so `rows` goes before the window and its child widgets.
struct Fixture {
  QWidget window;
  QkKeyedColumn* column = new QkKeyedColumn(&window, QkKeyedColumn::Scrolling::vertical);
  QkKeyedRows<Item, Row> rows{column, [](const Item& it, QWidget* parent) { return new Row(it, parent); }};
  Fixture() {
    auto* lay = new QVBoxLayout(&window);
    // The layout takes outer(), not the column itself, because a scrolling column sits inside a
    // scroll area.
    lay->addWidget(column->outer());
    window.resize(300, 200);
  }
  void set(const QList<Item>& list) { rows.setItems(list, [](const Item& it) { return it.key; }); }
};

TEST(QkKeyedRowsTest, RowsKeepTheirWidgetAcrossChangesAndGoneKeysAreReleased) {
  Fixture f;
  f.set(items({"a", "b", "c"}));
  // QPointers turn null when their widget is deleted, which lets the test tell a hidden row from a
  // deleted one.
  QPointer<Row> a = f.rows.row("a"), b = f.rows.row("b"), c = f.rows.row("c");
  ASSERT_TRUE(a && b && c);

  // Reordered, one changed, one gone, one new.
  f.set(items({"c", "a", "d"}, "!"));
  EXPECT_EQ(f.rows.row("a"), a.data());
  EXPECT_EQ(f.rows.row("c"), c.data());
  EXPECT_EQ(a->label->text(), QStringLiteral("a!"));
  EXPECT_EQ(a->sets, 1);
  // The key is forgotten at once while its widget lives on, hidden, until the deferred delete is
  // delivered. Code holding a row pointer may still touch it within the current event.
  EXPECT_FALSE(f.rows.contains("b"));
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->isHidden());
  // No event loop is running here, so the deferred deletes have to be sent by name.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(b);

  const QList<Row*> order = f.rows.rows();
  ASSERT_EQ(order.size(), 3);
  EXPECT_EQ(order[0], c.data());
  EXPECT_EQ(order[1], a.data());
  EXPECT_EQ(order[2]->label->text(), QStringLiteral("d!"));
  auto* lay = f.column->columnLayout();
  // The layout must follow the new list as well as rows() does: c, a, d, with the kept widgets
  // moved rather than rebuilt.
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
  // The scroll range exists only after the window is laid out, hence the wait for exposure first.
  // With a range of 0 the scroll check at the end would prove nothing.
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum() / 2);
  const int scrolled = bar->value();

  Row* row = f.rows.row("15");
  row->button->setFocus();
  QSignalSpy clicked(row->button, &QPushButton::clicked);
  QTest::mousePress(row->button, Qt::LeftButton);
  // Each text changes between press and release. If the update replaced the row, the pressed
  // button would be gone and the release would produce no click.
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
  // Marking dirty only records that work is due. Three marks lead to one call at the next
  // runFrame(), and a frame without a new mark calls nothing.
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
  // flush() applies the change at once and clears the mark, so the following frame has nothing
  // left to do.
  update->flush();
  EXPECT_EQ(applied, 2);
  frames.runFrame();  // flushed already: nothing more
  EXPECT_EQ(applied, 2);

  update->markDirty();
  // It is the update object that goes here, with a mark still pending, while `owner` lives on. The
  // pending call must be dropped together with it.
  update.reset();
  frames.runFrame();
  EXPECT_EQ(applied, 2);
}

// How a row is engaged in the cases below, and how it is freed again.
enum class Engaged { pointer, press, focus };

// Tests must check `ready` before going on: if the window does not become active, the constructor
// returns early and neither pointer nor focus is in a known state.
struct Shown {
  Fixture f;
  QWindow* handle = nullptr;
  bool ready = false;
  explicit Shown(const QList<Item>& list) {
    f.set(list);
    f.window.resize(300, 400);
    f.window.show();
    f.window.activateWindow();
    handle = f.window.windowHandle();
    ready = handle && QTest::qWaitForWindowActive(&f.window);
    // The pointer starts below the rows with no button down, wherever and
    // however an earlier test left it.
    if (!ready) return;
    // Pressed buttons are application-wide state in Qt, so one left down by an earlier test would
    // make a row look pressed here.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
      if (QGuiApplication::mouseButtons() & button) QTest::mouseRelease(handle, button, {}, QPoint(150, 390));
    QTest::mouseMove(handle, QPoint(150, 390));
  }
  QPoint at(QWidget* w) const { return w->mapTo(&f.window, w->rect().center()); }
  // Mouse events go to the window handle, not to the button, so Qt does its own routing and its
  // record of the widget under the pointer and of the pressed buttons is real.
  void engage(Engaged how, Row* row) {
    switch (how) {
      case Engaged::pointer: QTest::mouseMove(handle, at(row->button)); break;
      case Engaged::press: QTest::mousePress(handle, Qt::LeftButton, {}, at(row->button)); break;
      case Engaged::focus: row->button->setFocus(Qt::OtherFocusReason); break;
    }
    QCoreApplication::processEvents();
  }
  // Frees the engaged `row`: the pointer moves over `other`, the press is
  // released where it was, the focus goes to `other`.
  void free(Engaged how, Row* row, Row* other) {
    switch (how) {
      case Engaged::pointer: QTest::mouseMove(handle, at(other->button)); break;
      case Engaged::press:
        // The click gave the button the focus too.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at(row->button));
        // After the release the pointer still rests on the row, and the click has focused it. Both
        // must move to `other`, or the row would remain engaged in another way.
        QTest::mouseMove(handle, at(other->button));
        other->button->setFocus(Qt::OtherFocusReason);
        break;
      case Engaged::focus: other->button->setFocus(Qt::OtherFocusReason); break;
    }
  }
  // processEvents() alone does not deliver these deferred deletes, so they are sent explicitly.
  // Several rounds are needed because one event may post the next, such as a release that leads to
  // a deletion.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
};

const struct {
  const char* name;
  Engaged how;
} kEngagements[] = {{"under the pointer", Engaged::pointer}, {"pressed", Engaged::press}, {"focused", Engaged::focus}};

// Part of a long list in view: a row that scrolls out while engaged stays,
// keyed, with its listed item, until it is free; a press on it acts once.
TEST(QkKeyedRowsTest, AnEngagedRowOutOfViewStaysWithItsListedItemUntilFree) {
  for (const auto& c : kEngagements) {
    SCOPED_TRACE(c.name);
    Shown s(items({"a", "b", "c"}));
    ASSERT_TRUE(s.ready);
    QPointer<Row> b = s.f.rows.row("b");
    Row* a = s.f.rows.row("a");
    QSignalSpy clicked(b->button, &QPushButton::clicked);
    s.engage(c.how, b);
    const QList<Item> whole = items({"a", "b", "c"}, "!");
    // The lookup tells a row scrolled out of view from one removed from the list: it returns the
    // current item for a key still listed and nothing for a key that is gone.
    auto listed = [&](const QString& key) -> std::optional<Item> {
      for (const Item& it : whole)
        if (it.key == key) return it;
      return std::nullopt;
    };
    // Only a and c are passed as the part in view. For the engaged b the lookup supplies "b!", so
    // it stays up to date although it is not among the items.
    s.f.rows.setItems(items({"a", "c"}, "!"), [](const Item& it) { return it.key; }, listed);
    s.settle();
    ASSERT_TRUE(b);
    EXPECT_EQ(s.f.rows.row("b"), b.data());
    EXPECT_EQ(b->label->text(), QStringLiteral("b!")) << "the kept row takes its listed item";
    EXPECT_TRUE(b->isVisible());
    ASSERT_EQ(s.f.rows.rows().size(), 3);
    // The kept row comes after the rows in view, not back in its old place between a and c.
    EXPECT_EQ(s.f.rows.rows().last(), b.data());

    s.free(c.how, b, a);
    s.settle();
    EXPECT_EQ(clicked.count(), c.how == Engaged::press ? 1 : 0);
    EXPECT_FALSE(s.f.rows.contains("b"));
    EXPECT_FALSE(b) << "released once free";
    EXPECT_EQ(s.f.rows.rows().size(), 2);
  }
}

// A row whose key goes while engaged is hidden at once and takes no input;
// it is deleted only after the event that frees it.
TEST(QkKeyedRowsTest, AnEngagedRowWhoseKeyGoesIsHiddenAndDeletedOnceFree) {
  for (const auto& c : kEngagements) {
    SCOPED_TRACE(c.name);
    Shown s(items({"a", "b", "c"}));
    ASSERT_TRUE(s.ready);
    QPointer<Row> b = s.f.rows.row("b");
    Row* a = s.f.rows.row("a");
    QSignalSpy clicked(b->button, &QPushButton::clicked);
    // The position is taken while the row is still in the window. Once its key goes it leaves the
    // widget tree, and mapping it to the window would no longer be possible.
    const QPoint pressedAt = s.at(b->button);
    s.engage(c.how, b);
    s.f.set(items({"a", "c"}));
    EXPECT_FALSE(s.f.rows.contains("b"));
    EXPECT_EQ(s.f.rows.rows().size(), 2);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(b->parentWidget(), nullptr) << "out of the widget tree";
    EXPECT_FALSE(b->button->hasFocus());
    s.settle();
    // Hiding the row already ends hover and focus, so settle() has deleted it in those two cases.
    // A press lasts until the button is released, and the row must outlive it.
    if (c.how == Engaged::press) {
      EXPECT_TRUE(b) << "not deleted while pressed";
      QTest::mouseRelease(s.handle, Qt::LeftButton, {}, pressedAt);
      s.settle();
      EXPECT_EQ(clicked.count(), 0) << "the press on a gone row does not act";
    }
    EXPECT_FALSE(b);
    (void)a;
  }
}

// A row that is not engaged when its key goes is made over for a key that
// comes; an engaged one never is.
TEST(QkKeyedRowsTest, RowsThatLeaveAreMadeOverForKeysThatComeButNeverAnEngagedOne) {
  QWidget window;
  auto* column = new QkKeyedColumn(&window);
  auto* lay = new QVBoxLayout(&window);
  lay->addWidget(column->outer());
  window.resize(300, 200);
  int made = 0;
  QStringList rebound;
  QkKeyedRows<Item, Row> rows(column, [&](const Item& it, QWidget* parent) {
    ++made;
    return new Row(it, parent);
  });
  // With this callback set, a row whose key has gone can take over a new item instead of being
  // deleted. It must replace all that the row shows, as the old content is still in it.
  rows.setRebind([&](Row* row, const Item& it) {
    rebound << it.key;
    row->label->setText(it.text);
  });
  const auto keyOf = [](const Item& it) { return it.key; };
  rows.setItems(items({"a", "b"}), keyOf);
  ASSERT_EQ(made, 2);
  window.resize(300, 400);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::mouseMove(window.windowHandle(), QPoint(150, 390));  // below the rows
  QPointer<Row> a = rows.row("a"), b = rows.row("b");
  b->button->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(b->button->hasFocus());
  // Both old keys go and two new ones come. The free row a becomes c, while the focused b may not
  // be reused, so d is built: 2 + 1 = 3 rows made.
  rows.setItems(items({"c", "d"}), keyOf);
  EXPECT_EQ(made, 3) << "one row made anew: the focused one is not made over";
  EXPECT_EQ(rebound, QStringList{QStringLiteral("c")});
  EXPECT_EQ(rows.row("c"), a.data());
  EXPECT_EQ(a->label->text(), QStringLiteral("c"));
  EXPECT_NE(rows.row("d"), b.data());
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_FALSE(b);
}

// An update asked for from inside an update (here while making a row) runs
// after it, not inside it: no row is made twice and the later items stand.
TEST(QkKeyedRowsTest, AnUpdateFromInsideAnUpdateRunsAfterIt) {
  QWidget window;
  auto* column = new QkKeyedColumn(&window);
  int depth = 0, deepest = 0;
  QStringList made;
  std::function<void(const Item&)> onMake;
  QkKeyedRows<Item, Row> rows(column, [&](const Item& it, QWidget* parent) {
    ++depth;
    // `deepest` would reach 2 if a row were made while another was still being made, which is how
    // a nested update would show itself.
    deepest = std::max(deepest, depth);
    made << it.key;
    if (onMake) onMake(it);
    --depth;
    return new Row(it, parent);
  });
  const auto keyOf = [](const Item& it) { return it.key; };
  // Assigned after `rows` exists, since it calls back into it. While a is made for the list {a,
  // b}, it asks for {b, c}; the first update still finishes and makes b, then the second keeps b
  // with its new text, makes c and drops a.
  onMake = [&](const Item& it) {
    if (it.key == QLatin1String("a")) rows.setItems(items({"b", "c"}, "!"), keyOf);
  };
  rows.setItems(items({"a", "b"}), keyOf);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(made, (QStringList{"a", "b", "c"}));
  const QList<Row*> now = rows.rows();
  ASSERT_EQ(now.size(), 2);
  EXPECT_EQ(now[0], rows.row("b"));
  EXPECT_EQ(now[1], rows.row("c"));
  EXPECT_EQ(now[0]->label->text(), QStringLiteral("b!"));
  EXPECT_FALSE(rows.contains("a"));
  EXPECT_EQ(column->arranged(), (QList<QWidget*>{now[0], now[1]}));
}

#ifndef QT_NO_DEBUG
// Debug builds report a key listed twice.
TEST(QkKeyedRowsTest, ADebugBuildReportsADuplicateKey) {
  // Static because a Qt message handler is a plain function pointer and its lambda cannot capture
  // a local. It is cleared so that a repeated run starts empty.
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
    if (type == QtWarningMsg) warnings << m;
  });
  Fixture f;
  f.set(items({"a", "b", "a"}));
  // Restored before the first assertion, because a failing ASSERT returns at once and would leave
  // the handler installed for later tests.
  qInstallMessageHandler(previous);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains(QStringLiteral("\"a\"")));
  EXPECT_EQ(f.rows.count(), 2);
}
#endif

}  // namespace
}  // namespace qk
