#pragma once

// The gateway's side of the account services: demo reset, deleting a demo
// login, withdrawals of a live account (states, a daily limit, refusals)
// and pages of daily and monthly statements. It asks its owner, through the
// callbacks, which account a socket is signed in to and what a reset or a
// deletion changes. Test infrastructure only.

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

class GatewayAccountServices {
 public:
  struct Account {
    uint64_t id = 0;
    QString login;
    QString password;
    bool demo = true;
    bool twoStep = false;
    QString currency;
    int64_t withdrawableE8 = 0;
  };
  explicit GatewayAccountServices(TestGateway& gateway);

  // The account signed in on a socket; none (id 0) when there is none.
  std::function<Account(GatewayPeer&)> accountOf;
  // Whether `code` is the account's current two-step code (or an unused recovery code).
  std::function<bool(GatewayPeer&, const QString&)> codeOk;
  // Put the demo account back to its start and record its money row.
  std::function<void(GatewayPeer&, const Account&)> onReset;
  // The login is gone: refuse it from now on.
  std::function<void(GatewayPeer&, const Account&)> onDeleted;

  int64_t dailyLimitE8 = int64_t(5'000) * 100'000'000;
  int statementDays = 45;   // daily statements listed, newest first
  int statementMonths = 3;  // then monthly ones
  int pageSize = 20;

  // The statement document the gateway serves for an id.
  static QString statementHtml(uint64_t id, const QString& start, const QString& end, const QString& kind);

 private:
  void onReset_(GatewayPeer& peer, const v0::ClientMessage& m);
  void onDelete(GatewayPeer& peer, const v0::ClientMessage& m);
  void onWithdraw(GatewayPeer& peer, const v0::ClientMessage& m);
  void onWithdrawals(GatewayPeer& peer, const v0::ClientMessage& m);
  void onStatements(GatewayPeer& peer, const v0::ClientMessage& m);
  void onStatement(GatewayPeer& peer, const v0::ClientMessage& m);
  std::vector<v0::StatementInfo> statementsOf(const Account& a) const;
  QList<v0::Withdrawal>& withdrawalsOf(const Account& a);
  int64_t todayRequested(const Account& a) const;

  TestGateway& _gateway;
  std::map<uint64_t, QList<v0::Withdrawal>> _withdrawals;
};

class DemoBroker;
// The services for the demo broker's accounts (installed by serveAccountRequests).
std::unique_ptr<GatewayAccountServices> serveDemoAccountServices(DemoBroker& broker, TestGateway& gateway);

}  // namespace qk::test
