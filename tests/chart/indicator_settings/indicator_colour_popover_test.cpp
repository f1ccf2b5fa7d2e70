/*
 * Drives the colour and line popovers of the indicator settings with real presses, clicks and
 * keystrokes. ColourHarness builds a window, opens the colour popover from a swatch and appends
 * what it reports to a list, which the tests compare with the texts, ticks and accessible names on
 * show. A colour and its opacity travel together in one report, and a report without a colour
 * stands for the theme colour. The language test switches the scope under an open popover and
 * expects the same widgets with new words. The line popover is built directly, without the
 * harness.
 */
#include "chart/indicator_settings/indicator_colour_popover.h"

#include "chart/indicator_settings/indicator_popover.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_text_view.h"
#include "support/qt_wait.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qk {
namespace {

constexpr QRgb kTheme = 0xffe59724;

// A colour popover opened from a swatch of a real window, recording what it
// reports. As in the program's window, the language scope sits on the
// content below the window, and the popover lies on the window beside it.
struct ColourHarness {
  explicit ColourHarness(std::optional<QRgb> colour, double opacity = 1.0) {
    window = std::make_unique<QWidget>();
    window->resize(600, 500);
    auto* body = new QWidget(window.get());
    body->setGeometry(window->rect());
    // The scope covers `body` and what lies below it. The popover is outside that subtree, so the
    // language test also shows that a switch reaches a popover which is no descendant of the
    // scope.
    scope = new LocalizationScope(body, LocaleId::fromTag(u"en"));
    anchor = new QWidget(body);
    anchor->setGeometry(40, 40, 24, 24);
    window->show();
    // Qt gives keyboard focus to widgets of the active window, and the tests below check
    // hasFocus() on the hex entry.
    QApplication::setActiveWindow(window.get());
    popover = showIndicatorPopover(
        anchor,
        [&](QWidget* parent) -> QWidget* {
          // The report callback holds the harness's address, so the harness has to stay where it
          // was built for as long as the popover can report.
          return new IndicatorColourPopover(
              colour, kTheme, opacity,
              [this](std::optional<QRgb> c, double o) { reports << std::pair{c, o}; }, parent);
        },
        {});
    content = popover->findChild<IndicatorColourPopover*>();
  }
  // Searches the whole tree below the content by object name. A name that nothing carries, or that
  // belongs to another type, gives null, and callers use the result unchecked, so a key must match
  // exactly.
  template <typename W>
  W* child(const QString& key) const {
    return content->findChild<W*>(key);
  }
  QString text(const QString& key) const { return child<QkTextView>(key)->plainText(); }
  // Asks whether the part would show if the content did, so the answer reflects the popover's own
  // choice of parts and not the state of the window around it.
  bool shown(const QString& key) const { return child<QWidget>(key)->isVisibleTo(content); }
  // Counts ticked palette cells instead of looking for one, so a cell that stays ticked after
  // another is chosen shows up as 2. A pressable without a ticked state counts as not selected.
  int selectedCells() const {
    int n = 0;
    for (auto* p : content->findChildren<IndicatorPressable*>())
      if (p->objectName().startsWith("indicator-palette-") && p->ticked().value_or(false)) ++n;
    return n;
  }

  // Owns the widgets the raw pointers below refer to, through Qt's parent chain: the window
  // deletes `body`, and `body` deletes the anchor.
  std::unique_ptr<QWidget> window;
  LocalizationScope* scope = nullptr;
  QWidget* anchor = nullptr;
  // Becomes null by itself if the popover is deleted, which lets the language test tell a
  // surviving popover from a closed one. `content` has no such guard and is good only while the
  // popover lives.
  QPointer<IndicatorPopover> popover;
  IndicatorColourPopover* content = nullptr;
  QList<std::pair<std::optional<QRgb>, double>> reports;
};

TEST(IndicatorColourPopover, ThemeColourSliderAndReset) {
  ColourHarness h(std::nullopt, 0.15);
  ASSERT_NE(h.content, nullptr);
  // The theme colour in use: nothing selected, its hex on the right, "Theme colour" at the bottom.
  EXPECT_EQ(h.selectedCells(), 0);
  EXPECT_EQ(h.text("indicator-colour-hex"), "#E59724");
  EXPECT_TRUE(h.shown("indicator-colour-theme"));
  EXPECT_FALSE(h.shown("indicator-colour-reset"));
  EXPECT_EQ(h.text("indicator-colour-opacity-text"), "15%");
  EXPECT_EQ(h.content->width(), 240 - 8);  // inside the popover's frame of 4 a side

  // The slider keeps the theme colour and moves in whole percents.
  auto* slider = h.child<IndicatorOpacitySlider>("indicator-colour-opacity");
  // A click at half the width should land near 50%. The tolerance of 0.011 below leaves room for
  // one percent step either way.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
  ASSERT_EQ(h.reports.size(), 1);
  EXPECT_FALSE(h.reports[0].first);
  EXPECT_NEAR(h.reports[0].second, 0.5, 0.011);
  // A whole percent survives the rounding unchanged: 0.50 gives 50 on both sides, while 0.505
  // would give 50.5 against a rounded value.
  EXPECT_DOUBLE_EQ(h.reports[0].second * 100, std::round(h.reports[0].second * 100));
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_DOUBLE_EQ(h.reports.last().second, h.reports[0].second + 0.01);
  EXPECT_EQ(h.text("indicator-colour-opacity-text"), indicatorPercentText(h.reports.last().second));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(slider);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Value), h.text("indicator-colour-opacity-text"));
  EXPECT_EQ(a->role(), QAccessible::Slider);

  // A palette cell sets a colour at the current opacity; reset goes back to the theme colour.
  const double opacity = h.reports.last().second;
  h.child<IndicatorPressable>("indicator-palette-#4075DD")->press();
  // The reported colour is opaque, with alpha ff; transparency travels in the second value alone,
  // here still the one the slider left.
  EXPECT_EQ(h.reports.last(), (std::pair<std::optional<QRgb>, double>{0xff4075dd, opacity}));
  EXPECT_EQ(h.selectedCells(), 1);
  EXPECT_EQ(h.child<IndicatorPressable>("indicator-palette-#4075DD")->accessibleName(), "Colour #4075DD");
  EXPECT_TRUE(h.shown("indicator-colour-reset"));
  EXPECT_EQ(h.text("indicator-colour-hex"), "#4075DD");
  // The entry's text changes only by typing and by reset.
  EXPECT_EQ(h.content->hexField()->text(), "E59724");
  // The entry still holds the theme's hex from the start, so without other text in it the check
  // after the reset would pass even if the reset wrote nothing.
  h.content->hexField()->setText("123456");
  h.child<IndicatorPressable>("indicator-colour-reset")->press();
  EXPECT_EQ(h.reports.last(), (std::pair<std::optional<QRgb>, double>{std::nullopt, opacity}));
  EXPECT_EQ(h.selectedCells(), 0);
  EXPECT_EQ(h.content->hexField()->text(), "E59724");
  EXPECT_TRUE(h.shown("indicator-colour-theme"));
}

TEST(IndicatorColourPopover, HexEntryAppliesOnlyASixDigitColour) {
  // A set colour whose alpha differs still selects its cell.
  ColourHarness h(0x80dd4040, 0.6);
  ASSERT_NE(h.content, nullptr);
  EXPECT_EQ(h.selectedCells(), 1);
  EXPECT_TRUE(h.child<IndicatorPressable>("indicator-palette-#DD4040")->ticked().value_or(false));
  EXPECT_FALSE(h.content->hexEntryShown());
  // Taken while the hex entry is hidden, to compare with the height once it is open.
  const int before = h.popover->contentRect().height();
  h.child<IndicatorPressable>("indicator-colour-custom")->press();
  ASSERT_TRUE(h.content->hexEntryShown());
  EXPECT_GT(h.popover->contentRect().height(), before);  // the popover grew to hold it
  QLineEdit* field = h.content->hexField();
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->text(), "DD4040");
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  // Of the six keys typed, 1, e, 2, 2 and 8 are taken, which leaves five characters. Neither the
  // emptied field nor any of these partial texts may be reported.
  QTest::keyClicks(field, "1e22g8");  // g is refused
  EXPECT_EQ(field->text(), "1e228");
  EXPECT_TRUE(h.reports.isEmpty());
  QTest::keyClicks(field, "a9");  // only six characters fit
  EXPECT_EQ(field->text(), "1e228a");
  // The "a" completes the sixth digit and causes the one report. The "9" is refused, so it adds no
  // second one.
  ASSERT_EQ(h.reports.size(), 1);
  // The alpha 80 the popover was opened with is gone: the typed colour is opaque, and the opacity
  // 0.6 is carried over untouched.
  EXPECT_EQ(h.reports[0], (std::pair<std::optional<QRgb>, double>{0xff1e228a, 0.6}));
  EXPECT_EQ(h.selectedCells(), 0);
  EXPECT_EQ(h.text("indicator-colour-hex"), "#1E228A");
  h.child<IndicatorPressable>("indicator-colour-custom")->press();
  EXPECT_FALSE(h.content->hexEntryShown());
}

// A language switch while the popover is open: the same popover and hex
// entry, with what was typed and the focus, and its words in the new language.
TEST(IndicatorColourPopover, FollowsALanguageSwitchWhileOpen) {
  ColourHarness h(0xffdd4040, 0.6);
  ASSERT_NE(h.content, nullptr);
  h.child<IndicatorPressable>("indicator-colour-custom")->press();
  QLineEdit* field = h.content->hexField();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  // Three digits are no colour yet, so this text exists in the entry alone. A popover rebuilt from
  // its last colour would show DD4040 instead.
  QTest::keyClicks(field, "1e2");
  ASSERT_TRUE(field->hasFocus());
  const QPointer<IndicatorColourPopover> same(h.content);
  const QPointer<QLineEdit> sameField(field);
  // Sits below the scope, unlike the colour popover. Declared after the harness, it is deleted
  // first and leaves its parent then, so the window does not delete it a second time.
  auto line = std::make_unique<IndicatorLinePopover>(2, PlotLine::solid, [](int, PlotLine) {}, h.anchor);

  h.scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  QApplication::processEvents();
  // The guarded pointers turn null if their widgets were destroyed, so this has to pass before
  // `field` and `h.content` are used again.
  ASSERT_TRUE(h.popover && same && sameField);
  EXPECT_EQ(h.popover->findChild<IndicatorColourPopover*>(), same.data());
  EXPECT_EQ(field->text(), "1e2");
  EXPECT_TRUE(field->hasFocus());
  EXPECT_TRUE(h.reports.isEmpty());
  EXPECT_EQ(h.child<IndicatorPressable>("indicator-colour-custom")->accessibleName(), QString::fromUtf8("自訂顏色"));
  EXPECT_EQ(h.child<IndicatorPressable>("indicator-palette-#4075DD")->accessibleName(), QString::fromUtf8("顏色 #4075DD"));
  EXPECT_EQ(h.child<IndicatorPressable>("indicator-colour-reset")->accessibleName(), QString::fromUtf8("還原為標準"));
  EXPECT_EQ(h.child<IndicatorOpacitySlider>("indicator-colour-opacity")->accessibleName(), QString::fromUtf8("不透明度"));
  QStringList shown;
  // Hidden views are left out, so a part that is not on show can neither satisfy nor fail the
  // checks on the words.
  for (auto* view : h.content->findChildren<QkTextView*>())
    if (view->isVisibleTo(h.content)) shown << view->plainText();
  EXPECT_TRUE(shown.contains(QString::fromUtf8("自訂顏色"))) << shown.join(" | ").toStdString();
  EXPECT_TRUE(shown.contains(QString::fromUtf8("不透明度"))) << shown.join(" | ").toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("Opacity")));
  EXPECT_EQ(line->findChild<IndicatorPressable*>("indicator-line-width-2")->accessibleName(), QString::fromUtf8("粗細 2"));
  EXPECT_EQ(line->findChild<IndicatorPressable*>("indicator-line-style-dotted")->accessibleName(),
            QString::fromUtf8("點線"));
  EXPECT_EQ(line->findChild<IndicatorSectionLabel*>()->text(), QString::fromUtf8("粗細"));
}

TEST(IndicatorLinePopover, PicksWidthAndStyle) {
  auto window = std::make_unique<QWidget>();
  window->resize(600, 500);
  window->show();
  QList<std::pair<int, PlotLine>> reports;
  // A width outside 1 to 4 selects no width until one is chosen.
  IndicatorLinePopover popover(7, PlotLine::dashed, [&](int w, PlotLine l) { reports << std::pair{w, l}; },
                               window.get());
  auto ticked = [&](const QString& key) {
    return popover.findChild<IndicatorPressable*>(key)->ticked().value_or(false);
  };
  for (int w = 1; w <= 4; ++w) EXPECT_FALSE(ticked("indicator-line-width-" + QString::number(w)));
  EXPECT_TRUE(ticked("indicator-line-style-dashed"));
  popover.findChild<IndicatorPressable*>("indicator-line-width-3")->press();
  popover.findChild<IndicatorPressable*>("indicator-line-style-dotted")->press();
  // Each report carries both values, the unchanged one included: pressing width 3 repeats the
  // dashed style, and pressing dotted then repeats the new width 3 and not the 7 from the start.
  EXPECT_EQ(reports, (QList<std::pair<int, PlotLine>>{{3, PlotLine::dashed}, {3, PlotLine::dotted}}));
  EXPECT_TRUE(ticked("indicator-line-width-3"));
  EXPECT_FALSE(ticked("indicator-line-style-dashed"));
  EXPECT_EQ(popover.findChild<IndicatorPressable*>("indicator-line-width-2")->accessibleName(), "Width 2");
  EXPECT_EQ(popover.width(), 220 - 8);
}

}  // namespace
}  // namespace qk
