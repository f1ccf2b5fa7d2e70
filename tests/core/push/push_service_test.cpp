// The push service against a real Connection to the local test gateway.
#include "core/push_service.h"

#include <QStringList>

#include "core/connection/connection_fixture.h"
#include "support/await_task.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;

// Turns the next emission of the signal into a task that completes once. QCoro tasks start at the
// call, so the task is already listening when service() returns; an emission before that is
// missed.
QCoro::Task<void> firedOnce(AsyncSignal* signal) { co_await qCoro(signal, &AsyncSignal::fired); }

// A platform that has push, with a granted permission and a token.
class GrantedPlatform final : public PushPlatform {
 public:
  // Read anew at each token() call, so a test can change it while the service is running.
  QString currentToken = QStringLiteral("tok-1");
  bool failToken = false;
  // Counts permission() only, not requestPermission(); zero shows that the service has not yet
  // asked the platform anything.
  int permissionCalls = 0;
  QCoro::Task<std::optional<QString>> token() override {
    // The co_return below makes this a coroutine, so the exception is kept in the task and
    // surfaces where the service awaits it, not at the call.
    if (failToken) throw std::runtime_error("no token service");
    co_return QString(currentToken);  // a plain co_return would move the member
  }
  QCoro::Task<PushPermission> permission() override {
    ++permissionCalls;
    co_return PushPermission::granted;
  }
  QCoro::Task<PushPermission> requestPermission() override { co_return PushPermission::granted; }
  QCoro::Task<void> openSystemSettings() override { co_return; }
  // The member is set before the signal goes out, so a slot that calls token() already gets the
  // new value.
  void refresh(const QString& t) {
    currentToken = t;
    emit tokenRefreshed(t);
  }
  void open(const QString& link) { emit notificationOpened(link); }
};

class PushServiceTest : public ConnectionFixture {
 protected:
  // Without a platform this is the desktop case. Language and links go through callbacks into the
  // fixture, so a later change to `language` is seen by the running service.
  PushService& service(std::unique_ptr<PushPlatform> platform = nullptr, bool unsupported = false) {
    push = std::make_unique<PushService>(
        *conn, [this] { return language; }, [this](const QString& l) { links << l; },
        firedOnce(&start), unsupported, std::move(platform));
    return *push;
  }
  GrantedPlatform* granted() {
    auto p = std::make_unique<GrantedPlatform>();
    // The raw pointer is taken before the move gives ownership away; it must not be used once push
    // has been reset.
    platform = p.get();
    service(std::move(p));
    return platform;
  }
  QList<v0::PushRegister> registers() const {
    QList<v0::PushRegister> out;
    for (const auto& m : gateway.receivedOf(Body::kPushRegister)) out << m.push_register();
    return out;
  }
  // Moves through a full reconnect: the gateway closes, the virtual clock passes the 1 s retry
  // delay, and the connection comes back. A failed ASSERT leaves only this helper, so the calling
  // test still runs on.
  void reconnect() {
    peer().closeWith(4000);
    ASSERT_TRUE(waitKind(Kind::reconnecting));
    clock.advance(1s);
    ASSERT_TRUE(waitKind(Kind::connected));
  }
  void TearDown() override {
    // The service holds a reference to the connection, so it has to go before the base fixture
    // tears down.
    push.reset();
    // A start signal the test never gave ends the service's wait for it.
    start.fire();
    pump();
    ConnectionFixture::TearDown();
  }

  // Declared before push, so it also outlives the service when members are destroyed in reverse
  // order.
  AsyncSignal start;
  QString language = QStringLiteral("en");
  QStringList links;
  GrantedPlatform* platform = nullptr;
  std::unique_ptr<PushService> push;
};

TEST_F(PushServiceTest, DesktopPlatformNeverRegisters) {
  connected();
  auto& s = service();
  // Before the start signal the state is still notAsked, even where there is no push; unsupported
  // appears only after the start.
  EXPECT_EQ(s.value(), (PushState{PushPermission::notAsked, false}));
  start.fire();
  ASSERT_TRUE(waitFor([&] { return s.isStarted(); }));
  ASSERT_TRUE(waitFor([&] { return s.value().permission == PushPermission::unsupported; }));
  EXPECT_EQ(s.value(), (PushState{PushPermission::unsupported, false}));

  EXPECT_EQ(awaitTask(s.ensurePermission()), PushPermission::unsupported);
  awaitTask(s.recheck());
  awaitTask(s.openSystemSettings());
  language = QStringLiteral("zh-Hant");
  s.languageChanged();
  // A reconnect and a language change each cause a registration on a granted platform, so the zero
  // counts below cover those triggers too.
  reconnect();
  s.unregister();
  // There is no event to wait for when nothing should be sent, so a wrong message gets time to
  // arrive before the counts are read.
  settle();
  EXPECT_EQ(gateway.countOf(Body::kPushRegister), 0);
  EXPECT_EQ(gateway.countOf(Body::kPushUnregister), 0);
}

TEST_F(PushServiceTest, UnsupportedBuildStaysInertAfterTheStartSignal) {
  connected();
  auto p = std::make_unique<GrantedPlatform>();
  auto* raw = p.get();
  // The platform would grant everything, so it is the flag alone that keeps the service idle.
  auto& s = service(std::move(p), true);
  // Already unsupported at construction, unlike the desktop case, which first reads notAsked.
  EXPECT_EQ(s.value(), (PushState{PushPermission::unsupported, true}));
  start.fire();
  settle();
  EXPECT_FALSE(s.isStarted());
  EXPECT_EQ(raw->permissionCalls, 0);
  EXPECT_EQ(awaitTask(s.ensurePermission()), PushPermission::unsupported);
  s.languageChanged();
  settle();
  EXPECT_EQ(gateway.countOf(Body::kPushRegister), 0);
}

TEST_F(PushServiceTest, NothingHappensBeforeTheStartSignal) {
  connected();
  auto* p = granted();
  settle();
  EXPECT_FALSE(push->isStarted());
  EXPECT_EQ(p->permissionCalls, 0);
  EXPECT_EQ(gateway.countOf(Body::kPushRegister), 0);
}

TEST_F(PushServiceTest, RegistersOncePerTokenAccountAndLanguage) {
  connected();
  granted();
  start.fire();
  ASSERT_TRUE(waitCount(Body::kPushRegister, 1));
  auto r = registers();
  EXPECT_EQ(r[0].platform(), "");
  EXPECT_EQ(r[0].token(), "tok-1");
  EXPECT_EQ(r[0].locale(), "en");
  EXPECT_EQ(push->value(), (PushState{PushPermission::granted, false}));

  // Nothing changed: nothing sent.
  push->languageChanged();
  // Neither call changes the token, the account or the language, so the registration already sent
  // still stands.
  awaitTask(push->recheck());
  settle();
  EXPECT_EQ(gateway.countOf(Body::kPushRegister), 1);

  language = QStringLiteral("zh-Hant");
  push->languageChanged();
  ASSERT_TRUE(waitCount(Body::kPushRegister, 2));
  EXPECT_EQ(registers()[1].locale(), "zh-Hant");

  platform->refresh(QStringLiteral("tok-2"));
  ASSERT_TRUE(waitCount(Body::kPushRegister, 3));
  EXPECT_EQ(registers()[2].token(), "tok-2");
  platform->refresh(QString());  // an empty token is ignored
  settle();
  EXPECT_EQ(gateway.countOf(Body::kPushRegister), 3);
}

TEST_F(PushServiceTest, AReconnectRegistersAgain) {
  connected();
  granted();
  start.fire();
  ASSERT_TRUE(waitCount(Body::kPushRegister, 1));
  // The token and language are the same as before, yet a second message is due: a registration
  // counts only for the connection it was sent on.
  reconnect();
  ASSERT_TRUE(waitCount(Body::kPushRegister, 2));
  EXPECT_EQ(registers()[1].token(), "tok-1");
}

TEST_F(PushServiceTest, ARegisterThatCouldNotGoOutIsTriedAtTheNextConnectedState) {
  url = QStringLiteral("wss://127.0.0.1:1/");  // nothing listens
  answerLogins();
  make().start();
  ASSERT_TRUE(waitKind(Kind::reconnecting));
  // The service is built while the connection is already down, so its first registration has no
  // way out. Both the start and the language change below try in vain.
  granted();
  start.fire();
  ASSERT_TRUE(waitFor([&] { return push->value().permission == PushPermission::granted; }));
  push->languageChanged();
  settle();
  EXPECT_EQ(gateway.countOf(Body::kPushRegister), 0);
  url.reset();
  clock.advance(1s);
  ASSERT_TRUE(waitKind(Kind::connected));
  // No further trigger is given after the address is restored; reaching connected is enough to
  // send the waiting registration.
  ASSERT_TRUE(waitCount(Body::kPushRegister, 1));
}

TEST_F(PushServiceTest, UnregisterSendsOnlyARegisteredToken) {
  connected();
  granted();
  push->unregister();  // nothing registered yet
  settle();
  EXPECT_EQ(gateway.countOf(Body::kPushUnregister), 0);

  start.fire();
  ASSERT_TRUE(waitCount(Body::kPushRegister, 1));
  push->unregister();
  ASSERT_TRUE(waitCount(Body::kPushUnregister, 1));
  const auto u = gateway.receivedOf(Body::kPushUnregister)[0].push_unregister();
  EXPECT_EQ(u.token(), "tok-1");
  EXPECT_EQ(u.platform(), "");
  // The first unregister made the service forget its registration, so a repeat finds nothing to
  // send and the count stays at 1.
  push->unregister();
  settle();
  EXPECT_EQ(gateway.countOf(Body::kPushUnregister), 1);
}

TEST_F(PushServiceTest, ProviderFailuresAreLoggedAndOpenedLinksHandedOn) {
  connected();
  auto* p = granted();
  p->failToken = true;
  start.fire();
  ASSERT_TRUE(waitFor([&] { return logs.contains("push: the provider call failed: no token service"); }));
  EXPECT_EQ(gateway.countOf(Body::kPushRegister), 0);
  // Opened links do not depend on registration: the token call failed, and the link still reaches
  // the callback.
  p->open(QStringLiteral("qk://alerts"));
  EXPECT_EQ(links, QStringList{"qk://alerts"});
}

TEST_F(PushServiceTest, DisposeStopsFollowingTheSession) {
  connected();
  granted();
  start.fire();
  ASSERT_TRUE(waitCount(Body::kPushRegister, 1));
  // Afterwards the three triggers that register in the tests above are all tried: a reconnect, a
  // new language and a new token. The platform object must survive dispose(), as refresh() is
  // still called on it.
  push->dispose();
  reconnect();
  language = QStringLiteral("zh-Hant");
  push->languageChanged();
  platform->refresh(QStringLiteral("tok-3"));
  settle();
  EXPECT_EQ(gateway.countOf(Body::kPushRegister), 1);
}

}  // namespace
}  // namespace qk::test
