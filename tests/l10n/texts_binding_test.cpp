/*
 * Checks that texts bound with qkBindText and qkBindTexts follow the LocalizationScope that
 * governs a widget. Each test builds a small widget tree, binds a text, then changes the scope's
 * locale, the widget's parent or the scope's lifetime and reads the text back. A binding runs its
 * callback once when it is made and again when the governing texts change, so the widgets
 * themselves are never rebuilt.
 */
#include "l10n/texts_at.h"
#include "l10n/localization_scope.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace qk {
namespace {

LocaleId locale(const char* tag) { return LocaleId::fromTag(QString::fromUtf8(tag)); }

TEST(TextsBinding, ALanguageChangeReappliesTextsToTheSameWidgetsKeepingTypedTextAndFocus) {
  QWidget root;
  auto* scope = new LocalizationScope(&root, locale("en"));
  auto* layout = new QVBoxLayout(&root);
  auto* label = new QLabel(&root);
  auto* field = new QLineEdit(&root);
  layout->addWidget(label);
  layout->addWidget(field);
  qkBindText(label, [](const AppLocalizations& l) { return l.numberPadDone(); });
  qkBindTexts(field, [field](const AppLocalizations& l) { field->setPlaceholderText(l.rejectNone()); });
  root.show();
  root.activateWindow();
  field->setFocus();
  field->setText(QStringLiteral("0.25"));
  field->setCursorPosition(2);
  EXPECT_EQ(label->text(), QStringLiteral("Done"));
  EXPECT_EQ(field->placeholderText(), QStringLiteral("The order was rejected for an unknown reason."));

  // A QPointer turns null when its object is destroyed, so it tells an updated field from one that
  // was deleted and replaced.
  QPointer<QLineEdit> same(field);
  scope->setLocale(locale("zh-Hant"));

  ASSERT_TRUE(same);
  EXPECT_EQ(root.findChildren<QLineEdit*>().size(), 1);
  EXPECT_EQ(label->text(), QString::fromUtf8("完成"));
  EXPECT_EQ(field->placeholderText(), QString::fromUtf8("訂單因未知原因被拒絕。"));
  EXPECT_EQ(field->text(), QStringLiteral("0.25"));
  EXPECT_EQ(field->cursorPosition(), 2);
  // focusWidget() is null while no window of the application is active, so focus is compared only
  // when there is some.
  if (QApplication::focusWidget()) EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(TextsBinding, AWidgetBoundBeforeItIsPlacedTakesTheTextsOfWhereItLands) {
  QWidget root;
  new LocalizationScope(&root, locale("zh-Hant"));
  auto* label = new QLabel;
  qkBindText(label, [](const AppLocalizations& l) { return l.numberPadDone(); });
  EXPECT_EQ(label->text(), QStringLiteral("Done"));  // no scope yet: English
  label->setParent(&root);
  EXPECT_EQ(label->text(), QString::fromUtf8("完成"));

  // Bound below a parent that is placed only later: right once shown.
  auto* box = new QWidget;
  auto* inner = new QLabel(box);
  qkBindText(inner, [](const AppLocalizations& l) { return l.numberPadDone(); });
  // Only box changes parent here. The label inside gets no parent change event of its own, so its
  // text is checked after the window is shown.
  box->setParent(&root);
  root.show();
  EXPECT_EQ(inner->text(), QString::fromUtf8("完成"));
}

TEST(TextsBinding, AWidgetOpenedOutsideTheScopeTreeFollowsItsOpener) {
  // The scope sits below the window, a dialog on the window beside it.
  QWidget window;
  auto* content = new QWidget(&window);
  auto* scope = new LocalizationScope(content, locale("en"));
  auto* opener = new QWidget(content);
  auto* dialog = new QWidget(&window);
  auto* label = new QLabel(dialog);
  // Walking up from the label passes dialog and window and meets no scope, since the scope hangs
  // on content. The link to the opener is what leads there.
  LocalizationScope::openedFrom(dialog, opener);
  qkBindText(label, [](const AppLocalizations& l) { return l.numberPadDone(); });
  EXPECT_EQ(label->text(), QStringLiteral("Done"));
  scope->setLocale(locale("zh-Hant"));
  EXPECT_EQ(label->text(), QString::fromUtf8("完成"));
  // The opener gone, the dialog keeps the scope the opener stood under.
  delete opener;
  EXPECT_EQ(&textsAt(label), &scope->localizations());
  // That scope gone too, the dialog walks its own parents: no scope there.
  delete content;
  EXPECT_EQ(&textsAt(label), &englishTexts());
}

}  // namespace
}  // namespace qk
