#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QMarginsF>
#include <QPointer>
#include <QRgb>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qk_ui/theme/qk_color_tokens.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

class Clock;
class Timer;
class PriceCell;
class QkThemeHost;

// Direction of the last price change.
enum class QkTick { up, down, unchanged };

// How trustworthy a shown price is; only live and none change the drawing.
enum class QkPriceState { live, stale, reconnecting, none };

// A price text split into its head, big figure and raised last digit.
struct QkPriceParts {
  QString head;
  QString big;
  QString tail;
  static QkPriceParts split(const QString& text, int digits);
  bool operator==(const QkPriceParts&) const = default;
};

// The small direction arrow in its 12 × 12 box.
class QkDirectionArrow : public QWidget {
  Q_OBJECT
 public:
  explicit QkDirectionArrow(QWidget* parent = nullptr);
  void set(QkTick tick, const QColor& color, bool showFlat);
  static void paint(QPainter& p, const QRectF& box, QkTick tick, const QColor& color,
                    bool showFlat);
  QSize sizeHint() const override { return {12, 12}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QkTick _tick = QkTick::unchanged;
  QColor _color;
  bool _showFlat = false;
};

// The background flash behind a changed price.
struct QkFlashTint {
  // Fills `area` grown by `insets`, corner radius 5, with `base` mixed
  // towards `color` by `animation`; nothing without a colour or at 0.
  static void paint(QPainter& p, const QRectF& area, double animation,
                    std::optional<QRgb> color, QRgb base, const QMarginsF& insets);
};

class QkTickFlashClock;
class FrameClock;

// One flash: set to 1 on a change and run to 0 over 200 ms (ease-out). Every
// flash of the program is driven by the one QkTickFlashClock, which asks the
// target widget to repaint on each of its frames.
class QkTickFlash {
 public:
  static constexpr int64_t kDurationUs = 200'000;
  explicit QkTickFlash(QWidget* target);
  ~QkTickFlash();
  QkTickFlash(const QkTickFlash&) = delete;
  QkTickFlash& operator=(const QkTickFlash&) = delete;

  // Starts the flash from 1.
  void start();
  // Drops the flash to 0 at once.
  void stop();
  bool running() const { return _slot >= 0; }
  // The flash's progress, from 1 down to 0.
  double value() const { return _value; }

 private:
  friend class QkTickFlashClock;
  QWidget* _target;
  int64_t _startUs = 0;
  double _value = 0;
  int _slot = -1;  // index in the clock's running list
};

// The one animation clock of all tick flashes. Its frames are frames of the
// program's frame clock, asked for only while a flash runs or a cell waits,
// so a flash repaints in the same frame (and window flush) as every other
// change of that frame.
class QkTickFlashClock : public QObject {
  Q_OBJECT
 public:
  static QkTickFlashClock& instance();
  // Tests drive the flashes in virtual time; null restores the system clock.
  void setClock(Clock* clock);
  Clock& clock() const;
  int running() const { return int(_running.size()); }
  // Cells waiting for the next frame to repaint.
  int pending() const { return int(_dirty.size()); }
  bool ticking() const;
  // Frames since the program started (benchmarks).
  int64_t frames() const { return _frames; }
  static constexpr int kFrameMs = 16;
  // Whose frames these are: the program's, or one on the test clock.
  FrameClock& frameClock() const;

 private:
  friend class QkTickFlash;
  friend class PriceCell;
  QkTickFlashClock();
  void add(QkTickFlash* f);
  void remove(QkTickFlash* f);
  // Repaints the cell on the next frame (at once when no frame is due), so
  // that a burst of changes costs one repaint per cell and frame.
  void schedule(PriceCell* cell);
  void unschedule(PriceCell* cell);
  void frame();
  // Asks the frame clock for the next frame, once.
  void askFrame();

  Clock* _clock = nullptr;
  std::unique_ptr<FrameClock> _ownFrames;  // on a test clock
  bool _frameAsked = false;
  uint64_t _frameToken = 0;  // tells a frame asked of a replaced frame clock
  std::vector<QkTickFlash*> _running;
  std::vector<PriceCell*> _dirty;
  int64_t _frames = 0;
};

// A price drawn from its fields: head, big figure and raised last digit in
// the direction colour, with an optional arrow and flash.
class QkPriceCell : public QWidget {
  Q_OBJECT
 public:
  explicit QkPriceCell(QWidget* parent = nullptr);

  void setText(const QString& text);
  void setDigits(int digits);
  void setTick(QkTick tick);
  void setState(QkPriceState state);
  void setShowArrow(bool on);
  void setShowFlat(bool on);
  // Flash progress 1..0, or none (no flash at all).
  void setFlash(std::optional<double> flash);
  void setFlashBase(std::optional<QRgb> base);
  void setSize(double size);
  void setWeight(int weight);
  void setColor(std::optional<QRgb> color);
  void setNoPriceHint(const QString& hint);
  // Where the content sits when the cell is wider, and whether it shrinks
  // (never grows) to fit a narrower cell.
  void setAlignment(Qt::Alignment alignment);
  void setScaleDown(bool on);
  // Fills the whole cell with the flash base first, so nothing under the
  // cell needs repainting with it (for cells on a plain background).
  void setOpaqueBase(bool on);

  // Several fields at once, one repaint.
  void setPrice(const QString& text, int digits, QkTick tick, QkPriceState state);

  const QString& text() const { return _text; }
  int digits() const { return _digits; }
  QkTick tick() const { return _tick; }
  QkPriceState state() const { return _state; }
  std::optional<double> flash() const { return _flash; }
  const QString& noPriceHint() const { return _hint; }
  double textSize() const { return _size; }

  // Colours the cell draws with under these tokens.
  QRgb directionColor(const QkColorTokens& t) const;
  QRgb textColor(const QkColorTokens& t) const;
  // The flash colour, none while unchanged.
  std::optional<QRgb> flashColor(const QkColorTokens& t) const;
  bool arrowShown() const { return _showArrow && _state == QkPriceState::live; }
  bool flashShown() const { return _flash.has_value() && _state == QkPriceState::live; }
  // The content row (arrow and text) in widget coordinates.
  QRectF contentRect() const;
  QRectF contentRectIn(const QRectF& area) const;
  // Draws the cell into `area` of another widget's painter (the trade tiles
  // draw their price this way, scaled with the tile).
  void paintInto(QPainter& p, const QRectF& area, const QkColorTokens& t) const;
  // Natural size of the content row.
  QSizeF contentSize() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // Space around the content row kept for the flash (none here).
  virtual QMarginsF reservedMargins() const { return {}; }
  // The colour tokens of the nearest theme, looked up once per theme change.
  const QkColorTokens& tokens() const;
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changed(bool geometry);
  // Sets the flash progress without asking for a repaint (from paintEvent).
  void setFlashValue(std::optional<double> flash) { _flash = flash; }
  // Sets the price fields without a repaint; the caller repaints.
  void setPriceSilently(const QString& text, QkTick tick, QkPriceState state);
  // Tells the layout when the natural width changed.
  void noteGeometry();
  std::optional<QRgb> flashBase() const { return _flashBase; }

 private:
  struct Layout {
    bool valid = false;
    QString family;
    QkPriceParts parts;
    QFont headFont, bigFont, tailFont;
    QStaticText head, big, tail, dash;
    // Price texts are drawn from cached glyphs, without shaping; texts with
    // other characters fall back to the static texts.
    std::shared_ptr<struct QkGlyphFont> headGlyphs, bigGlyphs, tailGlyphs;
    QGlyphRun headRun, bigRun, tailRun;
    bool glyphs = false;
    double headW = 0, bigW = 0, tailW = 0, dashW = 0;
    double ascent = 0, height = 0;  // baseline from the row top, row height
    double headAscent = 0, bigAscent = 0, tailAscent = 0, dashAscent = 0;
    double headFontAscent = 0, bigFontAscent = 0, tailFontAscent = 0;
  };
  // What the content row was last drawn from.
  struct ContentKey {
    QString text;
    int digits = 0;
    QkTick tick = QkTick::unchanged;
    QkPriceState state = QkPriceState::none;
    bool arrow = false, flat = false;
    QRgb color = 0;
    QString family;
    double size = 0;
    int weight = 0;
    QRectF area, content;
    qreal dpr = 1;
    bool operator==(const ContentKey&) const = default;
  };
  void ensureLayout() const;
  // The opaque base and the flash; `cached` draws the flash from the shared
  // tint images (the cell's own painter only).
  void paintBase(QPainter& p, const QRectF& area, const QkColorTokens& t, const QRectF& content,
                 bool cached) const;
  // The arrow and the price (or the dash).
  void paintContent(QPainter& p, const QkColorTokens& t, const QRectF& content) const;
  // The content row drawn once per value into an image placed at _contentOrigin.
  const QImage& contentImage(const QkColorTokens& t, const QRectF& area, const QRectF& content) const;
  double textWidth() const;
  void showHint();

  QString _text;
  int _digits = 5;
  QkTick _tick = QkTick::unchanged;
  QkPriceState _state = QkPriceState::none;
  bool _showArrow = false;
  bool _showFlat = false;
  std::optional<double> _flash;
  std::optional<QRgb> _flashBase;
  double _size = 13;
  int _weight = 500;
  std::optional<QRgb> _color;
  QString _hint;
  Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
  bool _scaleDown = false;
  bool _opaqueBase = false;
  mutable Layout _layout;
  mutable ContentKey _contentKey;
  mutable QImage _contentImage;
  mutable QPointF _contentOrigin;
  mutable QPointer<QkThemeHost> _themeHost;
  mutable bool _themeKnown = false;
  mutable bool _hadThemeHost = false;
  mutable int _hintWidth = -1;
  std::unique_ptr<Timer> _longPress;
};

// The live price cell of the quote rows: a QkPriceCell that flashes whenever
// its flash key (or, without one, its text) changes while it is live.
class PriceCell : public QkPriceCell {
  Q_OBJECT
 public:
  explicit PriceCell(QWidget* parent = nullptr);
  ~PriceCell() override;

  // One quote change: text, tick, state and the optional flash key.
  void setQuote(const QString& text, QkTick tick, QkPriceState state,
                std::optional<int64_t> flashKey = std::nullopt);
  void setArrow(bool on) { setShowArrow(on); }
  // The colour under the flash.
  void setBaseColor(std::optional<QRgb> color) { setFlashBase(color); }
  bool flashRunning() const { return _tickFlash.running(); }
  double flashValue() const { return _tickFlash.value(); }
  // Called by the flash clock on each frame: repaints only when the flash's
  // colour visibly changed since the last paint.
  void flashFrame();

  static constexpr double kFlashInsetX = 4;
  static constexpr double kFlashInsetY = 2;

 protected:
  QMarginsF reservedMargins() const override {
    return {kFlashInsetX, kFlashInsetY, kFlashInsetX, kFlashInsetY};
  }
  void hideEvent(QHideEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  friend class QkTickFlashClock;
  bool animationsEnabled() const;
  QkTickFlash _tickFlash;
  int _dirtySlot = -1;      // index in the clock's repaint list
  QRgb _paintedFlash = 0;   // flash fill of the last paint (0: none)
  QRgb _flashFrom = 0, _flashTo = 0;  // base and flash colour of the last paint
  std::optional<int64_t> _flashKey;
  bool _hadValue = false;  // a flash value was seen while live
};

// A figure in the number font: one line, or wrapped when softWrap is set.
class PriceText : public QWidget {
  Q_OBJECT
 public:
  PriceText(const QString& text, const QkTextStyle& style, QWidget* parent = nullptr);

  // The style with the current number family as its family and only fallback.
  static QkTextStyle numberStyle(QkTextStyle style);

  void setText(const QString& text);
  void setStyle(const QkTextStyle& style);
  void setTextAlign(std::optional<Qt::Alignment> align);
  void setSoftWrap(bool on);
  // The text colour; none: the style's colour, else textPrimary.
  void setColorRole(std::optional<QkColorRole> role);
  // Shrinks (never grows) a one-line text to fit its width.
  void setScaleDown(bool on);
  const QString& text() const { return _text; }
  bool softWrap() const { return _softWrap; }
  // Lines the text takes at `width`.
  int lineCount(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return _softWrap; }
  int heightForWidth(int w) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  QkTextStyle _style;
  std::optional<Qt::Alignment> _align;
  bool _softWrap = false;
  bool _scaleDown = false;
  std::optional<QkColorRole> _role;
};

}  // namespace qk
