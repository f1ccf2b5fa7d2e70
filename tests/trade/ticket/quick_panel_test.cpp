/*
 * Runs a QuickPanel in a themed window against a connected test gateway and checks its size,
 * drawing, key handling, volume and what a press does. A test connects first, because makePanel
 * takes the connection's state and the outbox, then sets a quote, pushes account settings where it
 * needs them and builds the panel. The panel's callbacks leave their trace in `acted` and
 * `reported`, while a one-click order travels through the outbox and is read back with
 * sentOrders(). A test that needs a second panel deletes `root` before building it.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "settings/settings_controller.h"
#include "settings/settings_db.h"
#include "test_gateway/gateway_settings.h"
#include "trade/ticket/quick_panel.h"
#include "trade/ticket/quick_toast.h"
#include "trade/ticket/quick_volumes.h"
#include "trade/ticket/ticket_fixture.h"

namespace qk::test {
namespace {

class QuickPanelTest : public TicketFixture {
 protected:
  // The order matters: deleting root destroys the panel, which was given raw pointers to the
  // controller and the volume store, so both must outlive it. The controller was built on *conn
  // and so is disposed of before the base class tears down. The base deletes root again, which
  // does nothing on null.
  void TearDown() override {
    delete root;
    root = nullptr;
    if (controller) controller->dispose();
    controller.reset();
    volumes.reset();
    TicketFixture::TearDown();
  }

  // The account's settings as the gateway pushes them, through a real
  // settings controller.
  SettingsController& settingsWith(AccountSettingsFields fields) {
    // Built once and then reused, so a later call changes the settings under a panel that already
    // holds this controller.
    if (!controller)
      controller = std::make_unique<SettingsController>(*conn, QList<AppLanguage>{AppLanguage::en},
                                                        [this] { return server; }, theme);
    peer().send(accountSettingsPush(accountSettingsOf(fields)));
    // The expected value is converted from the same message that was sent, so the wait ends once
    // the controller holds exactly these fields.
    const auto want = AccountSettingsValue::fromProto(accountSettingsOf(fields));
    EXPECT_TRUE(waitFor([&] { return controller->accountSettings() == want; }));
    return *controller;
  }

  // readFirst false: as after a restart, nobody has read the store yet.
  QuickPanel& makePanel(SettingsController* settings, std::optional<QuickBarPlan> plan = std::nullopt,
                        bool readFirst = true, int width = 900, const char* locale = "en") {
    // makeRoot overwrites `root` without deleting the old window, so a caller building a second
    // panel must delete the first root beforehand.
    makeRoot({width, 500}, locale);
    // The panel is placed by hand with setGeometry below, so the window's layout is kept out of
    // it.
    root->layout()->setEnabled(false);
    volumes = std::make_unique<QuickVolumes>(dir.filePath(QStringLiteral("quick_volume.sqlite")));
    if (readFirst) awaitTask(volumes->load());
    QuickPanelInputs in;
    in.brief = eurusd();
    in.session = &conn->state();
    in.pricesDelayed = &delayed;
    in.policy = &policy;
    in.outbox = outbox.get();
    in.volumes = volumes.get();
    in.settings = settings;
    in.plan = plan;
    // Logged as action, side number, units: "ticket 2 3000" is a sell of 3000 units, and side 1 is
    // a buy.
    in.ticket = [this](v0::Side side, int64_t v) { acted << QStringLiteral("ticket %1 %2").arg(int(side)).arg(v); };
    in.openQuickConfirm = [this](v0::Side side, int64_t v, QWidget* anchor, std::function<void()>) {
      acted << QStringLiteral("confirm %1 %2 %3").arg(int(side)).arg(v).arg(anchor ? anchor->objectName() : "");
    };
    in.orderSettings = [this] { acted << QStringLiteral("settings"); };
    // Keeps the latest list alone, so a test sees the current rectangles and not how they came
    // about.
    in.rectangles = [this](const QList<QRect>& r) { reported = r; };
    // The quote read at a press and the change signal come from the same notifier, so setQuote
    // drives both.
    in.freshQuote = [this] { return notifier.value(); };
    in.quoteChanged = &notifier;
    in.infoBar = [](QWidget* parent) -> QWidget* {
      // Stands in for the chart's info bar.
      auto* w = new QkTextView(QStringLiteral("Euro vs US Dollar"), QkText::ui(13), QkColorRole::textPrimary, parent);
      w->setObjectName(QStringLiteral("info-bar-stand-in"));
      return w;
    };
    in.clock = &outboxClock;
    panel = new QuickPanel(std::move(in), root);
    panel->setGeometry(0, 30, width, 470);  // the tile body
    root->show();
    // Skipped when the store has not been read, so that the test can look at the panel before the
    // event loop delivers the stored volume.
    if (readFirst) pump(20);
    return *panel;
  }

  QkThemeController theme;
  std::unique_ptr<SettingsController> controller;
  std::unique_ptr<QuickVolumes> volumes;
  // Owned by root as its Qt parent: after `delete root` this pointer must not be used until
  // makePanel sets it again.
  QuickPanel* panel = nullptr;
  QStringList acted;
  QList<QRect> reported;
};

// The bar is 40 pixels high in one row and 70 in two. The reported rectangle starts at y 30
// because the panel itself sits 30 pixels down in the window.
TEST_F(QuickPanelTest, TheBarCoversItsHeightAndReportsItInBodyCoordinates) {
  openConnected();
  setQuote(108'000, 108'015);
  QuickPanel& p = makePanel(nullptr);
  EXPECT_EQ(p.barHeight(), 40);
  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(reported[0], QRect(0, 30, 900, 40));
  checkedGrab(root).save(screenshotDir() + QStringLiteral("/quick-panel.png"));
  delete root;
  root = nullptr;
  QuickPanel& two = makePanel(nullptr, QuickBarPlan{.twoRows = true, .fullStrip = false});
  EXPECT_EQ(two.barHeight(), 70);
  EXPECT_EQ(reported.value(0), QRect(0, 30, 900, 70));
  // Without a settings controller the style is confirm.
  two.press(v0::SIDE_BUY);
  // The first panel was never pressed, so the log holds this press alone. No volume was stored,
  // and the 1000 units equal the symbol's minimum.
  EXPECT_EQ(acted, (QStringList{QStringLiteral("confirm 1 1000 chart-quick-buy")}));
}

TEST_F(QuickPanelTest, ATwoRowPlanPutsTheStripOnASecondRowAtTheRightEnd) {
  openConnected();
  setQuote(108'000, 108'015);
  makePanel(nullptr);
  // Measured on a one-row panel first, as the height the two-row buttons must keep.
  const int oneRowHeight = panel->sellButton()->height();
  delete root;
  root = nullptr;
  QuickPanel& p = makePanel(nullptr, QuickBarPlan{.twoRows = true, .fullStrip = true});
  auto inBar = [&](QWidget* w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
  const QRect info = inBar(panel->findChild<QWidget*>(QStringLiteral("info-bar-stand-in")));
  const QRect sell = inBar(p.sellButton()), buy = inBar(p.buyButton());
  // The legend line keeps the first 30 pixels; the strip sits below it, no taller than in one row.
  EXPECT_GE(info.top(), 0);
  // QRect::bottom() is top + height - 1, so a 30-pixel line starting at 0 ends at 29. Likewise the
  // 70-pixel bar ends at 69, and the limit of 68 below leaves its last pixel free.
  EXPECT_LE(info.bottom(), 29);
  for (const QRect& r : {sell, buy}) {
    EXPECT_GE(r.top(), 30);
    EXPECT_LE(r.bottom(), 68);
    EXPECT_EQ(r.height(), oneRowHeight);
  }
  EXPECT_LT(sell.right(), buy.left());
  const QRect gear = inBar(panel->findChild<QWidget*>(QStringLiteral("chart-quick-order-settings")));
  EXPECT_GE(gear.top(), 30);
  // At a width of 900 the gear's right edge must reach at least 888, which puts it at the end of
  // the row.
  EXPECT_GE(gear.right(), 900 - 12);
  EXPECT_EQ(reported.value(0), QRect(0, 30, 900, 70));
  checkedGrab(root).save(screenshotDir() + QStringLiteral("/quick-panel-two-rows.png"));
}

// Where the side's label and price are inked inside a Sell or Buy face:
// the pixels well brighter than the face's fill.
QRect inkOf(const QImage& shot, const QRect& face) {
  // The sample is taken 3 pixels in from the left edge at mid-height, so it gives the fill only
  // while no text reaches that spot.
  const QRgb fill = shot.pixel(face.left() + 3, face.top() + face.height() / 2);
  QRect ink;
  for (int y = face.top(); y <= face.bottom(); ++y)
    for (int x = face.left(); x <= face.right(); ++x)
      if (qGray(shot.pixel(x, y)) > qGray(fill) + 80) ink |= QRect(x, y, 1, 1);
  // Stays an empty rectangle when no pixel is more than 80 grey levels brighter than the fill,
  // which the caller checks before using the edges.
  return ink;
}

// Two rows narrower than the full strip: the strip is drawn scaled down
// into the row, and the Chinese labels with their prices stay whole inside
// their faces.
TEST_F(QuickPanelTest, ANarrowTwoRowBarDrawsTheFullStripScaledWithWholeChineseLabels) {
  openConnected();
  setQuote(108'000, 108'015);
  QuickPanel& p = makePanel(nullptr, QuickBarPlan{.twoRows = true, .fullStrip = true}, true, 230, "zh-Hant");
  pump(30);
  ASSERT_LT(p.stripScale(), 1.0);
  EXPECT_GT(p.stripScale(), 0.5);
  // Mapped to the window, not the panel: the limit of 60 for its top below is the panel's own
  // offset of 30 plus the 30-pixel legend line.
  const QRect strip(p.strip()->mapTo(root, QPoint(0, 0)), p.strip()->size());
  EXPECT_GE(strip.left(), 8);
  EXPECT_LE(strip.right(), 230 - 8);
  EXPECT_GE(strip.top(), 30 + 30);
  EXPECT_TRUE(p.sellButton()->accessibleName().startsWith(QStringLiteral("賣出 ")));
  EXPECT_TRUE(p.buyButton()->accessibleName().startsWith(QStringLiteral("買入 ")));
  const QImage shot = checkedGrab(root);
  shot.save(screenshotDir() + QStringLiteral("/quick-panel-two-rows-scaled-zh.png"));
  for (QWidget* b : {p.sellButton(), p.buyButton()}) {
    const QRect face(b->mapTo(root, QPoint(0, 0)), b->size());
    const QRect ink = inkOf(shot, face);
    SCOPED_TRACE(b->objectName().toStdString());
    // Label and price are drawn, and inside the face with room to spare.
    ASSERT_FALSE(ink.isEmpty());
    // Ink across at least half the face tells a drawn label and price from a few stray bright
    // pixels.
    EXPECT_GE(ink.width(), face.width() / 2);
    EXPECT_GT(ink.left(), face.left() + 2);
    EXPECT_LT(ink.right(), face.right() - 2);
  }
  // Widened again, the strip is back at its own size and no larger.
  panel->setGeometry(0, 30, 900, 470);
  // With the layout switched off nothing resizes the panel along with the window, so the test
  // widens both itself.
  root->resize(900, 500);
  pump(30);
  EXPECT_EQ(p.stripScale(), 1.0);
}

TEST_F(QuickPanelTest, APressFollowsTheStyleAndTheQuickVolume) {
  openConnected();
  setQuote(108'000, 108'015);
  SettingsController& s = settingsWith({.orderStyleDesktop = QStringLiteral("ticket")});
  QuickPanel& p = makePanel(&s);
  // 10,000 units read as 1.00, so "0.30" is 3000, three steps of 1000. The "0.35" below would be
  // 3500, which is no multiple of the step.
  p.setVolumeText(QStringLiteral("0.30"));
  // The fallback of 0 cannot be mistaken for the stored 3000, so this proves that the text reached
  // the store.
  EXPECT_EQ(volumes->unitsFor(QStringLiteral("EURUSD"), 0), 3000);
  p.setVolumeText(QStringLiteral("0.35"));  // off the step: the kept volume stays
  EXPECT_EQ(p.volume(), 3000);
  p.press(v0::SIDE_SELL);
  EXPECT_EQ(acted.value(0), QStringLiteral("ticket 2 3000"));

  // The panel is not rebuilt: it must pick up the new style from the controller it already has.
  settingsWith({.orderStyleDesktop = QStringLiteral("one_click"), .oneClickConsentUs = 5});
  p.press(v0::SIDE_BUY);
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() == 1; }));
  // A buy goes out at the ask, 108'015, not at the bid of 108'000.
  EXPECT_EQ(sentOrders()[0].price(), 108'015);
  EXPECT_EQ(sentOrders()[0].volume(), 3000);
  EXPECT_EQ(sentOrders()[0].max_deviation_points(), 0u);

  // Above the confirm-above volume one click asks first.
  settingsWith({.orderStyleDesktop = QStringLiteral("one_click"), .oneClickConsentUs = 5,
                .confirmAboveVolume = 2000});
  // The kept 3000 units exceed the limit of 2000, so the press asks, and the count of sent orders
  // stays at one.
  p.press(v0::SIDE_SELL);
  EXPECT_EQ(acted.last(), QStringLiteral("confirm 2 3000 chart-quick-sell"));
  EXPECT_EQ(sentOrders().size(), 1);
}

// The strip's Sell and Buy act on Enter and Space like a click, and show the
// kit's focus ring, drawn in its pixels, while they hold the keyboard focus.
TEST_F(QuickPanelTest, SellAndBuyActOnTheActivateKeysAndRingTheirFocus) {
  openConnected();
  setQuote(108'000, 108'015);
  SettingsController& s = settingsWith({.orderStyleDesktop = QStringLiteral("ticket")});
  QuickPanel& p = makePanel(&s);
  root->activateWindow();
  // A widget has the keyboard focus only in an active window, so hasFocus() below depends on this
  // wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(root));
  const QRgb ring = QkStyleContext::qk(root).color(QkColorRole::accentText).rgb();
  // Ring pixels in the 3 px band just outside the button (a neighbour's own
  // accent may lie there too: only the change counts).
  auto ringPixels = [&](QWidget* b) {
    const QRect box(b->mapTo(root, QPoint(0, 0)), b->size());
    // The grab reaches 4 pixels past the button on each side. The band takes the outer 3 of them,
    // leaving out the pixel right next to the button.
    const QImage shot = root->grab(box.adjusted(-4, -4, 4, 4)).toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const bool band = x < 3 || y < 3 || x >= shot.width() - 3 || y >= shot.height() - 3;
        const QRgb c = shot.pixel(x, y);
        // Each colour channel may differ by up to 39, so that softened edge pixels of the ring
        // count too.
        if (band && qAbs(qRed(c) - qRed(ring)) < 40 && qAbs(qGreen(c) - qGreen(ring)) < 40 &&
            qAbs(qBlue(c) - qBlue(ring)) < 40)
          ++n;
      }
    return n;
  };
  const struct {
    const char* name;
    QWidget* button;
    Qt::Key key;
    const char* acts;
  } cases[] = {
      {"Sell by Enter", p.sellButton(), Qt::Key_Return, "ticket 2 1000"},
      {"Sell by Space", p.sellButton(), Qt::Key_Space, "ticket 2 1000"},
      {"Buy by Enter", p.buyButton(), Qt::Key_Return, "ticket 1 1000"},
      {"Buy by Space", p.buyButton(), Qt::Key_Space, "ticket 1 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so the comparison below also fails if one key press acts twice.
    acted.clear();
    // Any earlier focus is dropped before the first count, or a ring already on screen would be
    // part of `before`.
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    pump(5);
    const int before = ringPixels(c.button);
    c.button->setFocus(Qt::TabFocusReason);
    pump(5);
    ASSERT_TRUE(c.button->hasFocus());
    // A closed ring one pixel thick has about 2 * (width + height) pixels, and half of that is
    // asked for. A 100 by 30 button would need more than 130 new ones.
    EXPECT_GT(ringPixels(c.button), before + c.button->width() + c.button->height());
    QTest::keyClick(c.button, c.key);
    pump(5);
    EXPECT_EQ(acted, (QStringList{QString::fromLatin1(c.acts)}));
    c.button->clearFocus();
    pump(5);
  }
}

TEST_F(QuickPanelTest, AfterARestartItShowsAndSendsTheStoredVolumeOnly) {
  {
    // Plays the run before the restart. close() is awaited so that the 2500 is in the file before
    // the panel's store opens it.
    QuickVolumes before(dir.filePath(QStringLiteral("quick_volume.sqlite")));
    awaitTask(before.load());
    before.setUnits(QStringLiteral("EURUSD"), 2500);
    awaitTask(before.close());
  }
  openConnected();
  setQuote(108'000, 108'015);
  SettingsController& s = settingsWith({.orderStyleDesktop = QStringLiteral("one_click"), .oneClickConsentUs = 5});
  QuickPanel& p = makePanel(&s, std::nullopt, false);
  auto* volume = p.findChild<QLineEdit*>(QStringLiteral("chart-quick-volume"));
  ASSERT_TRUE(volume);
  // Until the store has been read: no volume shown, nothing sent.
  ASSERT_FALSE(volumes->ready());
  EXPECT_EQ(volume->text(), QString());
  p.press(v0::SIDE_BUY);
  ASSERT_TRUE(waitFor([&] { return volumes->ready(); })) << "the panel starts the one read";
  // Gives an order wrongly kept from the early press time to reach the gateway before the list is
  // checked.
  pump(20);
  EXPECT_TRUE(sentOrders().isEmpty()) << "a press before the read sends nothing";
  // The stored 2500 is shown and sent as it stands, although it is not a multiple of the 1000 step
  // that typed text must keep to.
  EXPECT_EQ(volume->text(), QStringLiteral("0.25"));
  p.press(v0::SIDE_BUY);
  ASSERT_TRUE(waitFor([&] { return sentOrders().size() == 1; }));
  EXPECT_EQ(sentOrders()[0].volume(), 2500);
}

TEST_F(QuickPanelTest, AnAccountWithoutOneClickShowsTheHintOnlyOnce) {
  openConnected();
  setQuote(108'000, 108'015);
  SettingsController& s =
      settingsWith({.orderStyleDesktop = QStringLiteral("one_click"), .oneClickConsentUs = 5, .oneClickAllowed = false});
  makePanel(&s);
  ASSERT_TRUE(waitFor([&] { return panel->hint() != nullptr; }));
  auto* hint = qobject_cast<QuickToast*>(panel->hint());
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->spec().title, QStringLiteral("One-click trading is off for this account, so quick orders ask first."));
  // The hint adds its own rectangle to the bar's.
  EXPECT_EQ(reported.size(), 2);
  auto db = awaitTask(s.database());
  // The mark that the hint was seen must be in the database before the second panel is built, or
  // that panel could show the hint again.
  ASSERT_TRUE(waitFor([&] { return awaitTask(db->pref(QStringLiteral("quick_one_click_hint_seen"))).has_value(); }));
  delete root;
  root = nullptr;
  makePanel(&s);
  // An absence cannot be waited for, so the panel gets some time in which a hint would have
  // appeared.
  pump(100);
  EXPECT_EQ(panel->hint(), nullptr);
}

}  // namespace
}  // namespace qk::test
