// The trading-disabled banner's timing on a stepped frame clock, the held
// order card's countdown on gateway time, and the account summary line's
// at-once rules, each on a real window offscreen.
#include <QAccessible>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/frame_clock.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/components/qk_account_line.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "support/qt_wait.h"
#include "support/screen_check.h"
#include "trade/changes/account_notices_view.h"
#include "trade/changes/account_summary_line.h"
#include "trade/changes/held_order_card.h"
#include "trade/changes/trading_disabled_banner.h"

namespace qk::test {
namespace {

// Tests three widgets shown while trading is restricted or an order is held, and the text for a
// triggered order. Widgets go into the layout of a dark window. The banner gets the virtual clock
// and the frame clock, so a test decides how much time passes and when a frame runs; the held
// order card gets the virtual clock for its ticks and a separate gateway time for its deadlines.
// TearDown destroys the window before the clocks and turns reduced motion off again, because that
// setting outlives a test.
class NoticePartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(900, 400);
    QkThemeHost::install(window.get(), AppTheme::dark(kTestAccent));
    l10n = new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
    layout = new QVBoxLayout(window.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    QkMotion::setReduceMotion(false);
  }
  // One frame after `ms` of virtual time.
  void step(int ms) {
    clock.advance(std::chrono::milliseconds(ms));
    frames.runFrame();
  }

  VirtualClock clock;
  // Built on the clock declared above it, so the two must stay in this order.
  FrameClock frames{clock, false};
  std::unique_ptr<QWidget> window;
  LocalizationScope* l10n = nullptr;
  QVBoxLayout* layout = nullptr;
};

// Showing takes 200 ms at a steady pace, and a change of direction continues from the current
// progress. The gone callback may lead its owner to remove the banner, so it has to come after the
// frame that reaches zero.
TEST_F(NoticePartsTest, TheBannerTurnsBackMidwayAndIsGoneOnlyOnceFullyHidden) {
  QkMotion::setReduceMotion(false);
  int gone = 0;
  auto* b = new TradingDisabledBanner(true, [&] { ++gone; }, true, &clock, &frames, window.get());
  layout->addWidget(b);
  EXPECT_EQ(b->progress(), 0);
  step(0);
  // 100 of 200 ms gives 0.5. Turning back from there, 50 ms take away 0.25 and another 50 ms reach
  // 0.
  step(100);
  EXPECT_NEAR(b->progress(), 0.5, 1e-9);
  EXPECT_GT(b->height(), 0);
  b->setShown(false);  // enabled again within the showing
  step(0);
  step(50);
  EXPECT_NEAR(b->progress(), 0.25, 1e-9) << "back from where it was";
  step(50);
  EXPECT_EQ(b->progress(), 0);
  EXPECT_EQ(b->height(), 0);
  EXPECT_EQ(gone, 0) << "after the frame, not in it";
  // The next frame delivers the callback, exactly once.
  step(16);
  EXPECT_EQ(gone, 1);

  // Disabled again before the hiding ends: grows back collapsed, never gone.
  b->setShown(true);
  step(0);
  // Fully shown again, so that the More button can be clicked and the long text opened before the
  // next hiding.
  step(200);
  QTest::mouseClick(b->moreButton(), Qt::LeftButton);
  EXPECT_TRUE(b->expanded());
  EXPECT_EQ(b->moreButton()->label(), "Less");
  EXPECT_TRUE(b->sentence().contains("You can still close positions"));
  b->setShown(false);
  step(0);
  step(100);
  // Halfway through hiding, the banner is called back. It never reached zero, so gone stays at 1,
  // yet the text is collapsed as for a new appearance.
  b->setShown(true);
  EXPECT_FALSE(b->expanded()) << "each appearance starts collapsed";
  EXPECT_EQ(b->moreButton()->label(), "More");
  EXPECT_EQ(b->sentence(), "Trading is turned off on this account, so you cannot open orders.");
  step(0);
  // 300 ms is more than what was left to show; progress stops at 1.
  step(300);
  EXPECT_EQ(b->progress(), 1);
  EXPECT_EQ(gone, 1);

  l10n->setLocale(LocaleId::fromTag(u"zh-Hant"));
  EXPECT_EQ(b->sentence(), QString::fromUtf8("此帳戶的交易已被停用，您不能開新單。")) << "the language follows";
  EXPECT_EQ(b->moreButton()->label(), QString::fromUtf8("更多"));
}

// With reduced motion progress jumps between 0 and 1 without frames in between, but the callback
// still waits for a frame, so callers can rely on the same order in both modes.
TEST_F(NoticePartsTest, WithReducedMotionTheBannerJumpsAndStillReportsAfterTheFrame) {
  QkMotion::setReduceMotion(true);
  int gone = 0;
  // Shares the counter with the second banner, so a wrong call from the hidden one would show up
  // in the later checks too.
  auto* hidden = new TradingDisabledBanner(false, [&] { ++gone; }, true, &clock, &frames, window.get());
  step(16);
  step(16);
  EXPECT_EQ(gone, 0) << "created hidden: nothing changes state";
  EXPECT_EQ(hidden->height(), 0);
  auto* b = new TradingDisabledBanner(true, [&] { ++gone; }, false, &clock, &frames, window.get());
  layout->addWidget(b);
  EXPECT_TRUE(b->instant());
  EXPECT_EQ(b->progress(), 1) << "at once";
  b->setShown(false);
  EXPECT_EQ(b->progress(), 0);
  EXPECT_EQ(gone, 0);
  // No time has to pass; running one frame is enough to deliver the callback.
  step(0);
  EXPECT_EQ(gone, 1);
}

TEST_F(NoticePartsTest, TheBannerHasTheKitFrameItsIconAndAnExpandableMore) {
  QkMotion::setReduceMotion(true);
  window->resize(900, 300);
  auto* wide = new TradingDisabledBanner(true, [] {}, true, &clock, &frames, window.get());
  auto* narrow = new TradingDisabledBanner(true, [] {}, false, &clock, &frames, window.get());
  layout->addWidget(wide);
  layout->addWidget(narrow);
  layout->addStretch(1);
  // One banner is expanded and the other left collapsed, so that the accessibility check at the
  // end sees both states.
  QTest::mouseClick(narrow->moreButton(), Qt::LeftButton);
  pump(20);
  const QImage shot = checkedGrab(window.get());
  shot.save(screenshotDir() + "/trading-disabled-banner-dark.png");

  const QkColorTokens& t = QkStyleContext::qk(window.get());
  for (TradingDisabledBanner* b : {wide, narrow}) {
    SCOPED_TRACE(b == wide ? "desktop" : "under the text");
    const QRect r = b->geometry();
    // The icon stands left of the text in the secondary text colour.
    QWidget* text = b->findChild<QWidget*>(QStringLiteral("trading-off-text"));
    ASSERT_TRUE(text);
    const QRect textRect(text->mapTo(window.get(), QPoint(0, 0)), text->size());
    // The strip where the icon belongs, measured from the banner's left edge and beginning at the
    // height of the text. The check after it makes sure that the strip does not reach into the
    // text, whose letters would otherwise be counted as icon.
    const QRect iconArea(r.left() + 12 + 14, textRect.top(), 17, 22);
    ASSERT_LT(iconArea.right(), textRect.left()) << "the icon comes before the text";
    int ink = 0;
    for (int y = iconArea.top(); y <= iconArea.bottom(); ++y)
      for (int x = iconArea.left(); x <= iconArea.right(); ++x)
        ink += qAbs(qGray(shot.pixel(x, y)) - qGray(t.surfaceRaised)) > 40;
    EXPECT_GT(ink, 10) << "an icon is drawn";
    // The frame's border in the divider colour along the top edge.
    const QRgb edge = shot.pixel(r.center().x(), r.top() + 8);
    EXPECT_LT(qAbs(qGray(edge) - qGray(t.divider)), 16);
  }
  // Under the text the button stands 10 to the left of the text's start.
  EXPECT_EQ(narrow->moreButton()->mapTo(window.get(), QPoint()).x(),
            narrow->findChild<QWidget*>(QStringLiteral("trading-off-text"))->mapTo(window.get(), QPoint()).x() - 10);
  // The More button tells assistive technology whether the text is expanded.
  for (auto [b, expanded] : {std::pair{wide, false}, std::pair{narrow, true}}) {
    QAccessibleInterface* more = QAccessible::queryAccessibleInterface(b->moreButton());
    ASSERT_TRUE(more);

    EXPECT_EQ(more->role(), QAccessible::Button);
    EXPECT_TRUE(more->state().expandable);
    EXPECT_EQ(bool(more->state().expanded), expanded);
  }
}

// Builds a card for a requoted order with id 9, the number at the end of the object names used
// below. An answerByUs of 0 means no deadline. With priced false neither digits nor a dealer price
// is set, so the price cannot be shown.
HeldCard requoted(int64_t answerByUs, bool priced = true) {
  HeldCard c;
  c.order.orderId = 9;
  c.order.phase = HeldPhase::requoted;
  c.order.answerByUs = answerByUs;
  c.order.symbol = QStringLiteral("EURUSD");
  c.order.side = v0::SIDE_BUY;
  c.order.volumeUnits = 1000;
  if (priced) {
    c.order.digits = 5;
    c.order.dealerPrice = 108'123;
  }
  return c;
}

// Two times are at work: the virtual clock makes the card tick, while the remaining seconds come
// from nowUs. The tests move them by different amounts, so a card that counted its own ticks would
// show a wrong number.
TEST_F(NoticePartsTest, TheCountdownRunsOnGatewayTimeInWholeSeconds) {
  std::optional<int64_t> now = 10'000'000;
  int accepted = 0, shownAgain = 0;
  HeldOrderCardInputs in;
  in.card = requoted(14'200'000);  // 4.2 s left
  in.nowUs = [&] { return now; };
  in.onAccept = [&] { ++accepted; };
  in.onShow = [&] { ++shownAgain; };
  in.onHide = [] {};
  in.clock = &clock;
  auto* card = new HeldOrderCard(in, window.get());
  layout->addWidget(card);
  EXPECT_TRUE(card->ticking());
  // Parts of a second round up: 14.2 − 10.0 = 4.2 s reads as 5.
  EXPECT_EQ(card->statusText(), "You have 5 s to answer.");
  auto* price = card->findChild<QkTextView*>(QStringLiteral("held-order-price-9"));
  ASSERT_TRUE(price);
  EXPECT_EQ(price->plainText(), "New price: 1.08123");
  // Gateway time moves 1.3 s while the clock moves 1 s. 2.9 s are left, shown as 3, where counting
  // ticks would give 4.
  now = 11'300'000;
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(card->statusText(), "You have 3 s to answer.");
  // Exactly at the deadline no time is left, so Accept and Decline switch off and the text
  // changes. Hide stays usable, as it sends no answer.
  now = 14'200'000;
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(card->statusText(), "Waiting for the result.");
  // Looks the button up by name on every call, because setCard can change which buttons exist; the
  // requote without a price has no Accept.
  auto button = [&](const char* key) { return card->findChild<QkButton*>(QString::fromLatin1(key)); };
  EXPECT_FALSE(button("held-order-accept-9")->isActionEnabled());
  EXPECT_FALSE(button("held-order-decline-9")->isActionEnabled());
  EXPECT_TRUE(button("held-order-hide-9")->isActionEnabled());
  EXPECT_EQ(accepted, 0);
  QTest::qWait(20);  // laid out
  const QImage shot = checkedGrab(window.get());
  EXPECT_FALSE(shot.isNull());

  // Without gateway time: no countdown, the buttons follow canAct alone.
  now.reset();
  // Gateway time vanished without a tick, so the card is told to read it again.
  card->refresh();
  EXPECT_EQ(card->statusText(), "");
  EXPECT_TRUE(button("held-order-accept-9")->isActionEnabled());
  QTest::mouseClick(button("held-order-accept-9"), Qt::LeftButton);
  EXPECT_EQ(accepted, 1);

  // Routed: no deadline, no ticker.
  HeldCard routed = requoted(0);
  routed.order.phase = HeldPhase::routed;
  card->setCard(routed);
  EXPECT_FALSE(card->ticking());

  // A requote whose price this device cannot show: only Decline and Hide.
  card->setCard(requoted(20'000'000, false));
  EXPECT_EQ(card->findChild<QkTextView*>(QStringLiteral("held-order-price-9"))->plainText(),
            "This device cannot show the new price.");
  EXPECT_FALSE(button("held-order-accept-9"));
  EXPECT_TRUE(button("held-order-decline-9"));

  // Hidden while waiting: one compact row that shows the card again.
  HeldCard hidden = requoted(0);
  hidden.order.phase = HeldPhase::waiting;
  // Here the deadline is the dealer's. 12 − 10 is exactly 2 s, and a whole number is not rounded
  // up further.
  hidden.order.decideByUs = 12'000'000;
  hidden.hidden = true;
  now = 10'000'000;
  card->setCard(hidden);
  auto* chip = card->findChild<QWidget*>(QStringLiteral("held-order-chip-9"));
  ASSERT_TRUE(chip);
  EXPECT_EQ(card->statusText(), "The dealer has 2 s to decide.");
  // For assistive technology the row is one collapsed button read by its words.
  QAccessibleInterface* chipNode = QAccessible::queryAccessibleInterface(chip);
  EXPECT_EQ(chipNode->role(), QAccessible::Button);
  EXPECT_EQ(chipNode->text(QAccessible::Name), "Waiting for dealer The dealer has 2 s to decide.");
  EXPECT_TRUE(chipNode->state().collapsed);
  // The whole row acts as the button, and a click on it reports through onShow; the card does not
  // need to change by itself.
  QTest::mouseClick(chip, Qt::LeftButton);
  EXPECT_EQ(shownAgain, 1);
}

// The card keeps its height while the order moves on, so the toolbar and
// all below it stay where the trader reaches for Accept; wide and narrow.
TEST_F(NoticePartsTest, TheHeldCardKeepsItsHeightAcrossItsPhases) {
  std::optional<int64_t> now = 10'000'000;
  HeldOrderCardInputs in;
  in.card = requoted(0);
  in.card.order.phase = HeldPhase::waiting;
  in.card.order.decideByUs = 15'000'000;
  in.nowUs = [&] { return now; };
  in.onHide = [] {};
  in.clock = &clock;
  auto* card = new HeldOrderCard(in, window.get());
  layout->addWidget(card);
  layout->addStretch(1);

  // One card for each stage an order goes through, with different texts and buttons: a wait with a
  // deadline, an offer with a price, a routed order, and the two endings filled and cancelled.
  HeldCard waiting = in.card;
  HeldCard offered = requoted(14'000'000);
  HeldCard routed = requoted(0);
  routed.order.phase = HeldPhase::routed;
  HeldCard filled = requoted(0);
  filled.order.phase = HeldPhase::ended;
  filled.order.result = HeldResult{v0::ORDER_STATUS_FILLED, v0::REJECT_CODE_NONE, 1000, 108'120};
  HeldCard cancelled = requoted(0);
  cancelled.order.phase = HeldPhase::ended;
  cancelled.order.result = HeldResult{v0::ORDER_STATUS_CANCELLED, v0::REJECT_CODE_NONE, 0, 0};

  for (int width : {900, 420}) {
    window->resize(width, 400);
    // The reference height is taken anew for each width, since text may wrap differently in a
    // narrow window. What counts is that it stays the same across the phases.
    std::optional<int> first;
    // The list ends with waiting again, so a height that grew on the way and did not shrink back
    // would also be noticed.
    for (const HeldCard& c : {waiting, offered, routed, filled, cancelled, waiting}) {
      card->setCard(c);
      QTest::qWait(10);  // laid out
      if (!first) first = card->height();
      EXPECT_EQ(card->height(), *first) << "width " << width << ", phase " << int(c.order.phase);
      EXPECT_TRUE(screenProblems(window.get()).isEmpty()) << screenProblems(window.get()).join(u'\n').toStdString();
    }
  }
}

TEST_F(NoticePartsTest, TheSummaryLineShowsAtOnceWhatMustAndMutesWhenOffline) {
  DisplayRateValue rate(DisplayRate::calmer);
  // The display rate is installed on the window before the line is created, so the line works at
  // the slower rate from the start. The held-back value further down depends on it.
  DisplayRateScope::install(window.get(), &rate);
  auto* line = new AccountSummaryLine({}, true, window.get());
  layout->addWidget(line);
  auto values = [&] {
    QStringList out;
    for (auto* f : line->findChildren<QkAccountFigure*>())
      if (!f->parent() || f->isVisibleTo(line)) out << f->figure().value;
    return out;
  };
  // Finds a figure by its English label. An unknown label gives an empty figure, so a renamed
  // label fails the comparison and does not crash.
  auto figure = [&](const QString& label) {
    for (auto* f : line->findChildren<QkAccountFigure*>())
      if (f->figure().label == label) return f->figure();
    return QkAccountValue{};
  };
  EXPECT_EQ(figure("Balance").value, QStringLiteral("\u2014"));
  EXPECT_TRUE(figure("Balance").muted);

  auto a = std::make_shared<v0::AccountUpdate>();
  a->set_account_id(1);
  a->set_currency("USD");
  a->set_balance(100'000'000'000);
  a->set_margin(0);
  // A level is present although the margin is 0. The line must go by the margin and show a dash,
  // since a level without margin has no meaning.
  a->set_margin_level_bp(50'000);
  // The second value is the floating result; an empty one stands for a sum that is not known yet,
  // which is different from the 0 sent a few lines below.
  line->setFigures({a, std::nullopt, std::nullopt}, true);
  EXPECT_EQ(figure("Balance").value, "1,000.00") << "the first account shows at once";
  EXPECT_EQ(figure("Margin level").value, QStringLiteral("\u2014")) << "no margin, no level";
  EXPECT_EQ(figure("Floating P/L").value, QStringLiteral("\u2014")) << "positions still loading";
  line->setFigures({a, 0, 0}, true);
  EXPECT_EQ(figure("Floating P/L").value, "0.00") << "sums just known: at once, zero without a sign";
  line->setFigures({a, 100'000'000, 0}, true);
  EXPECT_EQ(figure("Floating P/L").value, "+1.00") << "the first change after a quiet spell";
  // Comes straight after a shown change, so +2.50 is held back and the line still reads +1.00.
  line->setFigures({a, 250'000'000, 0}, true);
  EXPECT_EQ(figure("Floating P/L").value, "+1.00") << "the next waits for the rate";
  // The figures are the same as in the held-back call; just the connected flag differs. The line
  // then catches up, so no outdated amount stays on screen muted.
  line->setFigures({a, 250'000'000, 0}, false);
  EXPECT_EQ(figure("Floating P/L").value, "+2.50") << "the connection's change lets it through";
  EXPECT_TRUE(figure("Floating P/L").muted);
  EXPECT_FALSE(figure("Floating P/L").color) << "no colour of its own while offline";
  EXPECT_TRUE(figure("Balance").muted);
  line->setFigures({a, 250'000'000, 0}, true);
  EXPECT_FALSE(figure("Balance").muted);
  EXPECT_TRUE(figure("Floating P/L").color.has_value());
  (void)values;
}

// New amounts must go into the existing widgets. Pointers are compared, because rebuilding the
// line would show the same texts and pass a check on values alone.
TEST_F(NoticePartsTest, TheSummaryLineTakesEachProfitIntoTheFiguresItShows) {
  auto* line = new AccountSummaryLine({}, true, window.get());
  layout->addWidget(line);
  auto a = std::make_shared<v0::AccountUpdate>();
  a->set_account_id(1);
  a->set_currency("USD");
  a->set_balance(100'000'000'000);
  line->setFigures({a, 100'000'000, 0}, true);
  QWidget* shown = line->line();
  ASSERT_NE(shown, nullptr);
  const QList<QkAccountFigure*> figures = shown->findChildren<QkAccountFigure*>();
  for (int64_t profit : {150'000'000LL, -275'000'000LL, 1'000'000LL}) {
    // Two calls per amount: the flag going to false lets the amount through without waiting for
    // the rate, and the second call restores the connected state for the next round.
    line->setFigures({a, profit, 0}, false);  // a connection change shows at once
    line->setFigures({a, profit, 0}, true);
    EXPECT_EQ(line->line(), shown) << profit;
    EXPECT_EQ(shown->findChildren<QkAccountFigure*>(), figures) << profit;
  }
  QString floating;
  for (auto* f : figures)
    if (f->figure().label == "Floating P/L") floating = f->figure().value;
  // The last amount of the loop, 1'000'000 of 100'000'000, is 0.01.
  EXPECT_EQ(floating, "+0.01");
  // The currency going (and coming back) changes the last figure's unit in
  // the same line.
  EXPECT_EQ(figures.last()->unit(), "USD");
  // No account at all: the widgets stay and the unit goes empty, so the later change to EUR has
  // something to fill.
  line->setFigures({}, true);
  EXPECT_EQ(line->line(), shown);
  EXPECT_EQ(shown->findChildren<QkAccountFigure*>(), figures);
  EXPECT_EQ(figures.last()->unit(), "");
  a->set_currency("EUR");
  line->setFigures({a, 100'000'000, 0}, true);
  EXPECT_EQ(line->line(), shown);
  EXPECT_EQ(figures.last()->unit(), "EUR");
}

// The sentence is the order's description followed by its outcome, and each half has its own
// fallback for missing data. One note is changed step by step, so later checks build on the fields
// set before.
TEST(TriggeredOrderText, DescriptionAndOutcomeJoinedPerLanguage) {
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  TriggeredOrder note;
  note.order.orderId = 5;
  note.state = TriggeredState::routed;
  // The order is not described yet, so just its number can be named.
  EXPECT_EQ(triggeredOrderText(*en, note, false), "Order #5: details not on this device. Pending confirmation");
  note.order.described = true;
  note.order.symbol = QStringLiteral("EURUSD");
  note.order.type = v0::ORDER_TYPE_SELL_STOP;
  note.order.volume = 1000;
  note.order.price = 108'000;
  note.state = TriggeredState::partlyFilled;
  note.filledVolume = 500;
  note.fillPrice = 107'990;
  // 1000 volume units read as 0.10 lots and 500 as 0.05. Without digits neither the order price
  // nor the fill price can be written, so a dash stands for both although the numbers are set.
  EXPECT_EQ(triggeredOrderText(*en, note, false),
            QStringLiteral("EURUSD, Sell Stop 0.10 lots at \u2014. Sold 0.05 EURUSD at \u2014")) << "no digits";
  // From here 108'000 can be shown as 1.08000. The filled volume set earlier no longer appears,
  // because the rejected state picks the wording.
  note.digits = 5;
  note.state = TriggeredState::rejected;
  note.rejectCode = v0::REJECT_CODE_LP_TIMEOUT;
  EXPECT_EQ(triggeredOrderText(*en, note, false),
            "EURUSD, Sell Stop 0.10 lots at 1.08000. Not filled: The market could not fill this order when it "
            "triggered. It is no longer in your pending orders.");
  // Chinese joins the parts with its own full-width comma and full stop and no space, so the
  // separators have to come from the language and not from the code that joins them.
  EXPECT_TRUE(triggeredOrderText(*zh, note, false).startsWith(QString::fromUtf8("EURUSD，")));
  EXPECT_TRUE(triggeredOrderText(*zh, note, false).contains(QString::fromUtf8("。未成交：")));
}

}  // namespace
}  // namespace qk::test
