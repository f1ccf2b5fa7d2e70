#pragma once

// A shown, themed and localized window for the chart tile's parts.

#include <QTest>
#include <gtest/gtest.h>

#include "l10n/localization_scope.h"
#include "qk_ui/components/kit_fixture.h"
#include "qk_ui/theme/qk_fonts.h"

namespace qk::test {

class TileWindow : public KitWindow {
 protected:
  void SetUp() override {
    QkFonts::ensureRegistered();
    KitWindow::SetUp();
    scope = new LocalizationScope(window.get(), LocaleId::fromTag(u"en"));
  }
  void chinese() { scope->setLocale(LocaleId::fromTag(u"zh-Hant")); }
  void light() { controller.set(QkThemeMode::light); }
  LocalizationScope* scope = nullptr;
};

}  // namespace qk::test
