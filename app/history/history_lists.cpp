// The narrow lists of the history: day-grouped position cards with their
// closes, deal rows and money rows, and the close-details sheet.

#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "history/history_lazy_list.h"
#include "core/outside_text.h"
#include "history/history_views.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "market/lot_format.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/date_time_format.h"

namespace qk {

// Turns a history spec into a lazily built list of cards or rows, and shows the details of a
// single close in a sheet. showHistoryList wraps the spec in a shared ListModel and gives the list
// two callbacks on it: heightOfItem, which answers for an item before its row is built, and
// buildItem, which makes the widget. Both split the index alike, into leading widgets, rows and
// footer, so a change to a row's layout needs the matching change in its height. Positions are
// first flattened into day headings and card slices, while deals and money rows map one to one.
// The sheet works on copies and reports its result through a callback.
void showHistoryList(HistoryLazyList& list, std::shared_ptr<const HistoryViewSpec> spec, bool appended);

namespace {

// A code point in the icon font. It is later cast to char16_t, which works because 0xF1FB fits one
// UTF-16 unit; a value above 0xFFFF would be cut short.
constexpr char32_t kChevronRight = 0xF1FB;
constexpr int kSide = 16;  // the list's side margin

// Which part of a card an item paints, and so which ends get rounded corners and a border. A card
// of several items runs first, middle, last; a card of one item is `only`.
enum class Slice { first, middle, last, only };

// One line of the flattened positions list. It refers to its data by index, so it stays small and
// is valid just for the rows it was made from; an index that does not apply is -1.
struct ListItem {
  enum class Kind { day, head, kid, trade } kind;
  int position = -1;
  int close = -1;  // 0-based
  // The number of closes of the position, filled in for kid items; the other kinds leave it at 0.
  int total = 0;
  Slice slice = Slice::only;
  QString label;  // day heading
};

// The day in the computer's own time zone, from microseconds since the epoch. Qt takes
// milliseconds, hence the division: 1,500,000 us becomes 1,500 ms.
QDate localDate(int64_t us) { return QDateTime::fromMSecsSinceEpoch(us / 1000).date(); }

QString dayLabel(const AppLocalizations& l, const QDate& date, const QDate& today) {
  const QString tag = l.localeName();
  QString text;
  // Every tag that begins with "en" uses the plain English locale for month and day names; other
  // languages use the locale of their own tag.
  const bool english = tag.startsWith(QLatin1String("en"));
  text = (english ? QLocale(QLocale::English) : QLocale(tag)).toString(date, l.historyDayPattern());
  if (date == today) text = l.historyTodayPrefix() + text;
  // Upper-casing comes after the today prefix is added, so the prefix is raised along with the
  // date. Other languages keep the case their locale and pattern give.
  return english ? text.toUpper() : text;
}

// Flattens the positions into list items in row order. A closed position with two closes gives
// head (first), kid (middle), kid (last); if part of it is still open, both kids are middle and a
// trade item is last. The slices must follow this pattern, or a card shows a border in its middle
// or lacks an end.
QList<ListItem> positionItems(const HistoryViewSpec& s, const AppLocalizations& l) {
  QList<ListItem> items;
  const QDate today = localDate(s.nowUs);
  QDate previous;
  const auto& rows = s.rows->positions;
  for (size_t i = 0; i < rows.size(); ++i) {
    const v0::PositionRow& p = rows[i];
    const QDate day = localDate(p.open_ts_us());
    // A heading appears when the day differs from that of the row just before, so the rows must
    // arrive grouped by opening day; a day that comes back later would get a second heading.
    if (i == 0 || day != previous) items << ListItem{ListItem::Kind::day, -1, -1, 0, Slice::only, dayLabel(l, day, today)};
    previous = day;
    const auto closes = PositionFmt::closes(p);
    const bool open = PositionFmt::isOpen(p);
    // With no closes and nothing left open, no item follows the head, so it has to paint the whole
    // card by itself.
    if (closes.isEmpty() && !open) {
      items << ListItem{ListItem::Kind::head, int(i), -1, 0, Slice::only};
      continue;
    }
    items << ListItem{ListItem::Kind::head, int(i), -1, 0, Slice::first};
    for (int k = 0; k < closes.size(); ++k) {
      const bool last = k == closes.size() - 1;
      // The last close ends the card only when no trade item comes after it.
      items << ListItem{ListItem::Kind::kid, int(i), k, int(closes.size()), last && !open ? Slice::last : Slice::middle};
    }
    if (open) items << ListItem{ListItem::Kind::trade, int(i), -1, 0, Slice::last};
  }
  return items;
}

// Paints one slice of a card, with the tree lines of the closes.
class CardItem : public QWidget {
 public:
  // `stem` draws the start of the tree line under a head; `branch` draws a close's part of it.
  // `lastBranch` is separate from the slice because the last close of an open position ends the
  // tree while the card itself goes on into the trade item.
  CardItem(Slice slice, bool stem, bool branch, bool lastBranch, QWidget* parent)
      : QWidget(parent), _slice(slice), _stem(stem), _branch(branch), _lastBranch(lastBranch) {}
  Slice slice() const { return _slice; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool top = _slice == Slice::first || _slice == Slice::only;
    const bool bottom = _slice == Slice::last || _slice == Slice::only;
    const double gap = bottom ? 8 : 0;
    // On a side where the card continues, the rectangle reaches 20 px past the widget, more than
    // the corner radius of 10, so the rounded corner and border fall outside and neighbouring
    // slices look joined. A first slice 82 high runs from 0.5 to 102. The half pixels put the 1 px
    // pen on whole pixels.
    QRectF card(kSide + 0.5, top ? 0.5 : -20, width() - 2 * kSide - 1, 0);
    // The end of a card leaves 8 px free below it, which is the space between cards. Items that
    // end a card add the same 8 px to their bottom margin and height.
    card.setBottom(bottom ? height() - gap - 0.5 : height() + 20);
    p.setClipRect(rect());
    p.setPen(QPen(QkStyleContext::color(this, QkColorRole::divider), 1));
    p.setBrush(QkStyleContext::color(this, QkColorRole::surface));
    p.drawRoundedRect(card, 10, 10);
    const QColor line = QkStyleContext::color(this, QkColorRole::borderStrong);
    p.setPen(QPen(line, 1));
    // Stem and branches share this x, so the pieces drawn by separate widgets meet in one vertical
    // line. The horizontal arm starts here too, at 38, and ends at 48.
    const double x = kSide + 22;
    if (_stem) p.drawLine(QPointF(x, height() - 14), QPointF(x, height()));
    if (_branch) {
      const double mid = height() / 2.0;
      // The last branch stops at the row's middle, where the arm leaves, which makes a corner; the
      // others run on to the bottom edge to meet the next close.
      p.drawLine(QPointF(x, 0), QPointF(x, _lastBranch ? mid : height()));
      p.drawLine(QPointF(x, mid), QPointF(x + 10, mid));
    }
  }

 private:
  Slice _slice;
  bool _stem, _branch, _lastBranch;
};

// Elides instead of wrapping, as the rows that use it have their line count built into
// heightOfItem.
QkTextView* text(const QString& t, const QkTextStyle& style, QkColorRole role, QWidget* parent) {
  auto* v = new QkTextView(t, style, role, parent);
  v->setMode(QkTextView::Mode::elide);
  return v;
}

// `figs` lists the parts of `words` that are numbers, so that wordsAndFigures can style them
// apart. Pass the same formatted strings that were put into `words`, not freshly formatted ones
// that might differ.
QkTextView* figures(const QString& words, const QStringList& figs, double size, QkColorRole role, QWidget* parent) {
  auto* v = new QkTextView(parent);
  v->setBaseStyle(QkText::ui(size));
  v->setColorRole(role);
  v->setSpans(wordsAndFigures(words, figs, QkText::ui(size)));
  v->setMode(QkTextView::Mode::elide);
  return v;
}

QWidget* headItem(const HistoryViewSpec& s, const ListItem& item, QWidget* parent) {
  const AppLocalizations& l = textsAt(parent);
  const PositionFmt fmt(l, s.digits, s.currency);
  const v0::PositionRow& p = s.rows->positions[size_t(item.position)];
  const bool open = PositionFmt::isOpen(p);
  // The stem is drawn when the head is a first slice, that is, when another item of the same card
  // lies below it.
  auto* w = new CardItem(item.slice, item.slice == Slice::first, false, false, parent);
  const QString id = QString::number(p.position_id());
  w->setObjectName(QStringLiteral("pos-") + id);
  auto* row = new QHBoxLayout(w);
  // A lone head adds the 8 px card gap to its bottom margin, 10 + 8 = 18. heightOfItem gives it 90
  // instead of 82 for the same reason.
  row->setContentsMargins(kSide + 12, 10, kSide + 12, item.slice == Slice::only ? 18 : 10);
  auto* left = new QVBoxLayout();
  left->setSpacing(2);
  const QString lots = formatLots(p.volume());
  left->addWidget(figures(neutralisedBidi(QString::fromStdString(p.symbol())) + QStringLiteral("  ") + fmt.side(p.side()) + u' ' + lots +
                              QStringLiteral("  #") + id,
                          {lots, id}, 14, QkColorRole::textPrimary, w));
  const QString time = QDateTime::fromMSecsSinceEpoch(p.open_ts_us() / 1000).toString(QStringLiteral("HH:mm:ss"));
  const QString price = fmt.price(p.symbol(), p.open_price());
  left->addWidget(figures(l.historyOpenedAt(time, price), {time, price}, 12, QkColorRole::textSecondary, w));
  QString state = open ? fmt.stillOpen(p) : l.historyClosed();
  // The reason is added before the commission text is joined on, and `state` itself is read again
  // for the accessible name, which therefore includes the reason but not the commission.
  if (const auto r = fmt.reason(p)) state += QStringLiteral(" · ") + *r;
  const QString commission = fmt.money(p.commission_e8());
  left->addWidget(figures(state + QStringLiteral(" · ") + l.historyCommissionWord(commission),
                          {open ? formatLots(p.remaining_volume()) : QString(), commission}, 12,
                          open ? QkColorRole::textPrimary : QkColorRole::textSecondary, w));
  row->addLayout(left, 1);
  auto* right = new QVBoxLayout();
  right->setSpacing(2);
  // tone() may give no colour for an amount; the plain text colour then stands in. The other
  // amounts with a tone follow the same rule.
  auto* net = text(fmt.money(p.net_e8()), QkText::num(15, {.weight = 600}),
                   fmt.tone(p.net_e8()).value_or(QkColorRole::textPrimary), w);
  net->setAlignment(Qt::AlignRight);
  right->addWidget(net);
  if (s.currency) {
    auto* code = text(open ? l.historyCodeSoFar(*s.currency) : *s.currency, QkText::ui(11),
                      QkColorRole::textSecondary, w);
    code->setAlignment(Qt::AlignRight);
    right->addWidget(code);
  }
  right->addStretch(1);
  row->addLayout(right);
  w->setAccessibleName(l.historyPositionLabel(QString::fromStdString(p.symbol()), fmt.side(p.side()), lots, id, time,
                                              price, state, open ? l.historySoFar() + u' ' + fmt.money(p.net_e8())
                                                                 : fmt.money(p.net_e8())));
  return w;
}

// Builds one close under its head: a card slice with a branch line, and on it a pressable that
// holds the time, lots and price, net amount and chevron. It looks the deal up by the item's
// 0-based index.
QWidget* kidItem(const HistoryViewSpec& s, const ListItem& item, QWidget* parent) {
  const AppLocalizations& l = textsAt(parent);
  const PositionFmt fmt(l, s.digits, s.currency);
  const v0::PositionRow& p = s.rows->positions[size_t(item.position)];
  const v0::DealRow& d = *PositionFmt::closes(p)[item.close];
  const bool last = item.close == item.total - 1;
  auto* w = new CardItem(item.slice, false, true, last, parent);
  const QString dealId = QString::number(d.deal_id());
  const QString when = formatDateTimeLocal(d.ts_us());
  const QString lots = formatLots(d.volume());
  const QString price = fmt.price(p.symbol(), d.price());
  const QString net = fmt.money(d.net_e8());
  // Shown numbers count from 1: the item with close 2 out of a total of 5 is labelled as close 3
  // of 5.
  const int n = item.close + 1;
  // The press handler takes copies of the callback, the rows handle and the plain indexes. It must
  // not hold references to `s` or `item`, which belong to the model and are not owned by the
  // button.
  const auto onOpen = s.onOpenClose;
  auto rows = s.rows;
  const int position = item.position, close = item.close, total = item.total;
  auto* press = new PositionPressable(
      [onOpen, rows, position, close, total] {
        // The position and deal are looked up again at the time of the press, through the rows the
        // handler captured.
        const v0::PositionRow& pos = rows->positions[size_t(position)];
        if (onOpen) onOpen(pos, *PositionFmt::closes(pos)[close], close + 1, total);
      },
      l.historyCloseRowLabel(fmt.closeLabel(p, n, item.total), lots, price, net, fmt.code()), std::nullopt, false, 6,
      w);
  press->setObjectName(QStringLiteral("pos-close-") + dealId);
  auto* outer = new QHBoxLayout(w);
  // The left margin of 52 keeps the pressable clear of the branch arm, which ends at 48. The
  // bottom 8 px of a last slice lie outside the card's border.
  outer->setContentsMargins(kSide + 36, 0, kSide + 4, item.slice == Slice::last ? 8 : 0);
  outer->addWidget(press);
  auto* row = new QHBoxLayout(press);
  row->setContentsMargins(6, 4, 8, 4);
  auto* time = new QVBoxLayout();
  time->setSpacing(0);
  // A close on the same local day as the opening shows just its time, as the day heading already
  // gives the date; any other close puts its date above the time.
  if (localDate(d.ts_us()) == localDate(p.open_ts_us())) {
    time->addWidget(text(when.mid(11), QkText::num(12), QkColorRole::textSecondary, press));
  } else {
    // The text is cut by position: ten characters of date, one separator, then the time. A change
    // to what formatDateTimeLocal returns would break both parts.
    time->addWidget(text(when.left(10), QkText::num(11), QkColorRole::textSecondary, press));
    time->addWidget(text(when.mid(11), QkText::num(12), QkColorRole::textSecondary, press));
  }
  row->addLayout(time);
  row->addSpacing(10);
  row->addWidget(figures(l.historyLotsAt(lots, price), {lots, price}, 12, QkColorRole::textPrimary, press), 1);
  auto* value = text(net, QkText::num(13), fmt.tone(d.net_e8()).value_or(QkColorRole::textPrimary), press);
  value->setAlignment(Qt::AlignRight);
  row->addWidget(value);
  auto* chevron = new QkTextView(QString(QChar(char16_t(kChevronRight))), QkText::withFamily(QkText::ui(12), QkFonts::iconFamily()),
                                 QkColorRole::textSecondary, press);
  row->addWidget(chevron);
  return w;
}

// Ends the card of a position that is still open, so its slice is always `last`. The handler
// captures the id by value and does nothing when the spec has no onTrade callback.
QWidget* tradeItem(const HistoryViewSpec& s, const ListItem& item, QWidget* parent) {
  const AppLocalizations& l = textsAt(parent);
  const PositionFmt fmt(l, s.digits, s.currency);
  const v0::PositionRow& p = s.rows->positions[size_t(item.position)];
  auto* w = new CardItem(Slice::last, false, false, false, parent);
  const uint64_t pid = p.position_id();
  const auto onTrade = s.onTrade;
  const QString first = fmt.stillOpen(p);
  auto* press = new PositionPressable([onTrade, pid] {
    if (onTrade) onTrade(pid);
  }, first + QStringLiteral(", ") + l.historyOpenInTrade(), std::nullopt, true, 6, w);
  press->setObjectName(QStringLiteral("pos-trade-") + QString::number(pid));
  auto* outer = new QHBoxLayout(w);
  // The 8 px at the bottom are the card gap, already counted in this item's fixed height of 52.
  outer->setContentsMargins(kSide + 8, 0, kSide + 4, 8);
  outer->addWidget(press);
  auto* row = new QHBoxLayout(press);
  row->setContentsMargins(8, 4, 8, 4);
  row->addWidget(figures(first, {formatLots(p.remaining_volume())}, 12, QkColorRole::textSecondary, press), 1);
  row->addWidget(text(l.historyOpenInTrade(), QkText::ui(12, {}), QkColorRole::accentText, press));
  return w;
}

// The background of deal and money rows: a divider at the bottom and, when selected, a tint and a
// bar at the left edge. The flag is fixed at construction, so a new selection shows once the row
// is built again.
class Highlight : public QWidget {
 public:
  explicit Highlight(bool selected, QWidget* parent) : QWidget(parent), _selected(selected) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor surface = QkStyleContext::color(this, QkColorRole::surface);
    if (_selected) {
      const QColor a = QkStyleContext::color(this, QkColorRole::accentText);
      // Mixes 88% surface with 12% accent per channel into an opaque colour: a surface channel of
      // 1.0 with an accent channel of 0.5 gives 0.94. The tint goes first so that the divider and
      // the bar stay visible on top.
      p.fillRect(rect(), QColor::fromRgbF(surface.redF() * 0.88f + a.redF() * 0.12f,
                                          surface.greenF() * 0.88f + a.greenF() * 0.12f,
                                          surface.blueF() * 0.88f + a.blueF() * 0.12f));
    }
    p.fillRect(QRectF(kSide, height() - 1, width() - 2 * kSide, 1), QkStyleContext::color(this, QkColorRole::divider));
    if (_selected) p.fillRect(QRectF(0, 0, 3, height()), QkStyleContext::color(this, QkColorRole::accentText));
  }

 private:
  bool _selected;
};

// Builds a deal row of three text lines beside the profit. The list reserves a fixed 80 px for it,
// so an added line or larger font needs a new height in heightOfItem.
QWidget* dealItem(const HistoryViewSpec& s, const v0::DealRow& d, QWidget* parent) {
  const AppLocalizations& l = textsAt(parent);
  const PositionFmt fmt(l, s.digits, s.currency);
  const DealText t(d, fmt);
  // With no selected id in the spec, no row is highlighted.
  const bool selected = s.selectedDealId && *s.selectedDealId == d.deal_id();
  auto* w = new Highlight(selected, parent);
  w->setObjectName(QStringLiteral("deal-") + QString::number(d.deal_id()));
  w->setAccessibleName(
      l.historyDealLabel(QString::fromStdString(d.symbol()), t.side, t.direction, t.lots, t.price, t.profit));
  if (selected) w->setAccessibleDescription(QStringLiteral("selected"));
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(kSide, 8, kSide, 8);
  auto* left = new QVBoxLayout();
  left->setSpacing(2);
  left->addWidget(figures(neutralisedBidi(QString::fromStdString(d.symbol())) + QStringLiteral("  ") + t.side + QStringLiteral(" · ") +
                              t.direction + u' ' + t.lots,
                          {t.lots}, 14, QkColorRole::textPrimary, w));
  left->addWidget(figures(t.price + QStringLiteral("  ") + t.time, {t.price, t.time}, 12, QkColorRole::textSecondary, w));
  left->addWidget(figures(l.historyDealCosts(t.commission, t.swap), {t.commission, t.swap}, 12,
                          QkColorRole::textSecondary, w));
  row->addLayout(left, 1);
  auto* profit = text(t.profit, QkText::num(14, {.weight = 600}), fmt.tone(d.profit_e8()).value_or(QkColorRole::textPrimary), w);
  profit->setAlignment(Qt::AlignRight);
  row->addWidget(profit, 0, Qt::AlignTop);
  return w;
}

constexpr int kMoneyGap = 12;   // between a money row's two columns
constexpr int kNoteLines = 3;   // a money note's most lines

// Width of a money row's right column: the amount over the currency code.
int moneyRightWidth(const QString& amount, const std::optional<QString>& currency) {
  // The fonts here must be the ones moneyItem uses for the amount and the code, as this width is
  // both measured for the height and set on the widgets. It is rounded up, so 61.2 becomes 62 and
  // the text is not cut by a fraction.
  double w = QkText::num(14, {.weight = 600}).width(amount);
  if (currency) w = std::max(w, QkText::ui(11).width(*currency));
  return int(std::ceil(w));
}

// A money row's note: wrapped, at most three lines, the last one ending in
// an ellipsis when the note goes on. Plain text.
class MoneyNote : public QWidget {
 public:
  MoneyNote(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the layout would not ask heightForWidth, and the note would get the height
    // of a single line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  static QkTextStyle style() { return QkText::ui(12); }
  // Breaks the note into the lines to show. Measuring and painting both go through here, so the
  // reserved height and the drawn text agree for the same width.
  static QStringList lines(const QString& text, double width) {
    const QFont font = style().font;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // A width of zero or less is raised to 1, so a very narrow row still gets a usable line
      // width.
      line.setLineWidth(std::max(1.0, width));
      // With two lines already stored, this is the third. It takes all the text from here to the
      // end, and elidedText shortens that if it is too wide; a rest that fits comes out without an
      // ellipsis.
      if (out.size() == kNoteLines - 1) {
        // The last line shown takes the rest, cut with an ellipsis.
        const QString rest = text.mid(line.textStart()).simplified();
        out << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, std::max(1.0, width));
        break;
      }
      out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Ensures at least one line, so the height is never computed from an empty list.
    if (out.isEmpty()) out << QString();
    return out;
  }
  static int heightFor(const QString& text, int width) {
    // Rounds the total and not each line: three lines of 15.4 give 46.2 and so 47, not 48.
    // paintEvent steps by the same unrounded line height.
    return int(std::ceil(lines(text, width).size() * style().lineHeight()));
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return heightFor(_text, w); }
  QSize sizeHint() const override {
    return {int(std::ceil(style().width(_text))), int(std::ceil(style().lineHeight()))};
  }
  // A minimum width of 0 lets the layout squeeze the note and wrap it, where the unwrapped width
  // from sizeHint would push the amount aside.
  QSize minimumSizeHint() const override { return {0, int(std::ceil(style().lineHeight()))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QkTextStyle s = style();
    const QColor c = QkStyleContext::color(this, QkColorRole::textSecondary);
    double top = 0;
    for (const QString& line : lines(_text, width())) {
      s.draw(p, 0, top, line, c);
      top += s.lineHeight();
    }
  }

 private:
  QString _text;
};

// A money row's "Balance after · Credit after" line: the two word-and-figure
// pairs side by side, or the second under the first when they do not fit.
class MoneyAfterLine : public QWidget {
 public:
  // Creates both text views and measures their natural widths once; the later choice between one
  // line and two compares the stored widths with the space at hand.
  MoneyAfterLine(const AppLocalizations& l, const MoneyText& t, QWidget* parent) : QWidget(parent) {
    const auto [first, second] = pairs(l, t);
    _first = figures(first, {t.balanceAfter}, 12, QkColorRole::textSecondary, this);
    _second = figures(second, {t.creditAfter}, 12, QkColorRole::textSecondary, this);
    _firstWidth = widthOf(first, {t.balanceAfter});
    _secondWidth = widthOf(second, {t.creditAfter});
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  static std::pair<QString, QString> pairs(const AppLocalizations& l, const MoneyText& t) {
    // The separator belongs to the first text, so when the pairs are stacked it stays at the end
    // of the upper line.
    return {l.historyColBalanceAfter() + u' ' + t.balanceAfter + QStringLiteral(" · "),
            l.historyColCreditAfter() + u' ' + t.creditAfter};
  }
  static int lineHeight() {
    // The line mixes words and figures, so the taller of the two fonts decides its height.
    return int(std::ceil(std::max(QkText::ui(12).lineHeight(), QkText::num(12).lineHeight())));
  }
  // True when the pairs need two lines in `width`.
  static bool wraps(const AppLocalizations& l, const MoneyText& t, double width) {
    const auto [first, second] = pairs(l, t);
    // Must stay the exact opposite of fitsOn: a sum equal to the width still fits. If the two
    // differed, the list would reserve one line where the widget lays out two, or the reverse.
    return widthOf(first, {t.balanceAfter}) + widthOf(second, {t.creditAfter}) > width;
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return fitsOn(w) ? lineHeight() : 2 * lineHeight(); }
  QSize sizeHint() const override { return {int(std::ceil(_firstWidth + _secondWidth)), lineHeight()}; }
  QSize minimumSizeHint() const override { return {0, lineHeight()}; }

 protected:
  // The children are placed by hand, as the widget has no layout. Side by side, the first gets its
  // natural width rounded up and the second what remains, never below 0; stacked, each gets the
  // full width.
  void resizeEvent(QResizeEvent*) override {
    const int lh = lineHeight();
    if (fitsOn(width())) {
      const int w1 = int(std::ceil(_firstWidth));
      _first->setGeometry(0, 0, w1, lh);
      _second->setGeometry(w1, 0, std::max(0, width() - w1), lh);
    } else {
      _first->setGeometry(0, 0, width(), lh);
      _second->setGeometry(0, lh, width(), lh);
    }
  }

 private:
  // Measured as the row's own text view lays it out.
  static double widthOf(const QString& words, const QStringList& figs) {
    // A throwaway view without a parent, so the unique_ptr has to delete it. Every height query
    // for a money row builds two of these through wraps().
    const std::unique_ptr<QkTextView> v(figures(words, figs, 12, QkColorRole::textSecondary, nullptr));
    return v->naturalWidth();
  }
  bool fitsOn(int w) const { return _firstWidth + _secondWidth <= w; }
  // Owned by this widget as its Qt children, so there is no delete here.
  QkTextView* _first;
  QkTextView* _second;
  double _firstWidth = 0, _secondWidth = 0;
};

// Builds a money row. Margins, spacing and the right column must match the arithmetic in
// moneyItemHeight, since the wrapping of the note and of the after line depends on the width left
// for them.
QWidget* moneyItem(const HistoryViewSpec& s, const v0::LedgerRow& r, QWidget* parent) {
  const AppLocalizations& l = textsAt(parent);
  const PositionFmt fmt(l, s.digits, s.currency);
  const MoneyText t(r, fmt);
  auto* w = new Highlight(false, parent);
  const QString id = QString::number(r.entry_id());
  w->setObjectName(QStringLiteral("money-") + id);
  w->setAccessibleName(t.semantic(l));
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(kSide, 8, kSide, 8);
  row->setSpacing(kMoneyGap);
  auto* left = new QVBoxLayout();
  left->setSpacing(2);
  left->addWidget(text(t.type, QkText::ui(14), QkColorRole::textPrimary, w));
  left->addWidget(text(t.time, QkText::num(12), QkColorRole::textSecondary, w));
  auto* after = new MoneyAfterLine(l, t, w);
  after->setObjectName(QStringLiteral("money-after-") + id);
  left->addWidget(after);
  // A row without a note gets no note widget, and moneyItemHeight adds neither the note's lines
  // nor the 2 px spacing.
  if (!t.note.isEmpty()) {
    auto* note = new MoneyNote(t.note, w);
    note->setObjectName(QStringLiteral("money-note-") + id);
    left->addWidget(note);
  }
  row->addLayout(left, 1);
  // A fixed right column, so the note's width (and so the row's height) is
  // known before the row is built.
  const int rightWidth = moneyRightWidth(t.amount, s.currency);
  auto* right = new QVBoxLayout();
  auto* amount = text(t.amount, QkText::num(14, {.weight = 600}), QkColorRole::textPrimary, w);
  amount->setAlignment(Qt::AlignRight);
  amount->setFixedWidth(rightWidth);
  right->addWidget(amount);
  if (s.currency) {
    auto* code = text(*s.currency, QkText::ui(11), QkColorRole::textSecondary, w);
    code->setAlignment(Qt::AlignRight);
    code->setFixedWidth(rightWidth);
    right->addWidget(code);
  }
  right->addStretch(1);
  row->addLayout(right);
  return w;
}

// What the height and build callbacks share. The list stores these callbacks, so the model refers
// back to the list by a QPointer, which owns nothing and turns null when the list is gone.
struct ListModel {
  std::shared_ptr<const HistoryViewSpec> spec;
  QList<ListItem> items;  // positions only
  // The number of items between the leading widgets and the footer: flattened items for positions,
  // data rows for deals and money.
  int rows = 0;
  QPointer<QWidget> list;  // for the texts of the interface language
};

// A money row: three lines (the last may take two), and the note's lines
// (at most three) under them.
int moneyItemHeight(const ListModel& m, const v0::LedgerRow& r, int width) {
  // Without the list there is no widget to look the texts up from, so the plain height of a row
  // without extras is returned.
  if (!m.list) return 84;
  const HistoryViewSpec& s = *m.spec;
  const AppLocalizations& l = textsAt(m.list);
  const MoneyText t(r, PositionFmt(l, s.digits, s.currency));
  // The width moneyItem leaves for its left column. At a width of 360 with an amount 70 wide: 360
  // - 32 - 12 - 70 = 246.
  const int left = std::max(1, width - 2 * kSide - kMoneyGap - moneyRightWidth(t.amount, s.currency));
  int h = 84;
  if (MoneyAfterLine::wraps(l, t, left)) h += MoneyAfterLine::lineHeight();
  // The 2 is the left column's spacing. With a wrapped after line of 16 and a note of 32, the row
  // comes to 84 + 16 + 2 + 32 = 134.
  if (!t.note.isEmpty()) h += 2 + MoneyNote::heightFor(t.note, left);
  return h;
}

// Index order is leading widgets, rows, footer. With 2 leading widgets and 10 rows, index 1 is a
// leading widget, 2 is row 0, 11 is row 9 and 12 is the footer.
int heightOfItem(const ListModel& m, int i, int width) {
  const HistoryViewSpec& s = *m.spec;
  const int lead = int(s.leading.size());
  if (i < lead) {
    QWidget* w = s.leading[i];
    // A widget whose height does not depend on its width, or that gives no positive height for it,
    // falls back to the larger of its size hint and minimum size hint.
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : -1;
    return h > 0 ? h : std::max(w->sizeHint().height(), w->minimumSizeHint().height());
  }
  i -= lead;
  if (i >= m.rows) return s.footerHeight;
  switch (s.view) {
    case HistoryView::positions: {
      const ListItem& it = m.items[i];
      switch (it.kind) {
        case ListItem::Kind::day: return 36;
        case ListItem::Kind::head: return it.slice == Slice::only ? 90 : 82;
        // A close takes 48, plus the 8 px card gap when it ends the card, so 56.
        case ListItem::Kind::kid: return (it.slice == Slice::last ? 8 : 0) + 48;
        case ListItem::Kind::trade: return 52;
      }
      return 48;
    }
    case HistoryView::deals: return 80;
    case HistoryView::money: return moneyItemHeight(m, s.rows->money[size_t(i)], width);
  }
  return 48;
}

// Makes the widget for an index, with the same split as heightOfItem. Change the two together, or
// an item is built into a slot measured for another kind.
QWidget* buildItem(const ListModel& m, int i, QWidget* parent) {
  const HistoryViewSpec& s = *m.spec;
  const int lead = int(s.leading.size());
  if (i < lead) {
    QWidget* w = s.leading[i];
    // The spec hands out this same widget each time the item is built, so it has to survive being
    // scrolled away; the mark makes the list hide it instead of deleting it.
    HistoryLazyList::keepItem(w);
    return w;
  }
  i -= lead;
  if (i >= m.rows) return s.footer ? s.footer(parent) : nullptr;
  switch (s.view) {
    case HistoryView::positions: {
      const ListItem& it = m.items[i];
      switch (it.kind) {
        case ListItem::Kind::day: {
          auto* d = new QkTextView(it.label, QkText::ui(11, {.letterSpacingEm = 0.04}), QkColorRole::textSecondary, parent);
          d->setContentsMargins(kSide + 4, 14, kSide, 4);
          qkMarkHeading(d);
          return d;
        }
        case ListItem::Kind::head: return headItem(s, it, parent);
        case ListItem::Kind::kid: return kidItem(s, it, parent);
        case ListItem::Kind::trade: return tradeItem(s, it, parent);
      }
      return nullptr;
    }
    case HistoryView::deals: return dealItem(s, s.rows->deals[size_t(i)], parent);
    case HistoryView::money: return moneyItem(s, s.rows->money[size_t(i)], parent);
  }
  return nullptr;
}

}  // namespace

// Shows a spec in the list. `appended` promises that the leading widgets and the earlier rows are
// unchanged and that new rows stand at the end, because widgets already built are then kept.
void showHistoryList(HistoryLazyList& list, std::shared_ptr<const HistoryViewSpec> spec, bool appended) {
  auto model = std::make_shared<ListModel>();
  model->spec = spec;
  model->list = &list;
  switch (spec->view) {
    case HistoryView::positions:
      model->items = positionItems(*spec, textsAt(&list));
      model->rows = int(model->items.size());
      break;
    case HistoryView::deals: model->rows = int(spec->rows->deals.size()); break;
    case HistoryView::money: model->rows = int(spec->rows->money.size()); break;
  }
  list.setObjectName(spec->view == HistoryView::money ? QStringLiteral("money-list") : QStringLiteral("history-list"));
  // The footer counts as an item only when the spec has one, so buildItem is not asked for a
  // footer that does not exist.
  const int count = int(spec->leading.size()) + model->rows + (spec->footer ? 1 : 0);
  list.setAccessibleDescription(QString::number(count));
  // Both lambdas hold the model by shared_ptr, so it and the spec live until the list replaces or
  // drops its callbacks.
  auto heightOf = [model](int i, int width) { return heightOfItem(*model, i, width); };
  auto build = [model](int i, QWidget* parent) { return buildItem(*model, i, parent); };
  // Positions always take the full reset, since their items are derived from the rows and not one
  // per row.
  if (appended && spec->view != HistoryView::positions) {
    // The callbacks must change before the count. The old model knows fewer rows and would answer
    // for a new index with the footer's height.
    list.setCallbacks(heightOf, build);
    list.setCount(count);
  } else {
    list.setSource(count, heightOf, build);
  }
}

namespace {

class CloseSheet : public QWidget {
 public:
  CloseSheet(const v0::PositionRow& p, const v0::DealRow& d, int n, int total, std::optional<QString> currency,
             HistoryDigits digits, QWidget* parent)
      : QWidget(parent) {
    setObjectName(QStringLiteral("pos-sheet"));
    const AppLocalizations& l = textsAt(parent);
    // `digits` is moved because this is its last use; `currency` is copied, as the net line below
    // still needs it.
    const PositionFmt fmt(l, std::move(digits), currency);
    const QString title = neutralisedBidi(QString::fromStdString(p.symbol())) + QStringLiteral(" · ") + fmt.closeLabel(p, n, total);
    setAccessibleName(title);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(10);
    col->addWidget(new QkSheetHandle(this), 0, Qt::AlignHCenter);
    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    auto* t = new QkTextView(title, QkText::ui(17, {}), QkColorRole::textPrimary, this);
    t->setObjectName(QStringLiteral("pos-sheet-title"));
    titles->addWidget(t);
    const QString id = QString::number(p.position_id()), deal = QString::number(d.deal_id());
    const QString lots = formatLots(p.volume());
    titles->addWidget(figures(l.historySheetSub(id, fmt.side(p.side()), lots, deal), {id, lots, deal}, 12,
                              QkColorRole::textSecondary, this));
    header->addLayout(titles, 1);
    // Closing here passes no value to popOwnRoute, unlike the button at the bottom, which passes
    // true.
    _close = new PositionPressable([this] { popOwnRoute(this); }, l.historyCloseDetails(), std::nullopt, false, 16, this);
    _close->setObjectName(QStringLiteral("pos-sheet-close"));
    _close->setFixedSize(32, 32);
    QPointer<PositionPressable> close(_close);
    // The callback is stored in the button it paints, so it refers to it by a QPointer. The
    // colours are looked up from the button itself.
    _close->paintContent = [close](QPainter& painter, const QRect& r) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QkStyleContext::color(close, QkColorRole::surfaceRaised));
      // The disc is inset by 1 px on each side, so a 32 px rectangle gives one 30 px across.
      painter.drawEllipse(QRectF(r).adjusted(1, 1, -1, -1));
      qkDrawIcon(painter, QRectF(r), QkGlyph::close, 14, QkStyleContext::color(close, QkColorRole::textSecondary));
    };
    header->addWidget(_close, 0, Qt::AlignTop);
    col->addLayout(header);
    // Adds one label and value line. `key` forms the object names of the row and its value, as in
    // "pos-sheet-swap" and "pos-sheet-swap-value", so keys must be unique. It captures by
    // reference and may be used only inside this constructor.
    const auto line = [&](const QString& key, const QString& label, const QString& value,
                          std::optional<QkColorRole> tone) {
      auto* row = new QWidget(this);
      row->setObjectName(QStringLiteral("pos-sheet-") + key);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 2, 0, 2);
      h->addWidget(new QkTextView(label, QkText::ui(13), QkColorRole::textSecondary, row));
      h->addStretch(1);
      auto* v = new QkTextView(value, QkText::num(13), tone.value_or(QkColorRole::textPrimary), row);
      v->setObjectName(QStringLiteral("pos-sheet-") + key + QStringLiteral("-value"));
      h->addWidget(v);
      col->addWidget(row);
    };
    line(QStringLiteral("time"), l.historySheetTime(), formatDateTimeLocal(d.ts_us()), {});
    line(QStringLiteral("volume"), l.historySheetVolume(), formatLots(d.volume()) + u' ' + l.historySheetLot(), {});
    line(QStringLiteral("close-price"), l.historyColClosePrice(), fmt.price(p.symbol(), d.price()), {});
    line(QStringLiteral("open-price"), l.historyColOpenPrice(), fmt.price(p.symbol(), p.open_price()), {});
    line(QStringLiteral("profit"), l.historyProfit(), fmt.money(d.profit_e8()), fmt.tone(d.profit_e8()));
    line(QStringLiteral("commission"), l.historyCommission(), fmt.money(d.commission_e8()), {});
    line(QStringLiteral("swap"), l.historySwap(), fmt.money(d.swap_e8()), {});
    line(QStringLiteral("net"), l.historyColNet(),
         fmt.money(d.net_e8()) + (currency ? u' ' + *currency : QString()), fmt.tone(d.net_e8()));
    auto* show = new QkButton(l.historyShowInDeals(), QkButtonVariant::secondary, this);
    show->setObjectName(QStringLiteral("pos-sheet-show-deals"));
    show->setExpand(true);
    // The true reaches the route's onClosed and ends up as done(true), the sign that the user
    // asked for the deals view.
    show->setOnPressed([this] { popOwnRoute(this, true); });
    col->addWidget(show);
  }
  PositionPressable* closeButton() const { return _close; }

 protected:
  // Escape closes the sheet like the close button and goes no further; other keys keep their
  // default handling.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      popOwnRoute(this);
      return;
    }
    QWidget::keyPressEvent(e);
  }
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    // Focus moves into the sheet when it is shown, so keys the button does not accept travel up to
    // keyPressEvent above.
    if (_close) _close->setFocus(Qt::OtherFocusReason);
  }

 private:
  QPointer<PositionPressable> _close;
};

}  // namespace

// Opens the sheet for one close; `n` counts from 1. `done` may be empty, and is called when the
// route closes.
void showPositionCloseSheet(QWidget* context, const v0::PositionRow& position, const v0::DealRow& close, int n,
                            int total, std::optional<QString> currency, HistoryDigits digits,
                            std::function<void(bool)> done) {
  QkSheetOptions options;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  QkRoute* route = showQkSheet(
      context,
      [position, close, n, total, currency, digits](QWidget* parent) -> QWidget* {
        // The builder works on captured copies, so it does not depend on the caller's rows still
        // being there when it runs. The sheet belongs to the given parent.
        return new CloseSheet(position, close, n, total, currency, digits, parent);
      },
      options);
  route->onClosed([done](std::optional<QVariant> v) {
    // No value counts as false, so done receives true only when the sheet was closed with a value
    // that converts to true.
    if (done) done(v && v->toBool());
  });
}

}  // namespace qk
