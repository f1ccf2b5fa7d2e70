#pragma once

// The CSV files of the three history views: every page of the period
// fetched again, checked against the gateway's totals, then written as text.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <vector>

#include "history/history_api.h"
#include "history/history_filter.h"

namespace qk {

struct HistoryExport {
  QByteArray csv;  // the file's bytes: UTF-8 without a byte-order mark
  int count = 0;  // deals, positions or ledger entries
};

enum class ExportFailure { paging, inconsistent };

class ExportException : public std::runtime_error {
 public:
  ExportException(ExportFailure kind, std::optional<HistoryFailure> failure = std::nullopt);
  ExportFailure kind() const { return _kind; }
  std::optional<HistoryFailure> failure() const { return _failure; }
  QString toString() const { return QString::fromStdString(what()); }

 private:
  ExportFailure _kind;
  std::optional<HistoryFailure> _failure;
};

// Symbol name to price digits; none for a symbol not in the list.
using DigitsOf = std::function<std::optional<int>(const QString& symbol)>;

// One CSV field: quoted with inner quotes doubled when it holds a quote, a
// comma, a CR or an LF; unchanged otherwise.
QString csvField(const QString& value);
// Outside text that a spreadsheet would read as a formula gets an
// apostrophe in front.
QString csvText(const QString& value);
// UTC ISO 8601 with milliseconds, and microseconds when they are not zero.
QString csvTime(int64_t tsUs);
// Money rounded half to even to the currency's minor unit, no grouping.
QString csvMoney(int64_t amountE8, const QString& currency);

// The CSV text, written straight as its UTF-8 bytes (the file's content):
// no second copy of the whole text is made to encode it.
QByteArray buildHistoryCsv(const std::vector<v0::DealRow>& rows, const QString& currency, const DigitsOf& digitsOf);
QByteArray buildPositionsCsv(const std::vector<v0::PositionRow>& rows, const QString& currency,
                             const DigitsOf& digitsOf);
QByteArray buildMoneyCsv(const std::vector<v0::LedgerRow>& rows, const QString& currency);

// Throws ExportException (a failed page, a repeated cursor, totals that
// differ from the rows).
QCoro::Task<HistoryExport> exportHistoryCsv(std::shared_ptr<HistoryApi> api, QString currency, DigitsOf digitsOf,
                                            int64_t fromUs, QString symbol, int64_t toUs);
QCoro::Task<HistoryExport> exportPositionsCsv(std::shared_ptr<HistoryApi> api, QString currency, DigitsOf digitsOf,
                                              int64_t fromUs, QString symbol, int64_t toUs);
QCoro::Task<HistoryExport> exportMoneyCsv(std::shared_ptr<HistoryApi> api, QString currency, int64_t fromUs,
                                          int64_t toUs);

// The suggested file name of an export.
QString historyFileName(const HistoryRange& range, HistoryView view, const QString& symbol);

}  // namespace qk
