#pragma once

// A signed-in connection to the local test gateway (pinned TLS, virtual
// time) whose gateway keeps price alerts, and a themed window for the
// alert screens.

#include <QUuid>
#include <memory>

#include "account/security/security_fixture.h"
#include "alerts/alerts_api.h"
#include "alerts/alerts_store.h"
#include "test_gateway/gateway_alerts.h"

namespace qk::test {

class AlertsFixture : public SecurityFixture {
 protected:
  using Body = v0::ClientMessage::BodyCase;
  using F = AlertsFailure;
  using Kind = SessionState::Kind;

  void SetUp() override {
    SecurityFixture::SetUp();
    alerts = std::make_unique<GatewayAlerts>(gateway);
    alerts->nowUs = [this] { return clock.nowUs(); };
  }

  static v0::AlertSet spec(const char* symbol = "EURUSD", int64_t price = 110000,
                           v0::AlertSet::Condition c = v0::AlertSet::CONDITION_BID_ABOVE, bool sound = true,
                           int64_t expiresUs = 0) {
    v0::AlertSet s;
    s.set_symbol(symbol);
    s.set_price(price);
    s.set_condition(c);
    s.set_sound(sound);
    s.set_push(true);
    s.set_expires_us(expiresUs);
    return s;
  }

  // Runs a task to its end, moving virtual time by `advance` once its
  // request has gone out.
  template <typename T>
  std::shared_ptr<Running<std::conditional_t<std::is_void_v<T>, bool, T>>> run(
      QCoro::Task<T> task, std::optional<Body> body = std::nullopt,
      std::chrono::milliseconds advance = std::chrono::milliseconds(0)) {
    auto out = std::make_shared<Running<std::conditional_t<std::is_void_v<T>, bool, T>>>();
    const int before = body ? gateway.countOf(*body) : 0;
    runInto(std::move(task), out);
    if (body && advance.count() > 0) {
      EXPECT_TRUE(waitCount(*body, before + 1));
      settle(50);
      clock.advance(advance);
    }
    EXPECT_TRUE(waitFor([&] { return out->done; }));
    return out;
  }

  // The failure a finished run ended in, or none.
  template <typename R>
  static std::optional<F> failureOf(const R& out) {
    if (!out->error) return std::nullopt;
    try {
      std::rethrow_exception(out->error);
    } catch (const AlertsException& e) {
      return e.failure();
    } catch (...) {
    }
    return F::unavailable;
  }

  // A connected store whose first list has arrived.
  AlertsStore& loadedStore() {
    if (!conn) connected();
    store = std::make_unique<AlertsStore>(*conn, [this] { return clock.nowUs(); });
    EXPECT_TRUE(waitFor([&] { return store->phase() == AlertsPhase::loaded; }));
    return *store;
  }

  std::unique_ptr<GatewayAlerts> alerts;
  std::unique_ptr<AlertsStore> store;

  void TearDown() override {
    store.reset();
    SecurityFixture::TearDown();
  }
};

}  // namespace qk::test
