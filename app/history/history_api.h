#pragma once

// The one history request of the gateway: deals, closed positions and money
// movements of a time range, one page at a time, with the range's totals.

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <vector>

#include "qk/v0/account.pb.h"

namespace qk {

class Connection;

enum class HistoryFailure { offline, noAnswer, rateLimited, unavailable };
QString historyFailureName(HistoryFailure failure);  // "HistoryFailure.noAnswer"

class HistoryException : public std::runtime_error {
 public:
  explicit HistoryException(HistoryFailure failure);
  HistoryFailure failure() const { return _failure; }
  QString toString() const { return QString::fromStdString(what()); }

 private:
  HistoryFailure _failure;
};

// One page: the rows as the gateway sent them (shared, never changed), the
// cursor of the next page ("" on the last) and the totals of the whole range
// (all zero when the gateway left them out).
template <typename Row>
struct HistoryPageOf {
  std::shared_ptr<const std::vector<Row>> rows = std::make_shared<const std::vector<Row>>();
  QString nextCursor;
  v0::HistoryTotals totals;
};
using DealsPage = HistoryPageOf<v0::DealRow>;
using PositionsPage = HistoryPageOf<v0::PositionRow>;
using MoneyPage = HistoryPageOf<v0::LedgerRow>;

inline constexpr uint32_t kHistoryDefaultLimit = 500;

class HistoryApi {
 public:
  virtual ~HistoryApi() = default;
  // Each fails only with HistoryException. `symbol` "" means all symbols.
  virtual QCoro::Task<DealsPage> deals(int64_t fromUs, int64_t toUs, QString symbol, QString cursor = {},
                                       uint32_t limit = kHistoryDefaultLimit) = 0;
  virtual QCoro::Task<PositionsPage> positions(int64_t fromUs, int64_t toUs, QString symbol, QString cursor = {},
                                               uint32_t limit = kHistoryDefaultLimit) = 0;
  virtual QCoro::Task<MoneyPage> money(int64_t fromUs, int64_t toUs, QString cursor = {},
                                       uint32_t limit = kHistoryDefaultLimit) = 0;
};

struct HistoryApiSettings {
  std::chrono::milliseconds timeout{10000};
  std::chrono::milliseconds retryDelay{250};
  int retries = 6;
  std::function<QString()> newId;  // none: a fresh UUID v4 text
};

class ConnectionHistoryApi final : public HistoryApi {
 public:
  explicit ConnectionHistoryApi(Connection& connection, HistoryApiSettings settings = {});

  QCoro::Task<DealsPage> deals(int64_t fromUs, int64_t toUs, QString symbol, QString cursor = {},
                               uint32_t limit = kHistoryDefaultLimit) override;
  QCoro::Task<PositionsPage> positions(int64_t fromUs, int64_t toUs, QString symbol, QString cursor = {},
                                       uint32_t limit = kHistoryDefaultLimit) override;
  QCoro::Task<MoneyPage> money(int64_t fromUs, int64_t toUs, QString cursor = {},
                               uint32_t limit = kHistoryDefaultLimit) override;

  struct Query {
    v0::HistoryRequest_Kind kind;
    int64_t fromUs;
    int64_t toUs;
    QString symbol;
    QString cursor;
    uint32_t limit;
  };

 private:
  Connection* _connection;
  HistoryApiSettings _settings;
};

}  // namespace qk
