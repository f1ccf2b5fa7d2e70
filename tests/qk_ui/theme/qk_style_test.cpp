// Scroll bars and tooltips take the kit's colour roles of the theme in force.

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include "../components/kit_fixture.h"
#include "qk_ui/theme/qk_style.h"
#include "support/qt_wait.h"

namespace qk::test {
namespace {

class QkStyleTest : public KitWindow {};

QWidget* shownTip() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) return w;
  return nullptr;
}

TEST_F(QkStyleTest, ScrollBarsAndTooltipsFollowTheTheme) {
  EXPECT_NE(qobject_cast<QkStyle*>(QApplication::style()), nullptr);
  auto* area = new QScrollArea(window.get());
  area->setGeometry(0, 0, 200, 160);
  auto* content = new QLabel(QStringLiteral("tall"));
  content->setFixedSize(180, 900);
  area->setWidget(content);
  area->show();
  pump(5);
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->width(), 8);
  for (QkThemeMode mode : {QkThemeMode::dark, QkThemeMode::light}) {
    controller.set(mode);
    pump(5);
    // The thumb: the secondary text colour at 0.55 over the bar's background.
    const QImage img = grabImage(bar);
    const QRgb back = img.pixel(0, img.height() - 2);
    const QRgb thumb = img.pixel(4, 12);
    EXPECT_TRUE(near(thumb, over(back, tokens().textSecondary, 0.55), 3)) << std::hex << thumb;
    // A tooltip shown for a widget of this window: the overlay fill and the primary text colour.
    QToolTip::showText(area->mapToGlobal(QPoint(20, 20)), QStringLiteral("Show password"), area);
    QWidget* tip = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tip = shownTip()) != nullptr; }));
    EXPECT_EQ(tip->palette().color(QPalette::WindowText), QColor::fromRgba(tokens().textPrimary));
    const QImage drawn = grabImage(tip);
    EXPECT_TRUE(near(drawn.pixel(drawn.width() / 2, 3), tokens().overlay, 3));
    QToolTip::hideText();
    pump(5);
  }
}

}  // namespace
}  // namespace qk::test
