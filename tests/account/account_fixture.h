#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "../qk_ui/components/kit_fixture.h"
#include "l10n/localization_scope.h"
#include "support/screen_check.h"

namespace qk::test {

// A themed, shown window with a localization scope of the given locale.
class AccountWindow : public KitWindow {
 protected:
  void SetUp() override {
    KitWindow::SetUp();
    QkMotion::setReduceMotion(true);  // routes open without transitions
    window->resize(760, 720);
    scope = new LocalizationScope(window.get(), LocaleId{"en", "", ""});
  }
  void useChinese() { scope->setLocale(LocaleId{"zh", "Hant", ""}); }
  const AppLocalizations& l10n() const { return scope->localizations(); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return window->findChild<T*>(name);
  }
  // A key press and release sent where the keyboard focus is.
  static void key(Qt::Key k) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, k);
  }
  void shoot(QWidget* w, const QString& name) {
    QTest::qWait(20);
    checkedGrab(w).save(screenshotDir() + "/" + name + ".png");
  }

  LocalizationScope* scope = nullptr;
};

}  // namespace qk::test
