#pragma once

// Texts of one position, deal or money movement, shared by the history's
// tables, lists, close sheet and summary.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "history/history_api.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

class AppLocalizations;

using HistoryDigits = QHash<QString, int>;

// The failure's sentence; none reads as unavailable.
QString historyFailureSentence(const AppLocalizations& l, std::optional<HistoryFailure> failure);

class PositionFmt {
 public:
  PositionFmt(const AppLocalizations& l, HistoryDigits digits, std::optional<QString> currency)
      : _l(l), _digits(std::move(digits)), _currency(std::move(currency)) {}

  const AppLocalizations& l() const { return _l; }
  const std::optional<QString>& currency() const { return _currency; }
  QString code() const { return _currency.value_or(QString()); }

  static QList<const v0::DealRow*> closes(const v0::PositionRow& p);
  static bool isOpen(const v0::PositionRow& p) { return p.remaining_volume() > 0; }
  static bool hasParts(const v0::PositionRow& p) { return closes(p).size() >= 2; }

  QString money(int64_t amountE8) const;
  QString price(const std::string& symbol, int64_t price) const;
  QString side(v0::Side side) const;
  std::optional<QString> reason(const v0::PositionRow& p) const;
  QString stillOpen(const v0::PositionRow& p) const;
  QString status(const v0::PositionRow& p) const;
  QString closeLabel(const v0::PositionRow& p, int n, int total) const;
  // The sign colour role of an amount, none for the primary text colour.
  std::optional<QkColorRole> tone(int64_t amountE8) const;

 private:
  const AppLocalizations& _l;
  HistoryDigits _digits;
  std::optional<QString> _currency;
};

// The words as runs, each occurrence of a figure in the number style.
QkRichText wordsAndFigures(const QString& words, const QStringList& figures, const QkTextStyle& style);

struct DealText {
  QString price, lots, time, commission, swap, profit, side, direction;
  DealText(const v0::DealRow& d, const PositionFmt& fmt);
};

struct MoneyText {
  QString time, amount, balanceAfter, creditAfter, note, type;
  MoneyText(const v0::LedgerRow& r, const PositionFmt& fmt);
  QString semantic(const AppLocalizations& l) const;
};

}  // namespace qk
