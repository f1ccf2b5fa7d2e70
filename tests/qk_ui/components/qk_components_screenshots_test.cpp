// Renders the tips, fields, confirmations, notices, states, lists and result
// cards in both themes and writes the pictures to the test output folder.
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include "../../support/qt_wait.h"
#include "core/clock.h"
#include "kit_fixture.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_account_line.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/components/qk_details_card.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/result_card.h"
#include "qk_ui/theme/qk_fonts.h"
#include "support/screen_check.h"

namespace qk {
namespace {

// Every test body runs once per theme and doesn't name the theme itself: SetUp applies it before
// any widget is built, and mode() carries it into the picture's file name. Colours read through
// tokens() inside a body therefore belong to the theme being pictured.
class ComponentScreenshots : public test::KitWindow,
                             public ::testing::WithParamInterface<QkThemeMode> {
 protected:
  // The base runs first, so the theme and motion setting made here have the last word. Motion is
  // reduced so that a picture doesn't depend on how far an animation has got when it is grabbed.
  void SetUp() override {
    KitWindow::SetUp();
    controller.set(GetParam());
    QkMotion::setReduceMotion(true);
  }
  // Ends the file name. Without it the second theme's run would overwrite the pictures of the
  // first.
  QString mode() const { return GetParam() == QkThemeMode::dark ? "dark" : "light"; }
  // Pumps first, so that pending layout and paint work is done before the grab. In the dark run
  // save(p, "fields") writes kit-fields-dark.png. An ASSERT needs a function that returns void,
  // and its failure leaves save() but not the calling test, which goes on.
  void save(QWidget* w, const QString& name) {
    test::pump();
    const QImage img = test::checkedGrab(w);
    const QString path = test::screenshotDir() + "/kit-" + name + "-" + mode() + ".png";
    ASSERT_TRUE(img.save(path)) << path.toStdString();
  }
  // A themed page of `width` holding the widgets in a column.
  QWidget* page(const QList<QWidget*>& items, int width = 420, int spacing = 14) {
    // The width is final here, but 800 is a provisional height; the window takes the page's own
    // size further down.
    window->resize(width, 800);
    // The window owns the page, and addWidget below makes the page the parent of the items, so
    // tests create them with a bare new and don't delete them.
    auto* p = new QWidget(window.get());
    // A plain child widget leaves its background to its parent. Most tests grab the page on its
    // own, so it has to fill its own background.
    p->setAutoFillBackground(true);
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(20, 20, 20, 20);
    l->setSpacing(spacing);
    for (QWidget* w : items) l->addWidget(w);
    // Fixed before adjustSize, so that wrapping text is measured at the final width. At 420 the
    // items get 380, since the margins take 20 on either side.
    p->setFixedWidth(width);
    p->adjustSize();
    // heightForWidth is -1 when nothing in the layout trades height for width; the height from
    // adjustSize is kept then. Otherwise the wrapped height wins, so no line of text is cut off.
    p->resize(width, p->heightForWidth(width) > 0 ? p->heightForWidth(width) : p->height());
    p->show();
    // Fits the window to the page, so a grab of the window shows the page and no empty rest. A
    // test that needs more room must resize the window after this call.
    window->resize(p->size());
    test::pump();
    return p;
  }
  // Nothing in these tests presses the button, so its handler is empty. It has no parent yet and
  // must be handed on to a widget that takes it.
  QkButton* button(const QString& label, QkButtonVariant v) {
    auto* b = new QkButton(label, v);
    b->setSizes(32, 13, 8);
    b->setOnPressed([] {});
    return b;
  }
  VirtualClock clock;
};

// Puts six fields in one column to compare their states: empty, focused, showing an error, stepper
// with a message, large and compact, and disabled.
TEST_P(ComponentScreenshots, Fields) {
  // Stays without focus, as the counterpart of the focused field below it.
  auto* login = new QkTextInput({.label = "Account number", .hint = "e.g. 1200345"});
  auto* focused = new QkTextInput({.label = "Server", .hint = "Choose a server"});
  auto* password = new QkTextInput({.label = "Password",
                                    .obscurable = true,
                                    .showLabel = "Show password",
                                    .hideLabel = "Hide password",
                                    .message = "Wrong password. 2 tries left.",
                                    .severity = QkSeverity::danger,
                                    .tip = AppTipSpec{"Password", "The password of your trading account."}});
  password->setText("secret-pass");
  auto* volume = new QkStepperField({.decreaseLabel = "Less", .increaseLabel = "More",
                                     .message = "Step 0.01 lot", .onDecrease = [] {}, .onIncrease = [] {}});
  volume->setText("0.10");
  // Gets no text, unlike the other two steppers, so there is room for its hint. Large and compact
  // are set together here to picture that combination.
  auto* price = new QkStepperField({.decreaseLabel = "Less", .increaseLabel = "More", .hint = "Price",
                                    .size = QkFieldSize::large, .compact = true});
  auto* disabled = new QkStepperField({.decreaseLabel = "Less", .increaseLabel = "More", .enabled = false});
  disabled->setText("1.08512");
  QWidget* p = page({login, focused, password, volume, price, disabled});
  // Comes after page() has shown the fields, because a hidden widget can't take the focus at once.
  // The pump then lets the focus change reach the screen before the grab.
  focused->lineEdit()->setFocus();
  test::pump();
  save(p, "fields");
}

// Opens the tip with a real click and grabs the window instead of the page, so that whatever opens
// above the page is in the picture too.
TEST_P(ComponentScreenshots, HelpTip) {
  auto* label = new TextWithTip("Stop loss", "Stop loss",
                                "Closes the position when the price reaches this level. Leave it "
                                "empty to keep the position open.");
  label->setStyle(QkText::ui(13, {.weight = 600}));
  // Makes room below the label for the opened tip. The window shrinks to the page, so its height
  // is the label's plus 144: two margins of 20, a spacing of 14 and these 90.
  auto* spacer = new QWidget();
  spacer->setFixedHeight(90);
  QWidget* p = page({label, spacer}, 380);
  // The position is in the tip's own coordinates, hence the centre of its rect() and not of its
  // geometry().
  QTest::mouseClick(label->tip(), Qt::LeftButton, {}, label->tip()->rect().center());
  test::pump();
  save(window.get(), "help-tip");
}

// Takes three pictures in one window, one after another. The first two layers are dismissed before
// the next one opens, or they would lie under it in the picture.
TEST_P(ComponentScreenshots, ConfirmDialogAndSheet) {
  auto* base = page({new QkEmptyState("Positions", "3 open")}, 560);
  // page() has just shrunk the window to the small empty state, so it is enlarged again to give
  // the dialogs room. The page isn't in a layout of the window and has to be resized by hand to
  // keep covering it.
  window->resize(560, 460);
  base->resize(window->size());
  const QkColorTokens& t = tokens();
  // The sample covers a gain, a loss and a line with nothing but an id, which shows how blank
  // columns look. The total agrees with the lines: 12.40 - 3.10 = 9.30. The loss is written with
  // U+2212, the true minus sign, not a hyphen.
  QkConfirmDialogSpec spec{
      .title = "Close 3 positions?",
      .lines = {{"EURUSD", "buy", "0.10", "+12.40", t.buy},
                {"XAUUSD", "sell", "1.00", "\u22123.10", t.sell},
                {"#88812", "", "", "", t.textPrimary}},
      .total = {"Total profit", "+9.30", t.buy, "USD"},
      .tip = AppTipSpec{"Closing", "Positions close at the market price."},
      .note = "Prices may move before the closes are filled.",
      .cancelLabel = "Cancel",
      .confirmLabel = "Close all",
      .closeTooltip = "Close"};
  // The builder captures spec by reference, which holds because spec lives until the end of the
  // test.
  QkRoute* r = showQkDialog(window.get(), [&](QWidget* parent) { return new QkConfirmDialog(spec, parent); });
  save(window.get(), "confirm-dialog");
  r->dismiss();
  test::pump();

  // The route isn't kept from this call, so it is fetched from the top of the stack for the
  // dismissal below. The answer doesn't matter for a picture, and the callback ignores it.
  showQkConfirm(window.get(), "Cancel", "Remove", "Remove all drawings?",
                {.body = "Every drawing on this chart is removed. This cannot be undone.",
                 .tip = "Templates keep their own drawings."},
                [](bool) {});
  save(window.get(), "confirm-question");
  QkRouteStack::of(window.get())->top()->dismiss();
  test::pump();

  // A sheet takes a list of totals where the dialog spec above has a single one. std::nullopt
  // stands where that total names its colour, so these two bring none of their own.
  QkConfirmSheetSpec sheet{.title = "Delete 2 orders?",
                           .lines = {{"EURUSD", "buy limit", "0.50", "1.08200", t.textPrimary},
                                     {"GBPUSD", "sell stop", "0.20", "1.26010", t.textPrimary}},
                           .totals = {{"Orders", "2", std::nullopt, {}},
                                      {"Margin freed", "240.00", std::nullopt, "USD"}},
                           .note = "Deleted orders cannot be restored.",
                           .cancelLabel = "Cancel",
                           .confirmLabel = "Delete"};
  showQkSheet(window.get(), [&](QWidget* parent) { return new QkConfirmSheet(sheet, parent); },
              {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true});
  save(window.get(), "confirm-sheet");
}

// Shows four kinds of toast above four banners, which differ in tone, in having a body and in how
// many buttons they carry.
TEST_P(ComponentScreenshots, ToastsAndBanners) {
  // Sets both handlers on each toast, whatever the labels are. The progress toast passes an empty
  // dismiss label and so pictures the form without one.
  auto toast = [](QkToastKind k, const QkRichText& msg, const QString& action, const QString& dismiss) {
    return new QkToast({.kind = k, .message = msg, .actionLabel = action, .onAction = [] {},
                        .dismissLabel = dismiss, .onDismiss = [] {}});
  };
  // Two spans make one message: the first brings its own style with weight 700, the second leaves
  // its style unset. The picture shows both side by side.
  QkRichText filled{{"Buy 0.10 EURUSD", QkText::ui(13, {.height = 1.4, .weight = 700}), {}, {}},
                    {" filled at 1.08512", {}, {}, {}}};
  // A widget has one parent, so every button here is used in exactly one banner; the last banner
  // takes both update and later.
  auto* retry = button("Retry now", QkButtonVariant::secondary);
  auto* details = button("Details", QkButtonVariant::ghost);
  auto* later = button("Later", QkButtonVariant::quiet);
  auto* update = button("Update", QkButtonVariant::primary);
  QWidget* p = page(
      {toast(QkToastKind::success, filled, "View", "Dismiss"),
       toast(QkToastKind::rejected, qkPlainSpans("Order rejected: not enough money."), "Details", "Dismiss"),
       toast(QkToastKind::waiting, qkPlainSpans("Order is waiting for the dealer."), "Open", "Dismiss"),
       toast(QkToastKind::progress, qkPlainSpans("Closing 3 positions…"), "Hide", {}),
       new QkBanner({.title = qkPlainSpans("Reconnecting…"), .busy = true, .tone = QkBannerTone::neutral,
                     .actions = {retry}, .inlineActions = true}),
       new QkBanner({.title = qkPlainSpans("Prices delayed."),
                     .body = qkPlainSpans("New orders are paused while prices reach this device late."),
                     .tone = QkBannerTone::warning, .actions = {details}}),
       new QkBanner({.title = qkPlainSpans("Trading is disabled."),
                     .body = qkPlainSpans("Contact support to enable trading on this account."),
                     .tone = QkBannerTone::danger}),
       new QkBanner({.title = qkPlainSpans("Version 1.2.0 is available"),
                     .body = qkPlainSpans("Update to get the newest charts."),
                     .icon = 0xF1F1, .actions = {update, later}})},
      460, 12);
  save(p, "toasts-banners");
}

// Stacks the countdown, two notices, a note and a details card, each filled with fixed text.
TEST_P(ComponentScreenshots, NoticesAndCards) {
  // The sentence and the progress are handed over ready-made; the 3 s in the text and the 0.6
  // aren't computed from each other here.
  auto* countdown = new QkCountdownBar({.message = "Closing 3 positions in 3 s", .progress = 0.6,
                                        .undoLabel = "Undo", .onUndo = [] {}});
  // This box and the next leave the second argument unset and differ in text and severity alone,
  // so their colours can be compared.
  auto* notice = new QkNoticeBox(qkPlainSpans("Demo accounts reset after 30 days without trading."),
                                 std::nullopt, QkSeverity::warning);
  auto* danger = new QkNoticeBox(qkPlainSpans("This account cannot be deleted while positions are open."),
                                 std::nullopt, QkSeverity::danger);
  auto* note = new QkBoxNote("Statements are kept for 12 months.", 0xF36E,
                             AppTipSpec{"Statements", "Older statements are available from support."});
  // Each line is a pair of rich texts, a position and its outcome. One closed and one rejected
  // position show a mixed result.
  auto* card = new QkDetailsCard({.title = "Close all: details",
                                  .lines = {{qkPlainSpans("EURUSD #1201"), qkPlainSpans("Closed at 1.08512")},
                                            {qkPlainSpans("XAUUSD #1202"), qkPlainSpans("Rejected: market closed")}},
                                  .doneLabel = "Done",
                                  .closeTooltip = "Close",
                                  .onDone = [] {}});
  QWidget* p = page({countdown, notice, danger, note, card}, 460);
  save(p, "notices");
}

// Pictures what a screen shows while it has no fresh data: loading, empty, failed and stale, with
// a row of tags at the end.
TEST_P(ComponentScreenshots, States) {
  auto* skeleton = new QkSkeletonRows(4, "Loading");
  auto* empty = new QkEmptyState("No price alerts", "Alerts you set appear here.",
                                 AppTipSpec{"Alerts", "An alert fires once and is then removed."});
  auto* failed = new QkLoadFailed("Could not load", "The history could not be loaded. Check your connection.",
                                  "Try again", [] {});
  auto* stale = new QkStaleDataHeader("Offline", "Showing alerts from 10:42, they may have changed since",
                                      "Refresh", [] {});
  // page() stacks its items in a column, so tags that should stand side by side need a row widget
  // of their own. Its zero margins keep the row flush with the items above.
  auto* tags = new QWidget();
  auto* tl = new QHBoxLayout(tags);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(8);
  tl->addWidget(new QkTag({.text = "Demo", .tone = QkTagTone::neutral, .strong = true}));
  tl->addWidget(new QkTag({.text = "Live", .icon = 0xF1EE, .tone = QkTagTone::accent}));
  tl->addWidget(new QkTag({.text = "Delayed", .icon = 0xF10B, .tone = QkTagTone::warning}));
  tl->addWidget(new QkTag({.text = "Cached", .tone = QkTagTone::neutral}));
  // Takes up the spare width. Without it the layout would spread the four tags over the whole row.
  tl->addStretch(1);
  QWidget* p = page({skeleton, empty, failed, stale, tags}, 420, 18);
  save(p, "states");
}

// Combines a whole sub-screen with two account lines, one at full width and one squeezed, to show
// how the same values fit.
TEST_P(ComponentScreenshots, ListsAndAccountLines) {
  auto* group = new QkListGroup({new QkListRow("Account number", new QkTag({.text = "1200345"})),
                                 new QkListRow("Server", new QkTag({.text = "Demo", .strong = true})),
                                 new QkListRow("Leverage", new QkTag({.text = "1:100"}))});
  auto* body = new QWidget();
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 0, 0, 0);
  // With no spacing of its own, the column has gaps just where addSpacing(16) puts them; the list
  // title sits directly on its group.
  bl->setSpacing(0);
  bl->addWidget(new QkBrandHeader("Orlix Markets"));
  bl->addSpacing(16);
  bl->addWidget(new QkListTitle("ACCOUNT"));
  bl->addWidget(group);
  bl->addSpacing(16);
  bl->addWidget(new QkCard({new QkPlainLine("Expiration", "Good till cancelled"),
                            new QkPlainLine("Filling", "Fill or kill")}));
  auto* screen = new QkSubScreen("Account", "Back", "account-back", body);
  // Gives the screen a set height inside the page's column, whatever its body asks for.
  screen->setFixedHeight(420);
  const QkColorTokens& t = tokens();
  // The values fit together: 10,000.00 plus a profit of 120.40 is an equity of 10,120.40, and that
  // over a margin of 320.00 gives 3,162 %. The flags are positional, so Equity has to spell out
  // two false values to reach the third.
  QList<QkAccountValue> lead{{"Balance", "10,000.00"}, {"Equity", "10,120.40", false, false, true},
                             {"Margin", "320.00"}, {"Level", "3,162 %", false, false, false, {}, {}}};
  QList<QkAccountValue> trail{{"P/L", "+120.40", false, false, true, t.buy}};
  auto* wide = new QkAccountLine(lead, trail, "USD");
  // The right margin of 120 does the squeezing. At a page width of 520 the wide line gets 480, and
  // this one 360.
  auto* narrowHost = new QWidget();
  auto* nl = new QVBoxLayout(narrowHost);
  nl->setContentsMargins(0, 0, 120, 0);
  nl->addWidget(new QkAccountLine(lead, {{"Free", "9,800.40", true}, {"P/L", "\u221212.00", false, false,
                                                                     true, t.sell}},
                                  "USD"));
  QWidget* p = page({screen, wide, narrowHost}, 520, 12);
  save(p, "lists");
}

// Shows a filled, a checking and a rejected result, with three buttons, none and one.
TEST_P(ComponentScreenshots, ResultCards) {
  // The private-use character marks the spot for the number. numberSpans gets the sentence with
  // one such mark and a list with one number, so the two counts match.
  const QString sentence = QString("Bought 0.10 EURUSD at ") + QChar(0xE000);
  // The last action has an empty handler while the other two have one, so the picture shows both
  // cases in one row. The flag at the end is set for the first action alone.
  auto* filled = new QkResultCard(QkResultKind::filled, numberSpans(sentence, {"1.08512"}),
                                  qkPlainSpans("Position #1201 is open."),
                                  {{"New order", "result-new", [] {}, true},
                                   {"Show", "result-show", [] {}, false},
                                   {"Close", "result-close", {}, false}});
  auto* checking = new QkResultCard(QkResultKind::checking, qkPlainSpans("Checking the order…"),
                                    qkPlainSpans("The gateway has not answered yet."));
  auto* rejected = new QkResultCard(QkResultKind::rejected, qkPlainSpans("Order rejected"),
                                    qkPlainSpans("Not enough free margin."),
                                    {{"Try again", "result-retry", [] {}, true}});
  QWidget* p = page({filled, checking, rejected}, 400, 12);
  save(p, "result-cards");
}

// Eight tests in two themes write 20 pictures, ten per theme, because the confirmation test saves
// three. The lambda names the runs, as in Themes/ComponentScreenshots.Fields/Dark; GoogleTest
// needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Themes, ComponentScreenshots,
                         ::testing::Values(QkThemeMode::light, QkThemeMode::dark),
                         [](const auto& info) {
                           return info.param == QkThemeMode::dark ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace qk
