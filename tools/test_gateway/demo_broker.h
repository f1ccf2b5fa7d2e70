#pragma once

// A simulated demo broker on the local test gateway: the fresh-start road
// (a sign-in without credentials is refused, the demo logins are accepted,
// one of them with two-step verification), then the server time, the symbol
// list, the account figures and the account settings (kept and saved as the
// terminal writes them), heartbeat echoes and a periodic server time that
// keep the session alive. Sessions resume with the tokens it gave out.
// With serveAccountRequests() it also opens demo accounts, changes
// passwords, turns two-step on and resets passwords by link, each for the
// account concerned. Test infrastructure only.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "qk/v0/envelope.pb.h"
#include "test_gateway/demo_money.h"
#include "test_gateway/gateway_settings.h"

namespace qk::test {

class DemoDealing;
class GatewayBars;
class GatewayHistory;
class GatewayDealer;
class GatewayOrders;
class GatewayPositions;
class GatewayPeer;
class GatewayAccountServices;
class GatewayKeys;
class GatewayAlerts;
class GatewaySecurity;
class TestGateway;

struct DemoBrokerSettings {
  QString login = QStringLiteral("demo");
  QString password = QStringLiteral("demo1234");
  uint64_t accountId = 1001;
  QString email = QStringLiteral("demo@example.com");
  std::chrono::milliseconds serverTimeInterval{10000};
  // A second account with two-step verification on; same password. An empty
  // login leaves it out.
  QString twoStepLogin = QStringLiteral("demo2fa");
  uint64_t twoStepAccountId = 1002;
  QString twoStepEmail = QStringLiteral("demo2fa@example.com");
  // The code every two-step account's authenticator shows.
  QString twoStepCode = QStringLiteral("123456");
  // A third account whose profile has API access off; same password. An
  // empty login leaves it out.
  QString apiOffLogin = QStringLiteral("demo-noapi");
  uint64_t apiOffAccountId = 1003;
  // A demo account whose book also holds pending orders placed elsewhere,
  // known to the gateway only (the terminal shows them without details);
  // same password. The other accounts open without such orders. An empty
  // login leaves it out.
  QString ordersLogin = QStringLiteral("demo-orders");
  uint64_t ordersAccountId = 1004;
  // A live account with two-step on, for withdrawals and statements; same
  // password. An empty login leaves it out.
  QString liveLogin = QStringLiteral("live");
  uint64_t liveAccountId = 2001;
  QString liveEmail = QStringLiteral("live@example.com");
  // Order, deal and position ids from the wall clock, so that a restarted
  // gateway never gives out an id it gave before (the program); off: small
  // counters that tests can name.
  bool idsFromClock = false;
  // How often the figures of a signed-in account are worked out again and
  // sent when they moved.
  std::chrono::milliseconds figuresInterval{1000};
};

struct DemoAccount {
  QString login;
  QString password;
  uint64_t accountId = 0;
  QString email;
  QString displayName = QStringLiteral("Demo Trader");
  QString currency = QStringLiteral("USD");
  uint32_t leverage = 100;
  int64_t balanceE8 = int64_t(10'000) * 100'000'000;
  bool twoStep = false;
  QStringList recoveryCodes;  // each accepted once in place of the code
  bool apiAccessOff = false;
  bool live = false;  // a live account: no demo reset, withdrawals and statements offered
  bool openedHere = false;  // opened by a sign-up on this gateway: no history before it
};

class DemoBroker : public QObject {
  Q_OBJECT
 public:
  // Installs the broker's answers on `gateway`, which must outlive it.
  explicit DemoBroker(TestGateway& gateway, DemoBrokerSettings settings = {}, QObject* parent = nullptr);
  ~DemoBroker() override;

  const DemoBrokerSettings& settings() const { return _settings; }
  // The password the demo login takes from now on.
  void setPassword(const QString& password);
  // The symbols the broker lists.
  static std::vector<v0::SymbolBrief> symbols();
  // The demo login's account figures: the balance after its closed trades,
  // equity and margin from its open positions at the present prices.
  v0::AccountUpdate accountFigures() const;
  v0::AccountUpdate accountFigures(const DemoAccount& account) const;
  // The device key given out with every demo sign-in.
  const QByteArray& deviceKey() const { return _deviceKey; }
  // The account settings it keeps (one set for every account).
  GatewaySettings& accountSettings() { return *_accountSettings; }
  // The trading commands' answers.
  GatewayOrders& orders() { return *_orders; }
  // Each account's positions and pending orders (sent at sign-in).
  GatewayPositions& positions() { return *_positions; }
  // Requotes, expected volumes, held answers, stop loss and take profit.
  DemoDealing& dealing() { return *_dealing; }
  // Each account's trading history, with the session's own fills added.
  GatewayHistory& history() { return *_history; }
  // The dealing desk and account events of the demo login's account.
  GatewayDealer& dealer() { return *_dealer; }
  // Each account's price alerts; tell it the prices so they fire.
  GatewayAlerts& alerts() { return *_alerts; }

  const DemoAccount* account(const QString& login) const;
  void addAccount(DemoAccount account);
  // The account signed in on `peer`, if any.
  DemoAccount* accountOn(GatewayPeer& peer);

  // Also serves sign-up (the opened account signs in), the password change
  // and two-step enrolment of the signed-in account, and the password reset
  // by link (each link is told to `onResetLink`, as an e-mail would be).
  void serveAccountRequests(std::function<void(const QString& email, const QString& token)> onResetLink = {});
  // API keys, devices and two-step switch-off, per account (after serveAccountRequests).
  GatewayKeys* keys() const { return _keys.get(); }
  // Also serves bars of the listed symbols from their current bids.
  void serveBars(std::function<std::optional<int64_t>(const QString&)> lastBid);
  GatewayBars* bars() const { return _bars.get(); }
  // Demo reset, deletion, withdrawals and statements (after serveAccountRequests).
  GatewayAccountServices* services() const { return _services.get(); }
  // The demo account signed in on `peer` back to its start: positions and
  // orders gone, the starting balance, the figures and book sent again.
  void resetDemo(GatewayPeer& peer);
  // The login is refused from now on, its tokens too.
  void removeAccount(const QString& login);

 private:
  enum class Credentials { accepted, refused, expired, codeNeeded, codeWrong };
  Credentials check(const v0::Login& login, QString& who);
  void onLogin(GatewayPeer& peer, const v0::ClientMessage& message);
  void startSession(GatewayPeer& peer, const DemoAccount& account);
  QString issue(QHash<QString, QString>& tokens, const QString& login);
  DemoAccount* find(const QString& login);
  DemoAccount* findByEmail(const QString& email);
  DemoAccount* findById(uint64_t accountId);
  // A closed trade's profit goes to the balance.
  void realize(uint64_t accountId, int64_t profitE8);
  // Sends each signed-in account's figures that moved since last sent.
  void sendMovedFigures();

  TestGateway& _gateway;
  DemoBrokerSettings _settings;
  std::vector<DemoAccount> _accounts;
  QByteArray _deviceKey;
  std::unique_ptr<GatewaySettings> _accountSettings;
  std::unique_ptr<GatewaySecurity> _security;
  std::unique_ptr<GatewayOrders> _orders;
  std::unique_ptr<GatewayPositions> _positions;
  std::unique_ptr<DemoDealing> _dealing;
  std::unique_ptr<GatewayHistory> _history;
  std::unique_ptr<GatewayDealer> _dealer;
  std::unique_ptr<GatewayKeys> _keys;
  std::unique_ptr<GatewayBars> _bars;
  std::unique_ptr<GatewayAccountServices> _services;
  std::unique_ptr<GatewayAlerts> _alerts;
  QHash<QString, QString> _sessionTokens;  // token → login
  QHash<QString, QString> _refreshTokens;  // token → login
  QHash<GatewayPeer*, QString> _signedIn;  // peer → login
  QHash<GatewayPeer*, std::string> _figuresSent;  // peer → the last figures, encoded
  std::unique_ptr<DemoMoney> _money;
  std::unique_ptr<ClockIds> _ids;
  QTimer* _figuresTimer = nullptr;
  QHash<QString, QString> _resetTokens;    // token → e-mail
  QStringList _usedRecoveryCodes;
  uint64_t _nextSignupId = 50'001'234;
  int _sessions = 0;
};

}  // namespace qk::test
