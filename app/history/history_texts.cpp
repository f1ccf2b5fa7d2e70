/*
 * Turns history rows and failures into the localized texts that the views draw and read out.
 * PositionFmt holds the texts, the digits per symbol and the currency, and DealText and MoneyText
 * use it to format a whole row at once. A missing currency or an unknown symbol gives a dash
 * instead of an amount or price. wordsAndFigures() works apart from these and splits a finished
 * sentence into runs, so that its figures get the number style.
 */
#include "history/history_texts.h"

#include "l10n/app_localizations.h"
#include "market/lot_format.h"
#include "market/quote_figures.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/date_time_format.h"

namespace qk {

namespace {
const QString kDash = QStringLiteral("\u2014");
}

QString historyFailureSentence(const AppLocalizations& l, std::optional<HistoryFailure> failure) {
  // No failure is treated as unavailable, and that case leaves the switch for the return below it.
  switch (failure.value_or(HistoryFailure::unavailable)) {
    case HistoryFailure::offline: return l.historyFailOffline();
    case HistoryFailure::noAnswer: return l.historyFailNoAnswer();
    case HistoryFailure::rateLimited: return l.historyFailRateLimited();
    case HistoryFailure::unavailable: break;
  }
  return l.historyFailUnavailable();
}

// Picks the deals with entry "out", in the order the position holds them. The pointers lead into p
// itself, so they are valid only while p lives and its deals stay unchanged.
QList<const v0::DealRow*> PositionFmt::closes(const v0::PositionRow& p) {
  QList<const v0::DealRow*> out;
  for (const v0::DealRow& d : p.deals()) {
    if (d.entry() == "out") out << &d;
  }
  return out;
}

QString PositionFmt::money(int64_t amountE8) const {
  return _currency ? formatSignedMoney(amountE8, *_currency) : kDash;
}

QString PositionFmt::price(const std::string& symbol, int64_t value) const {
  const auto it = _digits.constFind(QString::fromStdString(symbol));
  return it == _digits.cend() ? kDash : formatScaledPriceGrouped(value, *it);
}

QString PositionFmt::side(v0::Side s) const {
  if (s == v0::SIDE_BUY) return _l.historySideBuy();
  if (s == v0::SIDE_SELL) return _l.historySideSell();
  return kDash;
}

// An open position has no reason even when parts of it are closed, so status() adds none to the
// still-open text.
std::optional<QString> PositionFmt::reason(const v0::PositionRow& p) const {
  if (isOpen(p)) return std::nullopt;
  switch (p.close_reason()) {
    case v0::CLOSE_REASON_STOP_OUT: return _l.historyReasonStopOut();
    case v0::CLOSE_REASON_SL: return _l.historyReasonSl();
    case v0::CLOSE_REASON_TP: return _l.historyReasonTp();
    default: return std::nullopt;
  }
}

QString PositionFmt::stillOpen(const v0::PositionRow& p) const {
  return _l.historyStillOpen(formatLots(p.remaining_volume()));
}

// With nothing remaining and three closes by stop loss, this gives the closed-in-parts text for 3,
// then " · " and the stop-loss reason. No close or a single one reads as plainly closed.
QString PositionFmt::status(const v0::PositionRow& p) const {
  QString s;
  const int n = int(closes(p).size());
  if (isOpen(p)) s = stillOpen(p);
  else if (n < 2) s = _l.historyClosed();
  else s = _l.historyClosedInParts(QString::number(n));
  if (const auto r = reason(p)) s += QStringLiteral(" · ") + *r;
  return s;
}

// While the position is open, further closes may follow, so the label gives the number n without a
// total.
QString PositionFmt::closeLabel(const v0::PositionRow& p, int n, int total) const {
  if (isOpen(p)) return _l.historyPartClose(QString::number(n));
  if (total < 2) return _l.historyClose();
  return _l.historyCloseOf(QString::number(n), QString::number(total));
}

std::optional<QkColorRole> PositionFmt::tone(int64_t amountE8) const {
  if (!_currency || amountE8 == 0) return std::nullopt;
  return amountE8 < 0 ? QkColorRole::sell : QkColorRole::buy;
}

// Takes the earliest figure found from "at" onwards, and the longest when two start at the same
// place: with "1" and "1.5", the words "1.5 lots" give "1.5" in the number style and " lots" in
// the plain one.
QkRichText wordsAndFigures(const QString& words, const QStringList& figures, const QkTextStyle& style) {
  QkRichText runs;
  const QkTextStyle number = QkText::withNumberFamily(style);
  qsizetype at = 0;
  while (at < words.size()) {
    qsizetype best = -1, bestLength = 0;
    for (const QString& f : figures) {
      // An empty string is found at every position with length 0, so "at" would stop advancing and
      // the loop would never end.
      if (f.isEmpty()) continue;
      const qsizetype i = words.indexOf(f, at);
      if (i < 0) continue;
      if (best < 0 || i < best || (i == best && f.size() > bestLength)) {
        best = i;
        bestLength = f.size();
      }
    }
    if (best < 0) {
      runs << QkSpan{words.mid(at), std::nullopt, {}, {}};
      break;
    }
    if (best > at) runs << QkSpan{words.mid(at, best - at), std::nullopt, {}, {}};
    runs << QkSpan{words.mid(best, bestLength), number, {}, {}};
    at = best + bestLength;
  }
  return runs;
}

DealText::DealText(const v0::DealRow& d, const PositionFmt& fmt)
    : price(fmt.price(d.symbol(), d.price())),
      lots(formatLots(d.volume())),
      time(formatDateTimeLocal(d.ts_us())),
      commission(fmt.money(d.commission_e8())),
      swap(fmt.money(d.swap_e8())),
      profit(fmt.money(d.profit_e8())),
      side(fmt.side(d.side())) {
  if (d.entry() == "in") direction = fmt.l().historyIn();
  else if (d.entry() == "out") direction = fmt.l().historyOut();
  else direction = kDash;
}

MoneyText::MoneyText(const v0::LedgerRow& r, const PositionFmt& fmt)
    : time(formatDateTimeLocal(r.ts_us())),
      note(QString::fromStdString(r.note()).trimmed()) {
  const auto& cur = fmt.currency();
  amount = cur ? formatSignedMoney(r.amount_e8(), *cur) : kDash;
  balanceAfter = cur ? formatMoney(r.balance_after_e8(), *cur) : kDash;
  creditAfter = cur ? formatMoney(r.credit_after_e8(), *cur) : kDash;
  const AppLocalizations& l = fmt.l();
  const std::string& t = r.type();
  // A type without a text of its own is shown as it was received.
  if (t == "deposit") type = l.historyTypeDeposit();
  else if (t == "withdrawal") type = l.historyTypeWithdrawal();
  else if (t == "credit") type = l.historyTypeCredit();
  else if (t == "correction") type = l.historyTypeCorrection();
  else if (t == "fee") type = l.historyTypeFee();
  else if (t == "demo_reset") type = l.historyTypeDemoReset();
  else type = QString::fromStdString(t);
}

QString MoneyText::semantic(const AppLocalizations& l) const {
  QString s = l.historyMoneyLabel(type, amount, balanceAfter, creditAfter, time);
  if (!note.isEmpty()) s += l.historyMoneyNoteLabel(note);
  return s;
}

}  // namespace qk
