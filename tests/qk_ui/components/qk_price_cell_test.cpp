#include <QHBoxLayout>
#include <QVBoxLayout>
#include <functional>

#include <QPainter>
#include <QScopeGuard>
#include <cmath>

#include "core/clock.h"
#include "core/frame_clock.h"
#include "support/qt_wait.h"
#include "kit_fixture.h"
#include "qk_ui/components/qk_price_cell.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {
namespace {

using namespace std::chrono_literals;

TEST(QkPriceParts, SplitsByDigits) {
  struct Case {
    QString text;
    int digits;
    QkPriceParts parts;
  };
  const Case cases[] = {
      {"1.23456", 5, {"1.23", "45", "6"}}, {"148.123", 3, {"148.", "12", "3"}},
      {"1.2345", 4, {"1.23", "45", ""}},   {"2345.67", 2, {"2345.", "67", ""}},
      {"0.1", 5, {"", "0.", "1"}},         {"12", 5, {"", "12", ""}},
      {"1.5", 1, {"1", ".5", ""}},         {"", 5, {"", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(QkPriceParts::split(c.text, c.digits), c.parts) << c.text.toStdString();
}

class QkPriceCellTest : public test::KitWindow {
 protected:
  void SetUp() override {
    test::KitWindow::SetUp();
    QkTickFlashClock::instance().setClock(&clock);
  }
  void TearDown() override {
    test::KitWindow::TearDown();
    QkTickFlashClock::instance().setClock(nullptr);
  }
  PriceCell* cell() {
    auto* c = new PriceCell(window.get());
    c->setDigits(5);
    c->setArrow(true);
    c->move(40, 40);
    c->setQuote("1.23456", QkTick::unchanged, QkPriceState::live);
    c->resize(c->sizeHint());
    c->show();
    return c;
  }
  VirtualClock clock;
};

// Live prices hold their width as they tick, in every numbers font: the
// price font draws tabular figures.
TEST_F(QkPriceCellTest, PricesOfOtherDigitsMeasureTheSameInEveryNumbersFont) {
  const QString family = QkText::numberFamily();
  const double height = QkText::numberHeight();
  for (const char* f : {"Inter", "JetBrains Mono", "IBM Plex Mono", "Roboto Mono", "Source Code Pro"}) {
    QkText::setNumberFont(QString::fromLatin1(f), 1.3);
    for (const int weight : {400, 500, 600, 700}) {
      QkPriceCell c(window.get());
      c.setSize(12);
      c.setWeight(weight);
      c.setPrice("1.11111", 5, QkTick::up, QkPriceState::live);
      const QSizeF ones = c.contentSize();
      c.setPrice("4.44444", 5, QkTick::up, QkPriceState::live);
      EXPECT_EQ(c.contentSize(), ones) << f << " " << weight;
      c.setPrice("1111.11", 2, QkTick::down, QkPriceState::live);
      const QSizeF two = c.contentSize();
      c.setPrice("4444.44", 2, QkTick::down, QkPriceState::live);
      EXPECT_EQ(c.contentSize(), two) << f << " " << weight;
      EXPECT_EQ(PriceText::numberStyle(QkText::ui(13, {.weight = weight})).width("1111"),
                PriceText::numberStyle(QkText::ui(13, {.weight = weight})).width("4444"))
          << f << " " << weight;
    }
  }
  QkText::setNumberFont(family, height);
}

TEST_F(QkPriceCellTest, ColoursFollowTickAndState) {
  QkPriceCell c(window.get());
  const QkColorTokens& t = tokens();
  c.setPrice("1.1", 5, QkTick::up, QkPriceState::live);
  EXPECT_EQ(c.textColor(t), t.buy);
  c.setTick(QkTick::down);
  EXPECT_EQ(c.textColor(t), t.sell);
  EXPECT_EQ(c.flashColor(t), qkMix(t.surface, t.sell, 0.16));
  c.setTick(QkTick::unchanged);
  EXPECT_EQ(c.textColor(t), t.textPrimary);
  EXPECT_FALSE(c.flashColor(t).has_value());
  c.setShowArrow(true);
  c.setFlash(0.5);
  for (QkPriceState s : {QkPriceState::stale, QkPriceState::reconnecting, QkPriceState::none}) {
    c.setState(s);
    c.setTick(QkTick::up);
    EXPECT_EQ(c.textColor(t), t.textSecondary);
    EXPECT_FALSE(c.arrowShown());
    EXPECT_FALSE(c.flashShown());
  }
  c.setColor(t.onSolid);
  EXPECT_EQ(c.textColor(t), t.onSolid);
  c.setFlashBase(t.bg);
  c.setColor(std::nullopt);
  EXPECT_EQ(c.flashColor(t), qkMix(t.bg, t.buy, 0.16));
}

TEST_F(QkPriceCellTest, NoPriceShowsDashAndHintOnLongPressOnly) {
  QkPriceCell c(window.get());
  c.setPrice("1.23456", 5, QkTick::up, QkPriceState::none);
  c.setNoPriceHint("No price");
  c.resize(c.sizeHint());
  c.show();
  // Narrower than the price: only the dash is drawn.
  EXPECT_LT(c.contentSize().width(), QkText::num(13, {.weight = 500}).width("1.23456"));
  EXPECT_TRUE(c.toolTip().isEmpty());  // nothing on hover
  const QImage img = test::grabImage(&c);
  int secondary = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (test::near(img.pixel(x, y), tokens().textSecondary, 40)) ++secondary;
  EXPECT_GT(secondary, 0);
}

TEST_F(QkPriceCellTest, ArrowShapes) {
  for (QkTick tick : {QkTick::up, QkTick::down, QkTick::unchanged}) {
    for (bool flat : {false, true}) {
      QImage img(12, 12, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      QPainter p(&img);
      QkDirectionArrow::paint(p, QRectF(0, 0, 12, 12), tick, Qt::white, flat);
      p.end();
      auto lit = [&](int x, int y) { return qAlpha(img.pixel(x, y)) > 128; };
      switch (tick) {
        case QkTick::up:
          EXPECT_TRUE(lit(6, 8));   // wide base at the bottom
          EXPECT_FALSE(lit(3, 3));  // narrow top
          break;
        case QkTick::down:
          EXPECT_TRUE(lit(6, 4));
          EXPECT_FALSE(lit(3, 8));
          break;
        case QkTick::unchanged:
          EXPECT_EQ(lit(4, 6) || lit(4, 5), flat);
          EXPECT_FALSE(lit(6, 2));
          break;
      }
    }
  }
}

TEST_F(QkPriceCellTest, FlashRunsOnChangeOnlyAndSharesOneClock) {
  PriceCell* a = cell();
  PriceCell* b = cell();
  b->move(40, 80);
  EXPECT_FALSE(a->flashRunning());  // the first value does not flash
  a->setQuote("1.23456", QkTick::up, QkPriceState::live);  // same text: no flash
  EXPECT_FALSE(a->flashRunning());
  a->setQuote("1.23457", QkTick::up, QkPriceState::live);
  b->setQuote("1.23455", QkTick::down, QkPriceState::live);
  EXPECT_TRUE(a->flashRunning());
  EXPECT_DOUBLE_EQ(a->flashValue(), 1.0);
  EXPECT_EQ(QkTickFlashClock::instance().running(), 2);
  EXPECT_EQ(clock.activeTimers(), 1);  // one frame timer for every flash

  clock.advance(100ms);
  EXPECT_GT(a->flashValue(), 0.0);
  EXPECT_LT(a->flashValue(), 0.5);  // ease-out: past half way at the midpoint
  clock.advance(110ms);
  EXPECT_FALSE(a->flashRunning());
  EXPECT_FALSE(b->flashRunning());
  EXPECT_EQ(a->flashValue(), 0.0);
  EXPECT_EQ(clock.activeTimers(), 0);  // the clock idles without flashes

  // A flash key decides instead of the text when given.
  a->setQuote("1.23457", QkTick::up, QkPriceState::live, 7);
  EXPECT_TRUE(a->flashRunning());
  clock.advance(250ms);
  a->setQuote("1.23458", QkTick::up, QkPriceState::live, 7);
  EXPECT_FALSE(a->flashRunning());

  // Reduced motion: no flash.
  QkMotion::setReduceMotion(true);
  a->setQuote("1.23459", QkTick::up, QkPriceState::live);
  EXPECT_FALSE(a->flashRunning());
  QkMotion::setReduceMotion(false);

  // Not live: no flash, and the first live value afterwards does not flash.
  a->setQuote("1.23460", QkTick::up, QkPriceState::stale);
  EXPECT_FALSE(a->flashRunning());
  EXPECT_FALSE(a->flash().has_value());
  a->setQuote("1.23461", QkTick::up, QkPriceState::live);
  EXPECT_FALSE(a->flashRunning());

  // Hiding the cell drops a running flash at once.
  a->setQuote("1.23462", QkTick::up, QkPriceState::live);
  EXPECT_TRUE(a->flashRunning());
  a->hide();
  EXPECT_FALSE(a->flashRunning());
}

// A flash steps in the frames of the frame clock (where every other change
// of the frame is applied, so the window flushes once), and asks for none
// once nothing fades.
TEST_F(QkPriceCellTest, FlashStepsInTheFrameClocksFramesAndStopsWhenNothingFades) {
  PriceCell* a = cell();
  PriceCell* b = cell();
  b->move(40, 80);
  QkTickFlashClock& flashes = QkTickFlashClock::instance();
  FrameClock& frames = flashes.frameClock();
  // The flash frames counted when each frame of the frame clock starts.
  std::vector<int64_t> atFrameStart;
  const auto watch = QObject::connect(&frames, &FrameClock::frameStarted, [&] { atFrameStart.push_back(flashes.frames()); });
  const auto stop = qScopeGuard([&] { QObject::disconnect(watch); });
  const int64_t flash0 = flashes.frames(), frames0 = frames.frames();
  a->setQuote("1.23457", QkTick::up, QkPriceState::live);
  clock.advance(7ms);
  b->setQuote("1.23455", QkTick::down, QkPriceState::live);  // a second flash joins the same frames
  EXPECT_EQ(clock.activeTimers(), 1);
  for (int i = 0; i < 40; ++i) clock.advance(8ms);
  EXPECT_FALSE(a->flashRunning());
  EXPECT_FALSE(b->flashRunning());
  EXPECT_FALSE(flashes.ticking());
  EXPECT_EQ(clock.activeTimers(), 0);
  const int64_t flashFrames = flashes.frames() - flash0;
  // About 200 ms of 16 ms frames for both flashes together, each of them a frame of the frame clock.
  EXPECT_GE(flashFrames, 10);
  EXPECT_LE(flashFrames, 16);
  EXPECT_EQ(frames.frames() - frames0, flashFrames);
  for (size_t i = 0; i < atFrameStart.size(); ++i) EXPECT_EQ(atFrameStart[i], flash0 + int64_t(i)) << i;
  // A quiet spell asks for nothing.
  clock.advance(500ms);
  EXPECT_EQ(frames.frames() - frames0, flashFrames);
}

TEST_F(QkPriceCellTest, UnchangedTickPaintsNoFlashButAFlatMark) {
  PriceCell* c = cell();
  c->setBaseColor(tokens().surface);
  c->setQuote("1.23457", QkTick::unchanged, QkPriceState::live);
  ASSERT_TRUE(c->flashRunning());
  const QImage img = test::grabImage(c);
  // The corners of the flash area keep the window's background.
  EXPECT_TRUE(test::near(img.pixel(2, img.height() / 2), test::grabImage(window.get()).pixel(2, 2), 3));
  EXPECT_FALSE(c->flashColor(tokens()).has_value());
}

TEST_F(QkPriceCellTest, ChangeRepaintsOnlyItsOwnCell) {
  auto* grid = new QWidget(window.get());
  auto* l = new QVBoxLayout(grid);
  QList<PriceCell*> cells;
  for (int i = 0; i < 4; ++i) {
    auto* c = new PriceCell(grid);
    c->setQuote("1.10000", QkTick::unchanged, QkPriceState::live);
    l->addWidget(c);
    cells << c;
  }
  grid->resize(200, 120);
  grid->show();
  clock.advance(100ms);  // the frame opened by the first values ends
  test::pump(50);
  QList<int> paints(4, 0);
  struct Spy : QObject {
    QList<int>* paints;
    QList<PriceCell*> cells;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint)
        if (int i = cells.indexOf(static_cast<PriceCell*>(o)); i >= 0) ++(*paints)[i];
      return false;
    }
  } spy;
  spy.paints = &paints;
  spy.cells = cells;
  for (auto* c : cells) c->installEventFilter(&spy);
  cells[2]->setQuote("1.10001", QkTick::up, QkPriceState::live);
  cells[2]->setQuote("1.10002", QkTick::up, QkPriceState::live);  // same frame
  for (int i = 0; i < 20; ++i) {
    clock.advance(16ms);
    test::pump(2);
  }
  EXPECT_EQ(paints[0], 0);
  EXPECT_EQ(paints[1], 0);
  EXPECT_GE(paints[2], 1);
  EXPECT_EQ(paints[3], 0);
}

TEST_F(QkPriceCellTest, PriceTextWrapsOnlyWhenAsked) {
  const QString figures = QStringLiteral("123,456,789.00 123,456,789.00");
  PriceText t(figures, QkText::num(13), window.get());
  // Given an interface style, the text still measures in the number family
  // (a monospaced one here, so that the two widths differ).
  const QString family = QkText::numberFamily();
  const double height = QkText::numberHeight();
  QkText::setNumberFont(QStringLiteral("JetBrains Mono"), 1.32);
  const auto restore = qScopeGuard([&] { QkText::setNumberFont(family, height); });
  const QkTextStyle ui = QkText::ui(13);
  PriceText fromUi(figures, ui, window.get());
  EXPECT_EQ(fromUi.sizeHint().width(), int(std::ceil(PriceText::numberStyle(ui).width(figures))));
  EXPECT_NE(fromUi.sizeHint().width(), int(std::ceil(ui.width(figures))));
  EXPECT_EQ(t.lineCount(60), 1);
  EXPECT_FALSE(t.hasHeightForWidth());
  t.setSoftWrap(true);
  EXPECT_GT(t.lineCount(60), 1);
  EXPECT_GT(t.heightForWidth(60), t.sizeHint().height());
  const QkTextStyle s = PriceText::numberStyle(QkText::ui(12));
  EXPECT_EQ(s.font.families(), QStringList{QkText::numberFamily()});
}

// Pixels of the cell's own paint that differ from drawing its fields directly.
int differingPixels(PriceCell* cell, const QkColorTokens& tokens) {
  const QImage painted = test::grabImage(cell);  // also hands the flash value to the fields
  QImage direct(cell->size(), QImage::Format_RGB32);
  direct.fill(Qt::black);
  {
    QPainter p(&direct);
    cell->paintInto(p, QRectF(cell->rect()), tokens);
  }
  int n = 0;
  for (int y = 0; y < direct.height(); ++y)
    for (int x = 0; x < direct.width(); ++x) n += !test::near(painted.pixel(x, y), direct.pixel(x, y), 2);
  return n;
}

// The cell's own paint keeps its row and flash as images between frames: it
// must draw what drawing its fields directly draws, after every kind of change.
TEST_F(QkPriceCellTest, OwnPaintMatchesDrawingTheFieldsAfterEveryChange) {
  PriceCell* cell = this->cell();
  cell->setOpaqueBase(true);
  cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  cell->setScaleDown(true);
  cell->resize(cell->sizeHint() + QSize(12, 4));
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
    EXPECT_EQ(differingPixels(cell, tokens()), 0) << s.name;
  }
  // The steps drew something else than the first value.
  EXPECT_NE(test::grabImage(cell), first);
}

}  // namespace
}  // namespace qk
