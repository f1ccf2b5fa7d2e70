/*
 * Puts the pre-login version question to a test gateway over a pinned web socket and checks the
 * answer, the failure texts and how the socket is closed. The gateway is scripted first, then the
 * question is asked, and the test looks at what the gateway received. Time limits run on the
 * fixture's clock, which moves when a test advances it, so five seconds pass without real waiting.
 * Later tests carry the answer on into the update controller and check which link and action a
 * brand pack leads to.
 */
#include "update_fixture.h"

#include "brand/brand_pack.h"
#include "core/connection/async_limit.h"
#include "core/update/app_version_api.h"
#include "qk_ui/net/pin_trust.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_update.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {
namespace {

using Body = v0::ClientMessage::BodyCase;

class AppVersionApiTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    ASSERT_TRUE(gateway.listen());
  }
  // The URL and pin policy are read at each opening, not when the opener is made. This matters
  // because api is constructed with the fixture, before SetUp has made the gateway listen.
  SocketOpener opener() {
    return [this] { return pinnedWebSocketOpener(gateway.url(), pinPolicyFor(), &clock)(); };
  }
  // Returns the text of the expected failure. A task that succeeds marks the test as failed and
  // gives an empty string; an exception of another type is not caught here.
  QString failureOf(QCoro::Task<v0::AppVersionInfo> task) {
    try {
      awaitTask(std::move(task));
    } catch (const VersionCheckFailed& e) {
      return e.message();
    }
    ADD_FAILURE() << "the question did not fail";
    return {};
  }
  // Polls, because the close frame can arrive after the answer has already been handed to the
  // test. The peer is tested for null on each round, as there is none before the first connection.
  bool clientClosedWith1000() {
    return waitFor([&] { return gateway.lastPeer() && gateway.lastPeer()->closeCodeFromClient() == 1000; });
  }

  TestGateway gateway;
  // Declared after gateway, so it is destroyed first, while the gateway its opener refers to still
  // exists.
  WireAppVersionApi api{opener(), &clock};
};

TEST_F(AppVersionApiTest, AsksWithSequenceOneAndClosesAfterTheAnswer) {
  VersionScript script;
  script.latestAppVersion = QStringLiteral("1.2.0");
  script.updateRequiredFromUs = 42;
  installVersionCheck(gateway, script);
  const v0::AppVersionInfo info = awaitTask(api.check("1.1.3", "macos"));
  EXPECT_EQ(info.latest_app_version(), "1.2.0");
  EXPECT_EQ(info.update_required_from_us(), 42);
  EXPECT_FALSE(info.refused());
  const auto asked = gateway.receivedOf(Body::kAppVersionCheck);
  ASSERT_EQ(asked.size(), 1);
  // The question is the first message on a fresh socket, so its sequence number is 1.
  EXPECT_EQ(asked[0].client_seq(), 1u);
  EXPECT_EQ(asked[0].app_version_check().platform(), "macos");
  EXPECT_EQ(asked[0].app_version_check().app_version(), "1.1.3");
  EXPECT_TRUE(clientClosedWith1000());
}

TEST_F(AppVersionApiTest, FailuresCarryTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(GatewayPeer&)> answer;
    QString expected;  // empty: any text
  };
  const std::vector<Case> cases = {
      {"error", [](GatewayPeer& p) { p.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, "unknown platform")); },
       QStringLiteral("the gateway refused the question (ERROR_CODE_BAD_REQUEST: unknown platform)")},
      {"closed", [](GatewayPeer& p) { p.closeWith(1000); }, QStringLiteral("closed before an answer")},
      {"text frame", [](GatewayPeer& p) { p.sendText("x"); }, QStringLiteral("text frame from the gateway")},
      {"undecodable", [](GatewayPeer& p) { p.sendRawBinary(QByteArray("\xff\xff\xff", 3)); }, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler keeps a reference to c, which is fine because the question is awaited within the
    // same loop round and the next round installs a new handler.
    gateway.on(Body::kAppVersionCheck, [&c](GatewayPeer& peer, const v0::ClientMessage&) { c.answer(peer); });
    const QString message = failureOf(api.check("1.1.3", "macos"));
    if (!c.expected.isEmpty()) EXPECT_EQ(message, c.expected);
    // Covers the case without a fixed text: undecodable bytes must still produce some message.
    EXPECT_FALSE(message.isEmpty());
  }
}

TEST_F(AppVersionApiTest, FiveSecondsOfSilenceCloseTheSocket) {
  gateway.setSilent(true);
  auto task = api.check("1.1.3", "macos");
  // Lets the question reach the gateway before the clock moves, so what runs out is the wait for
  // an answer and not the opening of the socket.
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kAppVersionCheck) == 1; }));
  std::optional<QString> message;
  // Awaits the task in the background, since awaitTask would block and the test could not move the
  // clock. The captures live in this lambda object, so it has to outlive the running coroutine.
  auto watch = [&]() -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (const VersionCheckFailed& e) {
      message = e.message();
    }
  };
  auto watching = watch();
  // 4999 ms is one short of the limit. Pumping events gives a timeout that came too early the
  // chance to show; the next 1 ms makes it 5000.
  clock.advance(std::chrono::milliseconds(4999));
  pump(30);
  EXPECT_FALSE(message);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] { return message.has_value(); }));
  EXPECT_EQ(*message, "no answer in time");
  EXPECT_TRUE(clientClosedWith1000());
}

TEST_F(AppVersionApiTest, AnUnpinnedServerFailsTheQuestion) {
  gateway.setServedCertificate(ServedCertificate::unpinned);
  installVersionCheck(gateway);
  EXPECT_TRUE(failureOf(api.check("1.1.3", "macos")).startsWith("ServerNotVerified("));
}

TEST_F(AppVersionApiTest, PreLoginAnswersReachTheControllerWhileWanted) {
  VersionScript script;
  script.latestAppVersion = QStringLiteral("1.2.0");
  script.refused = true;
  auto shared = installVersionCheck(gateway, script);
  make();
  PreLoginUpdates updates(*controller, api, "macos", "1.1.3");

  // The callback says whether the answer is still wanted. With false, the caller gets nothing and
  // the banner stays as it was, although the gateway is ready to answer.
  EXPECT_EQ(awaitTask(updates.ask([] { return false; })), std::nullopt);
  EXPECT_EQ(kind(), UpdateBannerKind::none);

  const auto info = awaitTask(updates.ask([] { return true; }));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->refused());
  EXPECT_EQ(kind(), UpdateBannerKind::requiredNow);

  gateway.setServedCertificate(ServedCertificate::unpinned);
  // A failed question is logged and returned as nullopt instead of being thrown, and it does not
  // take back the requiredNow banner from the earlier answer.
  EXPECT_EQ(awaitTask(updates.ask([] { return true; })), std::nullopt);
  EXPECT_TRUE(logs.containsPrefix("update: no pre-login version answer (VersionCheckFailed: ServerNotVerified("));
  EXPECT_EQ(kind(), UpdateBannerKind::requiredNow);
}

}  // namespace
}  // namespace qk::test

namespace qk::test {
namespace {

TEST_F(AppVersionApiTest, ASocketOpeningAfterTheLimitIsClosedUnused) {
  installVersionCheck(gateway);
  AsyncSignal gate;
  bool released = false;
  WireAppVersionApi late(
      [&]() -> QCoro::Task<std::unique_ptr<WireSocket>> {
        // The flag is checked first because a signal fired before this point would not be seen,
        // and the opening would then wait forever.
        if (!released) co_await qCoro(&gate, &AsyncSignal::fired);
        auto opening = opener()();
        co_return co_await std::move(opening);
      },
      &clock);
  auto task = late.check("1.1.3", "macos");
  std::optional<QString> message;
  auto watch = [&]() -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (const VersionCheckFailed& e) {
      message = e.message();
    }
  };
  auto watching = watch();
  // The limit covers the opening too: the socket is still held at the gate when the question
  // fails.
  clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(waitFor([&] { return message.has_value(); }));
  EXPECT_EQ(*message, "no answer in time");
  // Set before firing, so an opening that has not yet reached the gate passes it as well.
  released = true;
  gate.fire();
  ASSERT_TRUE(waitFor([&] { return gateway.connectionCount() == 1; }));
  EXPECT_TRUE(waitFor([&] { return gateway.lastPeer()->closeCodeFromClient() == 1000; }));
  // Leaves time for a question sent by mistake to arrive; otherwise a count of 0 would prove
  // little.
  pump(50);
  EXPECT_EQ(gateway.countOf(Body::kAppVersionCheck), 0);
}

TEST(UpdateLinkTest, DownloadLinkThenWebsiteThenPlaceholder) {
  BrandPack pack;
  pack.supportWebsite = QStringLiteral("https://broker.example/help");
  EXPECT_EQ(updateLinkFor(pack), "https://broker.example/help");
  EXPECT_EQ(linkActionFor(pack), UpdateAction::openWebsite);
  // The website stays set, so this shows that the download link wins when both are present.
  pack.downloadUrl = QStringLiteral("https://broker.example/get");
  EXPECT_EQ(updateLinkFor(pack), "https://broker.example/get");
  EXPECT_EQ(linkActionFor(pack), UpdateAction::openDownloadPage);
  const auto platform = awaitTask(platformUpdateFor(pack, updateLinkFor(pack)));
  EXPECT_EQ(platform->link(), "https://broker.example/get");
  EXPECT_EQ(platform->action(), UpdateAction::openDownloadPage);
  EXPECT_EQ(platform->flexible().value(), FlexibleState::idle);
  BrandPack empty;
  // With neither link set there is still an https address to open; its exact text is left free.
  EXPECT_TRUE(updateLinkFor(empty).startsWith("https://"));
}

}  // namespace
}  // namespace qk::test
