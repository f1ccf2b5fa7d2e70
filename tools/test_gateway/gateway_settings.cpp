/*
 * Keeps one AccountSettings message and answers writes to it according to the reply mode set at
 * the time they arrive. Saved writes are merged into the kept message, which push then sends to a
 * peer after a login, after a save or on request. Held writes wait in a queue and reach the same
 * save step when answerHeld releases them.
 */
#include "test_gateway/gateway_settings.h"

#include "test_gateway/test_gateway.h"

namespace qk::test {

v0::AccountSettings accountSettingsOf(const AccountSettingsFields& f) {
  v0::AccountSettings s;
  s.set_locale(f.locale.toStdString());
  s.set_theme(f.theme.toStdString());
  s.set_order_style_desktop(f.orderStyleDesktop.toStdString());
  s.set_order_style_phone(f.orderStylePhone.toStdString());
  s.set_one_click_consent_us(f.oneClickConsentUs);
  s.set_confirm_above_volume(f.confirmAboveVolume);
  s.set_one_click_allowed(f.oneClickAllowed);
  return s;
}

v0::ServerMessage accountSettingsPush(const v0::AccountSettings& settings) {
  v0::ServerMessage m;
  *m.mutable_account_settings() = settings;
  return m;
}

GatewaySettings::GatewaySettings(TestGateway& gateway, AccountSettingsFields kept)
    : _gateway(gateway), _kept(accountSettingsOf(kept)) {
  _gateway.on(v0::ClientMessage::kSetAccountSettings,
              [this](GatewayPeer& peer, const v0::ClientMessage& m) { handle(peer, m); });
}

void GatewaySettings::answerLogins(LoginAckFields ack, bool push) {
  // The ack and the push flag are copied into the handler, so changing them takes another call.
  // The settings are read from _kept at each login and so include earlier saves.
  _gateway.on(v0::ClientMessage::kLogin, [this, ack, push](GatewayPeer& peer, const v0::ClientMessage&) {
    peer.send(loginAck(ack));
    // The parameter hides the method of the same name, hence this->.
    if (push) this->push(peer);
  });
}

void GatewaySettings::push(GatewayPeer& peer) const { peer.send(accountSettingsPush(_kept)); }

QList<v0::SetAccountSettings> GatewaySettings::writes() const {
  QList<v0::SetAccountSettings> out;
  for (const auto& m : _gateway.receivedOf(v0::ClientMessage::kSetAccountSettings)) {
    out << m.set_account_settings();
  }
  return out;
}

void GatewaySettings::handle(GatewayPeer& peer, const v0::ClientMessage& m) {
  const auto& write = m.set_account_settings();
  switch (_reply) {
    case Reply::saved: save(peer, write, true); break;
    case Reply::refused: save(peer, write, false); break;
    case Reply::badRequest:
      peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("bad settings"), m.client_seq()));
      break;
    case Reply::internalError:
      peer.send(errorMessage(v0::ERROR_CODE_INTERNAL, QStringLiteral("try later"), m.client_seq()));
      break;
    case Reply::otherSeqError:
      peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("not yours"), m.client_seq() + 1));
      break;
    case Reply::silent: break;
    // The write is copied because it outlives this message, and the peer is held through a
    // QPointer, which turns null if the peer is destroyed meanwhile.
    case Reply::held: _held.append({&peer, write}); break;
  }
}

void GatewaySettings::save(GatewayPeer& peer, const v0::SetAccountSettings& write, bool ok) {
  if (ok) {
    // Only the fields the write carries change.
    const auto& s = write.settings();
    if (s.has_locale()) _kept.set_locale(s.locale());
    if (s.has_theme()) _kept.set_theme(s.theme());
    if (s.has_order_style_desktop()) _kept.set_order_style_desktop(s.order_style_desktop());
    // An empty phone style or a zero consent time below leaves the kept value alone even when the
    // field is present, whereas a present confirm_above_volume of 0 does overwrite. A
    // one_click_allowed in the write is not merged.
    if (s.has_order_style_phone() && !s.order_style_phone().empty()) {
      _kept.set_order_style_phone(s.order_style_phone());
    }
    if (s.has_one_click_consent_us() && s.one_click_consent_us() != 0) {
      _kept.set_one_click_consent_us(s.one_click_consent_us());
    }
    if (s.has_confirm_above_volume()) _kept.set_confirm_above_volume(s.confirm_above_volume());
  }
  // The result goes out before the optional push, so the client sees its write confirmed first and
  // the merged settings second.
  peer.send(requestResult(QString::fromStdString(write.client_request_id()), ok));
  if (ok && _pushAfterSave) push(peer);
}

bool GatewaySettings::answerHeld(bool ok, GatewayPeer* peer) {
  if (_held.isEmpty()) return false;
  // The entry leaves the queue before its peer is checked. A false return therefore means either
  // that nothing was held or that the peer is gone, in which case the write is discarded unmerged.
  Held held = _held.takeFirst();
  GatewayPeer* target = peer ? peer : held.peer.data();
  if (!target) return false;
  save(*target, held.write, ok);
  return true;
}

}  // namespace qk::test
