// Every component of the kit's tips, fields, confirmations, notices, states,
// lists and result cards stays still once painted: nothing it draws
// schedules another paint.
#include <QEvent>
#include <QVBoxLayout>

#include "../../support/qt_wait.h"
#include "kit_fixture.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_account_line.h"
#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/components/qk_details_card.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/result_card.h"

namespace qk {
namespace {

// One counter serves as the filter for many widgets and keeps a single total, so it tells that
// something repainted but not which widget. Returning false lets each paint go ahead as usual.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class QkComponentsIdleTest : public test::KitWindow {};

TEST_F(QkComponentsIdleTest, PaintedComponentsScheduleNoFurtherPaint) {
  // Still spinners: reduced motion.
  QkMotion::setReduceMotion(true);
  // The window is made tall enough to give the whole column room, because a widget with no visible
  // area gets no paint events and could not be caught repainting.
  window->resize(900, 2400);
  const QkColorTokens& t = tokens();
  // The parts are made without a parent. Adding them to the column below hands them to the window,
  // which then deletes them. A new component of the kit is covered by adding it to this list.
  const QList<QWidget*> parts{
      new QkTextInput({.label = "Password", .obscurable = true, .showLabel = "Show", .hideLabel = "Hide",
                       .message = "Wrong password.", .severity = QkSeverity::danger,
                       .tip = AppTipSpec{"Password", "At least 8 characters."}}),
      new QkStepperField({.decreaseLabel = "Less", .increaseLabel = "More", .message = "Step 0.01"}),
      new TextWithTip("Stop loss", "Stop loss", "Closes the position at this price."),
      new QkConfirmSheet({.title = "Delete orders?",
                          .lines = {{"EURUSD", "buy limit", "0.50", "1.08200", t.textPrimary}},
                          .totals = {{"Orders", "1", std::nullopt, {}}, {"Margin", "40.00", std::nullopt, "USD"}},
                          .note = "Cannot be undone.",
                          .tip = AppTipSpec{"Delete", "Orders are removed."},
                          .cancelLabel = "Cancel",
                          .confirmLabel = "Delete"}),
      new QkConfirmDialog({.title = "Close 1 position?",
                           .lines = {{"XAUUSD", "sell", "1.00", "-3.10", t.sell}},
                           .total = {"Total", "-3.10", t.sell, "USD"},
                           .cancelLabel = "Cancel",
                           .confirmLabel = "Close",
                           .closeTooltip = "Close"}),
      new QkToast({.kind = QkToastKind::progress, .message = qkPlainSpans("Closing…"), .actionLabel = "Hide",
                   .onAction = [] {}}),
      new QkToast({.kind = QkToastKind::rejected, .message = qkPlainSpans("Rejected."), .actionLabel = "Details",
                   .onAction = [] {}, .dismissLabel = "Dismiss", .onDismiss = [] {}}),
      new QkBanner({.title = qkPlainSpans("Reconnecting…"), .busy = true}),
      new QkBanner({.title = qkPlainSpans("Prices delayed."), .body = qkPlainSpans("Orders are paused."),
                    .tone = QkBannerTone::warning}),
      new QkDetailsCard({.title = "Details", .lines = {{qkPlainSpans("EURUSD"), qkPlainSpans("Closed")}},
                         .doneLabel = "Done", .closeTooltip = "Close", .onDone = [] {}}),
      new QkCountdownBar({.message = "Closing in 3 s", .progress = 0.4, .undoLabel = "Undo", .onUndo = [] {}}),
      new QkNoticeBox(qkPlainSpans("Demo accounts reset."), std::nullopt, QkSeverity::warning),
      new QkBoxNote("Statements are kept.", 0xF36E, AppTipSpec{"Statements", "Ask support."}),
      new QkSkeletonRows(3, "Loading"),
      new QkEmptyState("No alerts", "Alerts appear here.", AppTipSpec{"Alerts", "Fire once."}),
      new QkLoadFailed("Could not load", "Check the connection.", "Retry", [] {}),
      new QkStaleDataHeader("Offline", "Showing earlier data", "Refresh", [] {}),
      new QkListGroup({new QkListRow("Server", new QkTag({.text = "Demo"})), new QkListRow("Leverage", nullptr)}),
      new QkCard({new QkPlainLine("Expiration", "Good till cancelled")}),
      new QkAccountLine({{"Balance", "10,000.00"}, {"Equity", "10,120.40"}}, {{"P/L", "+120.40"}}, "USD"),
      new QkBrandHeader("Orlix Markets"),
      new QkResultCard(QkResultKind::checking, qkPlainSpans("Checking the order…")),
      new QkResultCard(QkResultKind::filled, qkPlainSpans("Bought"), qkPlainSpans("Position open"),
                       {{"New order", "n", [] {}, true}, {"Close", "c", {}, false}}),
  };
  auto* col = new QVBoxLayout(window.get());
  for (QWidget* w : parts) col->addWidget(w);
  // The first layout and the first paints happen here, before anything is counted, as they may
  // well cause further paints of their own.
  test::pump(50);

  PaintCounter counter;
  QList<QWidget*> watched;
  for (QWidget* w : parts) {
    watched << w;
    // A filter sees the events of the very object it is installed on, not those of its children.
    // Inner widgets such as spinners and icons therefore have to be listed one by one. The list is
    // taken after the pump, so children made during the first layout are in it too.
    watched << w->findChildren<QWidget*>();
  }
  for (QWidget* w : watched) w->installEventFilter(&counter);
  // Asks for one repaint on purpose, so that the counter has something to record.
  window->update();
  test::pump(40);
  const int first = counter.paints;
  // Guards the test itself. If no paint were seen at all, the comparison below would be 0 against
  // 0 and pass without proving anything.
  EXPECT_GT(first, 0);
  test::pump(80);
  // Nothing has asked for a paint since the first count was taken, so any increase comes from a
  // component that schedules its own. If the count goes from 60 to 61, for example, the test
  // fails.
  EXPECT_EQ(counter.paints, first) << "a component keeps repainting itself";
  // The window and its widgets outlive this function while the counter is local, so the filters
  // are taken off before it goes.
  for (QWidget* w : watched) w->removeEventFilter(&counter);
}

}  // namespace
}  // namespace qk
