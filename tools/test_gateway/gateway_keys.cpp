/*
 * Answers requests about API keys, signed-in devices and switching off two-step verification from
 * lists kept per account. Each handler first offers the request to its script and goes on to its
 * own checks only when the script leaves it alone. Changes are made in place, so a revoked key or
 * a signed-out device shows in the next list. Errors refer to the client's sequence number, while
 * results repeat the client's request id. Where a hook is set, it replaces the shared default for
 * the account, the code check or the verification state.
 */
#include "test_gateway/gateway_keys.h"

#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

v0::DeviceInfo device(const char* id, const char* platform, const char* version, const char* label,
                      int64_t lastSeenUs, const char* country) {
  v0::DeviceInfo d;
  d.set_device_id(id);
  d.set_platform(platform);
  d.set_app_version(version);
  d.set_label(label);
  // First seen is set 30 days before last seen, for the sample devices and the peer's own alike.
  d.set_first_seen_us(lastSeenUs - int64_t(86'400) * 1'000'000 * 30);
  d.set_last_seen_us(lastSeenUs);
  d.set_last_ip_country(country);
  return d;
}

}  // namespace

GatewayKeys::GatewayKeys(TestGateway& gateway) : _gateway(gateway) {
  using Body = v0::ClientMessage::BodyCase;
  // Turns a member function into a handler the gateway can call. The pointer is captured by value
  // because the parameter ends with this call, and the captured this means the object must live as
  // long as the gateway dispatches to it.
  const auto handle = [this](void (GatewayKeys::*step)(GatewayPeer&, const v0::ClientMessage&)) {
    return [this, step](GatewayPeer& p, const v0::ClientMessage& m) { (this->*step)(p, m); };
  };
  _gateway.on(Body::kApiKeyListRequest, handle(&GatewayKeys::onList));
  _gateway.on(Body::kApiKeyCreate, handle(&GatewayKeys::onCreate));
  _gateway.on(Body::kApiKeyRevoke, handle(&GatewayKeys::onRevoke));
  _gateway.on(Body::kDeviceListRequest, handle(&GatewayKeys::onDevices));
  _gateway.on(Body::kRevokeDevice, handle(&GatewayKeys::onSignOut));
  _gateway.on(Body::kRevokeOtherDevices, handle(&GatewayKeys::onSignOutOthers));
  _gateway.on(Body::kMfaDisable, handle(&GatewayKeys::onDisable));
}

// The second device has no version, label or country, so a client also meets a row with blanks.
QList<v0::DeviceInfo> GatewayKeys::sampleDevices() {
  // 2026-12-01 09:30 UTC and 2026-11-12 18:05 UTC.
  return {device("dev-phone-7f3a", "ios", "1.1.2", "Anna's iPhone", 1'796'117'400'000'000, "HK"),
          device("dev-old-21c9", "windows", "", "", 1'794'506'700'000'000, "")};
}

// An account starts with the startDevices of the moment it is first used; changing them later does
// not reach accounts already made.
GatewayKeys::Account& GatewayKeys::account(const QString& id) {
  auto it = _accounts.find(id);
  if (it == _accounts.end()) it = _accounts.insert(id, Account{{}, startDevices});
  return *it;
}

// Puts a key straight into an account without the checks of onCreate and without telling any peer.
// It can thus set up revoked keys or more live ones than a client could create.
QString GatewayKeys::addKey(const QString& label, bool revoked, const QString& reason, const QString& accountId) {
  v0::ApiKeyInfo k;
  // The number is padded to four digits, 7 giving ak_0007 and 12345 giving ak_12345. onCreate
  // draws from the same counter, so ids do not repeat between accounts.
  const QString id = QStringLiteral("ak_%1").arg(_nextKey++, 4, 10, QLatin1Char('0'));
  k.set_key_id(id.toStdString());
  k.set_label(label.toStdString());
  k.add_scopes("read");
  k.set_created_at_us(wallNowUs());
  k.set_revoked(revoked);
  k.set_revoked_reason(reason.toStdString());
  account(accountId).keys << k;
  return id;
}

// Without the hook all peers share one account, and with it the same keys and devices.
QString GatewayKeys::accountId(GatewayPeer& peer) const { return accountOf ? accountOf(peer) : QString(); }

// Takes the first login among the peer's messages that names a device. The fixed name stands in
// when there is none, and onSignOut then protects that name as the peer's own.
QString GatewayKeys::ownDeviceId(GatewayPeer& peer) const {
  for (const v0::ClientMessage& m : peer.received())
    if (m.has_login() && !m.login().device_id().empty()) return QString::fromStdString(m.login().device_id());
  return QStringLiteral("this-device");
}

bool GatewayKeys::codeOk(GatewayPeer& peer, const QString& code) const {
  // The hook decides alone: with it set, currentCode and the recovery codes are not looked at.
  if (codeOkOf) return codeOkOf(peer, code);
  return code == currentCode || recoveryCodes.contains(code);
}

// Returns true when the request is dealt with, which includes staying silent, so the caller must
// return at once and change nothing. The script is only read, so it applies to each later request
// until the test changes it.
bool GatewayKeys::scripted(GatewayPeer& peer, const v0::ClientMessage& m, const Script& s,
                           const std::string& requestId) {
  switch (s.reply) {
    case Reply::byRules: return false;
    case Reply::error: peer.send(errorMessage(s.code, QStringLiteral("scripted"), m.client_seq())); return true;
    case Reply::otherSeqError:
      peer.send(errorMessage(s.code, QStringLiteral("scripted"), m.client_seq() + 100));
      return true;
    case Reply::notOk: peer.send(requestResult(QString::fromStdString(requestId), false)); return true;
    case Reply::otherId: {
      v0::ServerMessage out;
      // Creating and revoking a key have reply messages of their own; the other requests get a
      // general result. The stray reply has the type the client waits for, and only its id is
      // wrong. No key is added or revoked.
      if (m.has_api_key_create()) {
        out.mutable_api_key_created()->set_client_request_id("another-request");
        out.mutable_api_key_created()->set_key_id("ak_stray");
      } else if (m.has_api_key_revoke()) {
        out.mutable_api_key_revoked()->set_client_request_id("another-request");
      } else {
        out = requestResult(QStringLiteral("another-request"), true);
      }
      peer.send(out);
      return true;
    }
    case Reply::silent: return true;
  }
  return false;
}

void GatewayKeys::onList(GatewayPeer& peer, const v0::ClientMessage& m) {
  if (scripted(peer, m, list, {})) return;
  v0::ServerMessage out;
  auto* body = out.mutable_api_key_list();
  // Revoked keys are listed too, with their flag and reason.
  for (const v0::ApiKeyInfo& k : account(accountId(peer)).keys) *body->add_keys() = k;
  peer.send(out);
}

// The order of the checks decides which error a client sees: a wrong code with five live keys
// gives the code error, not the limit. Nothing is stored until all of them have passed, so a
// refused request leaves no trace in the list.
void GatewayKeys::onCreate(GatewayPeer& peer, const v0::ClientMessage& m) {
  const auto& c = m.api_key_create();
  if (scripted(peer, m, create, c.client_request_id())) return;
  const auto refuse = [&](v0::ErrorCode code, const char* text) {
    peer.send(errorMessage(code, QString::fromLatin1(text), m.client_seq()));
  };
  if (apiAccessOf && !apiAccessOf(peer)) return refuse(v0::ERROR_CODE_NOT_ALLOWED, "API access is off");
  // Without the hook, verification is on when the shared switch is on and this account has not
  // turned it off. onDisable uses the same rule, and the two must stay alike.
  const bool on = mfaOnOf ? mfaOnOf(peer) : (mfaOn && !_mfaOff.value(accountId(peer)));
  if (!on) return refuse(v0::ERROR_CODE_MFA_REQUIRED, "two-step verification required");
  const QString code = QString::fromStdString(c.mfa_code());
  if (!codeOk(peer, code)) return refuse(v0::ERROR_CODE_MFA_INVALID, "wrong code");
  Account& a = account(accountId(peer));
  int live = 0;
  // Revoked keys do not count: four live and three revoked leave room for one more, while five
  // live ones refuse the next.
  for (const auto& k : a.keys) live += k.revoked() ? 0 : 1;
  if (live >= 5) return refuse(v0::ERROR_CODE_BAD_REQUEST, "too many keys");
  // The public key is checked for its length of 32 bytes but is not kept in the list entry.
  if (c.public_key().size() != 32 || c.label().empty() || c.scopes().empty())
    return refuse(v0::ERROR_CODE_BAD_REQUEST, "bad key");
  v0::ApiKeyInfo k;
  const QString id = QStringLiteral("ak_%1").arg(_nextKey++, 4, 10, QLatin1Char('0'));
  k.set_key_id(id.toStdString());
  k.set_label(c.label());
  *k.mutable_scopes() = c.scopes();
  *k.mutable_ip_allow() = c.ip_allow();
  k.set_created_at_us(wallNowUs());
  a.keys << k;
  v0::ServerMessage out;
  out.mutable_api_key_created()->set_client_request_id(c.client_request_id());
  out.mutable_api_key_created()->set_key_id(k.key_id());
  out.mutable_api_key_created()->set_created_at_us(k.created_at_us());
  peer.send(out);
}

void GatewayKeys::onRevoke(GatewayPeer& peer, const v0::ClientMessage& m) {
  const auto& r = m.api_key_revoke();
  if (scripted(peer, m, revoke, r.client_request_id())) return;
  // Only the caller's own account is searched, so another account's key gets the same answer as
  // one that does not exist. The key stays in the list marked as revoked, which frees a place
  // under the limit; revoking it again succeeds again.
  for (v0::ApiKeyInfo& k : account(accountId(peer)).keys) {
    if (k.key_id() != r.key_id()) continue;
    k.set_revoked(true);
    v0::ServerMessage out;
    out.mutable_api_key_revoked()->set_client_request_id(r.client_request_id());
    out.mutable_api_key_revoked()->set_key_id(r.key_id());
    peer.send(out);
    return;
  }
  peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("no such key"), m.client_seq()));
}

void GatewayKeys::onDevices(GatewayPeer& peer, const v0::ClientMessage& m) {
  if (scripted(peer, m, devices, {})) return;
  v0::ServerMessage out;
  auto* body = out.mutable_device_list();
  // The peer's own device is built anew for each request and not stored, so the account's list
  // holds only the others. Its last seen time is therefore the time of the request.
  v0::DeviceInfo own = device("", "", "", "", wallNowUs(), "");
  own.set_device_id(ownDeviceId(peer).toStdString());
  own.set_platform(ownPlatform.toStdString());
  own.set_app_version(ownAppVersion.toStdString());
  own.set_label(ownLabel.toStdString());
  own.set_last_ip_country(ownCountry.toStdString());
  own.set_current(true);
  *body->add_devices() = own;
  for (const v0::DeviceInfo& d : account(accountId(peer)).devices) *body->add_devices() = d;
  peer.send(out);
}

void GatewayKeys::onSignOut(GatewayPeer& peer, const v0::ClientMessage& m) {
  const auto& r = m.revoke_device();
  if (scripted(peer, m, signOut, r.client_request_id())) return;
  const QString id = QString::fromStdString(r.client_request_id());
  // Checked before the list, since the own device is not in it and would otherwise be reported as
  // not found.
  if (QString::fromStdString(r.device_id()) == ownDeviceId(peer)) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("this device"), m.client_seq()));
    return;
  }
  QList<v0::DeviceInfo>& list = account(accountId(peer)).devices;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].device_id() != r.device_id()) continue;
    // Removing shifts the later entries down, so the loop must end here.
    list.removeAt(i);
    peer.send(requestResult(id, true));
    return;
  }
  // An unknown device gets a negative result, not an error as an unknown key does.
  peer.send(requestResult(id, false));
}

void GatewayKeys::onSignOutOthers(GatewayPeer& peer, const v0::ClientMessage& m) {
  const auto& r = m.revoke_other_devices();
  if (scripted(peer, m, signOutOthers, r.client_request_id())) return;
  Account& a = account(accountId(peer));
  // The peer's own device is not in this list, so emptying it signs out just the others.
  a.devices.clear();
  for (v0::ApiKeyInfo& k : a.keys) {
    // Keys revoked earlier are passed over so that they keep the reason they had.
    if (k.revoked()) continue;
    k.set_revoked(true);
    k.set_revoked_reason("logout_all_devices");
  }
  peer.send(requestResult(QString::fromStdString(r.client_request_id()), true));
}

void GatewayKeys::onDisable(GatewayPeer& peer, const v0::ClientMessage& m) {
  const auto& d = m.mfa_disable();
  if (scripted(peer, m, disable, d.client_request_id())) return;
  // This local hides the method of the same name for the rest of the function.
  const QString account = accountId(peer);
  const bool on = mfaOnOf ? mfaOnOf(peer) : (mfaOn && !_mfaOff.value(account));
  if (!on) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("two-step verification is off"),
                           m.client_seq()));
    return;
  }
  const QString code = QString::fromStdString(d.code());
  if (!codeOk(peer, code)) {
    peer.send(errorMessage(v0::ERROR_CODE_MFA_INVALID, QStringLiteral("wrong code"), m.client_seq()));
    return;
  }
  // With the hook set, the flag here is not touched. The hook's owner must then report the change
  // through mfaOnOf or mfaOn, or the next request still finds verification on. The state changes
  // before the reply, so a client that has the result can rely on it.
  if (onMfaOff) onMfaOff(peer);
  else _mfaOff.insert(account, true);
  peer.send(requestResult(QString::fromStdString(d.client_request_id()), true));
}

}  // namespace qk::test
