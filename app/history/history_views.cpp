/*
 * Shows a HistoryViewSpec in a HistoryLazyList, as a painted table when the spec is wide and
 * through showHistoryList() otherwise. showTable() flattens positions and their expanded closes
 * into TableItems, then gives the list a height and a build callback that share one TableModel.
 * The build callback makes the row for an index with the line function of the current view. Cells
 * meet their columns by position alone, so widths, titles, alignment flags and cells must keep the
 * same order. A row keeps the expanded or selected state it was built with.
 */
#include "history/history_views.h"
#include "core/outside_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "history/history_lazy_list.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "market/lot_format.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/theme/qk_density.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/date_time_format.h"

namespace qk {

// The narrow lists live in history_lists.cpp.
void showHistoryList(HistoryLazyList& list, std::shared_ptr<const HistoryViewSpec> spec, bool appended);

namespace {

constexpr char32_t kChevronRight = 0xF1FB;
const QString kBuyMark = QStringLiteral("\u25B2");
const QString kSellMark = QStringLiteral("\u25BC");
const QString kDash = QStringLiteral("\u2014");

struct Cell {
  QString text;
  bool number = false;
  Qt::Alignment align = Qt::AlignLeft;
  std::optional<QkColorRole> role;  // none: textPrimary
  int span = 1;
  QString small;  // a small label before the text ("avg", "so far")
  QkRichText spans;  // when given, drawn instead of text
  QString icon;  // a small mark before the text
  QkColorRole iconRole = QkColorRole::textSecondary;
};

// Blends each channel linearly, t = 0 giving a and t = 1 giving b: at 0.12, a channel of 1.0 in a
// and 0.0 in b becomes 0.88. The result is opaque.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                          float(a.blueF() * (1 - t) + b.blueF() * t));
}

// One line of a table: painted cells, no child per cell.
class CellRow : public QWidget {
 public:
  CellRow(QList<double> widths, QList<Cell> cells, QWidget* parent)
      : QWidget(parent), _widths(std::move(widths)), _cells(std::move(cells)) {}
  bool selected = false;
  bool partLine = false;
  bool header = false;
  std::function<void()> onTap;
  const QList<Cell>& cells() const { return _cells; }
  // Adds up the widths before the column and then those it spans, stopping at the last column.
  // With widths 32, 84, 78 and 66, column 1 with span 3 starts at 32 and is 228 wide. The height
  // is the row's at the time of the call, which during building is not yet its final one.
  QRectF cellRect(int column, int span = 1) const {
    double x = 0;
    for (int i = 0; i < column && i < _widths.size(); ++i) x += _widths[i];
    double w = 0;
    for (int i = column; i < column + span && i < _widths.size(); ++i) w += _widths[i];
    return {x, 0, w, double(height())};
  }

 protected:
  // Qt sends the release to the widget that took the press, so the rect test drops a press that
  // was dragged off the row before letting go.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap && rect().contains(e->position().toPoint())) onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor surface = QkStyleContext::color(this, QkColorRole::surface);
    // Selection wins over the part-line and header backgrounds. A plain row fills nothing and
    // shows what lies behind it.
    if (selected) {
      p.fillRect(rect(), mix(surface, QkStyleContext::color(this, QkColorRole::accentText), 0.12));
    } else if (partLine) {
      p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::bg));
    } else if (header) {
      p.fillRect(rect(), surface);
    }
    p.fillRect(QRectF(0, height() - 1, width(), 1), QkStyleContext::color(this, QkColorRole::divider));
    int column = 0;
    for (const Cell& c : _cells) {
      const QRectF box = cellRect(column, c.span).adjusted(8, 0, -8, 0);
      // Advanced before the empty-cell test, so a blank cell still takes up its columns and the
      // cells after it stay in place.
      column += c.span;
      if (c.text.isEmpty() && c.spans.isEmpty()) continue;
      const QkTextStyle style = header ? QkText::ui(11, {.letterSpacingEm = 0.02})
                                       : (c.number ? QkText::num(12) : QkText::ui(12));
      const QColor colour = QkStyleContext::color(this, header ? QkColorRole::textSecondary
                                                               : c.role.value_or(QkColorRole::textPrimary));
      QRectF textBox = box;
      if (!c.icon.isEmpty()) {
        QkText::ui(8).drawIn(p, QRectF(box.left(), box.top(), 12, box.height()), c.icon,
                             QkStyleContext::color(this, c.iconRole), Qt::AlignLeft);
        // The mark has a 12 px box and the text starts 14 px in, which leaves a gap of 2.
        textBox.setLeft(box.left() + 14);
      }
      if (!c.small.isEmpty()) {
        const QkTextStyle tiny = QkText::ui(10);
        const double w = tiny.width(c.small) + 4;
        const double textW = style.width(c.text);
        // Beside right-aligned text the small label goes directly before the text, and the text
        // keeps its right edge. In a box from 8 to 98, with text 50 wide and a label of 24
        // including its gap, the label starts at 24. It never starts left of the box.
        const double x = (c.align & Qt::AlignRight) ? std::max(box.left(), box.right() - textW - w) : box.left();
        tiny.drawIn(p, QRectF(x, box.top(), w, box.height()), c.small,
                    QkStyleContext::color(this, QkColorRole::textSecondary), Qt::AlignLeft);
        if (!(c.align & Qt::AlignRight)) textBox.setLeft(box.left() + w);
      }
      if (!c.spans.isEmpty()) {
        double x = textBox.left();
        // Runs follow one another from the left, each elided to the width still free, and drawing
        // stops once the box is full. They share the cell's colour; only the style can differ from
        // run to run.
        for (const QkSpan& s : c.spans) {
          const QkTextStyle st = s.style.value_or(style);
          const QString t = QFontMetricsF(st.font).elidedText(s.text, Qt::ElideRight, textBox.right() - x);
          st.drawIn(p, QRectF(x, box.top(), textBox.right() - x, box.height()), t, colour, Qt::AlignLeft);
          x += st.width(t);
          if (x >= textBox.right()) break;
        }
        continue;
      }
      const QString t = QFontMetricsF(style.font).elidedText(c.text, Qt::ElideRight, textBox.width());
      style.drawIn(p, textBox, t, colour, c.align & Qt::AlignRight ? Qt::AlignRight : Qt::AlignLeft);
    }
    // Painted last, so the selection bar lies over the background and the divider.
    if (selected) p.fillRect(QRectF(0, 0, 3, height()), QkStyleContext::color(this, QkColorRole::accentText));
  }

 private:
  QList<double> _widths;
  QList<Cell> _cells;
};

double rowHeightAt(const QWidget* place) { return QkDensityScope::sizesOf(place).rowHeight; }
double headerHeightAt(const QWidget* place) { return QkDensityScope::sizesOf(place).headerHeight; }

QString sideText(const PositionFmt& fmt, v0::Side s) { return fmt.side(s); }

// The item kinds of the positions table.
struct TableItem {
  // Index into the spec's positions. close is an index into PositionFmt::closes() of that
  // position, and total is the number of those closes, left at 0 on the position's own line.
  int position;
  int close;  // -1: the position's own line
  int total;
};

// Shared by the callbacks that showTable() hands to the list, so the spec, the items and the
// widths live as long as the list keeps those callbacks.
struct TableModel {
  std::shared_ptr<const HistoryViewSpec> spec;
  std::vector<TableItem> items;
  QList<double> widths;
};

// Builds the 13 cells of a position, then lays real child widgets over the painted row where
// something can be pressed: the expander when there are two or more closes, the trade link while
// the position is open. A position closed in part several times has both.
QWidget* positionLine(const TableModel& m, const TableItem& item, QWidget* parent) {
  const HistoryViewSpec& s = *m.spec;
  const AppLocalizations& l = textsAt(parent);
  const PositionFmt fmt(l, s.digits, s.currency);
  const v0::PositionRow& p = s.rows->positions[size_t(item.position)];
  const auto closes = PositionFmt::closes(p);
  const bool parts = closes.size() >= 2;
  const bool open = PositionFmt::isOpen(p);
  const QString id = QString::number(p.position_id());
  const QString lots = formatLots(p.volume());
  const QString net = fmt.money(p.net_e8());
  const QString opened = formatDateTimeLocal(p.open_ts_us());
  const QString openPrice = fmt.price(p.symbol(), p.open_price());
  const bool closed = p.close_ts_us() != 0;
  // Lists the numbers that appear in the status text, so wordsAndFigures() can find them: the
  // remaining lots of an open position, or the count of closes of one closed in parts.
  QStringList figures;
  if (open) figures << formatLots(p.remaining_volume());
  else if (parts) figures << QString::number(closes.size());
  const QString status = fmt.status(p);
  QList<Cell> cells;
  cells << Cell{};
  cells << Cell{id, true};
  cells << Cell{neutralisedBidi(QString::fromStdString(p.symbol()))};
  Cell side{sideText(fmt, p.side())};
  side.icon = p.side() == v0::SIDE_BUY ? kBuyMark : kSellMark;
  side.iconRole = p.side() == v0::SIDE_BUY ? QkColorRole::buy : QkColorRole::sell;
  cells << side;
  cells << Cell{lots, true, Qt::AlignRight};
  Cell st{status, false, Qt::AlignLeft, (open || parts) ? QkColorRole::textPrimary : QkColorRole::textSecondary};
  // An open position's status ends in a separator, because the trade link is placed right behind
  // it further down.
  st.spans = wordsAndFigures(open ? status + QStringLiteral(" · ") : status, figures, QkText::ui(12));
  cells << st;
  cells << Cell{opened, true};
  cells << Cell{openPrice, true, Qt::AlignRight};
  // A close time of 0 means there is none, and then both the close time and the close price show a
  // dash.
  cells << Cell{closed ? formatDateTimeLocal(p.close_ts_us()) : kDash, true};
  Cell cp{closed ? fmt.price(p.symbol(), p.close_price()) : kDash, true, Qt::AlignRight};
  if (parts && closed) cp.small = l.historyAvg();
  cells << cp;
  cells << Cell{fmt.money(p.commission_e8()), true, Qt::AlignRight};
  cells << Cell{fmt.money(p.swap_e8()), true, Qt::AlignRight};
  Cell n{net, true, Qt::AlignRight, fmt.tone(p.net_e8())};
  if (open) n.small = l.historySoFar();
  cells << n;
  auto* row = new CellRow(m.widths, cells, parent);
  row->setObjectName(QStringLiteral("pos-") + id);
  const QString netLabel = open ? l.historySoFar() + u' ' + net : net;
  row->setAccessibleName(l.historyPositionLabel(QString::fromStdString(p.symbol()), fmt.side(p.side()), lots, id,
                                                opened, openPrice, status, netLabel));
  // Without a currency the amounts would all be dashes, so no tooltip is set.
  if (s.currency) {
    row->setToolTip(l.historyNetTooltip(fmt.money(p.profit_e8()), fmt.money(p.commission_e8()),
                                        fmt.money(p.swap_e8()), net, *s.currency)
                        .toHtmlEscaped());
  }
  // The id and the callbacks are copied into the lambdas, so a press needs neither the row data
  // nor the spec to be alive.
  const uint64_t pid = p.position_id();
  const auto onToggle = s.onToggle;
  if (parts) {
    row->onTap = [onToggle, pid] {
      if (onToggle) onToggle(pid);
    };
    const bool isExpanded = s.expanded.count(pid) > 0;
    const QString n = QString::number(closes.size());
    // Runs the same action as a tap on the row. The row takes no focus of its own, so this button
    // is what makes the parts reachable by keyboard.
    auto* expand = new PositionPressable(row->onTap, isExpanded ? l.historyHideParts(n, id) : l.historyShowParts(n, id),
                                         isExpanded, false, 4, row);
    expand->setObjectName(QStringLiteral("pos-expand-") + id);
    // Capturing the button's own pointer is sound because the button holds this callback, so the
    // callback can't outlive it.
    expand->paintContent = [isExpanded, expand](QPainter& painter, const QRect& r) {
      painter.save();
      // The origin moves to the button's centre and the icon is drawn around it, so the quarter
      // turn of the expanded state spins the chevron in place.
      painter.translate(QRectF(r).center());
      if (isExpanded) painter.rotate(90);
      qkDrawIcon(painter, QRectF(-8, -8, 16, 16), kChevronRight, 14,
                 QkStyleContext::color(expand, QkColorRole::textSecondary));
      painter.restore();
    };
    const QRectF c0 = row->cellRect(0);
    // Centres a button 22 px wide in the first column, with 3 px free above and below. At the base
    // width of 32 it starts at 5. The height comes from the density, as the row has not been given
    // its size yet.
    expand->setGeometry(QRectF(c0.center().x() - 11, 3, 22, rowHeightAt(parent) - 6).toRect());
  }
  if (open) {
    const auto onTrade = s.onTrade;
    auto* trade = new PositionPressable([onTrade, pid] {
      if (onTrade) onTrade(pid);
    }, l.historyTrade(), std::nullopt, true, 4, row);
    trade->setObjectName(QStringLiteral("pos-trade-") + id);
    const QString label = l.historyTrade();
    trade->paintContent = [trade, label](QPainter& painter, const QRect& r) {
      const QkTextStyle st = QkText::ui(12, {}) ;
      const QColor c = QkStyleContext::color(trade, QkColorRole::accentText);
      st.drawIn(painter, QRectF(r).adjusted(0, 0, -14, 0), label, c, Qt::AlignLeft);
      qkDrawIcon(painter, QRectF(r.right() - 13, r.top(), 12, r.height()), kChevronRight, 11, c);
    };
    const QRectF c5 = row->cellRect(5);
    double statusWidth = 0;
    for (const QkSpan& span : st.spans) statusWidth += span.style.value_or(QkText::ui(12)).width(span.text);
    const double w = QkText::ui(12).width(label) + 18;
    // The link follows the status text, whose cell is padded by 8 px, but stays 4 px inside the
    // column. With the column from 322 to 498 and a link 48 wide, a status of 90 puts it at 420,
    // and one of 150 at 446 instead of 480.
    const double x = std::min(c5.left() + 8 + statusWidth, c5.right() - w - 4);
    trade->setGeometry(QRectF(x, 3, w, rowHeightAt(parent) - 6).toRect());
  }
  return row;
}

// Builds the line of one close below its position. It uses the position's column widths, so the
// amounts stand under those of the position.
QWidget* partLine(const TableModel& m, const TableItem& item, QWidget* parent) {
  const HistoryViewSpec& s = *m.spec;
  const AppLocalizations& l = textsAt(parent);
  const PositionFmt fmt(l, s.digits, s.currency);
  const v0::PositionRow& p = s.rows->positions[size_t(item.position)];
  // The index was taken from closes() of this same row in showTable(), so it is in range as long
  // as the rows don't change after the items are made.
  const v0::DealRow& d = *PositionFmt::closes(p)[item.close];
  const QString n = QString::number(item.close + 1), total = QString::number(item.total);
  const QString deal = QString::number(d.deal_id());
  const QString lots = formatLots(d.volume());
  const QString price = fmt.price(p.symbol(), d.price());
  const QString time = formatDateTimeLocal(d.ts_us());
  const QString net = fmt.money(d.net_e8());
  QList<Cell> cells;
  cells << Cell{};
  // Spans ticket, symbol and type, so the lots that follow fall in column 4. With the three blanks
  // after them, the spans add up to the table's 13 columns.
  cells << Cell{l.historyPartOf(n, total, deal), false, Qt::AlignLeft, QkColorRole::textSecondary, 3};
  cells << Cell{lots, true, Qt::AlignRight};
  cells << Cell{} << Cell{} << Cell{};
  cells << Cell{time, true};
  cells << Cell{price, true, Qt::AlignRight};
  cells << Cell{fmt.money(d.commission_e8()), true, Qt::AlignRight};
  cells << Cell{fmt.money(d.swap_e8()), true, Qt::AlignRight};
  cells << Cell{net, true, Qt::AlignRight, fmt.tone(d.net_e8())};
  auto* row = new CellRow(m.widths, cells, parent);
  row->partLine = true;
  row->setObjectName(QStringLiteral("pos-part-") + deal);
  row->setAccessibleName(l.historyPartLabel(n, total, deal, lots, price, time, net));
  return row;
}

QWidget* dealLine(const HistoryViewSpec& s, const QList<double>& widths, const v0::DealRow& d, QWidget* parent) {
  const AppLocalizations& l = textsAt(parent);
  const PositionFmt fmt(l, s.digits, s.currency);
  const DealText t(d, fmt);
  QList<Cell> cells{Cell{t.time, true},
                    Cell{QString::number(d.deal_id()), true, Qt::AlignRight},
                    Cell{neutralisedBidi(QString::fromStdString(d.symbol()))},
                    Cell{t.side},
                    Cell{t.direction},
                    Cell{t.lots, true, Qt::AlignRight},
                    Cell{t.price, true, Qt::AlignRight},
                    Cell{t.commission, true, Qt::AlignRight},
                    Cell{t.swap, true, Qt::AlignRight},
                    Cell{t.profit, true, Qt::AlignRight, fmt.tone(d.profit_e8())}};
  auto* row = new CellRow(widths, cells, parent);
  row->setObjectName(QStringLiteral("deal-") + QString::number(d.deal_id()));
  // Compared while the row is built, so a new selection shows once the row is made again.
  row->selected = s.selectedDealId && *s.selectedDealId == d.deal_id();
  row->setAccessibleName(l.historyDealLabel(QString::fromStdString(d.symbol()), t.side, t.direction, t.lots, t.price,
                                            t.profit));
  if (row->selected) row->setAccessibleDescription(QStringLiteral("selected"));
  return row;
}

QWidget* moneyLine(const HistoryViewSpec& s, const QList<double>& widths, const v0::LedgerRow& r, QWidget* parent) {
  const AppLocalizations& l = textsAt(parent);
  const PositionFmt fmt(l, s.digits, s.currency);
  const MoneyText t(r, fmt);
  QList<Cell> cells{Cell{t.time, true},
                    Cell{t.type},
                    Cell{t.amount, true, Qt::AlignRight},
                    Cell{t.balanceAfter, true, Qt::AlignRight},
                    Cell{t.creditAfter, true, Qt::AlignRight},
                    Cell{t.note}};
  auto* row = new CellRow(widths, cells, parent);
  const QString id = QString::number(r.entry_id());
  row->setObjectName(QStringLiteral("money-") + id);
  row->setAccessibleName(t.semantic(l));
  // Cells are painted and can't carry a tooltip, so a widget that draws nothing is laid over the
  // note's column to hold the full text, which the cell may elide.
  if (!t.note.isEmpty()) {
    auto* note = new QWidget(row);
    note->setObjectName(QStringLiteral("money-note-") + id);
    note->setGeometry(row->cellRect(5).toRect().adjusted(0, 0, 0, int(rowHeightAt(parent))));
    note->setToolTip(t.note.toHtmlEscaped());
    note->setAccessibleName(t.note);
  }
  return row;
}

// Reads right[i] for every title, so "right" must be at least as long as "titles".
CellRow* headerRow(const QList<double>& widths, const QStringList& titles, const QList<bool>& right, QWidget* parent) {
  QList<Cell> cells;
  for (int i = 0; i < titles.size(); ++i) cells << Cell{titles[i], false, right[i] ? Qt::AlignRight : Qt::AlignLeft};
  auto* row = new CellRow(widths, cells, parent);
  row->header = true;
  return row;
}

// Sets up the list for the spec's view. The column widths are computed from the viewport as it is
// now, so a change of width takes another call to show. "appended" may be true only if the rows
// before the new ones are unchanged.
void showTable(HistoryLazyList& list, std::shared_ptr<const HistoryViewSpec> spec, bool appended) {
  const AppLocalizations& l = textsAt(&list);
  auto model = std::make_shared<TableModel>();
  model->spec = spec;
  const QList<int>* base = nullptr;
  QStringList titles;
  QList<bool> right;
  switch (spec->view) {
    case HistoryView::positions: {
      base = &historyPositionsColumns();
      titles = {QString(), l.historyColTicket(), l.historyColSymbol(), l.historyColType(), l.historyColVolume(),
                l.historyColStatus(), l.historyColOpened(), l.historyColOpenPrice(), l.historyColClosed(),
                l.historyColClosePrice(), l.historyColCommission(), l.historyColSwap(),
                spec->currency ? l.historyColNetCode(*spec->currency) : l.historyColNet()};
      right = {false, false, false, false, true, false, false, true, false, true, true, true, true};
      const auto& rows = spec->rows->positions;
      model->items.reserve(rows.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        // An expanded position at index 4 with three closes gives {4, -1, 0}, {4, 0, 3}, {4, 1, 3}
        // and {4, 2, 3}. One with fewer than two closes stays a single line, even if its id is in
        // the expanded set.
        model->items.push_back({int(i), -1, 0});
        const auto closes = PositionFmt::closes(rows[i]);
        if (closes.size() >= 2 && spec->expanded.count(rows[i].position_id())) {
          for (int k = 0; k < closes.size(); ++k) model->items.push_back({int(i), k, int(closes.size())});
        }
      }
      break;
    }
    case HistoryView::deals:
      base = &historyDealsColumns();
      titles = {l.historyColTime(), l.historyColDeal(), l.historyColSymbol(), l.historyColType(),
                l.historyColDirection(), l.historyColVolume(), l.historyColPrice(), l.historyColCommission(),
                l.historyColSwap(), l.historyColProfit()};
      right = {false, true, false, false, false, true, true, true, true, true};
      break;
    case HistoryView::money:
      base = &historyMoneyColumns();
      titles = {l.historyColTime(), l.historyColType(), l.historyColAmount(), l.historyColBalanceAfter(),
                l.historyColCreditAfter(), l.historyColNote()};
      right = {false, false, true, true, true, false};
      break;
  }
  int sum = 0;
  for (int w : *base) sum += w;
  model->widths = historyColumnWidths(*base, list.viewport()->width());
  const int rows = spec->view == HistoryView::positions ? int(model->items.size())
                   : spec->view == HistoryView::deals   ? int(spec->rows->deals.size())
                                                        : int(spec->rows->money.size());
  // The footer counts as one more item after the last row: 200 rows and a footer make 201, and
  // index 200 is the footer. The callbacks below tell it from a row by i >= rows.
  const int count = rows + (spec->footer ? 1 : 0);
  list.setObjectName(spec->view == HistoryView::money ? QStringLiteral("money-table-rows")
                                                      : QStringLiteral("history-table"));
  list.setAccessibleDescription(QString::number(count));
  list.setContentMinWidth(sum);
  // Appended rows keep the columns they join, so the header already there still fits.
  if (!appended) list.setHeader(headerRow(model->widths, titles, right, nullptr), int(headerHeightAt(&list)));
  const int rowHeight = int(rowHeightAt(&list));
  auto heightOf = [model, rows, rowHeight](int i, int) { return i < rows ? rowHeight : model->spec->footerHeight; };
  auto build = [model, rows](int i, QWidget* parent) -> QWidget* {
    const HistoryViewSpec& s = *model->spec;
    if (i >= rows) return s.footer ? s.footer(parent) : nullptr;
    switch (s.view) {
      case HistoryView::positions: {
        const TableItem& item = model->items[size_t(i)];
        return item.close < 0 ? positionLine(*model, item, parent) : partLine(*model, item, parent);
      }
      case HistoryView::deals: return dealLine(s, model->widths, s.rows->deals[size_t(i)], parent);
      case HistoryView::money: return moneyLine(s, model->widths, s.rows->money[size_t(i)], parent);
    }
    return nullptr;
  };
  // The callbacks are replaced before the count grows, because the old ones hold the old number of
  // rows and would take every index past it for the footer.
  if (appended) {
    // Same widths and items before the end: the built items stay.
    list.setCallbacks(heightOf, build);
    list.setCount(count);
  } else {
    list.setSource(count, heightOf, build);
  }
}

}  // namespace

// Base widths in pixels, 1246 in all, one for each cell that positionLine() makes. positionLine()
// also places its buttons by the column numbers 0 and 5, so inserting a column means changing
// those. The list is static, so showTable() can keep a pointer to it.
const QList<int>& historyPositionsColumns() {
  static const QList<int> c{32, 84, 78, 66, 62, 176, 142, 88, 142, 106, 84, 66, 120};
  return c;
}
const QList<int>& historyDealsColumns() {
  static const QList<int> c{150, 80, 92, 60, 84, 72, 104, 96, 80, 104};
  return c;
}
const QList<int>& historyMoneyColumns() {
  static const QList<int> c{150, 170, 120, 130, 130, 220};
  return c;
}

// Widens all columns by the same factor to fill the space and never narrows them. The deals
// columns add up to 922: at 1844 available the first grows from 150 to 300, while at 800 it stays
// 150.
QList<double> historyColumnWidths(const QList<int>& base, double available) {
  double sum = 0;
  for (int w : base) sum += w;
  const double factor = available > sum ? available / sum : 1.0;
  QList<double> out;
  for (int w : base) out << w * factor;
  return out;
}

// Finds the list item of a deal among the rows loaded so far, or -1. The table starts with the
// first deal, while the narrow list has the leading items before it: the deal at index 5 is item 5
// when wide and item 7 with two leading items.
int historyDealItemIndex(const HistoryViewSpec& spec, uint64_t dealId) {
  const auto& deals = spec.rows->deals;
  for (size_t i = 0; i < deals.size(); ++i) {
    if (deals[i].deal_id() == dealId) return int(i) + (spec.wide ? 0 : int(spec.leading.size()));
  }
  return -1;
}

void showHistoryView(HistoryLazyList& list, std::shared_ptr<const HistoryViewSpec> spec, bool appended) {
  if (spec->wide) {
    showTable(list, std::move(spec), appended);
    return;
  }
  // The same list may have shown the table before, so its header and minimum width are cleared for
  // the narrow layout.
  list.setHeader(nullptr, 0);
  list.setContentMinWidth(0);
  showHistoryList(list, std::move(spec), appended);
}

// A pressable whose look comes from paintContent, which the caller sets after construction.
// Parented to a row, it is deleted together with it.
PositionPressable::PositionPressable(std::function<void()> onTap, QString label, std::optional<bool> expanded,
                                     bool link, double radius, QWidget* parent)
    : QkPressable(parent), _onTap(std::move(onTap)), _label(std::move(label)), _expanded(expanded), _link(link) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(_label);
  setAccessibleDescription(link ? QStringLiteral("link") : QStringLiteral("button"));
  setCursor(Qt::PointingHandCursor);
  _ring = new QkFocusRing(this, radius, 1);
  _ring->setRingVisible(false);
  // The highlight mode can change while the focus stays where it is, and no focus event would then
  // bring the ring up to date.
  connect(&QkFocusHighlight::instance(), &QkFocusHighlight::modeChanged, this, [this] { _follow(); });
}

void PositionPressable::onTap() {
  if (_onTap) _onTap();
}

// Space, Return and Enter go to activate() and stop here; other keys are left to the base class.
void PositionPressable::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    activate();
    return;
  }
  QkPressable::keyPressEvent(e);
}

// Both conditions are read afresh each time, so the focus events and the mode change can call this
// in any order.
void PositionPressable::_follow() {
  _focusShown = hasFocus() && QkFocusHighlight::instance().traditional();
  _ring->setRingVisible(_focusShown);
}

void PositionPressable::focusInEvent(QFocusEvent* e) {
  QkPressable::focusInEvent(e);
  _follow();
}

// Qt has already updated hasFocus() when it delivers a focus event, so _follow() reads the new
// state here and hides the ring.
void PositionPressable::focusOutEvent(QFocusEvent* e) {
  QkPressable::focusOutEvent(e);
  _follow();
}

void PositionPressable::paintEvent(QPaintEvent*) {
  // Until paintContent is set there is nothing to draw, and calling an empty std::function would
  // throw.
  if (!paintContent) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintContent(p, rect());
}

}  // namespace qk
