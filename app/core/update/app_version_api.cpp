/*
 * Asks the gateway, before sign-in, whether the application version is current. The wire class
 * sends one question over a one-off exchange and turns each outcome other than an answer into
 * VersionCheckFailed. The holder above it catches that failure, logs it, and passes a good answer
 * on to the update controller.
 */
#include "core/update/app_version_api.h"

#include "account/signup/one_off_exchange.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/update/update_controller.h"
#include "core/update/update_types.h"

namespace qk {

WireAppVersionApi::WireAppVersionApi(SocketOpener open, Clock* clock)
    : _open(std::move(open)), _clock(clock ? clock : &Clock::system()) {}

QCoro::Task<v0::AppVersionInfo> WireAppVersionApi::check(QString appVersion, QString platform) {
  v0::ClientMessage m;
  m.set_client_seq(1);
  auto* body = m.mutable_app_version_check();
  body->set_platform(platform.toStdString());
  body->set_app_version(appVersion.toStdString());
  // The exchange gets kLimit, 5000 ms, and the predicate picks out the message that counts as the
  // answer.
  auto exchange = oneOffExchange(_open, *_clock, kLimit, std::move(m),
                                 [](const v0::ServerMessage& s) { return s.has_app_version_info(); });
  OneOffOutcome outcome = co_await std::move(exchange);
  switch (outcome.kind) {
    case OneOffOutcome::Kind::answered: {
      // An answered exchange can also carry an error instead of version info, so the info is
      // tested first and anything else is read as an error.
      if (outcome.message->has_app_version_info()) co_return outcome.message->app_version_info();
      const v0::Error& e = outcome.message->error();
      const std::string& name = v0::ErrorCode_Name(e.code());
      // A code this build's enum doesn't know has an empty name, so its number is shown instead.
      throw VersionCheckFailed(QStringLiteral("the gateway refused the question (") +
                               (name.empty() ? QString::number(int(e.code())) : QString::fromStdString(name)) +
                               QStringLiteral(": ") + QString::fromStdString(e.message()) + u')');
    }
    case OneOffOutcome::Kind::closed: throw VersionCheckFailed(QStringLiteral("closed before an answer"));
    case OneOffOutcome::Kind::timedOut: throw VersionCheckFailed(QStringLiteral("no answer in time"));
    // Both kinds leave the switch and share the throw below, which carries the exchange's own
    // error text.
    case OneOffOutcome::Kind::notVerified:
    case OneOffOutcome::Kind::failed: break;
  }
  throw VersionCheckFailed(outcome.error);
}

PreLoginUpdates::PreLoginUpdates(UpdateController& controller, WireAppVersionApi& api, QString platformName,
                                 QString appVersion)
    : _controller(controller), _api(api), _platformName(std::move(platformName)), _appVersion(std::move(appVersion)) {}

QCoro::Task<std::optional<v0::AppVersionInfo>> PreLoginUpdates::ask(std::function<bool()> stillWanted) {
  try {
    auto checking = _api.check(_appVersion, _platformName);
    v0::AppVersionInfo info = co_await std::move(checking);
    // Tested after the wait, since the asking screen may have lost interest meanwhile; the
    // controller then hears nothing. An empty function counts as still wanted.
    if (stillWanted && !stillWanted()) co_return std::nullopt;
    _controller.onPreLoginAnswer(QString::fromStdString(info.latest_app_version()), info.refused(),
                                 info.update_required_from_us());
    co_return info;
  } catch (const VersionCheckFailed& e) {
    logLine(QStringLiteral("update: no pre-login version answer (") + e.toString() + QStringLiteral("); nothing shown"));
  } catch (const std::exception& e) {
    logLine(QStringLiteral("update: no pre-login version answer (") + QString::fromUtf8(e.what()) +
            QStringLiteral("); nothing shown"));
  }
  co_return std::nullopt;
}

}  // namespace qk
