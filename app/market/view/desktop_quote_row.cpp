/*
 * Draws one symbol's row of the quote table and turns mouse input on it into the row's actions.
 * Prices come through a display-rate gate on the notifier: _onGate() works out the tick direction,
 * then _refreshPrices() hands texts and colours to the cells, or leaves that to the next paint
 * while the row is out of view. Changes of inputs, hover, language or theme go through
 * _refreshCells(), which sets visibility and base colours and ends in _refreshPrices(). The cells
 * are opaque children that fill in the row's colour themselves, so paintEvent() draws only what
 * lies around them, and the outline is a further child kept on top.
 */
#include "market/view/desktop_quote_row.h"
#include "market/view/fading_line.h"
#include "l10n/texts_at.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/clock.h"
#include "qk_ui/theme/qk_fonts.h"
#include "core/outside_text.h"
#include "core/after_first_price.h"
#include "l10n/app_localizations.h"
#include "market/quote_figures.h"
#include "market/view/market_icons.h"
#include "market/view/watchlist_parts.h"
#include "market/view/market_accessibility.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

constexpr double kLeft = 16;
constexpr double kRight = 10;
constexpr double kGap = 4;
// A press held longer than this is dropped by the press timer, so its release no longer counts as
// a click.
constexpr auto kClickWindow = std::chrono::milliseconds(350);
constexpr double kClickSlop = 6;
const QString kDash = QStringLiteral("\u2014");

// A null session counts as not connected.
bool connected(const SessionStatePtr& s) { return s && s->is(SessionState::Kind::connected); }

// The row's own text styles, made once per screen resolution (the point
// size follows it) rather than on every paint.
struct RowStyles {
  QkTextStyle name;
  QkTextStyle opens;
};

const RowStyles& rowStyles() {
  static std::optional<RowStyles> made;
  // A remake replaces the styles inside the same static object, so the returned reference keeps
  // its address while the contents change.
  static double madeAt = 0;
  const double pt = QkFonts::pointSizeFor(12);
  if (!made || madeAt != pt) {
    made = RowStyles{QkText::ui(12, {.weight = 600}), QkText::ui(11.5)};
    madeAt = pt;
  }
  return *made;
}

// Draws one line at the left of `box` given its measured width (drawIn would
// measure it again).
void drawMeasured(QPainter& p, const QkTextStyle& style, const QRectF& box, const QString& text, double width,
                  const QColor& color, Qt::Alignment align) {
  // With AlignRight the line ends at the box's right edge, otherwise it starts at the left. A box
  // from -50 to 0 and a width of 30 give x = -20.
  const double x = (align & Qt::AlignRight) ? box.right() - width : box.left();
  style.draw(p, x, box.top() + (box.height() - style.lineHeight()) / 2.0, text, color);
}

// The closed tag as it draws, one image per look (text, colours, size,
// pixel ratio) shared by every closed row: a page of closed markets draws
// one tag, not one per row.
const QImage& closedTagImage(QkTag* tag, qreal dpr) {
  static QHash<QString, QImage> made;
  // Everything that alters the tag's pixels has to be in the key, or a row would be handed an
  // image of another look.
  const QString key = tag->spec().text + QLatin1Char('/') + QString::number(tag->fillColor(), 16) +
                      QLatin1Char('/') + QString::number(tag->borderColor(), 16) + QLatin1Char('/') +
                      QString::number(tag->contentColor(), 16) + QLatin1Char('/') +
                      QString::number(tag->width()) + QLatin1Char('x') + QString::number(tag->height()) +
                      QLatin1Char('@') + QString::number(dpr);
  auto it = made.constFind(key);
  if (it != made.cend()) return *it;
  // The cache is emptied, not trimmed, once it holds 33 images; open rows simply render theirs
  // again. The returned reference points into the hash, so it must be used before the next call.
  if (made.size() > 32) made.clear();
  // The image is sized in device pixels: a tag of 60 x 18 at ratio 2 gets 120 x 36, and the ratio
  // set on it lets the tag draw in its own units.
  QImage image(tag->size() * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    // DrawChildren alone leaves out the window background, so what the tag does not paint stays
    // transparent over the row.
    tag->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  return *made.insert(key, image);
}

// The closed tag's size, measured once per text and resolution.
QSize closedTagSize(QkTag* tag) {
  static QHash<QString, QSize> made;
  // The 10.5 here has to match the text size the closed tag is built with in _refreshCells(), or a
  // change of resolution could leave an old size in use.
  const QString key = tag->spec().text + QLatin1Char('@') + QString::number(QkFonts::pointSizeFor(10.5));
  auto it = made.constFind(key);
  if (it == made.cend()) {
    if (made.size() > 32) made.clear();
    it = made.insert(key, tag->sizeHint());
  }
  return *it;
}

QkTextStyle figureStyle() {
  QkTextStyle s = QkText::num(11);
  s.letterSpacing = -0.11;
  return s;
}

// The row menu's outline and the focus ring: above the opaque cells, so
// neither is cut where the cells sit.
class RowOutline : public QWidget {
 public:
  explicit RowOutline(DesktopQuoteRow* row) : QWidget(row), _row(row) {
    setObjectName(QStringLiteral("row-outline"));
    // The outline covers the whole row, so without this it would take the clicks and hover meant
    // for the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QkColorTokens& t = QkStyleContext::qk(this);
    const QuoteRowInputs& in = _row->inputs();
    const QColor accent = t.color(QkColorRole::accentText);
    if (in.menuOpen) {
      p.setPen(QPen(accent, 1));
      p.setBrush(Qt::NoBrush);
      // A 1 px pen is centred on its path; moving in by half a pixel puts the line on whole pixels
      // inside the widget.
      p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (in.focusHighlight && in.selected) QkFocusRing::paintRing(p, QRectF(rect()), 0, -2, accent);
  }

 private:
  DesktopQuoteRow* _row;
};

}  // namespace

// Decides whether setInputs() does anything at all, so a field left out here can change without
// the row noticing. Two sessions are equal when kind and account match, even as separate objects;
// if either is null, both must be. Of the brief only name and digits count.
bool QuoteRowInputs::operator==(const QuoteRowInputs& o) const {
  const bool sameSession = (session && o.session) ? session->kind() == o.session->kind() &&
                                                        session->accountId() == o.session->accountId()
                                                  : session == o.session;
  return brief.name() == o.brief.name() && brief.digits() == o.brief.digits() && notifier == o.notifier &&
         delayed == o.delayed && closedText == o.closedText && sameSession && columns == o.columns &&
         favourite == o.favourite && canToggleFavourite == o.canToggleFavourite && rowHeight == o.rowHeight &&
         selected == o.selected && focusHighlight == o.focusHighlight && menuOpen == o.menuOpen &&
         lifted == o.lifted;
}

// The checks run from the strongest reason down: no quote, then no connection or a cached quote,
// then an old or delayed one. A quote that is both cached and stale therefore reads as
// reconnecting, not stale.
QkPriceState quotePriceState(const QuotePtr& quote, const SessionState* session, bool delayed) {
  if (!quote) return QkPriceState::none;
  if (!session || !session->is(SessionState::Kind::connected) || quote->cached) return QkPriceState::reconnecting;
  if (quote->stale || delayed) return QkPriceState::stale;
  return QkPriceState::live;
}

// Only the bid decides. From 108500 to 108512 the tick turns up, and a following quote with the
// same bid leaves it up. A cached previous quote gives no direction, so the first fresh price
// after it keeps the current tick.
QkTick nextTickDirection(QkTick current, const QuotePtr& previous, const QuotePtr& next) {
  if (!previous || previous->cached || !next) return current;
  if (next->bid == previous->bid) return current;
  return next->bid > previous->bid ? QkTick::up : QkTick::down;
}

// ---- figure cell ----

QuoteFigureCell::QuoteFigureCell(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Filled with the row's colour: a new figure repaints the cell alone.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void QuoteFigureCell::set(QStringList lines, const QkTextStyle& style, QRgb color) {
  // Figures and the stale tag exclude each other: paintEvent() draws the tag whenever it exists,
  // so it has to go before the lines can show.
  if (_stale) {
    delete _stale;
    _stale = nullptr;
  }
  // Comparing size and font is enough for the style, since _refreshPrices() gives each cell the
  // same style every time. Equal input costs no repaint.
  if (lines == _lines && color == _color && style.size == _style.size && style.font == _style.font) return;
  _lines = std::move(lines);
  _style = style;
  _color = color;
  _measuredValid = false;
  update();
}

void QuoteFigureCell::setStale(const QString& text) {
  // With the lines emptied, the next set() with text differs from what is stored and so repaints
  // over the tag.
  _lines.clear();
  _measuredValid = false;
  if (!_stale) {
    // Drawn by this cell, scaled down when wider than the column (never
    // shown as a widget of its own).
    _stale = new QkTag({.text = text, .icon = market_icons::warning, .tone = QkTagTone::warning, .height = 18,
                        .textSize = 10.5},
                       this);
    _stale->setObjectName(QStringLiteral("stale-tag"));
    _stale->hide();
    _stale->resize(_stale->sizeHint());
  }
  update();
}

void QuoteFigureCell::resizeEvent(QResizeEvent*) {}

void QuoteFigureCell::setBase(QRgb base) {
  if (base == _base) return;
  _base = base;
  update();
}

void QuoteFigureCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The cell is marked opaque, so Qt clears nothing beneath it; the whole rectangle must be filled
  // before any early return.
  p.fillRect(rect(), QColor::fromRgba(_base));
  if (_stale) {
    const QSize s = _stale->size();
    // A tag 60 wide in a cell of 48 is scaled by 0.8 and fills the width exactly; a narrower tag
    // keeps its size and sits at the right edge.
    const double scale = s.width() > width() ? double(width()) / s.width() : 1.0;
    p.translate(width() - s.width() * scale, (height() - s.height() * scale) / 2.0);
    p.scale(scale, scale);
    _stale->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return;
  }
  if (_lines.isEmpty()) return;
  // Measured once per text and number font, not on every paint.
  const QString family = QkText::numberFamily();
  // The number font can change while the text stays the same, so its family and height are checked
  // too, and the style is resolved again along with the widths.
  if (!_measuredValid || _measuredFamily != family || _measuredHeight != QkText::numberHeight()) {
    _paintStyle = QkText::current(_style);
    _widths.clear();
    for (const QString& l : _lines) _widths.push_back(_paintStyle.width(l));
    _measuredFamily = family;
    _measuredHeight = QkText::numberHeight();
    _measuredValid = true;
  }
  const QkTextStyle& style = _paintStyle;
  const double lh = style.lineHeight();
  double widest = 0;
  for (double w : _widths) widest = std::max(widest, w);
  // Scaled down, never up, when wider than the cell.
  const double scale = widest > width() && widest > 0 ? width() / widest : 1.0;
  // The origin moves to the middle of the right edge, so scaling keeps the figures against that
  // edge. Lines are then placed at negative x: two lines of height 11 start at -11 and 0, centred
  // on the cell.
  p.translate(width(), height() / 2.0);
  p.scale(scale, scale);
  const double total = lh * _lines.size();
  double top = -total / 2;
  for (int i = 0; i < _lines.size(); ++i) {
    drawMeasured(p, style, QRectF(-widest, top, widest, lh), _lines[i], _widths[size_t(i)], QColor::fromRgba(_color),
                 Qt::AlignRight);
    top += lh;
  }
}

// ---- row ----

DesktopQuoteRow::DesktopQuoteRow(QuoteRowInputs inputs, QuoteRowActions actions, Clock& clock, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _actions(std::move(actions)), _clock(clock) {
  setObjectName(symbol());
  installMarketAccessibility();
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  _pressTimer = _clock.createTimer(this);
  // _endPress() also stops the timer, so one press gives at most one timeout.
  connect(_pressTimer.get(), &Timer::timeout, this, [this] { _endPress(); });
  auto makeCell = [this](const char* key) {
    auto* c = new PriceCell(this);
    c->setObjectName(QString::fromLatin1(key));
    c->setSize(12);
    c->setWeight(500);
    c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c->setScaleDown(true);
    // The cell fills itself with the row's colour, so a change repaints the cell alone.
    c->setOpaqueBase(true);
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    return c;
  };
  _bid = makeCell("bid-cell");
  _bid->setArrow(true);
  _ask = makeCell("ask-cell");
  _day = new QuoteFigureCell(this);
  _spread = new QuoteFigureCell(this);
  _highLow = new QuoteFigureCell(this);
  _highLow->setObjectName(QStringLiteral("mw-hl:") + symbol());
  _time = new QuoteFigureCell(this);
  // The order matters: _refreshCells() uses every cell made above and reads the shown quote, so
  // the cells and the gate must exist first.
  _openGate();
  _refreshCells();
  _syncOutline();
  // The cells hold the row's colours: a theme change hands them the new ones.
  qkOnThemeChange(this, [this] {
    _refreshCells();
    update();
  });
}

DesktopQuoteRow::~DesktopQuoteRow() {
  _endPress();
  if (_gate) _gate->dispose();
}

// Replaces the gate for the current notifier. The old one is disposed before it is destroyed and
// its last quote forgotten, so a new symbol's price is not compared with the previous symbol's.
// Without a notifier _gate stays null, which callers have to allow for.
void DesktopQuoteRow::_openGate() {
  if (_gate) _gate->dispose();
  _gate.reset();
  _lastShown.reset();
  if (!_in.notifier) return;
  _gate = std::make_unique<DisplayRateGate<QuotePtr>>(_in.notifier, &DisplayRateScope::of(parentWidget()),
                                                      &quoteShownAtOnce, _clock, QStringLiteral("quote-row"));
  connect(_gate.get(), &DisplayRateGateBase::painted, this, [this] { _onGate(); });
  // Starting from the gate's present value gives the first later quote something to be compared
  // with.
  _lastShown = _gate->value();
}

void DesktopQuoteRow::setInputs(QuoteRowInputs inputs) {
  if (inputs == _in) return;
  // These three comparisons need the old inputs, so they come before the move into _in.
  const bool wasConnected = connected(_in.session);
  const bool newNotifier = inputs.notifier != _in.notifier;
  const bool relayout = !(inputs.columns == _in.columns) || inputs.closedText != _in.closedText;
  _in = std::move(inputs);
  if (newNotifier) _openGate();
  // Runs only on the change from not connected to connected, not on each update while connected.
  if (!wasConnected && connected(_in.session) && _gate) _gate->reopen();
  if (relayout) _layoutCells();
  _refreshCells();
  _syncOutline();
  update();
}

void DesktopQuoteRow::rebind(QuoteRowInputs inputs, QuoteRowActions actions) {
  // A press begun on the old symbol must not end as a click on the new one.
  _endPress();
  _actions = std::move(actions);
  _tick = QkTick::unchanged;
  _hover = false;
  // Not live for a moment: the cells start afresh, without a flash.
  for (PriceCell* c : {_bid, _ask}) c->setQuote(kDash, QkTick::unchanged, QkPriceState::none, std::nullopt);
  // Worked out before setInputs(), which overwrites the old name and takes over the new inputs.
  const bool renamed = inputs.brief.name() != _in.brief.name();
  setInputs(std::move(inputs));
  if (renamed) {
    setObjectName(symbol());
    _highLow->setObjectName(QStringLiteral("mw-hl:") + symbol());
    _labelStale = true;
  }
}

void DesktopQuoteRow::_onGate() {
  const QuotePtr previous = _lastShown;
  const QuotePtr next = _gate->value();
  _lastShown = next;
  // The direction is kept up to date even when drawing is put off, so a row scrolled back into
  // view shows the tick of its latest move.
  _tick = nextTickDirection(_tick, previous, next);
  // A row scrolled out of view draws its new prices once it is painted again.
  if (!_onScreen()) {
    _pricesDirty = true;
    return;
  }
  _refreshPrices();
}

QkPriceState DesktopQuoteRow::priceState() const {
  return quotePriceState(shownQuote(), _in.session.get(), _in.delayed);
}

QuoteFigureCell* DesktopQuoteRow::figureCell(MwColumn column) const {
  switch (column) {
    case MwColumn::day: return _day;
    case MwColumn::spread: return _spread;
    case MwColumn::highLow: return _highLow;
    case MwColumn::time: return _time;
  }
  return nullptr;
}

// The stale tag lives in the day cell, so there is none while the Day % column is not chosen.
QkTag* DesktopQuoteRow::staleTag() const { return _day->staleTag(); }

void DesktopQuoteRow::_refreshCells() {
  // Everything that does not come with a price: texts, colours, visibility.
  const AppLocalizations& l = textsAt(this);
  const int digits = int(_in.brief.digits());
  const bool closed = _in.closedText.has_value();
  const QRgb bg = backgroundColor();
  for (PriceCell* c : {_bid, _ask}) {
    c->setVisible(!closed);
    c->setDigits(digits);
    c->setNoPriceHint(l.mwNoPrice());
    c->setBaseColor(bg);
  }
  for (MwColumn m : {MwColumn::day, MwColumn::spread, MwColumn::highLow, MwColumn::time}) {
    // A closed row hides every figure cell, whichever columns are chosen, which leaves the space
    // for the opening time and tag.
    figureCell(m)->setVisible(!closed && _in.columns.chosen.count(m));
    figureCell(m)->setBase(bg);
  }
  if (closed && !_closedTag) {
    _closedTag = new QkTag({.text = l.mwClosedTag(), .icon = market_icons::clock, .tone = QkTagTone::neutral,
                            .height = 18, .textSize = 10.5},
                           this);
    _closedTag->setObjectName(QStringLiteral("closed-tag"));
    _closedTag->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Drawn by the row from the shared image; never shown as a widget.
    _closedTag->hide();
    // A new child is stacked above its siblings, so the outline has to be raised again.
    if (_outline) _outline->raise();
    // _layoutCells() skips a missing tag, so the tag gets its place only by a layout after it is
    // made.
    _layoutCells();
  } else if (!closed && _closedTag) {
    delete _closedTag;
    _closedTag = nullptr;
  }
  _refreshPrices();
}

void DesktopQuoteRow::_refreshPrices() {
  _pricesDirty = false;
  // The price path: only the cells a quote changes, each repainting itself.
  const QuotePtr q = shownQuote();
  const QkPriceState state = priceState();
  // Reported once per row object: rebind() does not clear the flag, so a row reused for another
  // symbol does not report again.
  if (state == QkPriceState::live && !_pricePainted) {
    _pricePainted = true;
    AfterFirstPrice::instance().pricePainted();
  }
  const int digits = int(_in.brief.digits());
  const bool closed = _in.closedText.has_value();
  if (!closed) {
    _bid->setQuote(q ? formatScaledPriceGrouped(q->bid, digits) : kDash, _tick, state,
                   q ? std::optional<int64_t>(q->bid) : std::nullopt);
    _ask->setQuote(q ? formatScaledPriceGrouped(q->ask, digits) : kDash, _tick, state,
                   q ? std::optional<int64_t>(q->ask) : std::nullopt);
  }
  const MwColumns& chosen = _in.columns.chosen;
  const QkColorTokens& t = _tokens();
  const bool live = state == QkPriceState::live;
  const QRgb primary = t.role(QkColorRole::textPrimary);
  const QRgb secondary = t.role(QkColorRole::textSecondary);
  if (!closed && chosen.count(MwColumn::day)) {
    // A stale quote gives up its day change to the warning tag; the other cells go on showing
    // their figures.
    if (state == QkPriceState::stale) {
      _day->setStale(textsAt(this).mwStale());
    } else if (!q) {
      _day->set({kDash}, QkText::num(11), secondary);
    } else {
      const auto text = formatSignedDayChange(q->bid, q->dayOpen);
      QRgb color = secondary;
      if (live) {
        const auto change = dailyChangePercentScaled(q->bid, q->dayOpen);
        // Buy and sell colours appear only for a live price with a real change. Zero or an unknown
        // change stays in the primary colour, and a price that is not live in the secondary one.
        color = !change || *change == 0 ? primary
                                        : (*change < 0 ? t.role(QkColorRole::sell) : t.role(QkColorRole::buy));
      }
      // An en dash means there is a quote but no day change to show; the longer kDash means there
      // is no quote.
      _day->set({text.value_or(QStringLiteral("\u2013"))}, QkText::num(11), color);
    }
  }
  // Prices are whole numbers scaled by the symbol's digits, so the difference is already in
  // points: 1.08500 and 1.08512 at 5 digits are 108500 and 108512, a spread of 12.
  if (!closed && chosen.count(MwColumn::spread))
    _spread->set({q ? QString::number(q->ask - q->bid) : kDash}, figureStyle(), live ? primary : secondary);
  if (!closed && chosen.count(MwColumn::highLow)) {
    // Both ends must be present, the low at least 1 and the high not below it; a low of 0, for
    // instance, shows the dash instead of a range.
    if (q && q->dayHigh && q->dayLow && *q->dayLow >= 1 && *q->dayHigh >= *q->dayLow)
      _highLow->set({formatScaledPriceGrouped(*q->dayHigh, digits), formatScaledPriceGrouped(*q->dayLow, digits)},
                    QkText::num(10, {.height = 1.1}), secondary);
    else
      _highLow->set({kDash}, QkText::num(10, {.height = 1.1}), secondary);
  }
  if (!closed && chosen.count(MwColumn::time))
    _time->set({q ? formatQuoteTime(textsAt(this), q->tsUs, _clock.nowUs(), true) : kDash},
               figureStyle(), secondary);
  // The spoken label is worked out only while assistive technology listens.
  _labelStale = true;
  if (QAccessible::isActive()) _syncLabel();
}

// Bid and ask share equally what the fixed columns leave. With a width of 400, a symbol column of
// 60 and two columns of 50, left is 80 and optional 108, so 198 remain: the bid takes 80 to 179,
// the ask 183 to 282, and the columns end at 390, the right margin. When too little room is left
// the prices shrink to zero, never below.
void DesktopQuoteRow::_layoutCells() {
  const double h = height();
  const DesktopQuoteColumns& c = _in.columns;
  const auto cols = c.order();
  double optional = 0;
  for (MwColumn m : cols) optional += c.widthOf(m) + kGap;
  const double left = kLeft + c.symbolWidth + kGap;
  const double shared = std::max(0.0, width() - kRight - left - kGap - optional);
  const double price = shared / 2;
  // Cells stop above the row's bottom border.
  _bid->setGeometry(QRectF(left, 0, price, h - 1).toRect());
  _ask->setGeometry(QRectF(left + price + kGap, 0, price, h - 1).toRect());
  double x = left + price + kGap + price;
  for (MwColumn m : cols) {
    x += kGap;
    figureCell(m)->setGeometry(QRectF(x, 0, c.widthOf(m), h - 1).toAlignedRect());
    x += c.widthOf(m);
  }
  if (_closedTag) {
    const QSize s = closedTagSize(_closedTag);
    _closedTag->setGeometry(int(width() - kRight - s.width()), int((h - s.height()) / 2), s.width(), s.height());
  }
}

void DesktopQuoteRow::resizeEvent(QResizeEvent*) {
  _layoutCells();
  if (_outline) _outline->setGeometry(rect());
}

// The first match wins: a dragged row ignores selection and hover, and a selected row does not
// change under the pointer.
QRgb DesktopQuoteRow::backgroundColor() const {
  const QkColorTokens& t = _tokens();
  if (_in.lifted) return t.role(QkColorRole::overlay);
  if (_in.selected) return t.selectedRow();
  if (_hover) return t.role(QkColorRole::surfaceRaised);
  return t.role(QkColorRole::surface);
}

bool DesktopQuoteRow::starShown() const { return _in.favourite || (_hover && _in.canToggleFavourite); }

// Ends at x = 14, before the name starts at kLeft, and spans the full height so that the target is
// larger than the 8 px star drawn in it.
QRectF DesktopQuoteRow::starBox() const { return QRectF(2, 0, 12, height()); }

// Closed comes first, then a missing quote, so the price state is asked only when there are prices
// to speak. A reconnecting row reads like a live one with a note added that it is not live.
QString DesktopQuoteRow::semanticLabel() const {
  const AppLocalizations& l = textsAt(this);
  const QString name = neutralisedBidi(symbol());
  if (_in.closedText) return l.mwRowClosed(name, *_in.closedText);
  const QuotePtr q = shownQuote();
  if (!q) return l.mwRowNoPrice(name);
  const int digits = int(_in.brief.digits());
  const QString bid = formatScaledPriceGrouped(q->bid, digits);
  const QString ask = formatScaledPriceGrouped(q->ask, digits);
  switch (priceState()) {
    case QkPriceState::stale: return l.mwRowStale(name, bid, ask, formatLocalTime(q->tsUs));
    case QkPriceState::reconnecting:
      return l.mwRowLive(name, bid, ask, formatSpreadPoints(q->bid, q->ask)) + l.mwNotLive();
    default: return l.mwRowLive(name, bid, ask, formatSpreadPoints(q->bid, q->ask));
  }
}

const QkColorTokens& DesktopQuoteRow::_tokens() const {
  // The theme host is found once: the lookup walks every parent.
  if (!_host) _host = QkThemeHost::nearest(this);
  return _host ? _host->theme().tokens : QkStyleContext::qk(this);
}

bool DesktopQuoteRow::_onScreen() const {
  const QWidget* body = parentWidget();
  const QWidget* viewport = body ? body->parentWidget() : nullptr;
  // Expects the row inside a body, inside a viewport, inside a further widget. With fewer parents
  // the row counts as visible, so its prices are never held back.
  if (!viewport || !qobject_cast<const QWidget*>(viewport->parentWidget())) return true;
  // The body's y turns negative as it scrolls: a row at 600 in a body at -620 has its top at -20,
  // and with a height of 24 its last 4 px still show.
  const int top = y() + body->y();
  return top + height() > 0 && top < viewport->height();
}

void DesktopQuoteRow::paintEvent(QPaintEvent* e) {
  // Catches up on quotes that _onGate() put off while the row was out of view.
  if (_pricesDirty) {
    _pricesDirty = false;
    _refreshPrices();
  }
  QPainter p(this);
  const QkColorTokens& t = _tokens();
  const QRectF r = rect();
  p.setClipRegion(e->region());
  if (_in.lifted) {
    // The row is marked opaque, so the corners outside the rounded shape must be filled as well.
    p.fillRect(r, t.color(QkColorRole::surface));
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, QColor::fromRgba(backgroundColor()));
    p.setPen(t.color(QkColorRole::borderStrong));
    p.drawPath(path);
    p.setRenderHint(QPainter::Antialiasing, false);
  } else {
    p.fillRect(r, QColor::fromRgba(backgroundColor()));
    QColor border = t.color(QkColorRole::divider);
    border.setAlphaF(border.alphaF() * 0.55);
    // This line is the row's last pixel row, which the cells leave free by stopping at h - 1.
    p.fillRect(QRectF(0, r.height() - 1, r.width(), 1), border);
  }
  // Symbol name, fading out at its column's end when longer (the column
  // has a widest size, so one long name never pushes the prices out of
  // view); measured once per name and style.
  const RowStyles& styles = rowStyles();
  const QkTextStyle& sym = styles.name;
  const QString name = neutralisedBidi(symbol());
  // The font is compared as well as the address, because rowStyles() remakes its styles in place.
  // A new name or font also drops the measured opening text.
  if (name != _paintedName || &sym != _paintedStyles || sym.font != _paintedFont) {
    _paintedName = name;
    _paintedStyles = &sym;
    _paintedFont = sym.font;
    _nameWidth = sym.width(name);
    _opensText.reset();
  }
  drawFadingLine(p, sym, QRectF(kLeft, 0, _in.columns.symbolWidth, r.height()), name, _nameWidth,
                 t.color(QkColorRole::textPrimary));
  if (_in.closedText) {
    const AppLocalizations& l = textsAt(this);
    const double tagW = _closedTag ? _closedTag->width() : 0;
    const double left = kLeft + _in.columns.symbolWidth + kGap;
    // The text may run from the symbol column to 8 px before the tag: with a width of 400, a
    // symbol column of 60 and a tag of 70, that is 232 px from x = 80.
    const QRectF area(left, 0, std::max(0.0, r.width() - kRight - tagW - 8 - left), r.height());
    const QkTextStyle& opens = styles.opens;
    const QString text = l.mwOpensAt(*_in.closedText);
    if (!_opensText || *_opensText != text) {
      _opensText = text;
      _opensWidth = opens.width(text);
    }
    const double tw = _opensWidth;
    if (_closedTag) {
      const QRect g = _closedTag->geometry();
      p.drawImage(g.topLeft(), closedTagImage(_closedTag, devicePixelRatioF()));
    }
    // Fades out at the right edge when too long.
    drawFadingLine(p, opens, area, text, tw, t.color(QkColorRole::textSecondary), true);
  }
  if (starShown()) {
    const QRectF box = starBox();
    const QRectF star(box.center().x() - 4, box.center().y() - 4, 8, 8);
    WatchlistStar::paint(p, star, _in.favourite,
                         _in.favourite ? t.color(QkColorRole::accentText) : t.color(QkColorRole::textSecondary));
  }
  if (_in.selected && !_in.lifted) p.fillRect(QRectF(0, 0, 2, r.height()), t.color(QkColorRole::accentText));
}

void DesktopQuoteRow::_syncOutline() {
  const bool shown = !_in.lifted && (_in.menuOpen || (_in.focusHighlight && _in.selected));
  if (!shown) {
    // The outline exists only while it is needed, so most rows carry no extra child widget.
    delete _outline;
    _outline = nullptr;
    return;
  }
  if (!_outline) _outline = new RowOutline(this);
  _outline->setGeometry(rect());
  _outline->raise();
  _outline->show();
  _outline->update();
}

void DesktopQuoteRow::_endPress() {
  _pressAt.reset();
  if (_pressTimer) _pressTimer->stop();
}

void DesktopQuoteRow::mousePressEvent(QMouseEvent* e) {
  // Any new press cancels the one before, so pressing a second button while the left one is held
  // leaves no click behind.
  _endPress();
  _pressOnStar = false;
  if (e->buttons() == Qt::RightButton && e->button() == Qt::RightButton) {
    if (_actions.secondary) _actions.secondary(e->globalPosition().toPoint());
    e->accept();
    return;
  }
  if (e->button() != Qt::LeftButton || e->buttons() != Qt::LeftButton) return;
  // The star acts on the press itself and returns before _pressAt is set, so the release neither
  // selects nor taps the row.
  if (starBox().contains(e->position()) && _in.canToggleFavourite && _actions.toggleFavourite) {
    _pressOnStar = true;
    _actions.toggleFavourite();
    e->accept();
    return;
  }
  _pressAt = e->position();
  _pressTimer->start(kClickWindow);
  if (_actions.focusList) _actions.focusList();
  e->accept();
}

void DesktopQuoteRow::mouseReleaseEvent(QMouseEvent* e) {
  // Empty when the press timed out, began on the star or was cancelled by another button.
  if (!_pressAt) return;
  const QPointF from = *_pressAt;
  _endPress();
  const QPointF d = e->position() - from;
  // The straight distance counts: a move of 4 by 4 is about 5.7 and still a click, 5 by 4 is about
  // 6.4 and is not.
  if (std::hypot(d.x(), d.y()) > kClickSlop) return;
  // Taken before select(), whose handler may destroy the row; _actions is read again only while
  // the token still holds.
  const QkLifeToken life = _life.token();
  if (_actions.select) _actions.select();
  if (life && _actions.tap) _actions.tap();
}

// Qt sends this in place of the second press, and the base handler is not called, so _pressAt
// stays empty and the second release does not select or tap again. _pressOnStar still tells of the
// first press, so two quick clicks that began on the star do not count as a double tap.
void DesktopQuoteRow::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || _pressOnStar) return;
  if (starBox().contains(e->position())) return;
  if (_actions.doubleTap) _actions.doubleTap();
}

void DesktopQuoteRow::enterEvent(QEnterEvent*) {
  _hover = true;
  // Repainting the row alone would leave the opaque cells in the old colour; this hands them the
  // hover background.
  _refreshCells();
  update();
}

void DesktopQuoteRow::_syncLabel() {
  // Several price changes between two calls cost one label, built from the latest state.
  if (!_labelStale) return;
  _labelStale = false;
  setAccessibleName(semanticLabel());
}

void DesktopQuoteRow::leaveEvent(QEvent*) {
  _hover = false;
  _refreshCells();
  update();
}

void DesktopQuoteRow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) {
    // The tag's text is fixed when it is made, so it is removed here and _refreshCells() builds it
    // again in the new language if the row is closed.
    delete _closedTag;
    _closedTag = nullptr;
    _refreshCells();
    update();
  }
  QWidget::changeEvent(e);
}

}  // namespace qk
