/*
 * Declares the interface through which statements are loaded, its implementation on a connection,
 * and the values and exception that pass between them. The first page is asked for with an empty
 * cursor, each further one with the nextCursor of the page before; fetch takes the id of an entry
 * from such a page.
 */
#pragma once

// The account's statements over the session: pages of the list and one
// statement's HTML.

#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <qcoro/qcorotask.h>

namespace qk {

class Connection;

struct StatementEntry {
  uint64_t id = 0;
  QString periodKind;
  QString periodStart;
  QString periodEnd;
  bool isDaily() const { return periodKind == QLatin1String("daily"); }
  bool isMonthly() const { return periodKind == QLatin1String("monthly"); }
  // Start "a" and end "b" give "a - b"; equal ends, as for a single day, give just "a".
  QString periodText() const {
    return periodStart == periodEnd ? periodStart : periodStart + QStringLiteral(" - ") + periodEnd;
  }
  bool operator==(const StatementEntry&) const = default;
};

struct StatementsPage {
  QList<StatementEntry> items;
  QString nextCursor;  // empty: no further page
};

enum class StatementsFailure { offline, noAnswer, refused, unavailable };

QString statementsFailureName(StatementsFailure failure);

class StatementsException : public std::runtime_error {
 public:
  explicit StatementsException(StatementsFailure failure);
  StatementsFailure failure() const { return _failure; }

 private:
  StatementsFailure _failure;
};

class StatementsApi {
 public:
  virtual ~StatementsApi() = default;
  virtual QCoro::Task<StatementsPage> list(QString cursor = {}) = 0;
  virtual QCoro::Task<QString> fetch(uint64_t id) = 0;
};

class ConnectionStatementsApi final : public StatementsApi {
 public:
  explicit ConnectionStatementsApi(Connection& connection, std::chrono::milliseconds limit = std::chrono::seconds(10))
      : _connection(connection), _limit(limit) {}
  QCoro::Task<StatementsPage> list(QString cursor = {}) override;
  QCoro::Task<QString> fetch(uint64_t id) override;

 private:
  // Held by reference: the connection must outlive this object.
  Connection& _connection;
  std::chrono::milliseconds _limit;
};

}  // namespace qk
