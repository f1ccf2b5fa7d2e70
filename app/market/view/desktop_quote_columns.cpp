/*
 * Works out the column widths of a quote list and runs the header drawn with them.
 * DesktopQuoteColumns::measure derives the widths from titles, prices and fonts; SymbolColumnWidth
 * finds the symbol column's width for long lists in slices, with start measuring the likeliest
 * names and repeated step calls the remainder. The header takes the result through its inputs, and
 * heads() turns it into boxes that painting, clicks and tooltips share, so they agree on where a
 * head lies. Swapping and picking columns go out through callbacks.
 */
#include "market/view/desktop_quote_columns.h"
#include "l10n/texts_at.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QSet>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

#include "l10n/app_localizations.h"
#include "market/view/market_icons.h"
#include "market/view/market_accessibility.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr double kLeft = 16;
constexpr double kRight = 10;
constexpr double kGap = 4;
// Room for the swap icon beside a title: 11 px of icon and the 3 px gap used in paintEvent.
constexpr double kSwapRoom = 14;
constexpr auto kTipDelay = std::chrono::milliseconds(500);

QkTextStyle headStyle() { return QkText::ui(11, {.weight = 500}); }

// A NaN width equals nothing, so columns holding one differ even from themselves.
bool sameWidth(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

}  // namespace

QuoteColumnTitles QuoteColumnTitles::of(const AppLocalizations& l) {
  return {l.mwColSymbol(), l.mwColBid(), l.mwColAsk(), l.mwColDay(), l.mwColSpread(), l.mwColHighLow(),
          l.mwColTime()};
}

QString QuoteColumnTitles::of(MwColumn column) const {
  switch (column) {
    case MwColumn::day: return day;
    case MwColumn::spread: return spread;
    case MwColumn::highLow: return highLow;
    case MwColumn::time: return time;
  }
  return {};
}

QkTextStyle DesktopQuoteColumns::symbolStyle() { return QkText::ui(12, {.weight = 600}); }

// Adds 2 px of slack, keeps the result between 60 and kMaxSymbolWidth and rounds up to a whole
// pixel: a widest name of 10 px gives 60.
double DesktopQuoteColumns::symbolWidthFor(double widestName) {
  return std::ceil(std::clamp(widestName + 2, 60.0, kMaxSymbolWidth));
}

// Widths come from strings of zeros as long as the longest price, not from the prices themselves.
// A caller that already knows the symbol width passes it in; it is taken as is, and the loop
// measuring the names is skipped.
DesktopQuoteColumns DesktopQuoteColumns::measure(const QuoteColumnTitles& titles, const MwColumns& chosen,
                                                 const std::vector<v0::SymbolBrief>& rows, int widestPrice,
                                                 std::optional<double> symbolWidth) {
  int n = widestPrice;
  // The least length a price of the row needs: with 5 digits, one leading figure, the point and 5
  // decimals make 7 characters.
  for (const auto& r : rows) n = std::max(n, r.digits() == 0 ? 1 : int(r.digits()) + 2);
  const QkTextStyle small = QkText::num(12, {.weight = 500});
  const QkTextStyle big = QkText::num(14.64, {.weight = 700});
  DesktopQuoteColumns c;
  c.chosen = chosen;
  // The last two characters are measured in the large font and those before them in the small one:
  // n = 7 gives five small zeros and two large. With n of 2 or less the small part is empty.
  const double head = n > 2 ? small.width(QString(n - 2, QLatin1Char('0'))) : 0;
  c.priceWidth = std::ceil(head + big.width(QStringLiteral("00")) + 16);
  if (symbolWidth) {
    c.symbolWidth = *symbolWidth;
  } else {
    const QFontMetricsF symbol(symbolStyle().font);
    double widest = 0;
    for (const auto& r : rows) widest = std::max(widest, symbol.horizontalAdvance(QString::fromStdString(r.name())));
    c.symbolWidth = symbolWidthFor(widest);
  }
  const QkTextStyle header = headStyle();
  // The same test as swappable(): the icon needs room just when one of the two columns stands in
  // for the other.
  const bool oneOfTwo = chosen.count(MwColumn::day) != chosen.count(MwColumn::spread);
  const double room = oneOfTwo ? kSwapRoom : 0;
  c.dayWidth = std::ceil(std::max(52.0, header.width(titles.day) + room));
  c.spreadWidth = std::ceil(std::max(40.0, header.width(titles.spread) + room));
  const QkTextStyle hl = QkText::num(10, {.height = 1.1});
  // widestPrice may be negative, and max keeps the string length at 0 or more.
  c.highLowWidth = std::ceil(std::max(hl.width(QString(std::max(n, 0), QLatin1Char('0'))), header.width(titles.highLow)));
  c.timeWidth = std::ceil(std::max(62.0, header.width(titles.time)));
  return c;
}

QString SymbolColumnWidth::currentFontKey() { return DesktopQuoteColumns::symbolStyle().font.key(); }

// Begins a new list: estimates the width of the names cheaply, measures the likeliest ones at once
// and leaves the others in _order for step. Null rows count as an empty list. The measured widths
// in _known outlast the call, so names seen earlier in the same font cost a lookup.
void SymbolColumnWidth::start(Rows rows) {
  const QString key = currentFontKey();
  // Cached widths hold for one font, so a change of font empties both caches.
  if (key != _fontKey) {
    _known.clear();
    _advance.clear();
    _fontKey = key;
  }
  _rows = rows ? std::move(rows) : std::make_shared<const std::vector<v0::SymbolBrief>>();
  // Starting from 0 lets the column get narrower when the new list has shorter names.
  _widest = 0;
  _next = 0;
  const auto& list = *_rows;
  const QFontMetricsF fm(DesktopQuoteColumns::symbolStyle().font);
  // The estimate: each character's own width, summed (kerning and shaping
  // move the real width a little either way).
  const auto advance = [&](char32_t c) {
    auto it = _advance.constFind(c);
    if (it == _advance.cend()) it = _advance.insert(c, fm.horizontalAdvance(QString::fromUcs4(&c, 1)));
    return *it;
  };
  // A flat table for ASCII saves a cache lookup per character in the loop over the names.
  std::array<double, 128> ascii;
  for (int c = 0; c < 128; ++c) ascii[size_t(c)] = advance(char32_t(c));
  std::vector<double> estimate(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    double sum = 0;
    bool plain = true;
    for (char c : list[i].name()) {
      // char may be signed, so the cast is needed to recognise bytes of a multi-byte UTF-8
      // character. Such a name is summed again from 0 by code point, as its single bytes have no
      // width of their own.
      if (static_cast<unsigned char>(c) >= 0x80) {
        plain = false;
        break;
      }
      sum += ascii[size_t(c)];
    }
    if (!plain) {
      sum = 0;
      for (char32_t c : QString::fromStdString(list[i].name()).toUcs4()) sum += advance(c);
    }
    estimate[i] = sum;
  }
  _order.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i) _order[i] = uint32_t(i);
  // The likeliest widest names first; the rest keep the list's order.
  constexpr size_t kFirst = 128;
  const size_t head = std::min(kFirst, _order.size());
  std::partial_sort(_order.begin(), _order.begin() + qsizetype(head), _order.end(), [&](uint32_t a, uint32_t b) {
    // Equal estimates fall back to the index, which makes the choice of names repeatable.
    return estimate[a] != estimate[b] ? estimate[a] > estimate[b] : a < b;
  });
  // The first rows, on screen at once, are measured with the widest ones.
  constexpr uint32_t kTop = 48;
  std::vector<uint32_t> first(_order.begin(), _order.begin() + qsizetype(head));
  // Adds just the rows not chosen yet, so first holds no duplicates and at most 128 + 48 = 176
  // entries; the linear search stays short.
  for (uint32_t i = 0; i < std::min<uint32_t>(kTop, uint32_t(list.size())); ++i)
    if (std::find(first.begin(), first.end(), i) == first.end()) first.push_back(i);
  for (uint32_t i : first) _widest = std::max(_widest, _measured(list[i].name()));
  // Measured already, so later steps skip them.
  QSet<uint32_t> done(first.begin(), first.end());
  std::vector<uint32_t> rest;
  // Cannot go below zero, because first holds distinct indices of this list.
  rest.reserve(list.size() - first.size());
  // Starts behind the head, whose entries are in first already. A list of up to 128 names leaves
  // nothing for step.
  for (size_t k = head; k < _order.size(); ++k)
    if (!done.contains(_order[k])) rest.push_back(_order[k]);
  _order = std::move(rest);
}

// Measures further names until the time is used up and tells whether the column became wider.
// False does not mean the work is finished: a slice that found no wider name returns it too.
bool SymbolColumnWidth::step(std::chrono::microseconds budget) {
  if (!_rows) return false;
  const double before = _widest;
  QElapsedTimer clock;
  clock.start();
  // Microseconds to nanoseconds, the unit of nsecsElapsed.
  const int64_t limit = budget.count() * 1000;
  const auto& list = *_rows;
  while (_next < _order.size()) {
    _widest = std::max(_widest, _measured(list[_order[_next++]].name()));
    // Reads the clock after every 32nd name, to keep its cost low. A slice can therefore overrun
    // its budget by some names, but even a budget of 0 makes progress.
    if ((_next & 31) == 0 && clock.nsecsElapsed() >= limit) break;
  }
  // The old value goes through symbolWidthFor so that column widths are compared, not raw name
  // widths: 50 px and 55 px both stand for a column of 60.
  return width() > DesktopQuoteColumns::symbolWidthFor(before);
}

double SymbolColumnWidth::_measured(const std::string& name) {
  const QString text = QString::fromStdString(name);
  auto it = _known.constFind(text);
  if (it != _known.cend()) return *it;
  const double w = QFontMetricsF(DesktopQuoteColumns::symbolStyle().font).horizontalAdvance(text);
  _known.insert(text, w);
  return w;
}

// The order is fixed here, whatever order the set has; heads() and minWidth() rely on it.
std::vector<MwColumn> DesktopQuoteColumns::order() const {
  std::vector<MwColumn> out;
  for (MwColumn c : {MwColumn::day, MwColumn::spread, MwColumn::highLow, MwColumn::time})
    if (chosen.count(c)) out.push_back(c);
  return out;
}

// True when exactly one of day and spread is chosen; with both or neither there is nothing to
// exchange.
bool DesktopQuoteColumns::swappable() const { return chosen.count(MwColumn::day) != chosen.count(MwColumn::spread); }

double DesktopQuoteColumns::widthOf(MwColumn column) const {
  switch (column) {
    case MwColumn::day: return dayWidth;
    case MwColumn::spread: return spreadWidth;
    case MwColumn::highLow: return highLowWidth;
    case MwColumn::time: return timeWidth;
  }
  return 0;
}

double DesktopQuoteColumns::minWidth() const {
  const auto cols = order();
  double sum = 0;
  for (MwColumn c : cols) sum += widthOf(c);
  // 26 is kLeft + kRight and 4 is kGap, with one gap after symbol, one after bid and one before
  // each optional column. These numbers must change together with the layout in heads(): at
  // exactly this width, heads() gives bid and ask priceWidth each.
  return symbolWidth + 26 + 2 * priceWidth + sum + 4 * double(cols.size() + 2);
}

bool operator==(const DesktopQuoteColumns& a, const DesktopQuoteColumns& b) {
  return sameWidth(a.symbolWidth, b.symbolWidth) && sameWidth(a.priceWidth, b.priceWidth) &&
         sameWidth(a.dayWidth, b.dayWidth) && sameWidth(a.spreadWidth, b.spreadWidth) &&
         sameWidth(a.highLowWidth, b.highLowWidth) && sameWidth(a.timeWidth, b.timeWidth) && a.chosen == b.chosen;
}

size_t qHash(const DesktopQuoteColumns& c, size_t seed) {
  size_t h = seed;
  for (double w : {c.symbolWidth, c.priceWidth, c.dayWidth, c.spreadWidth, c.highLowWidth, c.timeWidth})
    h = h * 31 + ::qHash(w);
  // Equal columns have equal chosen sets and so the same order(), which keeps the hash in step
  // with operator==.
  for (MwColumn m : c.order()) h = h * 31 + size_t(m);
  return h;
}

// ---- header ----

DesktopQuoteHeader::DesktopQuoteHeader(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("desktop-quote-header"));
  installMarketAccessibility();
  setMouseTracking(true);
  _titles = QuoteColumnTitles::of(textsAt(this));
  _tipTimer.setSingleShot(true);
  _tipTimer.setInterval(kTipDelay);
  connect(&_tipTimer, &QTimer::timeout, this, [this] { _showTip(); });
}

void DesktopQuoteHeader::setInputs(Inputs inputs) {
  // The size hint depends on the inputs, so the layout is told as well as the painting.
  _in = std::move(inputs);
  updateGeometry();
  update();
}

QSize DesktopQuoteHeader::sizeHint() const { return {int(std::ceil(_in.columns.minWidth())), int(_in.height)}; }

// Lays the heads out from left to right for the present width. Symbol and optional columns keep
// their measured widths, while bid and ask split what is left, so the last box ends at kRight from
// the edge.
std::vector<DesktopQuoteHeader::Head> DesktopQuoteHeader::heads() const {
  const DesktopQuoteColumns& c = _in.columns;
  const auto cols = c.order();
  double optional = 0;
  for (MwColumn m : cols) optional += c.widthOf(m) + kGap;
  const double inner = width() - kLeft - kRight;
  // Example: width 500, symbol 80, day 52 and spread 40 give inner = 474, optional = 100, shared =
  // 286 and 143 px per price. In a header too narrow the prices shrink to 0 instead of going
  // negative.
  const double shared = std::max(0.0, inner - c.symbolWidth - kGap - kGap - optional);
  const double price = shared / 2;
  std::vector<Head> out;
  double x = kLeft;
  const double h = height();
  out.push_back({QStringLiteral("mw-col-symbol"), _titles.symbol, QRectF(x, 0, c.symbolWidth, h), false, Qt::AlignLeft});
  x += c.symbolWidth + kGap;
  out.push_back({QStringLiteral("mw-col-bid"), _titles.bid, QRectF(x, 0, price, h)});
  x += price + kGap;
  out.push_back({QStringLiteral("mw-col-ask"), _titles.ask, QRectF(x, 0, price, h)});
  x += price;
  for (MwColumn m : cols) {
    x += kGap;
    const bool swap = c.swappable() && (m == MwColumn::day || m == MwColumn::spread);
    out.push_back({QStringLiteral("mw-col-") + mwColumnName(m), _titles.of(m), QRectF(x, 0, c.widthOf(m), h), swap});
    x += c.widthOf(m);
  }
  return out;
}

// On a swap head the tip names the other column, the one a click brings in. Other keys, unknown
// ones included, get the general tip.
QString DesktopQuoteHeader::tooltipOf(const QString& key) const {
  const AppLocalizations& l = textsAt(this);
  for (const Head& head : heads()) {
    if (head.key != key) continue;
    if (head.swap && key == QLatin1String("mw-col-day")) return l.mwHeadTipShowSpread();
    if (head.swap && key == QLatin1String("mw-col-spread")) return l.mwHeadTipShowDay();
  }
  return l.mwHeadTipPick();
}

// The result points into the caller's vector, which must outlive it; callers therefore keep
// heads() in a local. Null means the point is in a gap or margin.
const DesktopQuoteHeader::Head* DesktopQuoteHeader::_headAt(QPointF p, std::vector<Head>& heads) const {
  for (const Head& h : heads)
    if (h.box.contains(p)) return &h;
  return nullptr;
}

void DesktopQuoteHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QkColorTokens& t = QkStyleContext::qk(this);
  p.setPen(t.color(QkColorRole::divider));
  p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  const QkTextStyle style = headStyle();
  const QColor text = t.color(QkColorRole::textSecondary);
  for (const Head& h : heads()) {
    if (h.swap) {
      const double tw = style.width(h.title);
      // Placed from the right edge: the title's width, 3 px of gap, then the 11 px icon.
      const double iconX = h.box.right() - tw - 3 - 11;
      p.setFont(QkFonts::iconFont(11));
      p.setPen(t.color(QkColorRole::accentText));
      p.drawText(QRectF(iconX, 0, 11, height()), Qt::AlignCenter, QString::fromUcs4(&market_icons::swap, 1));
    }
    // An overflowing title is drawn in full, from the box's own edge.
    QRectF box = h.box;
    const double tw = style.width(h.title);
    // A right-aligned title grows to the left: 60 px in a 52 px box ending at 300 starts at 240.
    // Other alignments grow to the right through the next line.
    if (tw > box.width() && h.align == Qt::AlignRight) box.setLeft(box.right() - tw);
    if (tw > box.width()) box.setWidth(tw);
    style.drawIn(p, box, h.title, text, h.align);
  }
  if (_in.menuOpen) {
    p.setPen(QPen(t.color(QkColorRole::accentText), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

void DesktopQuoteHeader::mousePressEvent(QMouseEvent* e) {
  auto hs = heads();
  const Head* h = _headAt(e->position(), hs);
  if (e->button() == Qt::RightButton) {
    pickColumnsAt(h ? h->key : QString());
    e->accept();
    return;
  }
  // Accepting the press keeps it from going on to the parent and makes this widget receive the
  // release, where a left click acts.
  e->accept();
}

// Asks for the column menu at the lower left corner of the named head; an empty or unknown key
// leaves it at the header's left edge.
void DesktopQuoteHeader::pickColumnsAt(const QString& key) {
  double left = 0;
  for (const Head& h : heads())
    if (h.key == key) left = h.box.left();
  if (_in.onPickColumns) _in.onPickColumns(mapToGlobal(QPointF(left, height())).toPoint());
}

void DesktopQuoteHeader::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  auto hs = heads();
  const Head* h = _headAt(e->position(), hs);
  if (h && h->swap && _in.onSwap) _in.onSwap();
}

void DesktopQuoteHeader::mouseMoveEvent(QMouseEvent* e) {
  auto hs = heads();
  const Head* h = _headAt(e->position(), hs);
  setCursor(h && h->swap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A head's tooltip shows after 500 ms over it; moving to another head
  // starts the wait again.
  const QString key = h ? h->key : QString();
  // Updated before the early return, so the tip appears where the pointer is last seen although
  // moving within one head does not restart the wait.
  _tipAt = e->globalPosition().toPoint();
  if (key == _tipKey) return;
  _tipKey = key;
  QToolTip::hideText();
  if (key.isEmpty()) _tipTimer.stop();
  else _tipTimer.start();
}

void DesktopQuoteHeader::_showTip() {
  // The pointer may have left while the timer ran, so the state is checked again.
  if (_tipKey.isEmpty() || !underMouse()) return;
  QToolTip::showText(_tipAt, tooltipOf(_tipKey), this);
}

bool DesktopQuoteHeader::event(QEvent* e) {
  // The platform's own delay is not the heads' one.
  if (e->type() == QEvent::ToolTip) return true;
  if (e->type() == QEvent::Leave) {
    _tipTimer.stop();
    // Without clearing the key, coming back to the same head would look like no change and start
    // no new wait.
    _tipKey.clear();
    QToolTip::hideText();
  }
  return QWidget::event(e);
}

void DesktopQuoteHeader::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) {
    // Titles are cached and need reloading here. The widths in _in stay as they were until
    // setInputs brings new ones.
    _titles = QuoteColumnTitles::of(textsAt(this));
    update();
  }
  QWidget::changeEvent(e);
}

}  // namespace qk
