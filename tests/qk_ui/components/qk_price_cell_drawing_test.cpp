// A price cell's own paint (its row and flash kept as images between
// frames) draws what drawing its fields directly draws, after every kind of
// change.
#include <QPainter>
#include <functional>

#include "core/clock.h"
#include "kit_fixture.h"
#include "qk_ui/components/qk_price_cell.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

using namespace std::chrono_literals;

class QkPriceCellDrawingTest : public test::KitWindow {
 protected:
  void SetUp() override {
    test::KitWindow::SetUp();
    QkTickFlashClock::instance().setClock(&clock);
  }
  void TearDown() override {
    test::KitWindow::TearDown();
    QkTickFlashClock::instance().setClock(nullptr);
  }
  // Pixels of the cell's paint that differ from drawing its fields directly.
  int differingPixels(PriceCell* cell) {
    const QImage painted = test::grabImage(cell);  // also hands the flash value to the fields
    QImage direct(cell->size(), QImage::Format_RGB32);
    direct.fill(Qt::black);
    {
      QPainter p(&direct);
      cell->paintInto(p, QRectF(cell->rect()), host->theme().tokens);
    }
    int n = 0;
    for (int y = 0; y < direct.height(); ++y)
      for (int x = 0; x < direct.width(); ++x) n += !test::near(painted.pixel(x, y), direct.pixel(x, y), 2);
    return n;
  }
  VirtualClock clock;
};

TEST_F(QkPriceCellDrawingTest, EveryChangeIsDrawnAfreshAndTheFlashFramesMatch) {
  auto* cell = new PriceCell(window.get());
  cell->setDigits(5);
  cell->setArrow(true);
  cell->setOpaqueBase(true);
  cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  cell->setScaleDown(true);
  cell->move(20, 20);
  cell->setQuote("1.23456", QkTick::unchanged, QkPriceState::live);
  cell->resize(cell->sizeHint() + QSize(12, 4));
  cell->show();
  const QImage first = test::grabImage(cell);

  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"first value", [] {}},
      {"up, flash at full", [&] { cell->setQuote("1.23457", QkTick::up, QkPriceState::live); }},
      {"flash half way", [&] { clock.advance(60ms); }},
      {"down, new flash", [&] { cell->setQuote("1.23455", QkTick::down, QkPriceState::live); }},
      {"flash near its end", [&] { clock.advance(170ms); }},
      {"stale", [&] { cell->setQuote("1.23455", QkTick::down, QkPriceState::stale); }},
      {"no price", [&] { cell->setQuote("1.23455", QkTick::down, QkPriceState::none); }},
      {"live again, longer", [&] { cell->setQuote("123.45678", QkTick::up, QkPriceState::live); }},
      {"narrower: scaled down", [&] { cell->resize(cell->width() - 30, cell->height()); }},
      {"flash on the scaled row", [&] { cell->setQuote("123.45679", QkTick::up, QkPriceState::live); }},
      {"light theme", [&] { controller.set(QkThemeMode::light); }},
      {"flash over", [&] { clock.advance(300ms); }},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(differingPixels(cell), 0) << s.name;
  }
  // The steps drew something else than the first value.
  EXPECT_NE(test::grabImage(cell), first);
}

}  // namespace
}  // namespace qk
