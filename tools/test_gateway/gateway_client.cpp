/*
 * Fills in the inputs of a terminal connection that has no stored tokens or device key and keeps
 * nothing it is handed.
 */
#include "test_gateway/gateway_client.h"

#include "core/connection/wire_socket.h"
#include "qk_ui/net/pin_trust.h"

namespace qk::test {

ConnectionInputs gatewayClientInputs(const QString& url, const QString& deviceId) {
  ConnectionInputs in;
  in.config.gatewayUrl = url;
  in.config.developerToken = QStringLiteral("dev-token");
  in.config.appVersion = QStringLiteral("1.1.3");
  in.config.platformName = QStringLiteral("macos");
  in.config.brandId = QStringLiteral("orlix-demo");
  in.deviceId = deviceId;
  // The url is captured by value because this runs after the function has returned, and each call
  // builds its own opener for the pinned socket.
  in.openSocket = [url] { return pinnedWebSocketOpener(url, pinPolicyFor())(); };
  in.onRefreshToken = [](const QString&) {};
  in.onSessionToken = [](const QString&) {};
  // The coroutine captures nothing, so it may outlive this call.
  in.loadDeviceKey = [](const QString&) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
  in.saveDeviceKey = [](const QString&, const QByteArray&) {};
  in.notePendingLogout = [](const QString&) {};
  in.onLogoutAcknowledged = [](const std::optional<QString>&) {};
  in.readRefreshToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  return in;
}

}  // namespace qk::test
