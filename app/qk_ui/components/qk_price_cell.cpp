/*
 * Draws prices as a normal head, larger main digits and a small raised tail, with an optional
 * direction arrow and a tint that fades after a change. Setters mark the cached layout stale,
 * ensureLayout() rebuilds it from fonts shared per style, and paintEvent() composes a cached tint
 * image under a cached content image. PriceCell::setQuote() stores a quote without painting and
 * hands the cell to one shared flash clock, whose frame() repaints waiting cells and then advances
 * the running fades. The clock keeps raw pointers, so cells and flashes take themselves off its
 * lists when destroyed. PriceText is separate: plain text in the number font, wrapped or scaled to
 * fit.
 */
#include "qk_ui/components/qk_price_cell.h"

#include "core/frame_clock.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <array>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

// Has to agree with the 12 by 12 size fixed in QkDirectionArrow. With the gap, a shown arrow adds
// 16 to a cell's natural width.
constexpr double kArrowBox = 12;
constexpr double kArrowGap = 4;
constexpr std::chrono::milliseconds kLongPress{500};
// Smallest change of the flash colour (per channel, of 255) worth a frame.
constexpr int kFlashStep = 2;

// The toolkit's standard ease-out: cubic (0, 0, 0.58, 1).
double easeOut(double t) {
  // Built on first use and kept. The clamp below holds late frames, where t passes 1, at the end
  // of the curve.
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// Distance from the top of a line box to its baseline (leading split evenly).
double ascentIn(const QFontMetricsF& fm, double lineHeight) {
  // With a line height of 20, ascent 11 and descent 3, the 6 left over gives 3 above the text and
  // a baseline at 14. A line height below the font's own makes the leading negative and moves the
  // baseline up.
  return (lineHeight - (fm.ascent() + fm.descent())) / 2.0 + fm.ascent();
}

}  // namespace

// Glyph indexes and advances of the ASCII characters of one font, looked up
// once each: enough to set price texts without shaping them.
struct QkGlyphFont {
  QRawFont raw;
  double spacing = 0;
  // An entry here and in `advance` means something only where `known` is 1.
  std::array<quint32, 128> index{};
  std::array<double, 128> advance{};
  std::array<int8_t, 128> known{};  // 0 not looked up, 1 usable, -1 not usable

  explicit QkGlyphFont(const QFont& font)
      : raw(QRawFont::fromFont(font)), spacing(font.letterSpacing()) {}

  // The range check comes first because `c` indexes arrays of 128. Glyph 0 is the font's
  // missing-glyph box, so it counts as not usable, and that answer is stored too, which spares a
  // second search for the same character.
  bool lookUp(char16_t c) {
    if (c >= 128 || !raw.isValid()) return false;
    if (known[c] == 0) {
      const QList<quint32> g = raw.glyphIndexesForString(QString(QChar(c)));
      if (g.size() == 1 && g[0] != 0) {
        index[c] = g[0];
        // Advances from a raw font leave out letter spacing, so it is added here once per
        // character.
        advance[c] = raw.advancesForGlyphIndexes(g).value(0).x() + spacing;
        known[c] = 1;
      } else {
        known[c] = -1;
      }
    }
    return known[c] == 1;
  }

  // The run of `text`, or false when a character is not cached.
  bool run(const QString& text, QGlyphRun& out, double& width) {
    // Pen positions add up the advances: widths 7, 7 and 3 give positions 0, 7 and 14 and a run
    // width of 17. One unusable character rejects the whole text, and `out` and `width` are
    // written only after the loop, so a failed call leaves them as they were. Empty text succeeds
    // with width 0.
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    double x = 0;
    for (QChar ch : text) {
      const char16_t c = ch.unicode();
      if (!lookUp(c)) return false;
      glyphs.append(index[c]);
      positions.append(QPointF(x, 0));
      x += advance[c];
    }
    out.setRawFont(raw);
    out.setGlyphIndexes(glyphs);
    out.setPositions(positions);
    width = x;
    return true;
  }
};

// The fonts, glyphs and metrics of one price style, made once per number
// font, size and weight (UI thread only).
struct QkPriceFonts {
  QFont headFont, bigFont, tailFont;
  // Held by pointer so that the glyph tables can go on filling through the const object that of()
  // returns, for all cells of the style at once.
  std::shared_ptr<QkGlyphFont> headGlyphs, bigGlyphs, tailGlyphs;
  double headAscent = 0, bigAscent = 0, tailAscent = 0, ascent = 0, height = 0;
  double dashAscent = 0, headFontAscent = 0, bigFontAscent = 0, tailFontAscent = 0;
  QStaticText dash;
  double dashW = 0;

  // Entries are never removed and live behind shared pointers, so a returned reference stays good
  // when the hash grows. The family takes part in the key alone; the constructor gets just size
  // and weight.
  static const QkPriceFonts& of(const QString& family, double size, int weight) {
    static QHash<QString, std::shared_ptr<const QkPriceFonts>> made;
    // The point size follows the screen's resolution.
    const QString key = family + QLatin1Char('/') + QString::number(QkFonts::pointSizeFor(size), 'g', 10) +
                        QLatin1Char('/') + QString::number(weight);
    auto it = made.constFind(key);
    if (it == made.cend()) it = made.insert(key, std::make_shared<const QkPriceFonts>(size, weight));
    return **it;
  }

  QkPriceFonts(double size, int weight) {
    const QkTextStyle base = kit::num(size, weight);
    // The three parts scale from one size: for 12 the main digits are set at 14.64 and the tail at
    // 8.64.
    const QkTextStyle big = kit::num(1.22 * size, 700, 1.0);
    const QkTextStyle tail = kit::num(0.72 * size, weight);
    headFont = base.font;
    bigFont = big.font;
    tailFont = tail.font;
    headGlyphs = std::make_shared<QkGlyphFont>(base.font);
    bigGlyphs = std::make_shared<QkGlyphFont>(big.font);
    tailGlyphs = std::make_shared<QkGlyphFont>(tail.font);
    const QFontMetricsF hf(base.font), bf(big.font), tf(tail.font);
    headAscent = ascentIn(hf, base.lineHeight());
    bigAscent = ascentIn(bf, big.lineHeight());
    tailAscent = ascentIn(tf, tail.lineHeight());
    // All parts hang on one baseline, so the row needs the largest ascent plus the largest
    // descent, which may come from different fonts. Ascents 12, 14 and 9 with descents 4, 5 and 3
    // give 14 + 5 = 19.
    ascent = std::max({headAscent, bigAscent, tailAscent});
    const double descent = std::max({base.lineHeight() - headAscent, big.lineHeight() - bigAscent,
                                     tail.lineHeight() - tailAscent});
    height = std::max(ascent + descent, base.lineHeight());
    // The plain font ascents are kept beside the line-box ones because drawStaticText() places
    // text by its top, while the layout works from the baseline.
    dashAscent = hf.ascent();
    headFontAscent = hf.ascent();
    bigFontAscent = bf.ascent();
    tailFontAscent = tf.ascent();
    const QString d = QStringLiteral("\u2014");
    dash.setText(d);
    // Prepared with the head font, so it has to be drawn with that font for the prepared layout to
    // be used.
    dash.prepare(QTransform(), base.font);
    dashW = hf.horizontalAdvance(d);
  }
};

// ---- split ----

QkPriceParts QkPriceParts::split(const QString& text, int digits) {
  const qsizetype n = text.size();
  if (n < 3) return {QString(), text, QString()};
  if (digits == 5 || digits == 3) return {text.first(n - 3), text.mid(n - 3, 2), text.last(1)};
  return {text.first(n - 2), text.last(2), QString()};
}

// ---- arrow ----

QkDirectionArrow::QkDirectionArrow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-direction-arrow"));
  // Lets presses on the arrow reach the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(12, 12);
}

void QkDirectionArrow::set(QkTick tick, const QColor& color, bool showFlat) {
  if (tick == _tick && color == _color && showFlat == _showFlat) return;
  _tick = tick;
  _color = color;
  _showFlat = showFlat;
  update();
}

// Static so that QkPriceCell can draw the same arrow without a child widget. The shape has a fixed
// size around the centre of `box` and doesn't scale with it: in a 12 by 12 box the up arrow has
// its tip at (6, 2.5) and its base from 1.5 to 10.5 at y 9.5.
void QkDirectionArrow::paint(QPainter& p, const QRectF& box, QkTick tick, const QColor& color,
                             bool showFlat) {
  const double cx = box.center().x();
  const double cy = box.center().y();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  switch (tick) {
    case QkTick::up: {
      const QPointF pts[3] = {{cx, cy - 3.5}, {cx + 4.5, cy + 3.5}, {cx - 4.5, cy + 3.5}};
      p.drawPolygon(pts, 3);
      break;
    }
    case QkTick::down: {
      const QPointF pts[3] = {{cx - 4.5, cy - 3.5}, {cx + 4.5, cy - 3.5}, {cx, cy + 3.5}};
      p.drawPolygon(pts, 3);
      break;
    }
    case QkTick::unchanged:
      if (showFlat) p.drawRoundedRect(QRectF(cx - 4, cy - 0.875, 8, 1.75), 1, 1);
      break;
  }
  p.restore();
}

void QkDirectionArrow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(0, 0, 12, 12), _tick, _color, _showFlat);
}

// ---- flash tint ----

void QkFlashTint::paint(QPainter& p, const QRectF& area, double animation,
                        std::optional<QRgb> color, QRgb base, const QMarginsF& insets) {
  // No colour is how an unchanged price asks for no tint, and a finished fade draws nothing.
  if (!color || animation <= 0) return;
  const QRectF r = area.marginsAdded(insets);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The fade mixes the colour with `base` instead of lowering the painter's opacity, so `base`
  // should be what lies behind the cell.
  p.setBrush(QColor::fromRgba(qkMix(base, *color, animation)));
  p.drawRoundedRect(r, 5, 5);
  p.restore();
}

// ---- flash and its clock ----

QkTickFlash::QkTickFlash(QWidget* target) : _target(target) {}

// The clock holds a raw pointer to a running flash, so it has to leave the list before its memory
// goes.
QkTickFlash::~QkTickFlash() { stop(); }

// A start during a fade begins again from full strength. The slot test keeps a flash that is
// already listed from being entered twice, which would break the slot bookkeeping.
void QkTickFlash::start() {
  QkTickFlashClock& c = QkTickFlashClock::instance();
  _startUs = c.clock().monotonicUs();
  _value = 1;
  if (_slot < 0) c.add(this);
}

void QkTickFlash::stop() {
  _value = 0;
  if (_slot >= 0) QkTickFlashClock::instance().remove(this);
}

// Never deleted, so cells destroyed late during exit can still take themselves off its lists.
QkTickFlashClock& QkTickFlashClock::instance() {
  static auto* c = new QkTickFlashClock();
  return *c;
}

QkTickFlashClock::QkTickFlashClock() { _running.reserve(512); }

Clock& QkTickFlashClock::clock() const { return _clock ? *_clock : Clock::system(); }

// Null returns to the system clock and the shared frame clock. The clock is kept as a raw pointer
// and has to outlive its use here.
void QkTickFlashClock::setClock(Clock* clock) {
  if (clock == _clock) return;
  _clock = clock;
  _ownFrames = clock ? std::make_unique<FrameClock>(*clock) : nullptr;
  // A frame asked of the previous frame clock no longer counts.
  ++_frameToken;
  // Cleared so that askFrame() below puts a new request to the new frame clock instead of trusting
  // the old one.
  _frameAsked = false;
  if (!_running.empty() || !_dirty.empty()) askFrame();
}

FrameClock& QkTickFlashClock::frameClock() const { return _ownFrames ? *_ownFrames : FrameClock::instance(); }

bool QkTickFlashClock::ticking() const { return _frameAsked; }

// Keeps at most one request open. The token is copied into the callback: one that was asked before
// a clock change returns before it touches `_frameAsked`, which by then belongs to the newer
// request.
void QkTickFlashClock::askFrame() {
  if (_frameAsked) return;
  _frameAsked = true;
  frameClock().requestFrameCallback([this, token = _frameToken] {
    if (token != _frameToken) return;
    // Reset before frame() runs, because frame() asks for the next one while fades are left.
    _frameAsked = false;
    frame();
  });
}

// `_slot` mirrors the index in `_running`, which lets remove() work without a search. The caller
// makes sure the flash isn't listed yet.
void QkTickFlashClock::add(QkTickFlash* f) {
  f->_slot = int(_running.size());
  _running.push_back(f);
  askFrame();
}

// Moves the last entry into the gap: removing A from A, B, C leaves C, B with C in slot 0. When
// `f` is itself the last entry, `last` is `f`, so its slot has to be set to -1 after the move, not
// before.
void QkTickFlashClock::remove(QkTickFlash* f) {
  const int i = f->_slot;
  if (i < 0 || i >= int(_running.size()) || _running[i] != f) return;
  QkTickFlash* last = _running.back();
  _running[i] = last;
  last->_slot = i;
  _running.pop_back();
  f->_slot = -1;
}

// Joins bursts of quotes: the first one on an idle clock paints at once, and those that come
// before the frame it asked for wait in `_dirty` and share one repaint. A cell already waiting
// isn't added again.
void QkTickFlashClock::schedule(PriceCell* cell) {
  if (cell->_dirtySlot >= 0) return;
  if (!ticking()) {
    // Nothing due: paint now and open a frame for what follows.
    cell->update();
    askFrame();
    return;
  }
  cell->_dirtySlot = int(_dirty.size());
  _dirty.push_back(cell);
}

// The same move-last-into-gap removal as for flashes. The check against the stored pointer makes
// it harmless for a cell that isn't waiting.
void QkTickFlashClock::unschedule(PriceCell* cell) {
  const int i = cell->_dirtySlot;
  if (i < 0 || i >= int(_dirty.size()) || _dirty[i] != cell) return;
  PriceCell* last = _dirty.back();
  _dirty[i] = last;
  last->_dirtySlot = i;
  _dirty.pop_back();
  cell->_dirtySlot = -1;
}

// Waiting cells come first, then the fades. The slots are reset before the list is cleared, since
// a slot left at 0 or more would make schedule() ignore the cell from then on. update() just posts
// a paint, so the list doesn't change under the loop.
void QkTickFlashClock::frame() {
  ++_frames;
  for (PriceCell* cell : _dirty) {
    cell->_dirtySlot = -1;
    cell->update();
  }
  _dirty.clear();
  const int64_t now = clock().monotonicUs();
  // Backwards so that removing the current entry keeps the rest in place.
  for (int i = int(_running.size()) - 1; i >= 0; --i) {
    QkTickFlash* f = _running[i];
    // The value runs from 1 down to 0, fast at first: halfway through, the ease-out has covered
    // about 0.68, so about 0.32 of the tint is left.
    const double t = double(now - f->_startUs) / double(QkTickFlash::kDurationUs);
    f->_value = t >= 1 ? 0 : 1 - easeOut(t);
    if (f->_value <= 0) remove(f);
    // Also reached on the step that ended the fade, so the target gets a chance to paint the tint
    // away. A PriceCell may decline a repaint that would show no difference; other targets just
    // repaint.
    if (auto* cell = qobject_cast<PriceCell*>(f->_target)) cell->flashFrame();
    else if (f->_target) f->_target->update();
  }
  // Nothing fading: no further frame is asked for.
  if (!_running.empty()) askFrame();
}

// ---- QkPriceCell ----

QkPriceCell::QkPriceCell(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-price-cell"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The theme host may have changed as well, so tokens() has to look it up again.
  qkOnThemeChange(this, [this] {
    _themeKnown = false;
    update();
  });
}

void QkPriceCell::changed(bool geometry) {
  // Only a new natural size concerns the layout; most ticks keep it.
  if (geometry) noteGeometry();
  update();
}

// Neither repaints nor tells the layout; the caller does both, as setQuote() does through
// noteGeometry() and the clock.
void QkPriceCell::setPriceSilently(const QString& text, QkTick tick, QkPriceState state) {
  if (text != _text) {
    _text = text;
    _layout.valid = false;
  }
  _tick = tick;
  // The layout needs no reset for a new state. Text set while there is no price leaves `valid`
  // false, so the first priced state sets it out.
  _state = state;
}

// Compares whole pixels: a natural width going from 40.2 to 40.7 stays 41 and causes no layout
// pass in the parent.
void QkPriceCell::noteGeometry() {
  const int w = int(std::ceil(contentSize().width()));
  if (w != _hintWidth) {
    _hintWidth = w;
    updateGeometry();
  }
}

void QkPriceCell::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  _layout.valid = false;
  changed(true);
}

void QkPriceCell::setDigits(int digits) {
  if (digits == _digits) return;
  _digits = digits;
  _layout.valid = false;
  changed(true);
}

void QkPriceCell::setTick(QkTick tick) {
  if (tick == _tick) return;
  _tick = tick;
  changed(false);
}

void QkPriceCell::setState(QkPriceState state) {
  if (state == _state) return;
  _state = state;
  setToolTip(QString());
  changed(true);
}

// Gathers all the differences first, so a new quote costs one geometry check and one repaint
// instead of one per setter.
void QkPriceCell::setPrice(const QString& text, int digits, QkTick tick, QkPriceState state) {
  bool geometry = false;
  bool any = false;
  if (text != _text || digits != _digits) {
    _text = text;
    _digits = digits;
    _layout.valid = false;
    geometry = any = true;
  }
  if (tick != _tick) {
    _tick = tick;
    any = true;
  }
  if (state != _state) {
    _state = state;
    geometry = any = true;
  }
  if (any) changed(geometry);
}

void QkPriceCell::setShowArrow(bool on) {
  if (on == _showArrow) return;
  _showArrow = on;
  changed(true);
}

void QkPriceCell::setShowFlat(bool on) {
  if (on == _showFlat) return;
  _showFlat = on;
  changed(false);
}

void QkPriceCell::setFlash(std::optional<double> flash) {
  if (flash == _flash) return;
  _flash = flash;
  update();
}

void QkPriceCell::setFlashBase(std::optional<QRgb> base) {
  if (base == _flashBase) return;
  _flashBase = base;
  update();
}

void QkPriceCell::setSize(double size) {
  if (size == _size) return;
  _size = size;
  // Resets everything, not just `valid`: an empty family is what makes ensureLayout() fetch fonts
  // again. With `valid` alone cleared, the old size would stay in use. setWeight() relies on the
  // same.
  _layout = Layout();
  changed(true);
}

void QkPriceCell::setWeight(int weight) {
  if (weight == _weight) return;
  _weight = weight;
  _layout = Layout();
  changed(true);
}

void QkPriceCell::setColor(std::optional<QRgb> color) {
  if (color == _color) return;
  _color = color;
  update();
}

void QkPriceCell::setNoPriceHint(const QString& hint) { _hint = hint; }

void QkPriceCell::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  update();
}

void QkPriceCell::setOpaqueBase(bool on) {
  _opaqueBase = on;
  // Tells Qt not to clear the background first, so from here on paintBase() has to fill the whole
  // area itself.
  setAttribute(Qt::WA_OpaquePaintEvent, on);
  update();
}

void QkPriceCell::setScaleDown(bool on) {
  _scaleDown = on;
  update();
}

QRgb QkPriceCell::directionColor(const QkColorTokens& t) const {
  switch (_tick) {
    case QkTick::up: return t.buy;
    case QkTick::down: return t.sell;
    case QkTick::unchanged: return t.textPrimary;
  }
  return t.textPrimary;
}

// An explicit colour wins in all states; otherwise just a live price shows its direction, and the
// rest are in the secondary text colour.
QRgb QkPriceCell::textColor(const QkColorTokens& t) const {
  if (_color) return *_color;
  return _state == QkPriceState::live ? directionColor(t) : t.textSecondary;
}

// No value for an unchanged price, which callers read as no tint at all.
std::optional<QRgb> QkPriceCell::flashColor(const QkColorTokens& t) const {
  if (_tick == QkTick::unchanged) return std::nullopt;
  const QRgb base = _flashBase.value_or(t.surface);
  return qkMix(base, directionColor(t), 0.16);
}

// Works in two stages, fonts and then text, on a cache that const methods may fill. Whatever reads
// `_layout` has to come through here first.
void QkPriceCell::ensureLayout() const {
  Layout& l = _layout;
  const QString family = QkText::numberFamily();
  // The number family is a setting outside the cell and can change without a setter here being
  // called, so it is compared on each call.
  if (l.valid && l.family == family) return;
  if (l.family != family || l.headFont.family().isEmpty()) {
    // Fonts change only with the size, the weight or the number font; every
    // cell of one style shares them, with their glyphs and metrics.
    const QkPriceFonts& f = QkPriceFonts::of(family, _size, _weight);
    l.family = family;
    l.headFont = f.headFont;
    l.bigFont = f.bigFont;
    l.tailFont = f.tailFont;
    l.headGlyphs = f.headGlyphs;
    l.bigGlyphs = f.bigGlyphs;
    l.tailGlyphs = f.tailGlyphs;
    l.headAscent = f.headAscent;
    l.bigAscent = f.bigAscent;
    l.tailAscent = f.tailAscent;
    l.ascent = f.ascent;
    l.height = f.height;
    l.dashAscent = f.dashAscent;
    l.headFontAscent = f.headFontAscent;
    l.bigFontAscent = f.bigFontAscent;
    l.tailFontAscent = f.tailFontAscent;
    l.dash = f.dash;
    l.dashW = f.dashW;
  }
  // Without a price only the dash is drawn: the text is set out once a
  // price state asks for it.
  if (_state == QkPriceState::none) return;
  l.parts = QkPriceParts::split(_text, _digits);
  // The first part that fails stops the chain, which may leave later widths from an earlier text.
  // The slower path below therefore measures all three again.
  l.glyphs = l.headGlyphs->run(l.parts.head, l.headRun, l.headW) &&
             l.bigGlyphs->run(l.parts.big, l.bigRun, l.bigW) &&
             l.tailGlyphs->run(l.parts.tail, l.tailRun, l.tailW);
  if (l.glyphs) {
    l.valid = true;
    return;
  }
  const QFontMetricsF hf(l.headFont), bf(l.bigFont), tf(l.tailFont);
  l.headW = l.parts.head.isEmpty() ? 0 : hf.horizontalAdvance(l.parts.head);
  l.bigW = l.parts.big.isEmpty() ? 0 : bf.horizontalAdvance(l.parts.big);
  l.tailW = l.parts.tail.isEmpty() ? 0 : tf.horizontalAdvance(l.parts.tail);
  l.head.setText(l.parts.head);
  l.big.setText(l.parts.big);
  l.tail.setText(l.parts.tail);
  // Plain text keeps characters such as "<" from being read as markup. It is set before prepare(),
  // which lays the text out in the format it finds.
  l.head.setTextFormat(Qt::PlainText);
  l.big.setTextFormat(Qt::PlainText);
  l.tail.setTextFormat(Qt::PlainText);
  // Shaped once per text; painting then only places the glyphs.
  l.head.prepare(QTransform(), l.headFont);
  l.big.prepare(QTransform(), l.bigFont);
  l.tail.prepare(QTransform(), l.tailFont);
  l.valid = true;
}

// The extra 1 is the gap before the tail and counts only with a tail: parts of 20, 18 and 6 give
// 45. paintContent() has to leave the same gap.
double QkPriceCell::textWidth() const {
  ensureLayout();
  if (_state == QkPriceState::none) return _layout.dashW;
  return _layout.headW + _layout.bigW + (_layout.tailW > 0 ? 1 + _layout.tailW : 0);
}

QSizeF QkPriceCell::contentSize() const {
  ensureLayout();
  double w = textWidth();
  if (arrowShown()) w += kArrowBox + kArrowGap;
  // The height asks whether arrows are switched on, not whether one is showing now, so the row
  // doesn't change height as prices come and go.
  return {w, std::max(_layout.height, _showArrow ? kArrowBox : 0.0)};
}

QRectF QkPriceCell::contentRect() const { return contentRectIn(QRectF(rect())); }

// Shared by painting into the widget and into a foreign area. The content is centred vertically
// and, with no right or centre flag, starts at the left.
QRectF QkPriceCell::contentRectIn(const QRectF& area) const {
  const QMarginsF m = reservedMargins();
  const QRectF avail = area.marginsRemoved(m);
  const QSizeF c = contentSize();
  // Shrinks but never enlarges: content of 80 by 20 in a width of 60 gets 0.75 and becomes 60 by
  // 15. Without scaling down, content that is too wide keeps its size and runs past the available
  // space.
  double scale = 1;
  if (_scaleDown && c.width() > avail.width() && c.width() > 0)
    scale = std::max(0.0, avail.width() / c.width());
  const QSizeF s = c * scale;
  double x = avail.left();
  if (_alignment & Qt::AlignRight) x = avail.right() - s.width();
  else if (_alignment & Qt::AlignHCenter) x = avail.left() + (avail.width() - s.width()) / 2;
  const double y = avail.top() + (avail.height() - s.height()) / 2;
  return {x, y, s.width(), s.height()};
}

QSize QkPriceCell::sizeHint() const {
  // The widest form: the arrow counts whenever it may show.
  ensureLayout();
  // Counting the dash keeps the hint from falling below the width of the no-price form.
  double w = std::max(textWidth(), _layout.dashW);
  if (_showArrow) w += kArrowBox + kArrowGap;
  const double h = std::max(_layout.height, _showArrow ? kArrowBox : 0.0);
  const QMarginsF m = reservedMargins();
  return {int(std::ceil(w + m.left() + m.right())), int(std::ceil(h + m.top() + m.bottom()))};
}

QSize QkPriceCell::minimumSizeHint() const {
  if (!_scaleDown) return sizeHint();
  // The width may go to nothing because the content shrinks with it; the height stays.
  return {0, sizeHint().height()};
}

void QkPriceCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QkColorTokens& t = tokens();
  ensureLayout();
  const QRectF area(rect());
  const QRectF content = contentRectIn(area);
  // Flash frames repaint the same content over a new tint: both are drawn
  // once into images and only composed here.
  paintBase(p, area, t, content, true);
  const QImage& row = contentImage(t, area, content);
  if (!row.isNull()) p.drawImage(_contentOrigin, row);
}

// Draws straight into another painter, past the image caches, which are made for this widget's own
// pixel ratio.
void QkPriceCell::paintInto(QPainter& p, const QRectF& area, const QkColorTokens& t) const {
  ensureLayout();
  const QRectF content = contentRectIn(area);
  paintBase(p, area, t, content, false);
  paintContent(p, t, content);
}

const QkColorTokens& QkPriceCell::tokens() const {
  // A host that was found and has since gone reads as null here, and `_hadThemeHost` tells that
  // apart from a cell that never had one. Without it, such a cell would search its parents on each
  // paint.
  if (!_themeKnown || (_hadThemeHost && !_themeHost)) {
    _themeHost = QkThemeHost::nearest(this);
    _hadThemeHost = _themeHost != nullptr;
    _themeKnown = true;
  }
  return _themeHost ? _themeHost->theme().tokens : QkStyleContext::defaultTheme().tokens;
}

namespace {

// The device-pixel-aligned rectangle around `r`, in logical coordinates.
QRectF deviceAligned(const QRectF& r, qreal dpr) {
  // Grows outward to whole device pixels: at a ratio of 1.5, a span from 1 to 11 is 1.5 to 16.5 in
  // device pixels and becomes 1 to 17, so 16 pixels wide.
  const double l = std::floor(r.left() * dpr), t = std::floor(r.top() * dpr);
  const double w = std::ceil(r.right() * dpr) - l, h = std::ceil(r.bottom() * dpr) - t;
  return {l / dpr, t / dpr, w / dpr, h / dpr};
}

QImage transparentImage(const QRectF& logical, qreal dpr) {
  // Rounding takes out the small error from dividing by the ratio and multiplying back. An empty
  // size gives a null image, which callers have to expect.
  QImage img(int(std::lround(logical.width() * dpr)), int(std::lround(logical.height() * dpr)),
             QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return img;
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::transparent);
  return img;
}

// Tints drawn once per shape and colour, shared by every cell: cells of one
// column share their shape, and a fading flash passes a few dozen colours.
class TintCache {
 public:
  struct Key {
    double x, y, w, h, dpr;  // the tint, offset within the image's first device pixel
    QRgb fill;
    QRgb base;    // the opaque base under it; 0 for none
    QSize image;  // device pixels
    bool operator==(const Key&) const = default;
  };
  // A plain search in order of insertion. When full, the older half goes, so 128 of 256 entries
  // stay. The returned reference holds only until the next call, which may move or erase entries.
  const QImage& get(const Key& key, const std::function<QImage()>& make) {
    for (auto& e : _entries)
      if (e.first == key) return e.second;
    if (_entries.size() >= kMax) _entries.erase(_entries.begin(), _entries.begin() + kMax / 2);
    _entries.emplace_back(key, make());
    return _entries.back().second;
  }

 private:
  static constexpr size_t kMax = 256;
  std::vector<std::pair<Key, QImage>> _entries;
};

TintCache& tintCache() {
  static TintCache cache;
  return cache;
}

}  // namespace

void QkPriceCell::paintBase(QPainter& p, const QRectF& area, const QkColorTokens& t, const QRectF& content,
                            bool cached) const {
  const QMarginsF insets(4, 2, 4, 2);
  const std::optional<QRgb> color = flashColor(t);
  const QRgb base = _flashBase.value_or(t.surface);
  // `_flash` is read only after flashShown(), and `color` only after its own test, so the order of
  // the conditions matters.
  const bool tint = flashShown() && color && *_flash > 0;
  // Without a tint there is at most a flat fill, which isn't worth an image.
  if (!cached || !tint) {
    if (_opaqueBase) p.fillRect(area, QColor::fromRgba(base));
    if (flashShown()) QkFlashTint::paint(p, content, *_flash, color, base, insets);
    return;
  }
  // An opaque cell takes its base and tint as one opaque image; a
  // see-through one the tint alone.
  const qreal dpr = devicePixelRatioF();
  const QRectF r = content.marginsAdded(insets);
  // An opaque cell needs its whole area in the image; otherwise the tint's own box is enough, and
  // that may reach past the content by the insets.
  const QRectF box = deviceAligned(_opaqueBase ? area : r, dpr);
  const QSize pixels(int(std::lround(box.width() * dpr)), int(std::lround(box.height() * dpr)));
  const QRgb fill = qkMix(base, *color, *_flash);
  // Uses the tint's offset inside the image, not its place in the cell, so cells of equal shape
  // share an entry. Forcing the alpha bits keeps a base of value 0 apart from the 0 that means no
  // base.
  const TintCache::Key key{r.left() - box.left(), r.top() - box.top(), r.width(), r.height(), dpr,
                           fill,          _opaqueBase ? base | 0xff000000u : 0u,     pixels};
  const QImage& img = tintCache().get(key, [&] {
    // The RGB32 image starts with undefined pixels, so the fill below has to cover it before the
    // tint is drawn; the transparent one arrives already cleared.
    QImage out = _opaqueBase ? QImage(pixels, QImage::Format_RGB32) : transparentImage(box, dpr);
    if (out.isNull()) return out;
    out.setDevicePixelRatio(dpr);
    QPainter ip(&out);
    // Moves the image's origin to the box corner, so the drawing can use the cell's own
    // coordinates.
    ip.translate(-box.topLeft());
    if (_opaqueBase) ip.fillRect(area, QColor::fromRgba(base));
    QkFlashTint::paint(ip, content, *_flash, color, base, insets);
    return out;
  });
  p.drawImage(box.topLeft(), img);
}

// The key lists what paintContent() depends on, so a new property that changes the drawing has to
// be added to it or stale images will show. The flash is left out on purpose: fading frames then
// find the same key and reuse the image.
const QImage& QkPriceCell::contentImage(const QkColorTokens& t, const QRectF& area, const QRectF& content) const {
  ContentKey key{_text,        _digits,           _tick,      _state,      arrowShown(), _showFlat,
                 textColor(t), _layout.family,    _size,      _weight,     area,         content,
                 devicePixelRatioF()};
  if (_contentImage.isNull() || !(key == _contentKey)) {
    // The whole cell: glyphs may reach past the content row, as when drawn directly.
    const QRectF box = deviceAligned(area, key.dpr);
    const QSize pixels(int(std::lround(box.width() * key.dpr)), int(std::lround(box.height() * key.dpr)));
    // The old size and ratio must both match, since the same pixel count at another ratio would
    // map to different logical coordinates.
    if (_contentImage.size() == pixels && _contentImage.devicePixelRatio() == key.dpr) {
      _contentImage.fill(Qt::transparent);  // the same buffer and paint engine again
    } else {
      _contentImage = transparentImage(box, key.dpr);
    }
    _contentOrigin = box.topLeft();
    _contentKey = std::move(key);
    if (!_contentImage.isNull()) {
      QPainter ip(&_contentImage);
      ip.translate(-box.topLeft());
      paintContent(ip, t, content);
    }
  }
  return _contentImage;
}

void QkPriceCell::paintContent(QPainter& p, const QkColorTokens& t, const QRectF& content) const {
  const Layout& l = _layout;
  p.save();
  const QSizeF natural = contentSize();
  // Recovers the scale chosen in contentRectIn(), so 60 over a natural 80 gives 0.75 again. All
  // positions below are in natural units, and a zero width falls back to 1.
  const double scale = natural.width() > 0 ? content.width() / natural.width() : 1;
  p.setRenderHint(QPainter::TextAntialiasing);
  p.translate(content.topLeft());
  if (scale != 1) p.scale(scale, scale);
  const QColor color = QColor::fromRgba(textColor(t));
  // Centres the text row when the arrow is taller: a row of 10 inside a height of 12 starts at 1.
  const double rowTop = (natural.height() - l.height) / 2;
  const double baseline = rowTop + l.ascent;

  if (_state == QkPriceState::none) {
    p.setFont(l.headFont);
    p.setPen(color);
    // Static text is placed by its top, so the font ascent is taken off the baseline.
    p.drawStaticText(QPointF(0, baseline - l.dashAscent), l.dash);
    p.restore();
    return;
  }
  double x = 0;
  if (arrowShown()) {
    QkDirectionArrow::paint(p, QRectF(0, (natural.height() - kArrowBox) / 2, kArrowBox, kArrowBox),
                            _tick, color, _showFlat);
    x += kArrowBox + kArrowGap;
  }
  p.setPen(color);
  if (l.glyphs) {
    if (l.headW > 0) p.drawGlyphRun(QPointF(x, baseline), l.headRun);
    x += l.headW;
    if (l.bigW > 0) p.drawGlyphRun(QPointF(x, baseline), l.bigRun);
    x += l.bigW;
    // Lifts the tail by 0.36 of the size, 4.32 for a size of 12, after the gap of 1 that
    // textWidth() counts. Glyph runs are placed by the baseline, so no ascent is taken off.
    if (l.tailW > 0) p.drawGlyphRun(QPointF(x + 1, baseline - 0.36 * _size), l.tailRun);
    p.restore();
    return;
  }
  // The slower path for text the glyph tables can't set. It puts the parts at the same places, but
  // each needs its own font on the painter first.
  if (l.headW > 0) {
    p.setFont(l.headFont);
    p.drawStaticText(QPointF(x, baseline - l.headFontAscent), l.head);
    x += l.headW;
  }
  if (l.bigW > 0) {
    p.setFont(l.bigFont);
    p.drawStaticText(QPointF(x, baseline - l.bigFontAscent), l.big);
    x += l.bigW;
  }
  if (l.tailW > 0) {
    x += 1;
    p.setFont(l.tailFont);
    p.drawStaticText(QPointF(x, baseline - 0.36 * _size - l.tailFontAscent),
                     l.tail);
  }
  p.restore();
}

bool QkPriceCell::event(QEvent* e) {
  // The no-price hint shows on a long press only, never on hover.
  if (e->type() == QEvent::ToolTip) return true;
  // A new parent may sit under another theme host.
  if (e->type() == QEvent::ParentChange) _themeKnown = false;
  return QWidget::event(e);
}

// The timer is made on the first press that needs it and restarted by later ones. The event is
// ignored in all cases, so a row or button around the cell still gets the press.
void QkPriceCell::mousePressEvent(QMouseEvent* e) {
  if (_state == QkPriceState::none && !_hint.isEmpty() && e->button() == Qt::LeftButton) {
    if (!_longPress) {
      _longPress = Clock::system().createTimer(this);
      connect(_longPress.get(), &Timer::timeout, this, [this] { showHint(); });
    }
    _longPress->start(kLongPress);
  }
  e->ignore();
}

void QkPriceCell::mouseReleaseEvent(QMouseEvent* e) {
  // Letting go before 500 ms means no hint.
  if (_longPress) _longPress->stop();
  e->ignore();
}

void QkPriceCell::showHint() {
  // Tested again because a price may have arrived, or the hint been cleared, while the press was
  // held.
  if (_state != QkPriceState::none || _hint.isEmpty()) return;
  QToolTip::showText(mapToGlobal(contentRect().center().toPoint()), _hint, this);
}

// ---- PriceCell ----

PriceCell::PriceCell(QWidget* parent) : QkPriceCell(parent), _tickFlash(this) {
  setObjectName(QStringLiteral("price-cell"));
  setShowFlat(true);
  setWeight(500);
  setSize(12);
}

// The clock may still hold this cell in its waiting list; the flash member leaves the running list
// by its own destructor.
PriceCell::~PriceCell() { QkTickFlashClock::instance().unschedule(this); }

bool PriceCell::animationsEnabled() const {
  return isVisible() && !QkStyleContext::qkReduceMotion(this);
}

// With a key, a change of key decides about the flash, not the text: the same price under key 8
// after key 7 flashes, while a new text under key 7 doesn't. Without a key, a change of text
// decides. Old values have to be compared before setPriceSilently() overwrites them.
void PriceCell::setQuote(const QString& text, QkTick tick, QkPriceState state,
                         std::optional<int64_t> flashKey) {
  const bool wasLive = this->state() == QkPriceState::live;
  const bool keyChanged = flashKey ? (flashKey != _flashKey) : (text != this->text());
  _flashKey = flashKey;
  // The drawing changes are gathered here and painted on the next frame.
  const bool geometry = text != this->text() || state != this->state();
  const bool any = geometry || tick != this->tick();
  setPriceSilently(text, tick, state);
  if (state != QkPriceState::live) {
    // Not live: no flash at all; a later live value starts afresh.
    _tickFlash.stop();
    _hadValue = false;
    setFlashValue(std::nullopt);
  } else {
    // Needs a live value before this one, so neither the first price nor the first after a break
    // flashes.
    if (wasLive && _hadValue && keyChanged && animationsEnabled()) _tickFlash.start();
    _hadValue = true;
  }
  // The layout hears of a new width at once; just the painting waits for the frame.
  if (geometry) noteGeometry();
  // The second test covers a flash that starts on a new key while text, tick and state stay the
  // same.
  if (any || _tickFlash.running()) QkTickFlashClock::instance().schedule(this);
}

// Works out the tint the next paint would show, from the two colours the last paint stored, and
// compares it with what is on screen. Here 0 stands for no tint.
void PriceCell::flashFrame() {
  if (_dirtySlot >= 0) return;  // repaints on this frame anyway
  const double v = _tickFlash.value();
  const QRgb next = (v > 0 && _flashFrom != _flashTo) ? qkMix(_flashFrom, _flashTo, v) : 0;
  if (next == _paintedFlash) return;
  // Steps of one level are not visible on a fading tint; the last step (the
  // flash gone) always paints.
  if (next != 0 && _paintedFlash != 0) {
    const int d = std::max({std::abs(qRed(next) - qRed(_paintedFlash)),
                            std::abs(qGreen(next) - qGreen(_paintedFlash)),
                            std::abs(qBlue(next) - qBlue(_paintedFlash))});
    // The comparison is with the last painted colour, not the last computed one, so small steps
    // add up: a first step of 1 is skipped, and the next one makes 2 and paints.
    if (d < kFlashStep) return;
  }
  update();
}

void PriceCell::hideEvent(QHideEvent* e) {
  // Animations stop where the cell is not shown.
  _tickFlash.stop();
  QkPriceCell::hideEvent(e);
}

void PriceCell::paintEvent(QPaintEvent* e) {
  // The flash value lives in the shared clock's entry; hand it to the drawing.
  if (state() == QkPriceState::live) setFlashValue(_tickFlash.value());
  QkPriceCell::paintEvent(e);
  // Remember what the flash looked like, to skip frames that change nothing.
  const QkColorTokens& t = tokens();
  const std::optional<QRgb> to = flashColor(t);
  _flashFrom = flashBase().value_or(t.surface);
  // Without a flash colour both ends become equal, which flashFrame() reads as nothing to fade.
  _flashTo = to.value_or(_flashFrom);
  const double v = _tickFlash.value();
  _paintedFlash = (flashShown() && v > 0 && to) ? qkMix(_flashFrom, *to, v) : 0;
}

// ---- PriceText ----

QkTextStyle PriceText::numberStyle(QkTextStyle style) {
  // Replaces the family of whatever style comes in, so callers can pass an ordinary text style.
  return QkText::withFamily(std::move(style), QkFonts::numberFace(QkText::numberFamily()));
}

PriceText::PriceText(const QString& text, const QkTextStyle& style, QWidget* parent)
    : QWidget(parent), _text(text), _style(numberStyle(style)) {
  setObjectName(QStringLiteral("price-text"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  qkOnThemeChange(this, [this] { update(); });
}

void PriceText::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  updateGeometry();
  update();
}

void PriceText::setStyle(const QkTextStyle& style) {
  _style = numberStyle(style);
  updateGeometry();
  update();
}

void PriceText::setTextAlign(std::optional<Qt::Alignment> align) {
  _align = align;
  update();
}

void PriceText::setSoftWrap(bool on) {
  _softWrap = on;
  QSizePolicy sp = sizePolicy();
  // The parent's layout asks heightForWidth() only when this flag is set, so it has to follow the
  // wrapping mode.
  sp.setHeightForWidth(on);
  setSizePolicy(sp);
  updateGeometry();
  update();
}

void PriceText::setColorRole(std::optional<QkColorRole> role) {
  _role = role;
  update();
}

void PriceText::setScaleDown(bool on) {
  _scaleDown = on;
  updateGeometry();
  update();
}

// Lays the text out just to count lines. The wrap mode and font must match those in paintEvent(),
// or the reserved height won't fit what is drawn. A width of 0 is raised to 1, and empty text
// still counts as one line.
int PriceText::lineCount(int width) const {
  if (!_softWrap) return 1;
  QTextLayout layout(_text, _style.font);
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  int n = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(1, width));
    ++n;
  }
  layout.endLayout();
  return std::max(1, n);
}

QSize PriceText::sizeHint() const {
  return {int(std::ceil(_style.width(_text))), int(std::ceil(_style.lineHeight()))};
}

QSize PriceText::minimumSizeHint() const {
  // Wrapped or scaled text can give up all its width, but keeps at least one line of height.
  if (_softWrap || _scaleDown) return {0, int(std::ceil(_style.lineHeight()))};
  return sizeHint();
}

int PriceText::heightForWidth(int w) const {
  // Rounds up after multiplying: three lines of 16.5 need 50, not 51.
  return int(std::ceil(lineCount(w) * _style.lineHeight()));
}

void PriceText::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QColor color = t.color(QkColorRole::textPrimary);
  // A role set on the widget wins over the style's own colour, which wins over the primary text
  // colour.
  if (_role) color = t.color(*_role);
  else if (_style.color) color = QColor::fromRgba(*_style.color);
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const Qt::Alignment h = _align.value_or(Qt::AlignLeft) & Qt::AlignHorizontal_Mask;
  if (!_softWrap) {
    const double w = _style.width(_text);
    if (_scaleDown && w > width() && w > 0) {
      // Text of 80 in a width of 60 gets 0.75, so a line height of 20 becomes 15 and is centred in
      // the widget. The shift comes before the scale so that it stays in widget units. Alignment
      // plays no part, as the text then fills the width.
      const double s = width() / w;
      p.translate(0, (height() - _style.lineHeight() * s) / 2);
      p.scale(s, s);
      _style.draw(p, 0, 0, _text, color);
      return;
    }
    _style.drawIn(p, QRectF(rect()), _text, color, h ? h : Qt::AlignLeft);
    return;
  }
  QTextLayout layout(_text, _style.font);
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  opt.setAlignment(h ? h : Qt::AlignLeft);
  layout.setTextOption(opt);
  layout.beginLayout();
  double y = 0;
  const double lh = _style.lineHeight();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width());
    const double lead = (lh - line.height()) / 2;
    line.setPosition(QPointF(0, y + lead));
    y += lh;
  }
  layout.endLayout();
  p.setPen(color);
  layout.draw(&p, QPointF(0, 0));
}

}  // namespace qk
