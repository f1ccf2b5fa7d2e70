// The fired-alert toasts belong to the signed-in session: they go when it
// ends (signed out, expired, revoked) and stay through a lost connection.
#include <QTest>

#include "alerts/alert_notice_host.h"
#include "alerts/alerts_fixture.h"
#include "qk_ui/components/qk_toast.h"
#include "test_gateway/gateway_messages.h"

namespace qk {
namespace {

enum class End { signOut, expiry, revocation, connectionLoss };

// One way for the session to end: the state the connection must reach afterwards and whether the
// toasts must be gone by then. The name labels the test case.
struct SessionEnd {
  const char* name;
  End end;
  SessionState::Kind after;
  bool toastsGo;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SessionEnd; without it a failure would print the raw bytes of the struct.
void PrintTo(const SessionEnd& c, std::ostream* os) { *os << c.name; }

class AlertNoticeSessionTest : public test::AlertsFixture, public ::testing::WithParamInterface<SessionEnd> {
 protected:
  void SetUp() override {
    AlertsFixture::SetUp();
    host->resize(1000, 700);
  }
  // The notice host was given plain pointers to the store and the connection, so it is deleted
  // before the base TearDown resets the store.
  void TearDown() override {
    delete notices;
    notices = nullptr;
    AlertsFixture::TearDown();
  }
  // The inner add() runs first and returns the id that fire() needs.
  void fire(const char* symbol) {
    v0::AlertSet s = spec(symbol);
    alerts->fire(QString(), alerts->add(s, clock.nowUs()), clock.nowUs());
  }

  AlertNoticeHost* notices = nullptr;
};

TEST_P(AlertNoticeSessionTest, ToastsGoWhenTheSessionEnds) {
  const SessionEnd& p = GetParam();
  loadedStore();
  notices = new AlertNoticeHost(host.get(), {.store = store.get(),
                                             .digitsOf = [](const QString&) { return 5; },
                                             .openChart = [](const QString&) {},
                                             .sound = [] {},
                                             .connection = conn.get()});
  host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  fire("EURUSD");
  fire("USDJPY");
  // Both toasts must be up before the session ends, or finding none afterwards would prove
  // nothing.
  ASSERT_TRUE(test::waitFor([&] { return notices->toasts().size() == 2; }));

  switch (p.end) {
    case End::signOut: conn->leaveSession(); break;
    case End::expiry: peer().send(test::errorMessage(v0::ERROR_CODE_AUTH_EXPIRED)); break;
    case End::revocation: peer().send(test::errorMessage(v0::ERROR_CODE_DEVICE_REVOKED)); break;
    // The one case in which the connection goes on to reconnect by itself, so both toasts must
    // stay.
    case End::connectionLoss: peer().closeWith(1011); break;
  }
  ASSERT_TRUE(waitKind(p.after)) << conn->currentState().toString().toStdString();
  // Gives the event loop time to remove toasts after the state change, and in the lost-connection
  // case time for a wrong removal to show.
  test::pump(20);
  EXPECT_EQ(notices->notices().isEmpty(), p.toastsGo);
  EXPECT_EQ(notices->toasts().isEmpty(), p.toastsGo);
  int shown = 0;
  // Counts the visible widgets in the window besides the host's own lists, so a toast dropped from
  // the list but still on screen is caught.
  for (auto* t : host->findChildren<QkToast*>()) shown += t->isVisible();
  EXPECT_EQ(shown, p.toastsGo ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AlertNoticeSessionTest,
    ::testing::Values(SessionEnd{"signedOut", End::signOut, SessionState::Kind::authFailed, true},
                      SessionEnd{"expired", End::expiry, SessionState::Kind::authFailed, true},
                      SessionEnd{"revoked", End::revocation, SessionState::Kind::authFailed, true},
                      SessionEnd{"connectionLost", End::connectionLoss, SessionState::Kind::reconnecting, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qk
