/*
 * Checks the two fixed sets of interface texts and how a widget finds the one that applies to it.
 * QkUiText::of looks up the locale of the LocalizationScope around the widget and returns a
 * reference to a shared record, so the tests compare addresses, not contents.
 */
#include "qk_ui/l10n/qk_ui_text.h"

#include "l10n/localization_scope.h"

#include <gtest/gtest.h>
#include <QWidget>

namespace qk {
namespace {

TEST(QkUiText, TheTwoRecords) {
  const QkUiText& en = QkUiText::english();
  EXPECT_EQ(en.switchToLightLabel, "Switch to light theme");
  EXPECT_EQ(en.switchToDarkLabel, "Switch to dark theme");
  EXPECT_EQ(en.sentenceEnd, ".");
  EXPECT_EQ(en.sentenceGap, " ");
  const QkUiText& zh = QkUiText::traditionalChinese();
  EXPECT_EQ(zh.switchToLightLabel, QString::fromUtf8("切換至淺色主題"));
  EXPECT_EQ(zh.switchToDarkLabel, QString::fromUtf8("切換至深色主題"));
  EXPECT_EQ(zh.sentenceEnd, QString::fromUtf8("。"));
  EXPECT_EQ(zh.sentenceGap, "");
  EXPECT_EQ(&QkUiText::english(), &en);  // constants, not copies
}

TEST(QkUiText, OfFollowsTheScopeLocale) {
  QWidget root;
  auto* child = new QWidget(&root);
  // With no scope above the widget, or no widget at all, the lookup falls back to English.
  EXPECT_EQ(&QkUiText::of(child), &QkUiText::english());
  EXPECT_EQ(&QkUiText::of(nullptr), &QkUiText::english());

  auto* scope = new LocalizationScope(&root, LocaleId::fromTag(u"zh-Hant-HK"));
  EXPECT_EQ(&QkUiText::of(child), &QkUiText::traditionalChinese());
  // Bare "zh" gives English here, while AppLanguage::fromLocale maps it to Traditional Chinese.
  // This lookup needs the Hant script to be spelled out, so a scope should be given a locale that
  // carries it.
  scope->setLocale(LocaleId::fromTag(u"zh"));
  EXPECT_EQ(&QkUiText::of(child), &QkUiText::english());
  scope->setLocale(LocaleId::fromTag(u"zh-Hans-CN"));
  EXPECT_EQ(&QkUiText::of(child), &QkUiText::english());
  scope->setLocale(LocaleId::fromTag(u"en-GB"));
  EXPECT_EQ(&QkUiText::of(child), &QkUiText::english());
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  // The scope also covers the widget it is attached to, not just that widget's children.
  EXPECT_EQ(&QkUiText::of(&root), &QkUiText::traditionalChinese());
}

}  // namespace
}  // namespace qk
