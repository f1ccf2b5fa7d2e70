#pragma once

// A simulated demo broker on the local test gateway: the fresh-start road
// (a sign-in without credentials is refused, the demo login is accepted),
// then the server time, the symbol list, the account figures and the
// account settings (kept and saved as the terminal writes them), heartbeat
// echoes and a periodic server time that keep the session alive. Sessions
// resume with the tokens it gave out. Test infrastructure only.

#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

#include "qk/v0/envelope.pb.h"
#include "test_gateway/gateway_settings.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

struct DemoBrokerSettings {
  QString login = QStringLiteral("demo");
  QString password = QStringLiteral("demo1234");
  uint64_t accountId = 1001;
  std::chrono::milliseconds serverTimeInterval{10000};
};

class DemoBroker : public QObject {
  Q_OBJECT
 public:
  // Installs the broker's answers on `gateway`, which must outlive it.
  explicit DemoBroker(TestGateway& gateway, DemoBrokerSettings settings = {}, QObject* parent = nullptr);

  const DemoBrokerSettings& settings() const { return _settings; }
  // The password the demo login takes from now on.
  void setPassword(const QString& password) { _settings.password = password; }
  // The symbols the broker lists.
  static std::vector<v0::SymbolBrief> symbols();
  // The account figures it reports.
  v0::AccountUpdate accountFigures() const;
  // The device key given out with every demo sign-in.
  const QByteArray& deviceKey() const { return _deviceKey; }
  // The account settings it keeps.
  GatewaySettings& accountSettings() { return *_accountSettings; }

 private:
  enum class Credentials { accepted, refused, expired };
  Credentials check(const v0::Login& login) const;
  void onLogin(GatewayPeer& peer, const v0::ClientMessage& message);
  void startSession(GatewayPeer& peer);
  QString issue(QHash<QString, bool>& tokens);

  TestGateway& _gateway;
  DemoBrokerSettings _settings;
  QByteArray _deviceKey;
  std::unique_ptr<GatewaySettings> _accountSettings;
  QHash<QString, bool> _sessionTokens;
  QHash<QString, bool> _refreshTokens;
  int _sessions = 0;
};

}  // namespace qk::test
