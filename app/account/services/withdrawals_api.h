#pragma once

// Withdrawals over the session: a request with the amount and a fresh
// two-step code, and the list of the account's own requests. A refusing
// WithdrawalResult is an answer, not a failure.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "qk/v0/envelope.pb.h"

namespace qk {

class Connection;

enum class WithdrawalsFailure { offline, noAnswer, mfaOff, wrongCode, rateLimited, unavailable };

QString withdrawalsFailureName(WithdrawalsFailure failure);

class WithdrawalsException : public std::runtime_error {
 public:
  explicit WithdrawalsException(WithdrawalsFailure failure);
  WithdrawalsFailure failure() const { return _failure; }

 private:
  WithdrawalsFailure _failure;
};

class WithdrawalsApi {
 public:
  virtual ~WithdrawalsApi() = default;
  virtual QCoro::Task<v0::WithdrawalResult> request(int64_t amountE8, QString code, QString clientRequestId) = 0;
  virtual QCoro::Task<v0::WithdrawalList> list() = 0;
};

class ConnectionWithdrawalsApi final : public WithdrawalsApi {
 public:
  explicit ConnectionWithdrawalsApi(Connection& connection,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10),
                                    std::function<QString()> newRequestId = {});
  QCoro::Task<v0::WithdrawalResult> request(int64_t amountE8, QString code, QString clientRequestId) override;
  QCoro::Task<v0::WithdrawalList> list() override;

  static WithdrawalsFailure failureOf(v0::ErrorCode code);

 private:
  Connection& _connection;
  std::chrono::milliseconds _limit;
  std::function<QString()> _newRequestId;
};

}  // namespace qk
