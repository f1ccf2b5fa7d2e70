/*
 * Drives the indicator settings window through simulated keys, clicks and menu picks, over a real
 * chart page. An edit changes the window's session, which sends a preview to the page as an
 * "indicator_update" command; the settings held by the bridge change only on Ok. The tests
 * therefore watch three things: the session, the commands recorded since a noted index, and the
 * kept settings. The fixture puts one Bollinger indicator on the chart and remembers its settings
 * as the state that a cancel must bring back. Closing is deferred, so tests wait for the route to
 * vanish before they open another window or look at what remains.
 */
#include "chart/indicator_settings/indicator_settings_window.h"

#include "chart/indicator_settings/indicator_dropdown.h"
#include "chart/indicator_settings/indicator_number_field.h"
#include "chart/indicator_settings/indicator_colour_popover.h"
#include "chart/indicator_settings/indicator_popover.h"
#include "chart/indicator_settings/indicator_style_tab.h"
#include "chart/indicator_settings/indicator_tabs.h"
#include "chart/web/chart_page_fixture.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace qk::test {
namespace {

// The settings window over the real chart page of a themed, localized window.
class IndicatorSettingsWindowPage : public ChartPageFixture {
 protected:
  // The theme and the language scope are installed on the window before any settings are opened in
  // it. The indicator is added only once the page has drawn its bars, and its settings are then
  // noted as the baseline for the tests.
  void SetUp() override {
    QkMotion::setReduceMotion(true);
    ChartPageFixture::SetUp();
    theme = QkThemeHost::install(window.get(), AppTheme::dark(kTestAccent));
    scope = new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
    window->resize(1000, 700);
    host->setGeometry(0, 0, 1000, 700);
    bridge().setBars(makeBars(120));
    ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
    bridge().addIndicator("QK_BOLL", true, std::nullopt);
    id = bridge().tools().value().indicators[0].id();
    kept = *bridge().tools().value().indicators[0].settings;
  }
  void TearDown() override { QkMotion::setReduceMotion(false); }

 public:

  // Opens the settings of the given instance, or of the Bollinger bands if none is named, and
  // returns the window, or null if no route was opened. The closed flag is reset first, so that it
  // tells about this opening only.
  IndicatorSettingsWindow* open(const QString& instance = {}) {
    IndicatorDefaultsSaver saver;
    // Stands in for the real store: it records what would be saved and reports completion at once,
    // so the saved note can be checked without waiting.
    saver.saveMyDefault = [this](const IndicatorSettings& s, std::function<void()> done) {
      saved << s;
      done();
    };
    closed = false;
    route = showIndicatorSettings(host, bridge(), instance.isEmpty() ? id : instance, saver,
                                  "EURUSD", "H1", [this] { closed = true; });
    if (!route) return nullptr;
    QApplication::processEvents();
    return route->findChild<IndicatorSettingsWindow*>();
  }
  // Reads what the bridge holds, which a preview does not change. Index 0 is the Bollinger
  // indicator from SetUp, even after a test adds a second one.
  IndicatorSettings keptNow() { return *bridge().tools().value().indicators[0].settings; }
  template <typename W>
  W* child(const char* key) const {
    // Looks only below the open route and gives null once that route is deleted.
    return route ? route->findChild<W*>(QString::fromLatin1(key)) : nullptr;
  }
  // The popover now shown (closed ones may wait for their deferred delete).
  IndicatorPopover* shownPopover() const {
    for (auto* p : window->findChildren<IndicatorPopover*>())
      if (p->isVisible()) return p;
    return nullptr;
  }
  // Every key counts as an edit of its own: "30" passes through the empty field and "3" first. The
  // Backspace is what makes an empty text work, since typing nothing over a selection would leave
  // the old text in place.
  void typeInto(IndicatorNumberField* field, const QString& text) {
    field->edit()->setFocus();
    field->edit()->selectAll();
    QTest::keyClick(field->edit(), Qt::Key_Backspace);
    QTest::keyClicks(field->edit(), text);
  }

  QkThemeHost* theme = nullptr;
  LocalizationScope* scope = nullptr;
  // Turns null when the route is deleted, which is how the tests see that a close has finished.
  QPointer<QkRoute> route;
  bool closed = false;
  QString id;
  IndicatorSettings kept;
  QList<IndicatorSettings> saved;
};

// The window becomes a sheet as soon as either side is below 600: 1000 by 600 is still a dialog,
// while 1000 by 599 and 599 by 900 are sheets. Controls are taller in a sheet, 44 against 34 for
// buttons and 32 for fields.
TEST_F(IndicatorSettingsWindowPage, SheetBelow600AndDialogFrom600) {
  EXPECT_FALSE(indicatorSettingsAsSheet({1000, 600}));
  EXPECT_TRUE(indicatorSettingsAsSheet({1000, 599}));
  EXPECT_TRUE(indicatorSettingsAsSheet({599, 900}));
  window->resize(1000, 599);
  IndicatorSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(route->kind(), QkRoute::Kind::sheet);
  EXPECT_TRUE(w->sheet());
  EXPECT_EQ(child<QkButton>("indicator-window-ok")->buttonHeight(), 44);
  EXPECT_EQ(child<IndicatorNumberField>("indicator-input-field-period")->height(), 44);
  route->dismiss();
  // The route is deleted some time after dismiss returns, so the next window is opened only once
  // this one is gone.
  ASSERT_TRUE(waitFor([&] { return !route; }));
  EXPECT_TRUE(closed);

  window->resize(1000, 600);
  w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(route->kind(), QkRoute::Kind::dialog);
  EXPECT_FALSE(w->sheet());
  EXPECT_EQ(w->width(), 416);
  EXPECT_EQ(child<QkButton>("indicator-window-ok")->buttonHeight(), 34);
  EXPECT_EQ(child<IndicatorNumberField>("indicator-input-field-period")->height(), 32);
  // Focus starts in the first field of a dialog.
  EXPECT_TRUE(child<IndicatorNumberField>("indicator-input-field-period")->edit()->hasFocus());
  // A click outside the dialog does not close it.
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
  QApplication::processEvents();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(route);
}

// This instance was never added to the chart. The caller still gets its closed callback, so it
// need not treat a refused opening as a special case.
TEST_F(IndicatorSettingsWindowPage, AnInstanceNoLongerOnTheChartOpensNothing) {
  EXPECT_EQ(open("QK_RSI"), nullptr);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(QkRouteStack::of(window.get())->routes().isEmpty());
}

TEST_F(IndicatorSettingsWindowPage, EveryCloseButOkRestoresTheKeptSettings) {
  struct Way {
    const char* what;
    std::function<void(IndicatorSettingsWindowPage&)> close;
  };
  const Way ways[] = {
      {"escape",
       [](IndicatorSettingsWindowPage& t) {
         // The key goes to the line edit, which has to let Escape through to the window.
         QTest::keyClick(t.child<IndicatorNumberField>("indicator-input-field-period")->edit(),
                         Qt::Key_Escape);
       }},
      {"cancel", [](IndicatorSettingsWindowPage& t) { QTest::mouseClick(t.child<QkButton>("indicator-window-cancel"), Qt::LeftButton); }},
      {"close button",
       [](IndicatorSettingsWindowPage& t) { t.child<IndicatorPressable>("indicator-window-close")->press(); }},
      {"enter on the cancel button",
       [](IndicatorSettingsWindowPage& t) {
         auto* cancel = t.child<QkButton>("indicator-window-cancel");
         cancel->setFocus();
         // Enter in a field means Ok, but on a focused button it must press that button; here it
         // has to cancel.
         QTest::keyClick(cancel, Qt::Key_Return);
       }},
  };
  for (const Way& way : ways) {
    IndicatorSettingsWindow* w = open();
    ASSERT_NE(w, nullptr) << way.what;
    typeInto(child<IndicatorNumberField>("indicator-input-field-period"), "30");
    EXPECT_EQ(w->numbersLine(), "BOLL 30 2.00 Close · EURUSD H1") << way.what;
    // Counting starts after the typing. Exactly one update may follow the close, the one with the
    // kept settings, so a preview of 30 that is still waiting must not go out as well.
    const int from = int(commands.size());
    way.close(*this);
    QApplication::processEvents();
    EXPECT_TRUE(closed) << way.what;
    const auto updates = commandsOf("indicator_update", from);
    ASSERT_EQ(updates.size(), 1) << way.what;
    json form = updates[0];
    // The command carries a key of its own besides the settings; it is removed so that the rest
    // can be compared with the engine form.
    form.erase("t");
    EXPECT_EQ(form, kept.toEngine()) << way.what;
    EXPECT_EQ(keptNow(), kept) << way.what;
  }
}

// An invalid field blocks Ok on both ways, the button and Enter, and sends no preview. The
// settings are kept only after the text has become valid again.
TEST_F(IndicatorSettingsWindowPage, OkKeepsOnlyValidSettings) {
  IndicatorSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  auto* period = child<IndicatorNumberField>("indicator-input-field-period");
  auto* ok = child<QkButton>("indicator-window-ok");
  EXPECT_EQ(w->title(), "Bollinger bands");
  EXPECT_EQ(child<QkTextView>("indicator-standard-values")->plainText(),
            "Standard values: 20 · 2.00 · 0 · Close");
  const int from = int(commands.size());
  typeInto(period, "");
  EXPECT_FALSE(ok->isActionEnabled());
  EXPECT_TRUE(period->invalid());
  bool shown = false;
  // The window may hold several messages, hidden ones among them, so the test looks for a visible
  // one with the right text.
  for (auto* m : w->findChildren<QkFieldMessage*>())
    if (m->isVisible() && m->message() == "Enter a whole number from 1 to 1000.") shown = true;
  EXPECT_TRUE(shown);
  // Enter in the field runs Ok, which the invalid settings refuse.
  QTest::keyClick(period->edit(), Qt::Key_Return);
  EXPECT_FALSE(closed);
  // Covers the emptying of the field as well as the refused Enter, because the index was taken
  // before both.
  EXPECT_TRUE(commandsOf("indicator_update", from).isEmpty());

  typeInto(period, "25");
  EXPECT_TRUE(ok->isActionEnabled());
  settle();  // 25 waits until the page has done 2
  ASSERT_EQ(commandsOf("indicator_update", from).size(), 2);  // 2, then 25
  QTest::keyClick(period->edit(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(closed);
  EXPECT_EQ(keptNow(), kept.withInput("period", int64_t(25)));
}

// Saving a default and keeping the edit are separate: the saver receives period 21 while the
// indicator on the chart still has 20. The third menu row is only a disabled explanation.
TEST_F(IndicatorSettingsWindowPage, SaveAsMyDefaultShowsTheNoteUntilTheNextEdit) {
  IndicatorSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  typeInto(child<IndicatorNumberField>("indicator-input-field-period"), "21");
  child<IndicatorPressable>("indicator-defaults")->press();
  EXPECT_TRUE(w->defaultsOpen());
  auto* popover = shownPopover();
  ASSERT_NE(popover, nullptr);
  auto* menu = popover->findChild<QkMenu*>("indicator-defaults-menu");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->items().size(), 3);
  EXPECT_EQ(menu->items()[2].label, "Used for every new Bollinger bands");
  EXPECT_FALSE(menu->items()[2].enabled);
  menu->items()[1].onTap();
  QApplication::processEvents();
  EXPECT_FALSE(w->defaultsOpen());
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved[0], kept.withInput("period", int64_t(21)));
  EXPECT_TRUE(w->savedShown());
  EXPECT_TRUE(child<QkTextView>("indicator-saved")->isVisible());
  EXPECT_EQ(keptNow(), kept);
  typeInto(child<IndicatorNumberField>("indicator-input-field-period"), "22");
  EXPECT_FALSE(w->savedShown());

  // Reset goes to the catalogue's values.
  child<IndicatorPressable>("indicator-defaults")->press();
  popover = shownPopover();
  ASSERT_NE(popover, nullptr);
  popover->findChild<QkMenu*>()->items()[0].onTap();
  // Reset changes the session, and the field follows it back to 20 although the last text typed
  // was 22.
  EXPECT_EQ(w->session().current(), kept.standardSettings());
  EXPECT_EQ(child<IndicatorNumberField>("indicator-input-field-period")->text(), "20");
}

// A pick from a dropdown reaches the label, the summary line and the chart in one go, with a
// single update command.
TEST_F(IndicatorSettingsWindowPage, ChoiceInputsPickFromTheirMenu) {
  IndicatorSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  auto* applyTo = child<IndicatorDropdown>("indicator-input-choice-applyTo");
  ASSERT_NE(applyTo, nullptr);
  EXPECT_EQ(applyTo->shownLabel(), "Close");
  EXPECT_EQ(applyTo->accessibleName(), "Apply to, Close");
  int notices = 0;
  // The count ends with this body: the window's teardown reports its cancel too.
  QObject counting;
  QObject::connect(&w->session(), &IndicatorEditSession::changed, &counting, [&] { ++notices; });
  // A failed assertion in here returns from the lambda only, and the test body goes on.
  auto choose = [&](int row) {
    applyTo->press();
    auto* popover = shownPopover();
    ASSERT_NE(popover, nullptr);
    auto* menu = popover->findChild<QkMenu*>("indicator-dropdown-menu");
    ASSERT_NE(menu, nullptr);
    // Opened at the control's end, inside the window.
    EXPECT_EQ(popover->contentRect().right(), applyTo->mapTo(window.get(), applyTo->rect().bottomRight()).x());
    menu->items()[row].onTap();
    QApplication::processEvents();
  };
  const int from = int(commands.size());
  choose(1);  // open
  EXPECT_EQ(applyTo->shownLabel(), "Open");
  EXPECT_EQ(w->numbersLine(), "BOLL 20 2.00 Open · EURUSD H1");
  ASSERT_EQ(commandsOf("indicator_update", from).size(), 1);
  // The already selected option still reports.
  choose(1);
  // One notice for the change from Close to Open and one for picking Open again. The Escape below
  // must not add a third.
  EXPECT_EQ(notices, 2);
  // Escape closes the menu without a choice.
  applyTo->press();
  auto* popover = shownPopover();
  ASSERT_NE(popover, nullptr);
  QTest::keyClick(popover, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(notices, 2);
  // The Escape was used up by the menu; the settings window behind it stays open.
  EXPECT_TRUE(route);
}

// A plot has no separate on/off flag: unticked means opacity 0. The tab therefore has to remember
// the former opacity, so that ticking again gives 0.6 and not 1.
TEST_F(IndicatorSettingsWindowPage, StyleTabRemembersAPlotsOpacity) {
  PlotStyle faint = *findIn(kept.plots, "upper");
  faint.opacity = 0.6;
  // Committed before the window opens, so that the edit starts from 0.6; the baseline is then read
  // again to match.
  bridge().commitIndicator(kept.withPlot("upper", faint));
  kept = keptNow();
  IndicatorSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  child<IndicatorPressable>("indicator-tab-style")->press();
  auto* tab = child<IndicatorStyleTab>("tab-style");
  ASSERT_NE(tab, nullptr);
  IndicatorCheckbox* upper = tab->plotRow("upper")->tick;
  EXPECT_TRUE(upper->on());
  EXPECT_EQ(upper->accessibleName(), "Show Upper");
  upper->press();
  EXPECT_EQ(findIn(w->session().current().plots, "upper")->opacity, 0);
  EXPECT_FALSE(upper->on());
  upper->press();
  EXPECT_EQ(findIn(w->session().current().plots, "upper")->opacity, 0.6);
  // Nothing remembered: switching on gives 1.
  IndicatorCheckbox* base = tab->plotRow("base")->tick;
  PlotStyle hidden = *findIn(w->session().current().plots, "base");
  hidden.opacity = 0;
  // This change goes past the tick box and straight into the session, and the box still has to
  // follow it.
  w->session().change([&](const IndicatorSettings& s) { return s.withPlot("base", hidden); });
  EXPECT_FALSE(base->on());
  base->press();
  EXPECT_EQ(findIn(w->session().current().plots, "base")->opacity, 1);
  // A fill has a flag of its own, so its tick sets that instead of an opacity.
  IndicatorCheckbox* fill = tab->fillRow("band")->tick;
  EXPECT_FALSE(fill->on());
  fill->press();
  EXPECT_TRUE(findIn(w->session().current().fills, "band")->on);
}

// Goes through every kind of control on the style tab and checks each time that the session and
// the shown row agree. The closing cancel has to undo all of it together.
TEST_F(IndicatorSettingsWindowPage, StyleTabRowsSwatchesAndPopoversPreview) {
  IndicatorSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  child<IndicatorPressable>("indicator-tab-style")->press();
  auto* tab = child<IndicatorStyleTab>("tab-style");
  ASSERT_NE(tab, nullptr);
  const IndicatorSchema& schema = kept.schema();
  const QkColorTokens& tokens = QkStyleContext::qk(tab);
  // Three line plots, each with a line button, and the band fill, unticked.
  for (const char* id : {"base", "upper", "lower"}) {
    const IndicatorGridRow* row = tab->plotRow(id);
    ASSERT_NE(row, nullptr) << id;
    // Checked with a fatal assertion because the next line reads through the pointer.
    ASSERT_NE(row->lineButton, nullptr) << id;
    EXPECT_EQ(row->lineButton->objectName(), QString("indicator-line-") + id);
    ASSERT_EQ(row->swatches.size(), 1) << id;
  }
  const IndicatorGridRow* band = tab->fillRow("band");
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->name->plainText(), "Fill between");
  EXPECT_FALSE(band->tick->on());
  EXPECT_EQ(band->lineButton, nullptr);
  ASSERT_EQ(band->swatches.size(), 1);
  const QRgb baseTheme = themeColourOfPlot(tokens, schema.plots[0]);
  // Without a colour of its own, the fill shows the theme colour of the schema's first plot with
  // an alpha of 38 out of 255, about 15 percent.
  EXPECT_EQ(band->swatches[0]->colour(), qRgba(qRed(baseTheme), qGreen(baseTheme), qBlue(baseTheme), 38));
  EXPECT_EQ(band->swatches[0]->accessibleName(), "Colour of Fill between");

  // A palette colour from the upper swatch previews at once and shows in the swatch.
  const int from = int(commands.size());
  IndicatorSwatch* upper = tab->plotRow("upper")->swatches[0];
  upper->press();
  ASSERT_NE(tab->popover(), nullptr);
  tab->popover()->findChild<IndicatorPressable*>("indicator-palette-#C12525")->press();
  EXPECT_EQ(findIn(w->session().current().plots, "upper")->color, QRgb(0xffc12525));
  EXPECT_EQ(upper->colour(), QRgb(0xffc12525));
  // The slider of a hidden plot ticks it again; the swatch keeps full strength.
  auto* slider = tab->popover()->findChild<IndicatorOpacitySlider*>("indicator-colour-opacity");
  // The left end of the slider is opacity 0, which is the same as unticking the plot; moving to
  // the middle makes it visible again.
  slider->moveTo(0);
  EXPECT_FALSE(tab->plotRow("upper")->tick->on());
  slider->moveTo(slider->width() / 2.0);
  EXPECT_TRUE(tab->plotRow("upper")->tick->on());
  EXPECT_EQ(upper->colour(), QRgb(0xffc12525));
  QTest::keyClick(tab->popover(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(tab->popover(), nullptr);
  // The palette colour goes at once; of the two slider moves behind it only
  // the newer is sent, when the page has done the first.
  settle();
  const auto updates = commandsOf("indicator_update", from);
  ASSERT_EQ(updates.size(), 2);
  json last = updates.last();
  last.erase("t");
  // Skipping an intermediate preview is fine only if the last one sent matches the session
  // exactly, or the chart would show an older state.
  EXPECT_EQ(last, w->session().current().toEngine());

  // The line popover sets width and dash style; the button's sample follows.
  child<IndicatorPressable>("indicator-line-lower")->press();
  ASSERT_NE(tab->popover(), nullptr);
  tab->popover()->findChild<IndicatorPressable*>("indicator-line-width-3")->press();
  tab->popover()->findChild<IndicatorPressable*>("indicator-line-style-dotted")->press();
  EXPECT_EQ(findIn(w->session().current().plots, "lower")->width, 3);
  EXPECT_EQ(findIn(w->session().current().plots, "lower")->line, PlotLine::dotted);
  EXPECT_EQ(tab->plotRow("lower")->sample->lineWidth(), 3);
  EXPECT_EQ(tab->plotRow("lower")->sample->line(), PlotLine::dotted);
  QTest::keyClick(tab->popover(), Qt::Key_Escape);

  // Precision: "Default" clears it, a number sets it.
  auto* precision = child<IndicatorDropdown>("indicator-precision");
  ASSERT_NE(precision, nullptr);
  EXPECT_EQ(precision->shownLabel(), "Default");
  auto choose = [&](int row) {
    precision->press();
    auto* popover = shownPopover();
    ASSERT_NE(popover, nullptr);
    auto* menu = popover->findChild<QkMenu*>("indicator-dropdown-menu");
    ASSERT_EQ(menu->items().size(), 10);
    menu->items()[row].onTap();
    QApplication::processEvents();
  };
  choose(1);
  EXPECT_EQ(w->session().current().precision, 0);
  EXPECT_EQ(precision->shownLabel(), "0");
  choose(0);
  EXPECT_FALSE(w->session().current().precision);
  // Cancel leaves the chart as it was.
  QTest::mouseClick(child<QkButton>("indicator-window-cancel"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(keptNow(), kept);
}

// A histogram has two colours, for rising and falling bars, and no line to style: two swatches and
// no line button.
TEST_F(IndicatorSettingsWindowPage, AHistogramShowsBuyAndSellSwatches) {
  bridge().addIndicator("QK_MACD", false, std::nullopt);
  IndicatorSettingsWindow* w = open("QK_MACD");
  ASSERT_NE(w, nullptr);
  child<IndicatorPressable>("indicator-tab-style")->press();
  auto* tab = child<IndicatorStyleTab>("tab-style");
  const QkColorTokens& tokens = QkStyleContext::qk(tab);
  const IndicatorGridRow* macd = tab->plotRow("macd");
  ASSERT_NE(macd, nullptr);
  ASSERT_EQ(macd->swatches.size(), 2);
  // The theme colour is given full alpha before the comparison, because a swatch shows its colour
  // opaque.
  EXPECT_EQ(macd->swatches[0]->colour(), tokens.buy | 0xff000000u);
  EXPECT_EQ(macd->swatches[1]->colour(), tokens.sell | 0xff000000u);
  EXPECT_EQ(macd->swatches[1]->accessibleName(), "Falling colour of " + macd->name->plainText());
  EXPECT_EQ(macd->lineButton, nullptr);
  bool histogramText = false;
  for (auto* t : macd->row->findChildren<QkTextView*>()) histogramText |= t->plainText() == "Histogram";
  EXPECT_TRUE(histogramText);
  // The falling swatch edits the falling colour only.
  macd->swatches[1]->press();
  tab->popover()->findChild<IndicatorPressable*>("indicator-palette-#8C2121")->press();
  EXPECT_EQ(findIn(w->session().current().plots, "macd")->colorDown, QRgb(0xff8c2121));
  // The rising colour stays unset, so it goes on following the theme.
  EXPECT_FALSE(findIn(w->session().current().plots, "macd")->color);
}

// The cap is 92 percent of the window height: 600 gives 552. Twelve added level rows are enough to
// go past it from a height that starts below.
TEST_F(IndicatorSettingsWindowPage, ADialogTakesAtMost92PercentAndItsTabsScroll) {
  bridge().addIndicator("QK_RSI", false, std::nullopt);
  window->resize(1000, 600);
  host->setGeometry(0, 0, 1000, 600);
  IndicatorSettingsWindow* w = open("QK_RSI");
  ASSERT_NE(w, nullptr);
  const int cap = int(600 * 0.92);
  const int first = w->height();
  EXPECT_LT(first, cap);  // only the height it needs
  auto* scroll = w->findChild<QScrollArea*>("indicator-tab-scroll");
  ASSERT_NE(scroll, nullptr);
  for (int i = 0; i < 12; ++i) QTest::mouseClick(child<QkButton>("indicator-level-add"), Qt::LeftButton);
  QApplication::processEvents();
  // The window grows with its rows up to the cap, then the tab area scrolls.
  EXPECT_TRUE(waitFor([&] { return w->height() == cap; })) << w->height();
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  // The footer stays inside the window.
  auto* ok = child<QkButton>("indicator-window-ok");
  // The button's lower edge is mapped into the window's coordinates, so the footer must have kept
  // its place while the rows above it grew.
  EXPECT_LE(ok->mapTo(w, QPoint(0, ok->height())).y(), w->height());
  EXPECT_GE(w->y(), 0);
  EXPECT_LE(w->geometry().bottom(), 600);
}

// A language switch must change the texts in place. Rebuilding the controls would lose the
// half-finished edit, its cursor and the focus, so the test compares the widgets themselves and
// not only what they show.
TEST_F(IndicatorSettingsWindowPage, FollowsALanguageChangeKeepingTheEdit) {
  IndicatorSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  auto* period = child<IndicatorNumberField>("indicator-input-field-period");
  typeInto(period, "3");
  QTest::keyClicks(period->edit(), "0");
  ASSERT_EQ(w->numbersLine(), "BOLL 30 2.00 Close · EURUSD H1");
  // Typing leaves the cursor at 2, after the 0. Moving it between the digits makes a rewritten
  // text visible, because QLineEdit::setText puts the cursor at the end.
  period->edit()->setCursorPosition(1);
  EXPECT_EQ(period->edit()->accessibleName(), "Period");
  // Guarded pointers to the widgets from before the switch: they would turn null if these were
  // deleted.
  QPointer<QLineEdit> edit(period->edit());
  QPointer<QkButton> okButton(child<QkButton>("indicator-window-ok"));
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  QApplication::processEvents();
  ASSERT_TRUE(route);
  EXPECT_EQ(child<QkButton>("indicator-window-ok")->label(), "確定");
  EXPECT_EQ(child<QkButton>("indicator-window-ok"), okButton.data());
  EXPECT_EQ(child<IndicatorPressable>("indicator-tab-style")->accessibleName(), "樣式");
  // Looked up again on purpose, so that the comparison below shows whether the window still uses
  // the old line edit.
  period = child<IndicatorNumberField>("indicator-input-field-period");
  ASSERT_NE(period, nullptr);
  // The same line edit: its text, cursor and focus were never touched.
  ASSERT_TRUE(edit);
  EXPECT_EQ(period->edit(), edit.data());
  EXPECT_EQ(period->text(), "30");
  EXPECT_EQ(edit->cursorPosition(), 1);
  EXPECT_TRUE(period->edit()->hasFocus());
  EXPECT_EQ(edit->accessibleName(), "週期");
  EXPECT_EQ(child<IndicatorDropdown>("indicator-input-choice-applyTo")->shownLabel(), "收盤價");
  EXPECT_TRUE(checkedGrab(window.get()).save(QDir(screenshotDir()).filePath("indicator-settings-after-live-switch-zh-Hant.png")));
  // The edit itself holds no translated text, so its inputs are the same after the switch.
  EXPECT_EQ(w->session().current().inputs, kept.withInput("period", int64_t(30)).inputs);
  EXPECT_EQ(child<QkTextView>("indicator-window-numbers")->plainText(), w->numbersLine());
  // The shown tab stays the shown tab.
  child<IndicatorPressable>("indicator-tab-style")->press();
  scope->setLocale(LocaleId::fromTag(u"en"));
  QApplication::processEvents();
  EXPECT_EQ(w->tab(), IndicatorSettingsWindow::Tab::style);
  ASSERT_NE(child<IndicatorStyleTab>("tab-style"), nullptr);
  EXPECT_EQ(child<IndicatorStyleTab>("tab-style")->plotRow("upper")->tick->accessibleName(), "Show Upper");
  // The edit still previews and commits.
  QTest::mouseClick(child<QkButton>("indicator-window-ok"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(closed);
  // Ok after two language switches still keeps the 30 typed before the first one.
  EXPECT_EQ(keptNow(), kept.withInput("period", int64_t(30)));
}

// The hardest moment for the chart to go is with a colour popover open over the window: both have
// to close, and the callback has to run.
TEST_F(IndicatorSettingsWindowPage, ClosingTheChartClosesItsOpenSettings) {
  IndicatorSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  child<IndicatorPressable>("indicator-tab-style")->press();
  child<IndicatorStyleTab>("tab-style")->plotRow("upper")->swatches[0]->press();
  ASSERT_NE(shownPopover(), nullptr);
  delete host;
  // The fixture's pointer is cleared so that nothing later uses the deleted widget.
  host = nullptr;
  ASSERT_TRUE(waitFor([&] { return !route; }));
  EXPECT_TRUE(closed);
  EXPECT_EQ(shownPopover(), nullptr);
  EXPECT_TRUE(QkRouteStack::of(window.get())->routes().isEmpty());
}

// The order of clicks does not matter: H4, M1, MN1 is stored as M1, H4, MN1. An empty selection is
// allowed while editing but disables Ok.
TEST_F(IndicatorSettingsWindowPage, VisibilityTabKeepsTheFixedOrder) {
  IndicatorSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  child<IndicatorPressable>("indicator-tab-visibility")->press();
  ASSERT_EQ(w->tab(), IndicatorSettingsWindow::Tab::visibility);
  child<IndicatorPressable>("indicator-tf-none")->press();
  EXPECT_TRUE(w->session().current().timeframes.isEmpty());
  EXPECT_FALSE(child<QkButton>("indicator-window-ok")->isActionEnabled());
  child<IndicatorCheckRow>("indicator-tf-H4")->press();
  child<IndicatorCheckRow>("indicator-tf-M1")->press();
  child<IndicatorCheckRow>("indicator-tf-MN1")->press();
  EXPECT_EQ(w->session().current().timeframes, (QStringList{"M1", "H4", "MN1"}));
  EXPECT_TRUE(child<IndicatorCheckRow>("indicator-tf-MN1")->value());
  child<IndicatorPressable>("indicator-tf-intraday")->press();
  // The button replaces the whole selection instead of adding to it.
  EXPECT_EQ(w->session().current().timeframes, indicatorIntradayTimeframes());
  EXPECT_TRUE(child<QkButton>("indicator-window-ok")->isActionEnabled());
}

// Saves 24 tab pictures, from two languages, two themes, two sizes and three tabs, and four more
// of the colour popover. The size 700 by 560 gives the sheet, as its height is below 600.
TEST_F(IndicatorSettingsWindowPage, Screenshots) {
  const char* tabs[] = {"indicator-tab-inputs", "indicator-tab-style", "indicator-tab-visibility"};
  for (const char* lang : {"en", "zh-Hant"}) {
    scope->setLocale(LocaleId::fromTag(QString::fromLatin1(lang)));
    for (bool dark : {true, false}) {
      theme->setTheme(dark ? AppTheme::dark(kTestAccent) : AppTheme::light(kTestAccent));
      for (QSize size : {QSize(1000, 700), QSize(700, 560)}) {
        window->resize(size);
        host->setGeometry(QRect(QPoint(), size));
        IndicatorSettingsWindow* w = open();
        ASSERT_NE(w, nullptr);
        for (const char* tab : tabs) {
          child<IndicatorPressable>(tab)->press();
          QApplication::processEvents();
          const QImage shot = checkedGrab(window.get());
          // The first 14 characters, "indicator-tab-", are cut off, so the file name starts with
          // "inputs", "style" or "visibility" after the prefix. The other parts keep the names of
          // all combinations apart.
          const QString name = QString("indicator-settings-%1-%2-%3-%4.png")
                                   .arg(QString::fromLatin1(tab).mid(14), w->sheet() ? "sheet" : "dialog",
                                        dark ? "dark" : "light", QString::fromLatin1(lang));
          EXPECT_TRUE(shot.save(QDir(screenshotDir()).filePath(name))) << name.toStdString();
        }
        if (!w->sheet()) {
          // The colour popover of a plot, over the style tab.
          child<IndicatorPressable>("indicator-tab-style")->press();
          auto* tab = child<IndicatorStyleTab>("tab-style");
          tab->plotRow("upper")->swatches[0]->press();
          ASSERT_NE(tab->popover(), nullptr);
          tab->popover()->findChild<IndicatorPressable*>("indicator-colour-custom")->press();
          QApplication::processEvents();
          const QImage shot = checkedGrab(window.get());
          const QString name = QString("indicator-settings-colour-popover-%1-%2.png")
                                   .arg(dark ? "dark" : "light", QString::fromLatin1(lang));
          EXPECT_TRUE(shot.save(QDir(screenshotDir()).filePath(name))) << name.toStdString();
          // Closed before the route is dismissed, so that no popover is left over for the next
          // round.
          tab->popover()->close();
        }
        route->dismiss();
        // Each round needs a fresh window, because the next one may have to open in the other
        // form.
        ASSERT_TRUE(waitFor([&] { return !route; }));
      }
    }
  }
}

}  // namespace
}  // namespace qk::test
