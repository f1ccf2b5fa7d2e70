/*
 * Turns a version script into the wire reply and hooks that reply to the gateway's version check.
 */
#include "test_gateway/gateway_update.h"

#include "test_gateway/test_gateway.h"

namespace qk::test {

v0::ServerMessage appVersionInfoMessage(const VersionScript& script) {
  v0::ServerMessage m;
  auto* info = m.mutable_app_version_info();
  info->set_latest_app_version(script.latestAppVersion.toStdString());
  info->set_update_required_from_us(script.updateRequiredFromUs);
  info->set_refused(script.refused);
  return m;
}

std::shared_ptr<VersionScript> installVersionCheck(TestGateway& gateway, VersionScript script) {
  auto shared = std::make_shared<VersionScript>(std::move(script));
  // The reply is built per request, so edits through the returned pointer show in the next answer,
  // even mid-session.
  gateway.on(v0::ClientMessage::kAppVersionCheck,
             [shared](GatewayPeer& peer, const v0::ClientMessage&) { peer.send(appVersionInfoMessage(*shared)); });
  return shared;
}

}  // namespace qk::test
