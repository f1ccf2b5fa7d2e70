/*
 * Checks that ToolkitTranslations switches Qt's own strings with the application language, with
 * one translated word as the probe. apply() also succeeds for languages shown in English, where it
 * leaves nothing installed, and fails when the wanted catalogue cannot be found.
 */
#include "l10n/toolkit_translations.h"

#include "core/log.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>

namespace qk {
namespace {

QString cancelLabel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

TEST(ToolkitTranslations, FollowsTheApplicationLanguage) {
  ToolkitTranslations t;
  EXPECT_EQ(cancelLabel(), "Cancel");
  ASSERT_TRUE(t.apply(LocaleId::fromTag(u"zh-Hant")));
  EXPECT_TRUE(t.installed());
  EXPECT_EQ(cancelLabel(), QString::fromUtf8("取消"));
  ASSERT_TRUE(t.apply(LocaleId::fromTag(u"en")));
  EXPECT_FALSE(t.installed());
  EXPECT_EQ(cancelLabel(), "Cancel");
  // Plain Chinese shows English, like the application's own texts.
  ASSERT_TRUE(t.apply(LocaleId::fromTag(u"zh-Hans")));
  EXPECT_EQ(cancelLabel(), "Cancel");
}

TEST(ToolkitTranslations, MissingCatalogueKeepsEnglish) {
  LogCapture log;
  QTemporaryDir empty;
  ToolkitTranslations t;
  EXPECT_FALSE(t.apply(LocaleId::fromTag(u"zh-Hant"), empty.path()));
  EXPECT_FALSE(t.installed());
  EXPECT_EQ(cancelLabel(), "Cancel");
  EXPECT_TRUE(log.containsPrefix("l10n: WARNING: no Qt translations for zh_Hant in "));
}

TEST(ToolkitTranslations, RemovedWithItsOwner) {
  {
    // The inner block ends t before the last check. A translation that outlived its owner would
    // leave Chinese strings in the application for the tests that follow.
    ToolkitTranslations t;
    ASSERT_TRUE(t.apply(LocaleId::fromTag(u"zh-Hant-TW")));
    EXPECT_EQ(cancelLabel(), QString::fromUtf8("取消"));
  }
  EXPECT_EQ(cancelLabel(), "Cancel");
}

}  // namespace
}  // namespace qk
