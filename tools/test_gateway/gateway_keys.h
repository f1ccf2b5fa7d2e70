#pragma once

// The gateway's side of the account's API keys, signed-in devices and
// switching two-step verification off. By default it behaves like the real
// gateway, keeping keys and devices per account (one account unless the
// owner tells which account a socket is signed in to); each request can be
// scripted to refuse, stay silent or answer oddly instead.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

class GatewayKeys {
 public:
  enum class Reply {
    byRules,
    error,          // Error with the script's code for the command's sequence number
    notOk,          // RequestResult with ok false (device sign-outs, switch-off)
    otherSeqError,  // an Error for another sequence number, then silence
    otherId,        // an answer carrying another request id, then silence
    silent,
  };
  struct Script {
    Reply reply = Reply::byRules;
    v0::ErrorCode code = v0::ERROR_CODE_BAD_REQUEST;
  };
  struct Account {
    QList<v0::ApiKeyInfo> keys;
    QList<v0::DeviceInfo> devices;  // besides the socket's own device
  };

  explicit GatewayKeys(TestGateway& gateway);

  // The account a socket is signed in to (one account when unset).
  std::function<QString(GatewayPeer&)> accountOf;
  // Whether two-step is on for the socket's account, and its switch-off.
  std::function<bool(GatewayPeer&)> mfaOnOf;
  std::function<void(GatewayPeer&)> onMfaOff;
  // Whether the socket's account may use API keys.
  std::function<bool(GatewayPeer&)> apiAccessOf;
  // Whether a two-step code is good for the socket's account; without it,
  // currentCode or one of recoveryCodes.
  std::function<bool(GatewayPeer&, const QString&)> codeOkOf;
  // Without mfaOnOf: the two-step state of every account.
  bool mfaOn = true;
  QString currentCode = QStringLiteral("123456");
  QStringList recoveryCodes = {QStringLiteral("7KQ2M-XD4PA")};
  // The devices a new account starts with besides the socket's own one.
  QList<v0::DeviceInfo> startDevices = sampleDevices();
  // The socket's own device as listed.
  QString ownPlatform = QStringLiteral("macos");
  QString ownAppVersion = QStringLiteral("1.1.3");
  QString ownLabel = QStringLiteral("MacBook Pro");
  QString ownCountry = QStringLiteral("TW");

  Script list, create, revoke, devices, signOut, signOutOthers, disable;

  Account& account(const QString& id = {});
  // Adds a key as if made earlier; answers its id.
  QString addKey(const QString& label, bool revoked = false, const QString& reason = {},
                 const QString& account = {});
  static QList<v0::DeviceInfo> sampleDevices();

 private:
  QString accountId(GatewayPeer& peer) const;
  QString ownDeviceId(GatewayPeer& peer) const;
  bool codeOk(GatewayPeer& peer, const QString& code) const;
  bool scripted(GatewayPeer& peer, const v0::ClientMessage& m, const Script& s, const std::string& requestId);
  void onList(GatewayPeer& peer, const v0::ClientMessage& m);
  void onCreate(GatewayPeer& peer, const v0::ClientMessage& m);
  void onRevoke(GatewayPeer& peer, const v0::ClientMessage& m);
  void onDevices(GatewayPeer& peer, const v0::ClientMessage& m);
  void onSignOut(GatewayPeer& peer, const v0::ClientMessage& m);
  void onSignOutOthers(GatewayPeer& peer, const v0::ClientMessage& m);
  void onDisable(GatewayPeer& peer, const v0::ClientMessage& m);

  TestGateway& _gateway;
  QHash<QString, Account> _accounts;
  QHash<QString, bool> _mfaOff;  // accounts switched off here (without mfaOnOf)
  int _nextKey = 1;
};

}  // namespace qk::test
