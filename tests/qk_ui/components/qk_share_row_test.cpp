// Share row widths and result card contents; numberSpans.
#include "qk_ui/components/primitives.h"

#include <QTest>

#include "../../support/qt_wait.h"
#include "kit_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/result_card.h"

namespace qk {
namespace {

// A child whose size hint gives its natural width, so the widget test can use the same numbers as
// the plain width test.
class FixedWidth : public QWidget {
 public:
  FixedWidth(int w) : _w(w) {}
  QSize sizeHint() const override { return {_w, 30}; }

 private:
  int _w;
};

// Two gaps leave 300 - 16 = 284, an equal share of 94.67. The 150 is wider and keeps its width,
// leaving 134, or 67 each. The 70 is wider than that and keeps its own too, so the first child
// gets 64. Offsets add each width and gap: 64 + 8 = 72, then 72 + 150 + 8 = 230.
TEST(QkShareRowWidths, ExampleOfTheLayout) {
  const auto w = QkShareRow::widths(300, 8, {60, 150, 70});
  ASSERT_EQ(w.size(), 3u);
  EXPECT_DOUBLE_EQ(w[0], 64);
  EXPECT_DOUBLE_EQ(w[1], 150);
  EXPECT_DOUBLE_EQ(w[2], 70);
  const auto x = QkShareRow::offsets(w, 8);
  EXPECT_DOUBLE_EQ(x[0], 0);
  EXPECT_DOUBLE_EQ(x[1], 72);
  EXPECT_DOUBLE_EQ(x[2], 230);
}

TEST(QkShareRowWidths, EqualSharesAndOverflow) {
  // All three fit in the equal share (300 - 16) / 3, so none keeps its natural width.
  for (double v : QkShareRow::widths(300, 8, {40, 50, 60})) EXPECT_NEAR(v, 94.6667, 1e-3);
  // Nothing fits: every child keeps its natural width.
  const auto w = QkShareRow::widths(200, 8, {120, 130});
  // The share is (200 - 8) / 2 = 96, less than either child, so the row needs 258 px and runs past
  // its 200.
  EXPECT_DOUBLE_EQ(w[0], 120);
  EXPECT_DOUBLE_EQ(w[1], 130);
  EXPECT_TRUE(QkShareRow::widths(300, 8, {}).empty());
}

class QkShareRowTest : public test::KitWindow {};

TEST_F(QkShareRowTest, WidgetGeometryFollowsTheShares) {
  auto* row = new QkShareRow(8, window.get());
  FixedWidth* kids[] = {new FixedWidth(60), new FixedWidth(150), new FixedWidth(70)};
  for (auto* k : kids) row->addChild(k);
  row->setGeometry(0, 0, 300, 30);
  row->show();
  test::pump();
  EXPECT_EQ(kids[0]->geometry(), QRect(0, 0, 64, 30));
  EXPECT_EQ(kids[1]->geometry(), QRect(72, 0, 150, 30));
  EXPECT_EQ(kids[2]->geometry(), QRect(230, 0, 70, 30));
}

TEST_F(QkShareRowTest, ResultCardKinds) {
  auto* checking = new QkResultCard(QkResultKind::checking, qkPlainSpans("Checking order…"), {}, {},
                                    window.get());
  // With an empty body and no actions, those parts are not created at all, so callers must expect
  // null.
  EXPECT_NE(checking->spinner(), nullptr);
  EXPECT_EQ(checking->actionRow(), nullptr);
  EXPECT_EQ(checking->bodyView(), nullptr);

  auto* filled = new QkResultCard(
      QkResultKind::filled, qkPlainSpans("Buy 0.10 EURUSD filled"), qkPlainSpans("At 1.08512"),
      {{"New order", "result-new", [] {}, true}, {"Close", "result-close", {}, false}}, window.get());
  // The height depends on the width, so it is asked for at the 360 px the card is then given.
  filled->resize(360, filled->heightForWidth(360));
  filled->show();
  test::pump();
  ASSERT_EQ(filled->buttons().size(), 2);
  EXPECT_EQ(filled->buttons()[0]->variant(), QkButtonVariant::primary);
  EXPECT_FALSE(filled->buttons()[1]->hasOnPressed()) << "no action: a disabled button";
  EXPECT_EQ(filled->buttons()[1]->objectName(), "result-close");
  EXPECT_GT(filled->buttons()[1]->width(), 100) << "the disabled button still takes its share";
  EXPECT_EQ(filled->buttons()[0]->width(), filled->buttons()[1]->width());
}

TEST(NumberSpans, Placeholders) {
  // Each private-use character stands for a value by index: U+E000 for the first, U+E001 for the
  // second. The text between them becomes spans of its own.
  const QString sentence = QString("New price: ") + QChar(0xE000) + " / " + QChar(0xE001);
  const QkRichText spans = numberSpans(sentence, {"1.08512", "1.08527"});
  ASSERT_EQ(spans.size(), 4);
  EXPECT_EQ(spans[0].text, "New price: ");
  EXPECT_FALSE(spans[0].style.has_value());
  EXPECT_EQ(spans[1].text, "1.08512");
  ASSERT_TRUE(spans[1].style.has_value());
  EXPECT_EQ(spans[1].style->size, 14);
  EXPECT_EQ(spans[1].style->weight, 600);
  // Number spans set size and weight but leave the colour open.
  EXPECT_FALSE(spans[1].style->color.has_value());
  EXPECT_EQ(spans[2].text, " / ");
  EXPECT_EQ(spans[3].text, "1.08527");

  const QkRichText plain = numberSpans("No numbers here", {"1"});
  ASSERT_EQ(plain.size(), 1);
  EXPECT_EQ(plain[0].text, "No numbers here");
  // An empty sentence gives no span, not one empty span.
  EXPECT_TRUE(numberSpans("", {"1"}).isEmpty());

  const QkRichText one = numberSpans(QString(QChar(0xE000)) + " and " + QChar(0xE001), {"5"});
  // U+E001 has no value here, so it does not split the text: it joins " and " in one span, giving
  // two spans and not three.
  ASSERT_EQ(one.size(), 2);
  EXPECT_EQ(one[0].text, "5");
  EXPECT_EQ(one[1].text, QString(" and ") + QChar(0xE001)) << "a placeholder without a value stays";
}

}  // namespace
}  // namespace qk
