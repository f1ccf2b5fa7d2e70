/*
 * Drives the small widgets of an order ticket through their setters and reads back geometry,
 * accessible names, painted pixels and click counts. Each widget is a child of the fixture's
 * window, which owns it unless the test deletes it first. No layout manages them, so a test fills
 * in the content, sets the size and shows the widget before it measures or clicks. Callbacks
 * capture local counters by reference, so a widget must not be clicked once those counters are out
 * of scope.
 */
#include <QAccessible>
#include <QLabel>
#include <QTest>

#include "kit_fixture.h"
#include "qk_ui/components/ticket_parts.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

class TicketPartsTest : public test::KitWindow {};

TEST_F(TicketPartsTest, HeaderButtonsFollowTheirFields) {
  struct Case {
    QString extraLabel;
    bool onExtra;
    bool extraShown;
  };
  // The four pairings of label and callback: the extra button appears for the first alone, as it
  // needs both.
  const Case cases[] = {{"Symbol details", true, true}, {"Symbol details", false, false},
                        {"", true, false}, {"", false, false}};
  for (const Case& c : cases) {
    int closes = 0, extras = 0;
    auto* h = new QkTicketHeader(window.get());
    QkTicketHeaderFields f;
    f.symbol = "EURUSD";
    f.subtitle = "Euro vs US Dollar";
    f.closeKey = "ticket-close";
    f.closeLabel = "Close ticket";
    f.extraLabel = c.extraLabel;
    if (c.onExtra) f.onExtra = [&] { ++extras; };
    f.onClose = [&] { ++closes; };
    h->setFields(f);
    h->setGeometry(0, 0, 360, h->sizeHint().height());
    h->show();
    EXPECT_EQ(h->extraButton() != nullptr, c.extraShown) << c.extraLabel.toStdString();
    QWidget* close = h->findChild<QWidget*>("ticket-close");
    // The lookup by object name shows that closeKey ends up as the name of the close button.
    ASSERT_EQ(close, h->closeButton());
    EXPECT_EQ(close->size(), QSize(48, 44));
    // QRect::right() is x + width - 1, so a 6 px margin in a 360 px header puts it at 353.
    EXPECT_EQ(close->geometry().right(), 360 - 6 - 1);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(close);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), "Close ticket");
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(2, 2));  // the target's corner
    EXPECT_EQ(closes, 1);
    if (h->extraButton()) {
      EXPECT_EQ(h->extraButton()->size(), QSize(44, 44));
      QTest::mouseClick(h->extraButton(), Qt::LeftButton, {}, QPoint(22, 22));
      EXPECT_EQ(extras, 1);
    }
    // The callbacks refer to this turn's closes and extras, so the header goes before they do.
    delete h;
  }
}

TEST_F(TicketPartsTest, TitleIsPressableOnlyWithAnAction) {
  auto* h = new QkTicketHeader(window.get());
  QkTicketHeaderFields f;
  f.symbol = "XAUUSD";
  f.subtitle = "Gold";
  f.closeLabel = "Close";
  f.onClose = [] {};
  h->setFields(f);
  h->setGeometry(0, 0, 360, h->sizeHint().height());
  h->show();
  EXPECT_EQ(h->titleButton(), nullptr);

  int taps = 0;
  f.symbolPrefix = "Change symbol,";
  f.onSymbolTap = [&] { ++taps; };
  h->setFields(f);
  ASSERT_NE(h->titleButton(), nullptr);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h->titleButton());
  EXPECT_EQ(a->text(QAccessible::Name), "Change symbol, XAUUSD");
  QWidget* title = h->titleButton();
  EXPECT_EQ(title->x(), 18);
  QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
  EXPECT_EQ(taps, 1);
  // Prefix and symbol are joined with a space, so an empty prefix must not leave a name that
  // starts with one.
  f.symbolPrefix.clear();
  h->setFields(f);
  a = QAccessible::queryAccessibleInterface(h->titleButton());
  EXPECT_EQ(a->text(QAccessible::Name), "XAUUSD");  // trimmed
}

TEST_F(TicketPartsTest, PreviewShowsUnitsOnlyBesideValues) {
  auto* p = new QkLivePreview(window.get());
  // The second row has a unit but a dash for its value, the third a value but no unit. Neither may
  // show a unit.
  p->setValues({{"Margin", "1,084.50", "USD"}, {"Free margin", "—", "USD"}, {"Leverage", "1:100", ""}});
  // Widens to at least 260 px; the 0 leaves the hinted height as it is.
  p->resize(p->sizeHint().expandedTo(QSize(260, 0)));
  p->show();
  EXPECT_TRUE(p->unitShown(0));
  EXPECT_FALSE(p->unitShown(1));
  EXPECT_FALSE(p->unitShown(2));
  // Rounded up because rowHeight() may be fractional: with 18.5 the sum is 55.5 + 32 = 87.5,
  // giving 88.
  EXPECT_EQ(p->height(), int(std::ceil(3 * p->rowHeight() + 2 * 6 + 20)));
  // Raised fill with rounded corners.
  const QImage img = test::grabImage(p);
  EXPECT_TRUE(test::near(img.pixel(6, img.height() / 2), tokens().surfaceRaised));
}

TEST_F(TicketPartsTest, PendingTypeChipTapsOnlyWithAnAction) {
  auto* line = new QkPendingType(window.get());
  line->setFields({"Buy Limit", "Buys when the price falls to the level.", "Choose the order type", {}});
  line->setTip(AppTipSpec{"Order type", "Limit and stop orders wait for the price you set."});
  AppTip* tip = line->tip();
  ASSERT_NE(tip, nullptr);
  line->resize(320, line->sizeHint().height());
  line->show();
  QWidget* chip = line->chip();
  EXPECT_EQ(chip->height(), 20);
  EXPECT_EQ(chip->y(), 8);
  EXPECT_EQ(tip->parentWidget(), line);
  EXPECT_GT(tip->x(), line->description()->x());
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chip);
  EXPECT_EQ(a->text(QAccessible::Name), "Choose the order type: Buy Limit");
  EXPECT_EQ(tip->subject(), "Order type");
  // Grabbed before the click, so the later comparison also fails if that click leaves a visible
  // trace.
  const QImage before = test::grabImage(line);
  QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());  // nothing happens

  int taps = 0;
  line->setFields({"Buy Limit", "Buys when the price falls to the level.", "Choose the order type",
                   [&] { ++taps; }});
  EXPECT_EQ(test::grabImage(line), before);  // looks the same with or without the action
  QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
  EXPECT_EQ(taps, 1);
}

TEST_F(TicketPartsTest, SlTpResultColoursTheMoney) {
  for (bool gain : {true, false}) {
    auto* r = new QkSlTpResult(window.get());
    r->set("25.0 pips", gain ? "+250.00 USD" : "\u2212250.00 USD", gain);
    r->resize(240, r->sizeHint().height());
    r->show();
    const QImage img = test::grabImage(r);
    const QRgb want = gain ? tokens().buy : tokens().sell;
    bool found = false;
    // Looks through the right third of the 240 px widget and stops at the first match. The
    // tolerance of 30 allows for antialiased glyph edges, which blend with the background.
    for (int y = 6; y < img.height() && !found; ++y)
      for (int x = 160; x < img.width() && !found; ++x) found = test::near(img.pixel(x, y), want, 30);
    EXPECT_TRUE(found) << gain;
    delete r;
  }
}

TEST_F(TicketPartsTest, NoteWrapsPlainText) {
  auto* n = new QkNote(window.get());
  n->set({{"Orders above ", {}, {}}, {"<b>10 lots</b>", 600, {}}, {" need a dealer's check before they are sent.", {}, {}}});
  n->resize(200, 100);
  n->show();
  // The tags must come through as typed; text read as markup would lose them here.
  EXPECT_EQ(n->text()->plainText(),
            "Orders above <b>10 lots</b> need a dealer's check before they are sent.");
  EXPECT_GT(n->text()->lineCount(n->text()->width()), 1);
  EXPECT_EQ(n->text()->x(), 15 + 8);
}

TEST_F(TicketPartsTest, ReasonLineWithEmptyTextShowsTheTagAlone) {
  auto* r = new QkReasonLine(window.get());
  auto* tag = new QLabel("Stale");
  // Empty text with icon 0 hides the icon box and gives the text no height, so the tag stands
  // alone.
  r->set({}, 0, tag);
  r->resize(300, 24);
  r->show();
  test::pump();
  EXPECT_TRUE(tag->isVisible());
  EXPECT_FALSE(r->iconBox()->isVisible());
  EXPECT_EQ(r->text()->heightForWidth(200), 0);
  // The same tag is passed again and must remain the leading widget.
  r->set("Trading is closed for this symbol.", 0xF10B, tag);
  EXPECT_TRUE(r->iconBox()->isVisible());
  EXPECT_EQ(r->leading(), tag);
  // Visibility is checked straight after set(), but positions are compared after pumping, once
  // pending layout has run.
  test::pump();
  EXPECT_LT(tag->x(), r->iconBox()->x());
  EXPECT_LT(r->iconBox()->x(), r->text()->x());
}

}  // namespace
}  // namespace qk
