// A secret's label on the real clipboard: selecting it by mouse or with
// Select All offers nothing to the primary selection (checked where the
// platform has one: the X11 run of this test) nor to the clipboard, and a
// press inside the selection starts a new one instead of a drag.
#include "core/widgets/sensitive_label.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

#include "support/qt_wait.h"

namespace qk {
namespace {

TEST(SensitiveLabel, SelectingOffersNeitherPrimarySelectionNorClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const bool primary = clipboard->supportsSelection();
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) ASSERT_TRUE(primary);
  clipboard->setText(QStringLiteral("before"));
  if (primary) clipboard->setText(QStringLiteral("before"), QClipboard::Selection);

  SensitiveLabel label(QStringLiteral("SECRET-CODE-1234"));
  label.resize(240, 40);
  label.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
  const int y = label.height() / 2;
  QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(2, y));
  QTest::mouseMove(&label, QPoint(label.width() - 2, y));
  QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(label.width() - 2, y));
  test::pump(20);
  EXPECT_EQ(label.selectedText(), QStringLiteral("SECRET-CODE-1234"));

  // A press inside the selection starts a new one, so nothing is dragged out.
  const int middle = label.fontMetrics().horizontalAdvance(label.text()) / 2;
  QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(middle, y));
  QTest::mouseMove(&label, QPoint(2, y));
  QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(2, y));
  test::pump(20);
  EXPECT_FALSE(label.selectedText().isEmpty());
  EXPECT_NE(label.selectedText(), QStringLiteral("SECRET-CODE-1234"));

  label.setFocus();
  QTest::keyClick(&label, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(label.selectedText(), QStringLiteral("SECRET-CODE-1234"));
  test::pump(20);

  EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
  if (primary) EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("before"));
  // No menu of its own (its Copy would go to the ordinary clipboard).
  EXPECT_EQ(label.contextMenuPolicy(), Qt::PreventContextMenu);
}

}  // namespace
}  // namespace qk
