// The runner's window rules: QK_WINDOW_SIZE, fitting to the screen,
// centring, and the window buttons' pixel snapping.
#include "window_size.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "main_window.h"
#include "window_buttons.h"

namespace qk {
namespace {

// The text is split at x or X, empty parts are dropped, and exactly two numbers must remain:
// "1280xx800" leaves two, while "1280x800x2" and "0x500x400" leave three. Each number must lie
// between 1 and 16384 inclusive, and fractions and exponents are accepted. Spaces are not trimmed,
// so one anywhere makes the value invalid.
TEST(WindowSize, TheEnvironmentSizeIsReadOrIgnored) {
  struct Case {
    std::optional<QString> value;
    std::optional<QSizeF> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {QStringLiteral("1280x800"), QSizeF(1280, 800)},
      {QStringLiteral("1280X800"), QSizeF(1280, 800)},
      {QStringLiteral("x1280x800"), QSizeF(1280, 800)},
      {QStringLiteral("1280xx800"), QSizeF(1280, 800)},
      {QStringLiteral("1280x800x"), QSizeF(1280, 800)},
      {QStringLiteral("1.28e3x8E2"), QSizeF(1280, 800)},
      {QStringLiteral("1280.5x800.25"), QSizeF(1280.5, 800.25)},
      {QStringLiteral("1x1"), QSizeF(1, 1)},
      {QStringLiteral("1280x800x2"), std::nullopt},
      {QStringLiteral("1280"), std::nullopt},
      {QStringLiteral("0x800"), std::nullopt},
      {QStringLiteral("1280x0.5"), std::nullopt},
      {QStringLiteral("-1280x800"), std::nullopt},
      {QStringLiteral(" 1280x800"), std::nullopt},
      {QStringLiteral("1280x800 "), std::nullopt},
      {QStringLiteral("1280 x 800"), std::nullopt},
      {QString(), std::nullopt},
      {QStringLiteral("x"), std::nullopt},
      {QStringLiteral("widexhigh"), std::nullopt},
      {QStringLiteral("1280x800px"), std::nullopt},
      {QStringLiteral("0x500x400"), std::nullopt},
      // Not finite or absurdly large: ignored like a malformed value.
      {QStringLiteral("infx800"), std::nullopt},
      {QStringLiteral("1280xinfinity"), std::nullopt},
      {QStringLiteral("nanx800"), std::nullopt},
      {QStringLiteral("1e400x800"), std::nullopt},
      {QStringLiteral("1e9x800"), std::nullopt},
      {QStringLiteral("16385x800"), std::nullopt},
      {QStringLiteral("16384x16384"), QSizeF(16384, 16384)},
  };
  for (const Case& c : cases) {
    // The quotes make an empty value and stray spaces visible in a failure message, and keep an
    // empty value apart from an unset one.
    SCOPED_TRACE(c.value ? ("\"" + c.value->toStdString() + "\"") : std::string("unset"));
    EXPECT_EQ(parseWindowSize(c.value), c.expected);
  }
}

// Without a request, width and height are bounded separately, to 1024–1440 and 640–900. A 3000 x
// 700 screen gives 1440 x 700, and a 1000 x 600 one gives 1024 x 640, which is larger than the
// screen itself. With no known screen the upper bounds are used.
TEST(WindowSize, TheScreenSetsTheSizeWithinBounds) {
  struct Case {
    std::optional<QSizeF> requested;
    std::optional<QSizeF> available;
    QSizeF expected;
  } cases[] = {
      {std::nullopt, QSizeF(1920, 1055), QSizeF(1440, 900)},
      {std::nullopt, QSizeF(1280, 775), QSizeF(1280, 775)},
      {std::nullopt, QSizeF(1000, 600), QSizeF(1024, 640)},
      {std::nullopt, QSizeF(3000, 700), QSizeF(1440, 700)},
      {std::nullopt, std::nullopt, QSizeF(1440, 900)},
      // A requested size is never fitted to the screen.
      {QSizeF(1280, 800), QSizeF(1000, 600), QSizeF(1280, 800)},
      {QSizeF(2560, 1600), QSizeF(1920, 1055), QSizeF(2560, 1600)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(initialContentSize(c.requested, c.available), c.expected);
  }
}

TEST(WindowSize, TheWindowIsCentredEvenWhenLargerThanTheScreen) {
  // x = (1920 − 1440) / 2 = 240. y = 25 + (1055 − 900) / 2 = 102.5, which rounds to 103; the 25 is
  // the top of the available area and has to be added.
  EXPECT_EQ(centredGeometry(QSize(1440, 900), QRect(0, 25, 1920, 1055)), QRect(240, 103, 1440, 900));
  // A window larger than the screen sticks out equally on both sides: 1920 + (1000 − 1280) / 2 =
  // 1780 and (600 − 800) / 2 = −100. The negative origin is kept, not moved to the screen's edge.
  EXPECT_EQ(centredGeometry(QSize(1280, 800), QRect(1920, 0, 1000, 600)), QRect(1780, -100, 1280, 800));
  EXPECT_EQ(centredGeometry(QSize(1440, 900), std::nullopt), QRect(0, 0, 1440, 900));
}

TEST(WindowSize, TheMainWindowOpensSizedAndCentredAndNeverSmallerThanTheMinimum) {
  MainWindow window;
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  window.placeOn(screen);
  const QRect available = screen->availableGeometry();
  // The expected size comes from the same functions the window rules use, not from fixed numbers,
  // so the test holds on whatever screen the platform reports.
  const QSize expected = initialContentSize(requestedContentSize(), QSizeF(available.size())).toSize();
  EXPECT_EQ(window.size(), expected);
  EXPECT_EQ(window.geometry().center(), available.center());
  EXPECT_EQ(window.minimumSize(), QSize(1024, 640));
  // Qt holds a resize to the minimum size, so both dimensions come back up to the minimum.
  window.resize(800, 500);
  EXPECT_EQ(window.size(), QSize(1024, 640)) << "the user cannot shrink it further";
}

TEST(WindowButtons, OriginsSnapToThePixelGridAndSmallMovesAreSkipped) {
  EXPECT_DOUBLE_EQ(titleRowCentreLine(700), 681);
  // The scale is the number of pixels per point, and current is where the button is now. No
  // expected value means that the button need not move.
  struct Case {
    double centreLine, buttonHeight, scale, current;
    std::optional<double> expected;
  } cases[] = {
      // 681 − 16/2 = 673: already whole, on 1× and 2×.
      {681, 16, 1, 0, 673},
      {681, 16, 2, 0, 673},
      // 681.3 − 7 = 674.3: whole points on 1×, half points on 2×.
      {681.3, 14, 1, 0, 674},
      {681.3, 14, 2, 0, 674.5},
      // Halves round away from zero.
      {681.25, 14, 2, 0, 674.5},
      {680.75, 14, 2, 0, 674},
      {681.5, 14, 1, 0, 675},
      {-2.5, 0, 1, 0, -3},
      // Within 0.01 point of the place: left alone.
      {681, 16, 1, 673.01, std::nullopt},
      {681, 16, 1, 672.995, std::nullopt},
      {681, 16, 1, 673.02, 673},
      {681, 16, 2, 673, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.centreLine << " " << c.buttonHeight << " @" << c.scale);
    // The origin is the centre line less half the height, rounded to whole pixels. For 681.25 and
    // 14 at 2×: 674.25 points are 1348.5 pixels, rounded to 1349, which is 674.5 points. The
    // result is compared with current, and a distance of up to about 0.01 gives no value.
    const auto y = centredButtonOriginY(c.centreLine, c.buttonHeight, c.scale, c.current);
    // Stops the test on a mismatch, so that below both optionals are known to hold a value when
    // one does.
    ASSERT_EQ(y.has_value(), c.expected.has_value());
    if (y) {
      EXPECT_DOUBLE_EQ(*y, *c.expected);
    }
  }
  // A scale of zero cannot be divided by, so the value comes back unchanged.
  EXPECT_DOUBLE_EQ(snapToPixelGrid(10.3, 0), 10.3) << "no scale, no snapping";
}

}  // namespace
}  // namespace qk
