#include "account/country_picker.h"

#include <QInputMethodEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "../support/qt_wait.h"
#include "account_fixture.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_routes.h"

namespace qk {
namespace {

class CountryPickerTest : public test::AccountWindow {
 protected:
  // Opens the list from a button-sized opener; returns it.
  CountryList* open(bool wide = true, const QStringList& offered = {},
                    std::optional<QString> current = std::nullopt) {
    route = pickCountry(window.get(), l10n(), wide, offered, current, [this](const QString& code) {
      picked = code;
      ++answers;
    });
    route->onClosed([this](std::optional<QVariant>) { closed = true; });
    EXPECT_TRUE(test::waitFor([this] { return QApplication::focusWidget() != nullptr; }));
    return window->findChild<CountryList*>();
  }
  QPointer<QkRoute> route;
  std::optional<QString> picked;
  int answers = 0;
  bool closed = false;
};

TEST_F(CountryPickerTest, AnOpenListTakesANewLanguageKeepingTheSearchAndTheHighlight) {
  CountryList* list = open(true, {"TW", "DE", "FR", "HK"});
  ASSERT_NE(list, nullptr);
  QPointer<CountryList> same(list);
  QPointer<QWidget> taiwan = list->rowFor("TW");
  QTest::keyClicks(list->searchInput(), "a");  // Taiwan, France, Germany: not Hong Kong
  QTest::keyClick(list->searchInput(), Qt::Key_Down);
  QTest::keyClick(list->searchInput(), Qt::Key_Down);
  ASSERT_EQ(list->shown(), (QStringList{"FR", "DE", "TW"}));
  ASSERT_EQ(list->highlighted(), 1);  // Germany
  useChinese();
  test::pump(10);
  ASSERT_TRUE(same && taiwan);
  EXPECT_EQ(window->findChild<CountryList*>(), list);
  EXPECT_EQ(taiwan->accessibleName(), "台灣");
  EXPECT_EQ(list->searchInput()->text(), "a");
  EXPECT_TRUE(list->searchInput()->hasFocus());
  EXPECT_EQ(list->cancelButton()->label(), "取消");
  EXPECT_EQ(list->searchInput()->accessibleName(), "搜尋國家或地區");
  // "a" matches no Chinese name: nothing shows, and the list says so.
  EXPECT_TRUE(list->shown().isEmpty());
  EXPECT_TRUE(list->emptyView()->isVisible());
  list->searchInput()->clear();
  // 台 U+53F0, 德 U+5FB7, 法 U+6CD5, 香 U+9999: the Chinese names' order,
  // on the same rows.
  EXPECT_EQ(list->shown(), (QStringList{"TW", "DE", "FR", "HK"}));
  EXPECT_EQ(list->rowFor("TW"), taiwan.data());
  EXPECT_LT(list->rowFor("TW")->y(), list->rowFor("HK")->y());
  shoot(list, "signup-country-list-after-language-change-zh");
}

TEST_F(CountryPickerTest, AnOpenListKeepsItsHighlightedCountryAcrossALanguageChange) {
  CountryList* list = open(true, {"TW", "DE", "FR", "HK"});
  ASSERT_NE(list, nullptr);
  QTest::keyClick(list->searchInput(), Qt::Key_Down);
  ASSERT_EQ(list->shown().value(list->highlighted()), "FR");  // France comes first in English
  useChinese();
  test::pump(10);
  EXPECT_EQ(list->shown().value(list->highlighted()), "FR");
  QTest::keyClick(list->searchInput(), Qt::Key_Return);
  ASSERT_TRUE(test::waitFor([&] { return picked.has_value(); }));
  EXPECT_EQ(*picked, "FR");
}

TEST_F(CountryPickerTest, CodesAreSortedByNameInEitherLanguage) {
  EXPECT_EQ(officialCountryCodes().size(), 249);
  EXPECT_EQ(officialCountryCodes().front(), "AD");
  EXPECT_EQ(officialCountryCodes().back(), "ZW");

  const QStringList en = countryPickerCodes(l10n(), {});
  ASSERT_EQ(en.size(), 249);
  EXPECT_EQ(en.front(), "AF");  // Afghanistan
  for (int i = 1; i < en.size(); ++i) {
    EXPECT_LE(l10n().countryName(en[i - 1]), l10n().countryName(en[i])) << i;
  }
  // An offered code without a name sorts and shows as itself.
  EXPECT_EQ(countryPickerCodes(l10n(), {"TW", "XK", "DE"}), (QStringList{"DE", "TW", "XK"}));

  useChinese();
  const QStringList zh = countryPickerCodes(l10n(), {"US", "TW", "HK", "AU"});
  // 台 U+53F0, 澳 U+6FB3, 美 U+7F8E, 香 U+9999: code-unit order.
  EXPECT_EQ(zh, (QStringList{"TW", "AU", "US", "HK"}));
}

TEST_F(CountryPickerTest, SearchMatchesNamesAndTheExactCode) {
  const QStringList codes = countryPickerCodes(l10n(), {});
  const QStringList us = shownCountryCodes(l10n(), codes, "  US ");
  for (const char* c : {"US", "AU", "AT", "BY", "CY", "RU", "MU"}) EXPECT_TRUE(us.contains(c)) << c;
  EXPECT_FALSE(us.contains("GB"));
  EXPECT_FALSE(us.contains("UM"));  // "us" is not a code prefix rule
  for (const QString& c : us) {
    EXPECT_TRUE(l10n().countryName(c).toLower().contains("us") || c == "US") << c.toStdString();
  }
  EXPECT_EQ(shownCountryCodes(l10n(), codes, " "), codes);
  EXPECT_EQ(shownCountryCodes(l10n(), {"XK", "DE"}, "xk"), QStringList{"XK"});
}

TEST_F(CountryPickerTest, TypingFiltersAndArrowsMoveTheHighlight) {
  CountryList* list = open();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(route->kind(), QkRoute::Kind::dialog);
  EXPECT_EQ(list->size(), QSize(420, 560));
  EXPECT_EQ(QApplication::focusWidget(), list->searchInput());
  EXPECT_EQ(list->shown().size(), 249);

  QTest::keyClicks(QApplication::focusWidget(), "us");
  const QStringList shown = list->shown();
  EXPECT_EQ(shown, shownCountryCodes(l10n(), countryPickerCodes(l10n(), {}), "us"));
  EXPECT_TRUE(list->rowFor("US"));
  EXPECT_FALSE(list->rowFor("GB"));

  EXPECT_EQ(list->highlighted(), -1);
  key(Qt::Key_Up);  // nothing highlighted: the first row
  EXPECT_EQ(list->highlighted(), 0);
  key(Qt::Key_Up);
  EXPECT_EQ(list->highlighted(), 0);
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  EXPECT_EQ(list->highlighted(), 2);
  for (int i = 0; i < shown.size() + 3; ++i) key(Qt::Key_Down);
  EXPECT_EQ(list->highlighted(), shown.size() - 1);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);  // typing clears it
  EXPECT_EQ(list->highlighted(), -1);
  QTest::keyClicks(QApplication::focusWidget(), "s");
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  EXPECT_EQ(picked, shown[1]);
  EXPECT_EQ(answers, 1);
}

TEST_F(CountryPickerTest, EnterRightAwayPicksTheFirstRow) {
  CountryList* list = open(true, {"TW", "DE", "FR"});
  ASSERT_NE(list, nullptr);
  key(Qt::Key_Enter);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  EXPECT_EQ(picked, "FR");  // France before Germany before Taiwan
}

TEST_F(CountryPickerTest, NothingMatchesKeepsTheListOpen) {
  CountryList* list = open();
  QTest::keyClicks(QApplication::focusWidget(), "qqqq");
  EXPECT_TRUE(list->shown().isEmpty());
  EXPECT_TRUE(list->emptyView()->isVisible());
  EXPECT_FALSE(list->scrollArea()->isVisible());
  shoot(window.get(), "signup-country-list-empty-en");
  key(Qt::Key_Return);
  key(Qt::Key_Down);
  test::pump(20);
  EXPECT_FALSE(closed);
  EXPECT_EQ(list->highlighted(), -1);
  EXPECT_EQ(list->searchInput()->text(), "qqqq");
}

TEST_F(CountryPickerTest, HighlightScrollsIntoView) {
  CountryList* list = open();
  QScrollBar* bar = list->scrollArea()->verticalScrollBar();
  const int view = list->scrollArea()->viewport()->height();
  for (int i = 0; i < 30; ++i) key(Qt::Key_Down);
  ASSERT_EQ(list->highlighted(), 29);
  EXPECT_EQ(bar->value(), 30 * 48 - view);  // bottom edge of row 29 at the bottom
  for (int i = 0; i < 29; ++i) key(Qt::Key_Up);
  EXPECT_EQ(list->highlighted(), 0);
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(CountryPickerTest, ChineseSearchAndMouseChoice) {
  useChinese();
  CountryList* list = open(true, {}, QString("TW"));
  // Chinese arrives through the input method as committed text.
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("台"));
  QApplication::sendEvent(QApplication::focusWidget(), &commit);
  EXPECT_TRUE(list->shown().contains("TW"));
  for (const QString& c : list->shown()) EXPECT_TRUE(l10n().countryName(c).contains(QString::fromUtf8("台")));
  shoot(window.get(), "signup-country-list-search-zh");
  QWidget* row = list->rowFor("TW");
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  EXPECT_EQ(picked, "TW");
}

TEST_F(CountryPickerTest, CancelAndDismissGiveNothing) {
  CountryList* list = open();
  QTest::mouseClick(list->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  EXPECT_EQ(answers, 0);

  closed = false;
  open();
  key(Qt::Key_Escape);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  EXPECT_EQ(answers, 0);
}

TEST_F(CountryPickerTest, NarrowLayoutUsesASheetOfMostOfTheHeight) {
  window->resize(400, 700);
  CountryList* list = open(false);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(route->kind(), QkRoute::Kind::sheet);
  EXPECT_EQ(list->height(), 630);
  shoot(window.get(), "signup-country-sheet-en");
}

TEST_F(CountryPickerTest, PickAfterTheScreenClosedChangesNothing) {
  auto* screen = new QWidget(window.get());
  screen->show();
  pickCountry(screen, l10n(), true, {}, std::nullopt, [this](const QString& c) { picked = c; });
  ASSERT_TRUE(test::waitFor([] { return QApplication::focusWidget() != nullptr; }));
  QWidget* search = QApplication::focusWidget();
  delete screen;
  QTest::keyClick(search, Qt::Key_Return);
  test::pump(20);
  EXPECT_FALSE(picked);
}

TEST_F(CountryPickerTest, FieldShowsTheNameAndOpensOnlyWhenEnabled) {
  int taps = 0;
  CountryFieldSpec spec{l10n().signupCountryLabel(), l10n().signupCountryPlaceholder(), QString("TW"), 44, {},
                        [&taps] { ++taps; }};
  auto* other = new QkButton("Before", QkButtonVariant::primary, window.get());
  other->setOnPressed([] {});
  auto* field = new CountryField(spec, window.get());
  field->setGeometry(20, 80, 320, 80);
  other->move(20, 20);
  other->show();
  field->show();
  EXPECT_EQ(field->box()->shownText(), "Taiwan");
  EXPECT_EQ(field->box()->accessibleName(), "Country of residence, Taiwan");

  other->setFocus();
  QTest::keyClick(other, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), field->box());
  EXPECT_TRUE(field->box()->focusRing()->ringVisible());
  key(Qt::Key_Space);
  key(Qt::Key_Enter);
  QTest::keyClick(field->box(), Qt::Key_Space, {}, -1);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(field->box(), &repeat);
  EXPECT_EQ(taps, 3);
  QTest::mouseClick(field->box(), Qt::LeftButton);
  EXPECT_EQ(taps, 4);
  shoot(field, "signup-country-field-en");

  // Busy form: no action, no focus, no tap.
  spec.onTap = nullptr;
  spec.value.reset();
  spec.message = "Choose a country.";
  auto* disabled = new CountryField(spec, window.get());
  disabled->setGeometry(20, 200, 320, 100);
  disabled->show();
  EXPECT_EQ(disabled->box()->shownText(), "Choose a country");
  EXPECT_EQ(disabled->box()->focusPolicy(), Qt::NoFocus);
  field->box()->setFocus();
  QTest::keyClick(field->box(), Qt::Key_Tab);  // Tab passes the disabled box by
  EXPECT_NE(QApplication::focusWidget(), disabled->box());
  QTest::mouseClick(disabled->box(), Qt::LeftButton);
  EXPECT_EQ(taps, 4);
  ASSERT_NE(disabled->messageView(), nullptr);
  EXPECT_EQ(disabled->messageView()->message(), "Choose a country.");
  shoot(disabled, "signup-country-field-disabled-en");
}

TEST_F(CountryPickerTest, ListScreenshotInBothLanguages) {
  open(true, {}, QString("DE"));
  shoot(window.get(), "signup-country-list-en");
  popOwnRoute(window->findChild<CountryList*>());
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  useChinese();
  closed = false;
  open(true, {}, QString("TW"));
  shoot(window.get(), "signup-country-list-zh");
}

}  // namespace
}  // namespace qk
