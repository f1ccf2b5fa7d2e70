/*
 * Exports deals, positions or money movements as CSV bytes and names the file. Each export
 * coroutine loads the whole range through fetchAll, sums the rows and compares the sums with the
 * gateway's totals, and only when they match calls its build function. A paging failure or a
 * mismatch leaves as ExportException, so no partial file is returned. Text from the gateway passes
 * through csvText for spreadsheet use, and line then applies the CSV quoting to every field.
 */
#include "history/history_export.h"

#include <QDateTime>

#include "market/lot_format.h"
#include "qk_ui/format/money_format.h"

namespace qk {

namespace {

QString failureText(ExportFailure kind, std::optional<HistoryFailure> failure) {
  return QStringLiteral("ExportException(") +
         (kind == ExportFailure::paging ? QStringLiteral("ExportFailure.paging")
                                        : QStringLiteral("ExportFailure.inconsistent")) +
         QStringLiteral(", ") + (failure ? historyFailureName(*failure) : QStringLiteral("null")) +
         QStringLiteral(")");
}


// A side other than buy or sell gives an empty field.
QString side(v0::Side s) {
  if (s == v0::SIDE_BUY) return QStringLiteral("buy");
  if (s == v0::SIDE_SELL) return QStringLiteral("sell");
  return {};
}

// The digits decide where the decimal point goes, so when there is no lookup, or it does not know
// the symbol, the field stays empty instead of showing a misplaced point.
QString price(int64_t value, const QString& symbol, const DigitsOf& digitsOf) {
  const std::optional<int> digits = digitsOf ? digitsOf(symbol) : std::nullopt;
  return digits ? formatScaledPrice(value, *digits) : QString();
}

// A field's text as UTF-8 at the end of `out`: ASCII straight in, anything
// else through the encoder.
void appendUtf8(QByteArray& out, const QString& text) {
  // Nothing is written during this scan, so handing the whole text to the encoder at the first
  // non-ASCII character cannot duplicate a part of it.
  for (QChar c : text) {
    if (c.unicode() >= 0x80) {
      out += text.toUtf8();
      return;
    }
  }
  const qsizetype at = out.size();
  // Each character here is below 0x80 and takes exactly one UTF-8 byte, so the text length is the
  // byte length.
  out.resize(at + text.size());
  char* to = out.data() + at;
  for (QChar c : text) *to++ = char(c.unicode());
}

// One line of fields, written into the file's UTF-8 bytes as it goes.
void line(QByteArray& out, std::initializer_list<QString> fields) {
  bool first = true;
  for (const QString& f : fields) {
    if (!first) out += ',';
    appendUtf8(out, csvField(f));
    first = false;
  }
  out += "\r\n";
}

QString text(const std::string& s) { return csvText(QString::fromStdString(s)); }
QString num(uint64_t v) { return QString::number(v); }

// Exact sums; an overflow can never equal what the gateway sent.
struct Sum {
  int64_t value = 0;
  bool overflow = false;
  // Once set, the overflow flag stays set, so later amounts of the opposite sign cannot bring a
  // wrapped value back to a match.
  void add(int64_t v) { overflow = overflow || __builtin_add_overflow(value, v, &value); }
  bool equals(int64_t expected) const { return !overflow && value == expected; }
};

// Follows the cursors from the first page to the one with an empty next cursor and returns all
// rows in the order received. The fetch callable may refer to the caller's variables, so these
// must live until the task is done.
template <typename Row, typename Fetch>
QCoro::Task<std::pair<std::vector<Row>, v0::HistoryTotals>> fetchAll(Fetch fetch) {
  std::vector<Row> rows;
  v0::HistoryTotals totals;
  QString cursor;
  for (;;) {
    HistoryPageOf<Row> page;
    try {
      auto asking = fetch(cursor);
      page = co_await std::move(asking);
    } catch (const HistoryException& e) {
      throw ExportException(ExportFailure::paging, e.failure());
    }
    rows.insert(rows.end(), page.rows->begin(), page.rows->end());
    // Totals describe the whole range, not the page, so the last page's replace the earlier ones
    // instead of being added.
    totals = page.totals;
    if (page.nextCursor.isEmpty()) break;
    // A cursor equal to the one just sent would ask for the same page forever.
    if (page.nextCursor == cursor) throw ExportException(ExportFailure::paging, HistoryFailure::unavailable);
    cursor = page.nextCursor;
  }
  co_return std::make_pair(std::move(rows), std::move(totals));
}

}  // namespace

ExportException::ExportException(ExportFailure kind, std::optional<HistoryFailure> failure)
    : std::runtime_error(failureText(kind, failure).toStdString()), _kind(kind), _failure(failure) {}

// Quotes a field only when it holds a quote, comma or line break, and doubles the inner quotes: 5"
// pipe becomes "5"" pipe".
QString csvField(const QString& value) {
  for (QChar c : value) {
    if (c == u'"' || c == u',' || c == u'\r' || c == u'\n') {
      QString quoted = value;
      quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
      return QLatin1Char('"') + quoted + QLatin1Char('"');
    }
  }
  return value;
}

// Spreadsheets can take a field starting with one of these characters as a formula; the apostrophe
// makes it text, so =1+1 becomes '=1+1. Amounts formatted by this code do not pass through here,
// so a negative number keeps its plain minus sign.
QString csvText(const QString& value) {
  if (value.isEmpty()) return value;
  const QChar c = value.front();
  if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r') {
    return QLatin1Char('\'') + value;
  }
  return value;
}

// Writes milliseconds always and microseconds only when they are not zero: 1500000 gives
// 1970-01-01T00:00:01.500Z and 1500007 gives 1970-01-01T00:00:01.500007Z.
QString csvTime(int64_t tsUs) {
  int64_t ms = tsUs / 1000;
  int64_t us = tsUs % 1000;
  // Division truncates toward zero, so times before 1970 leave a negative remainder. For -1 this
  // turns 0 ms and -1 µs into -1 ms and 999 µs, which prints as 23:59:59.999999 on the last day of
  // 1969.
  if (us < 0) {
    us += 1000;
    ms -= 1;
  }
  QString out = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (us != 0) out += QStringLiteral("%1").arg(us, 3, 10, QLatin1Char('0'));
  return out + QLatin1Char('Z');
}

// Rounding and formatting must use the same number of decimals, or the point would land in the
// wrong place.
QString csvMoney(int64_t amountE8, const QString& currency) {
  const int decimals = minorUnitDecimals(currency);
  return formatScaledPrice(roundHalfEvenToMinorUnit(amountE8, decimals), decimals);
}

QByteArray buildHistoryCsv(const std::vector<v0::DealRow>& rows, const QString& currency, const DigitsOf& digitsOf) {
  const QString& cur = currency;
  QByteArray out;
  // A size estimate that avoids repeated growth: 100 rows reserve 9760 bytes. Longer content still
  // fits, as the array grows on demand.
  out.reserve(qsizetype(rows.size()) * 96 + 160);
  line(out, {QStringLiteral("Time (UTC)"), QStringLiteral("Deal"), QStringLiteral("Symbol"), QStringLiteral("Type"),
             QStringLiteral("Direction"), QStringLiteral("Volume"), QStringLiteral("Price"),
             QStringLiteral("Commission (") + cur + u')', QStringLiteral("Swap (") + cur + u')',
             QStringLiteral("Profit (") + cur + u')'});
  for (const v0::DealRow& d : rows) {
    const QString symbol = QString::fromStdString(d.symbol());
    line(out, {csvTime(d.ts_us()), num(d.deal_id()), csvText(symbol), side(d.side()), text(d.entry()),
               formatLots(d.volume()), price(d.price(), symbol, digitsOf), csvMoney(d.commission_e8(), currency),
               csvMoney(d.swap_e8(), currency), csvMoney(d.profit_e8(), currency)});
  }
  return out;
}

// Writes one "position" line for each position, followed by a "close" line for each of its "out"
// deals. Both kinds fill the same 14 columns, with empty fields where a column does not apply, so
// a new column must be added to the header and to both kinds.
QByteArray buildPositionsCsv(const std::vector<v0::PositionRow>& rows, const QString& currency,
                             const DigitsOf& digitsOf) {
  const QString& cur = currency;
  QByteArray out;
  line(out, {QStringLiteral("Row"), QStringLiteral("Position"), QStringLiteral("Deal"), QStringLiteral("Symbol"),
             QStringLiteral("Type"), QStringLiteral("Volume"), QStringLiteral("Opened (UTC)"),
             QStringLiteral("Open price"), QStringLiteral("Closed (UTC)"), QStringLiteral("Close price"),
             QStringLiteral("Commission (") + cur + u')', QStringLiteral("Swap (") + cur + u')',
             QStringLiteral("Net P/L (") + cur + u')', QStringLiteral("Still open")});
  for (const v0::PositionRow& p : rows) {
    const QString symbol = QString::fromStdString(p.symbol());
    // The first "in" deal in the gateway's order names the opening deal; without one the field
    // stays empty.
    QString openDeal;
    for (const v0::DealRow& d : p.deals()) {
      if (d.entry() == "in") {
        openDeal = num(d.deal_id());
        break;
      }
    }
    // A close time of 0 means the position has not closed; its close time and price stay empty
    // instead of showing 1970.
    const bool closed = p.close_ts_us() != 0;
    line(out, {QStringLiteral("position"), num(p.position_id()), openDeal, csvText(symbol), side(p.side()),
               formatLots(p.volume()), csvTime(p.open_ts_us()), price(p.open_price(), symbol, digitsOf),
               closed ? csvTime(p.close_ts_us()) : QString(), closed ? price(p.close_price(), symbol, digitsOf) : QString(),
               csvMoney(p.commission_e8(), currency), csvMoney(p.swap_e8(), currency), csvMoney(p.net_e8(), currency),
               formatLots(p.remaining_volume())});
    for (const v0::DealRow& d : p.deals()) {
      if (d.entry() != "out") continue;
      line(out, {QStringLiteral("close"), num(p.position_id()), num(d.deal_id()), csvText(symbol), side(d.side()),
                 formatLots(d.volume()), QString(), QString(), csvTime(d.ts_us()), price(d.price(), symbol, digitsOf),
                 csvMoney(d.commission_e8(), currency), csvMoney(d.swap_e8(), currency), csvMoney(d.net_e8(), currency),
                 QString()});
    }
  }
  return out;
}

QByteArray buildMoneyCsv(const std::vector<v0::LedgerRow>& rows, const QString& currency) {
  QByteArray out;
  line(out, {QStringLiteral("Time (UTC)"), QStringLiteral("Type"), QStringLiteral("Amount"),
             QStringLiteral("Balance after"), QStringLiteral("Credit after"), QStringLiteral("Currency"),
             QStringLiteral("Note")});
  // Here the currency is a field of its own and could start with a formula character; in the other
  // two files it sits inside a header text.
  const QString cur = csvText(currency);
  for (const v0::LedgerRow& r : rows) {
    // The note is trimmed before csvText looks at its first character, so leading spaces cannot
    // hide an equals sign.
    line(out, {csvTime(r.ts_us()), text(r.type()), csvMoney(r.amount_e8(), currency),
               csvMoney(r.balance_after_e8(), currency), csvMoney(r.credit_after_e8(), currency), cur,
               csvText(QString::fromStdString(r.note()).trimmed())});
  }
  return out;
}

QCoro::Task<HistoryExport> exportHistoryCsv(std::shared_ptr<HistoryApi> api, QString currency, DigitsOf digitsOf,
                                            int64_t fromUs, QString symbol, int64_t toUs) {
  // The lambda refers to this coroutine's by-value parameters, which stay in its frame while the
  // fetch is awaited.
  auto fetching = fetchAll<v0::DealRow>(
      [&](const QString& cursor) { return api->deals(fromUs, toUs, symbol, cursor); });
  auto [rows, totals] = co_await std::move(fetching);
  Sum profit, commission;
  for (const v0::DealRow& d : rows) {
    profit.add(d.profit_e8());
    commission.add(d.commission_e8());
  }
  // Catches rows that were lost, repeated or changed between pages, as far as they alter the
  // profit or commission sum. The swap is not compared.
  if (!profit.equals(totals.profit_e8()) || !commission.equals(totals.commission_e8())) {
    throw ExportException(ExportFailure::inconsistent);
  }
  co_return HistoryExport{buildHistoryCsv(rows, currency, digitsOf), int(rows.size())};
}

QCoro::Task<HistoryExport> exportPositionsCsv(std::shared_ptr<HistoryApi> api, QString currency, DigitsOf digitsOf,
                                              int64_t fromUs, QString symbol, int64_t toUs) {
  auto fetching = fetchAll<v0::PositionRow>(
      [&](const QString& cursor) { return api->positions(fromUs, toUs, symbol, cursor); });
  auto [rows, totals] = co_await std::move(fetching);
  Sum profit, commission;
  for (const v0::PositionRow& p : rows) {
    for (const v0::DealRow& d : p.deals()) {
      // A position can carry deals from outside the range, and the totals are matched against
      // those inside it. The range is half-open: from 100 to 200, a deal at 100 counts and one at
      // 200 does not.
      if (d.ts_us() < fromUs || d.ts_us() >= toUs) continue;
      profit.add(d.profit_e8());
      commission.add(d.commission_e8());
    }
  }
  if (!profit.equals(totals.profit_e8()) || !commission.equals(totals.commission_e8())) {
    throw ExportException(ExportFailure::inconsistent);
  }
  // The count is of positions, not of CSV lines, which also include the closes.
  co_return HistoryExport{buildPositionsCsv(rows, currency, digitsOf), int(rows.size())};
}

QCoro::Task<HistoryExport> exportMoneyCsv(std::shared_ptr<HistoryApi> api, QString currency, int64_t fromUs,
                                          int64_t toUs) {
  auto fetching =
      fetchAll<v0::LedgerRow>([&](const QString& cursor) { return api->money(fromUs, toUs, cursor); });
  auto [rows, totals] = co_await std::move(fetching);
  Sum deposits, withdrawals;
  // Rows of other types are exported too but take no part in the check.
  for (const v0::LedgerRow& r : rows) {
    if (r.type() == "deposit") deposits.add(r.amount_e8());
    if (r.type() == "withdrawal") withdrawals.add(r.amount_e8());
  }
  if (!deposits.equals(totals.deposits_e8()) || !withdrawals.equals(totals.withdrawals_e8())) {
    throw ExportException(ExportFailure::inconsistent);
  }
  co_return HistoryExport{buildMoneyCsv(rows, currency), int(rows.size())};
}

// Dates are UTC days. For positions of EURUSD#1 from 1 to 31 March 2024 the name is
// positions_EURUSD-1_20240301-20240331.csv.
QString historyFileName(const HistoryRange& range, HistoryView view, const QString& symbol) {
  const auto day = [](int64_t us) {
    return QDateTime::fromMSecsSinceEpoch(us / 1000, QTimeZone::utc()).date().toString(QStringLiteral("yyyyMMdd"));
  };
  const QString dates = day(range.fromUs) + u'-' + day(range.toUs) + QStringLiteral(".csv");
  if (view == HistoryView::money) return QStringLiteral("money_") + dates;
  QString safe;
  // Anything but ASCII letters, digits, underscore, dot and hyphen becomes a hyphen, which keeps
  // path separators out of the name. Different symbols can therefore share a name.
  for (QChar c : symbol) {
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                    c == u'.' || c == u'-';
    safe += ok ? c : QChar(u'-');
  }
  QString name = view == HistoryView::positions ? QStringLiteral("positions") : QStringLiteral("history");
  if (!symbol.isEmpty()) name += u'_' + safe;
  return name + u'_' + dates;
}

}  // namespace qk
