// Toasts, banners, details card, countdown bar, loading and empty states.
#include "qk_ui/components/qk_toast.h"

#include <QPointer>
#include <QTest>

#include "../../support/qt_wait.h"
#include "kit_fixture.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_details_card.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {
namespace {

class QkNoticesTest : public test::KitWindow {};

// The kind of toast outranks its options. A dismiss label adds no button to a success toast, and
// an icon does not replace the spinner of a progress toast, while a rejected one does get its
// dismiss button.
TEST_F(QkNoticesTest, ToastMarksAndDismiss) {
  QkToast success({.kind = QkToastKind::success, .message = qkPlainSpans("Order filled"),
                   .actionLabel = "View", .dismissLabel = "Dismiss"},
                  window.get());
  EXPECT_EQ(success.dismissButton(), nullptr) << "a success toast never shows a dismiss button";
  EXPECT_EQ(success.markGlyph(), std::optional<char32_t>(0xF1F1));
  QkToast progress({.kind = QkToastKind::progress, .message = qkPlainSpans("Closing…"),
                    .icon = 0xF1EE, .actionLabel = "Hide"},
                   window.get());
  EXPECT_NE(progress.spinner(), nullptr) << "progress shows the spinner even with an icon";
  int dismissed = 0;
  QkToast rejected({.kind = QkToastKind::rejected, .message = qkPlainSpans("Rejected"),
                    .dismissKey = "toast-dismiss", .actionLabel = "Retry",
                    .dismissLabel = "Dismiss", .onDismiss = [&] { ++dismissed; }},
                   window.get());
  ASSERT_NE(rejected.dismissButton(), nullptr);
  // The key given in the options becomes the button's object name, by which other code can find
  // it.
  EXPECT_EQ(rejected.dismissButton()->objectName(), "toast-dismiss");
  EXPECT_EQ(rejected.markGlyph(), std::optional<char32_t>(0xF10B));
  rejected.show();
  QTest::mouseClick(rejected.dismissButton(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(qkToString(QkToastKind::waiting), "QkToastKind.waiting");
  EXPECT_EQ(qkToString(QkBannerTone::danger), "QkBannerTone.danger");
}

// The separator depends on the language and on how the title ends. English parts are joined with a
// space, whatever the last mark is. Under the Chinese scope a title ending in a full-width stop is
// followed directly by the body, while "Title" without such a mark still gets its space.
TEST_F(QkNoticesTest, BannerJoinsTitleAndBodyByLanguage) {
  QkBanner en({.title = qkPlainSpans("Reconnecting."), .body = qkPlainSpans("Prices are frozen.")},
              window.get());
  EXPECT_EQ(en.textView()->plainText(), "Reconnecting. Prices are frozen.");
  QkBanner noEnd({.title = qkPlainSpans("Still reconnecting ·"), .body = qkPlainSpans("Retry now")},
                 window.get());
  EXPECT_EQ(noEnd.textView()->plainText(), "Still reconnecting · Retry now");

  auto* zhHost = new QWidget(window.get());
  new LocalizationScope(zhHost, LocaleId{"zh", "Hant", ""});
  QkBanner zh({.title = qkPlainSpans(QString::fromUtf8("重新連線中。")),
               .body = qkPlainSpans(QString::fromUtf8("價格已凍結。"))},
              zhHost);
  EXPECT_EQ(zh.textView()->plainText(), QString::fromUtf8("重新連線中。價格已凍結。"));
  QkBanner zhOther({.title = qkPlainSpans("Title"), .body = qkPlainSpans("Body")}, zhHost);
  EXPECT_EQ(zhOther.textView()->plainText(), "Title Body");

  // A wrapped body makes the banner taller, inline or not.
  for (bool inlined : {false, true}) {
    QkBanner tall({.title = qkPlainSpans("Prices delayed."),
                   .body = qkPlainSpans("New orders are paused while prices reach this device late."),
                   .inlineActions = inlined},
                  window.get());
    // At a width of 2000 the text fits on one line, so this height is the base against which the
    // wrapped banner at 240 is compared. The margin of 10 px keeps rounding from passing as an
    // extra line.
    const int oneLine = tall.heightForWidth(2000);
    EXPECT_GT(tall.heightForWidth(240), oneLine + 10) << inlined;
    tall.resize(240, tall.heightForWidth(240));
    tall.show();
    test::pump();
    // A taller banner alone is not enough: the text view inside must receive the height its
    // wrapped text needs at its actual width, or lines would be cut off.
    EXPECT_GE(tall.textView()->height(), tall.textView()->heightForWidth(tall.textView()->width()));
  }

  // No actions: no action area, inline or not.
  QkBanner plain({.title = qkPlainSpans("Note")}, window.get());
  EXPECT_EQ(plain.findChild<QWidget*>("qk-banner-actions"), nullptr);
  QkBanner danger({.title = qkPlainSpans("Trading disabled"), .tone = QkBannerTone::danger}, window.get());
  EXPECT_EQ(danger.toneColor(), tokens().sell);
  // The tone reaches the text as well as the mark: the first span, which is the title, carries the
  // same colour role as toneColor().
  EXPECT_EQ(danger.textView()->spans()[0].role, std::optional<QkColorRole>(QkColorRole::sell));
}

TEST_F(QkNoticesTest, CountdownStripClamps) {
  int undone = 0;
  QkCountdownBar bar({.message = "Closing 3 positions", .progress = -0.5, .undoLabel = "Undo",
                      .onUndo = [&] { ++undone; }},
                     window.get());
  // The strip is a share of the bar's width, so the size has to be set before it is read. Progress
  // is held between 0 and 1: -0.5 gives 0, 1.7 gives the full 300 and 0.5 gives 150.
  bar.resize(300, 48);
  EXPECT_EQ(bar.stripWidth(), 0);
  bar.setProgress(1.7);
  EXPECT_EQ(bar.stripWidth(), 300);
  bar.setProgress(0.5);
  EXPECT_EQ(bar.stripWidth(), 150);
  bar.show();
  // Escape on the bar runs the same callback as its undo action.
  QTest::keyClick(&bar, Qt::Key_Escape);
  EXPECT_EQ(undone, 1);
}

TEST_F(QkNoticesTest, DetailsCardKeys) {
  QkMotion::setReduceMotion(true);
  int done = 0;
  QkDetailsCardSpec spec{.title = "Close all: details",
                         .lines = {{qkPlainSpans("EURUSD #1201"), qkPlainSpans("Closed at 1.08512")}},
                         .doneLabel = "Done",
                         .closeTooltip = "Close",
                         .onDone = [&] { ++done; },
                         .doneKey = "toolbox-details-done"};
  QkDetailsCard* card = nullptr;
  // The builder stores the card in `card` while the dialog keeps it as its content, so the pointer
  // is valid only while the dialog is open.
  showQkDialog(window.get(), [&](QWidget* p) { return card = new QkDetailsCard(spec, p); });
  test::pump();
  test::pump();
  ASSERT_TRUE(card->hasFocus());
  EXPECT_EQ(card->doneButton()->objectName(), "toolbox-details-done");
  // The key goes to the focused card and not to its button, so the card itself must turn Return
  // into onDone.
  QTest::keyClick(card, Qt::Key_Return);
  EXPECT_EQ(done, 1);

  spec.asSheet = true;
  int sheetDone = 0;
  // A separate counter for the sheet, so that a call made by the dialog card, which is still open,
  // could not be mistaken for one from the sheet.
  spec.onDone = [&] { ++sheetDone; };
  QkDetailsCard sheet(spec, window.get());
  sheet.show();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Sent straight to the sheet, so the result does not depend on which widget has the focus.
  QApplication::sendEvent(&sheet, &enter);
  EXPECT_EQ(sheetDone, 0) << "the sheet binds no keys of its own";
}

TEST_F(QkNoticesTest, SkeletonRowsCountAndBars) {
  // A height without a limit, infinite or not a number, shows all the rows asked for. Otherwise
  // whole rows of 32 px are counted: 100 / 32 gives 3. A height of 20 holds none, yet one row is
  // still shown.
  EXPECT_EQ(QkSkeletonRows::rowsFor(8, std::numeric_limits<double>::infinity()), 8);
  EXPECT_EQ(QkSkeletonRows::rowsFor(8, std::nan("")), 8);
  EXPECT_EQ(QkSkeletonRows::rowsFor(8, 100), 3);
  EXPECT_EQ(QkSkeletonRows::rowsFor(8, 20), 1);
  // 74 + 84 + 84 = 242, which leaves 20 of the 262 px for the space between the bars. Extra width
  // does not stretch the last bar past 84, and at a width of 20 the first bar shrinks to 0 instead
  // of going negative.
  auto full = QkSkeletonRows::barWidths(262);
  EXPECT_EQ(full[0], 74);
  EXPECT_EQ(full[1], 84);
  EXPECT_EQ(full[2], 84);
  EXPECT_EQ(QkSkeletonRows::barWidths(20)[0], 0);
  EXPECT_EQ(QkSkeletonRows::barWidths(500)[2], 84);
  QkSkeletonRows rows(5, "Loading", window.get());
  // The size hint covers all 5 rows at 32 px each, 160 in total, even though fewer are drawn once
  // the widget is made lower: 3 at a height of 100.
  EXPECT_EQ(rows.sizeHint().height(), 160);
  rows.resize(300, 100);
  EXPECT_EQ(rows.visibleRows(), 3);
  EXPECT_EQ(rows.accessibleName(), "Loading");
}

TEST_F(QkNoticesTest, NoticeBoxAndSkeletonTakeNewWordsInPlace) {
  QkNoticeBox box(qkPlainSpans("Alerts are paused"), std::nullopt, QkSeverity::warning, window.get());
  // The pointer is kept across setMessage() to show that the view is updated and not replaced. The
  // accessible name must change along with the visible words, or a screen reader would announce
  // the old message.
  QkTextView* text = box.textView();
  box.setMessage(qkPlainSpans("Alertas en pausa, a longer second text"));
  EXPECT_EQ(box.textView(), text) << "the same text view shows the new words";
  EXPECT_EQ(text->plainText(), "Alertas en pausa, a longer second text");
  EXPECT_EQ(box.accessibleName(), "Alertas en pausa, a longer second text");
  QkSkeletonRows rows(3, "Loading", window.get());
  rows.setSemanticLabel("Cargando");
  EXPECT_EQ(rows.accessibleName(), "Cargando");
}

TEST_F(QkNoticesTest, BannerToneAndStaleHeaderChangeInPlace) {
  QkBanner banner({.title = qkPlainSpans("Couldn't delete."), .tone = QkBannerTone::warning}, window.get());
  QWidget* mark = banner.findChild<QWidget*>("qk-mark");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(banner.toneColor(), tokens().warning);
  EXPECT_EQ(mark->width(), 18);
  // Only the tone changes. The mark has to be the same widget afterwards, resized from 18 to 17
  // px, so pointers to it stay valid.
  banner.setTone(QkBannerTone::neutral);
  EXPECT_EQ(banner.spec().tone, QkBannerTone::neutral);
  EXPECT_EQ(banner.toneColor(), tokens().textSecondary);
  EXPECT_EQ(banner.findChild<QWidget*>("qk-mark"), mark);
  EXPECT_EQ(mark->width(), 17);

  QkStaleDataHeader stale("Couldn't refresh", "Offline", "Retry", [] {}, window.get());
  // A QPointer, so that a button deleted and rebuilt by setTexts() would show as null rather than
  // as a dangling address. Keeping the button preserves any focus or press on it.
  QPointer<QkButton> action = stale.actionButton();
  stale.setTexts("Not refreshed", "The server didn't answer in time.", "Try again");
  ASSERT_TRUE(action);
  EXPECT_EQ(stale.actionButton(), action.data());
  EXPECT_EQ(action->label(), "Try again");
  EXPECT_EQ(stale.findChild<QkTag*>()->shownText(), "Not refreshed");
  EXPECT_EQ(stale.findChild<QkTextView*>()->plainText(), "The server didn't answer in time.");
}

TEST_F(QkNoticesTest, EmptyStateKeepsTipBesideTitle) {
  auto* empty = new QkEmptyState("No alerts yet with a rather long title that may wrap", "Add one",
                                 AppTipSpec{"Alerts", "Alerts fire once."}, window.get());
  // At 220 px the long title has to wrap, and heightForWidth() supplies the height that goes with
  // that width.
  empty->resize(220, empty->heightForWidth(220));
  empty->show();
  test::pump();
  ASSERT_NE(empty->tip(), nullptr);
  auto* title = empty->findChild<QkTextView*>("qk-empty-title");
  EXPECT_EQ(empty->tip()->width(), empty->tip()->sizeHint().width()) << "the tip keeps its size";
  // Both must share a parent, since the edges compared next are in parent coordinates. The title
  // gives way to the tip: it wraps and ends no further right than the tip begins.
  EXPECT_EQ(title->parentWidget(), empty->tip()->parentWidget());
  EXPECT_LE(title->geometry().right(), empty->tip()->geometry().left());
}

}  // namespace
}  // namespace qk
