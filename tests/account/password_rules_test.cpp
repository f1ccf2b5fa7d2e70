/*
 * The tests pin the password rule at three levels: which of five lines a string meets, which error
 * text a failed rule yields, and how the checklist widget shows the outcome. Passwords go through
 * checkPasswordRule, and its result feeds either passwordRuleError or a PasswordChecklist built in
 * a kit window. The widget tests read geometry, accessible names and pixels, so each one builds
 * its list with make() before it looks at a row.
 */
#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <set>

#include "account/password_checklist.h"
#include "account/password_rules.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/theme/qk_fonts.h"
#include "support/qt_wait.h"
#include "support/screen_check.h"

namespace qk::test {
namespace {

using L = PasswordLine;

// The set in met is exact: a line left out of it must be reported as unmet.
struct RuleCase {
  const char* name;
  QString password;
  std::set<L> met;
};

// A code point above U+FFFF takes two QChars, so astral(0x1F600, 7) has size() 14 but holds 7
// characters. The length cases rely on that gap to prove that code points are counted, not units.
QString astral(char32_t c, int n) {
  QString s;
  for (int i = 0; i < n; ++i) s += QString::fromUcs4(&c, 1);
  return s;
}

TEST(PasswordRulesTest, CategoriesAndCodePoints) {
  const std::vector<RuleCase> cases = {
      {"empty", QString(), {}},
      {"all five", QStringLiteral("Abcdef1!"), {L::length, L::capital, L::small, L::number, L::symbol}},
      {"seven with every kind", QStringLiteral("Abcde1!"), {L::capital, L::small, L::number, L::symbol}},
      {"eight small", QStringLiteral("abcdefgh"), {L::length, L::small}},
      {"eight emoji", astral(0x1F600, 8), {L::length, L::symbol}},
      {"seven emoji are 14 units", astral(0x1F600, 7), {L::symbol}},
      {"space only", QStringLiteral(" "), {}},
      {"underscore", QStringLiteral("_"), {L::symbol}},
      {"currency", QStringLiteral("€"), {L::symbol}},
      {"accented capital", QStringLiteral("É"), {L::capital}},
      {"sharp s", QStringLiteral("ß"), {L::small}},
      {"arabic-indic digit", QStringLiteral("٣"), {L::number}},
      {"vulgar fraction", QStringLiteral("½"), {L::number}},
      {"roman numeral", QStringLiteral("Ⅻ"), {L::number}},
      {"titlecase and chinese count only toward length", QStringLiteral("ǅ密碼密碼密碼密"), {L::length}},
      {"combining accent counts twice", QStringLiteral("e\u0301e\u0301e\u0301e\u0301"), {L::length, L::small}},
      {"astral capital", astral(0x1D400, 1), {L::capital}},  // MATHEMATICAL BOLD CAPITAL A
      {"lone surrogate is no symbol", QString(QChar(0xD800)), {}},
      {"not trimmed", QStringLiteral(" abcdef "), {L::length, L::small}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PasswordRule rule = checkPasswordRule(c.password);
    // Every line is compared both ways, so a line met by mistake fails as surely as a missing one.
    for (L line : kPasswordLines) EXPECT_EQ(rule.has(line), c.met.count(line) == 1) << passwordLineName(line).toStdString();
    EXPECT_EQ(rule.allMet(), c.met.size() == 5);
  }
}

// The error text depends on the rule, the locale and the caller's own too-short text, which is
// passed in and comes back unchanged when the length line is unmet.
TEST(PasswordRulesTest, ErrorTextAndFirstUnmet) {
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  const QString tooShort = en->passwordRuleTooShort();
  EXPECT_EQ(tooShort, "Use at least 8 characters.");
  EXPECT_EQ(zh->passwordRuleTooShort(), "請使用至少 8 個字元。");

  // An empty password misses all five lines, so this shows that length comes first in the order.
  EXPECT_EQ(checkPasswordRule({}).firstUnmet(), L::length);
  EXPECT_EQ(passwordRuleError(*en, checkPasswordRule({}), tooShort), tooShort);
  EXPECT_EQ(passwordRuleError(*en, checkPasswordRule("abc"), tooShort), tooShort);  // short and kinds: short only
  EXPECT_EQ(checkPasswordRule("abcdefgh").firstUnmet(), L::capital);
  EXPECT_EQ(passwordRuleError(*en, checkPasswordRule("abcdefgh"), tooShort),
            "Add a capital letter, a small letter, a number and a symbol.");
  // Only the small letter is missing here, yet the text names all four kinds: the message is one
  // fixed sentence, not a list of what is absent.
  EXPECT_EQ(passwordRuleError(*zh, checkPasswordRule("ABCDEFGH1!"), zh->passwordRuleTooShort()),
            "請加入大寫字母、小寫字母、數字及符號。");
  EXPECT_EQ(checkPasswordRule("Abcdefg1").firstUnmet(), L::symbol);
  EXPECT_EQ(checkPasswordRule("Abcdef1!").firstUnmet(), std::nullopt);
  EXPECT_EQ(passwordRuleError(*en, checkPasswordRule("Abcdef1!"), tooShort), std::nullopt);
}

// The list lives in area, and the stretch below it takes the spare height, so the rows keep their
// own height at the top of the window.
class PasswordChecklistTest : public KitWindow {
 protected:
  void SetUp() override {
    KitWindow::SetUp();
    QkFonts::ensureRegistered();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(16, 8, 16, 16);
    area = new QWidget(window.get());
    layout->addWidget(area);
    layout->addStretch(1);
  }
  PasswordChecklist* make(const QString& password, int columns) {
    auto* c = new PasswordChecklist(checkPasswordRule(password), columns, area);
    // A QWidget holds one layout only, so an existing layout is reused and a new one is made just
    // for the first list.
    auto* l = area->layout() ? area->layout() : new QVBoxLayout(area);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(c);
    window->adjustSize();
    // Width is fixed at 560 so that column positions can be compared; height follows the content
    // but is at least 120.
    window->resize(560, std::max(window->height(), 120));
    pump(20);
    return c;
  }
  void shoot(const char* name) { checkedGrab(window.get()).save(screenshotDir() + "/" + name + ".png"); }

  QWidget* area = nullptr;
};

TEST_F(PasswordChecklistTest, RowsFollowTheRuleInOrder) {
  auto* list = make(QStringLiteral("abcdefgh"), 1);
  EXPECT_EQ(list->objectName(), "password-checklist");
  int previousBottom = -1;
  const QStringList names = {"length", "capital", "small", "number", "symbol"};
  for (int i = 0; i < 5; ++i) {
    auto* row = list->row(kPasswordLines[i]);
    EXPECT_EQ(row->objectName(), "password-rule-" + names[i]);
    // Starting from -1 lets the first row sit at any y from 0 up. QRect::bottom() is y + height -
    // 1, so rows that touch without overlapping still pass.
    EXPECT_GT(row->y(), previousBottom);
    if (i == 0) EXPECT_EQ(row->y(), 8);
    previousBottom = row->geometry().bottom();
    EXPECT_EQ(row->width(), list->width());
  }
  EXPECT_EQ(list->row(L::length)->accessibleName(), "At least 8 characters: met");
  EXPECT_EQ(list->row(L::capital)->accessibleName(), "A capital letter (A–Z): not met");
  EXPECT_TRUE(list->row(L::small)->met());
  EXPECT_FALSE(list->row(L::symbol)->met());

  // Met rows draw in buy, unmet in text2.
  const QImage img = grabImage(window.get());
  // Only the leftmost 16 pixels of a row are searched, within a tolerance of 12. The row's origin
  // is mapped to the window because the image covers the whole window.
  auto hasColour = [&](QWidget* row, QRgb colour) {
    const QRect r(row->mapTo(window.get(), QPoint(0, 0)), QSize(16, row->height()));
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (near(img.pixel(x, y), colour, 12)) return true;
    return false;
  };
  EXPECT_TRUE(hasColour(list->row(L::length), tokens().buy));
  EXPECT_TRUE(hasColour(list->row(L::number), tokens().textSecondary));
  EXPECT_FALSE(hasColour(list->row(L::number), tokens().buy));
  shoot("password_checklist_one_column");
}

TEST_F(PasswordChecklistTest, ThreeColumnsFlowTheSameRows) {
  auto* list = make(QStringLiteral("Abcdef1!"), 3);
  EXPECT_EQ(list->row(L::length)->y(), 8);
  EXPECT_EQ(list->row(L::capital)->y(), 8);  // beside the first
  // QRect::right() is x + width - 1, so the added 1 reaches the true edge and 14 is the gap. A
  // first row at x 0 and 100 wide puts the second at 114.
  EXPECT_EQ(list->row(L::capital)->x(), list->row(L::length)->geometry().right() + 1 + 14);
  for (L line : kPasswordLines) EXPECT_TRUE(list->row(line)->met());
  EXPECT_EQ(list->row(L::length)->accessibleName(), "At least 8 characters: met");
  shoot("password_checklist_three_columns");
}

TEST_F(PasswordChecklistTest, TraditionalChineseLabels) {
  // The scope is placed on the window before make() runs, so the list is built under zh-Hant.
  // "Abc" misses the length but has a capital, which covers both state words.
  new LocalizationScope(window.get(), LocaleId::fromTag(u"zh-Hant"));
  auto* list = make(QStringLiteral("Abc"), 1);
  EXPECT_EQ(list->row(L::length)->text(), "至少 8 個字元");
  EXPECT_EQ(list->row(L::length)->accessibleName(), "至少 8 個字元：未符合");
  EXPECT_EQ(list->row(L::capital)->accessibleName(), "一個大寫字母 (A–Z)：已符合");
  // The theme changes after the label checks and affects only the screenshot.
  host->setTheme(AppTheme::light(kTestAccent));
  pump(20);
  shoot("password_checklist_zh_hant_light");
}

}  // namespace
}  // namespace qk::test
