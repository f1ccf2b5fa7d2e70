/*
 * Exercises ConnectionApiKeysApi against a gateway that the test itself controls. A call starts as
 * a coroutine task, its request reaches the gateway, and GatewayKeys answers by the reply set in
 * its list, create or revoke member. The value or the exception lands in a shared Running object
 * that the test waits on. A test therefore sets the reply before it starts the call, and looks at
 * what the gateway received once the call is done.
 */
#include "settings/api_keys_api.h"

#include "account/security/security_fixture.h"
#include "settings/api_keygen.h"
#include "test_gateway/gateway_keys.h"

namespace qk {
namespace {

using test::GatewayKeys;
using F = ApiKeysFailure;
using Body = v0::ClientMessage::BodyCase;

class ApiKeysApiTest : public test::ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    keys = std::make_unique<GatewayKeys>(gateway);
  }

  // Runs a request to its end, moving virtual time past the limit when asked.
  template <typename T>
  std::optional<F> run(QCoro::Task<T> task, Body body, bool pastLimit = false) {
    // A void task has no value to store, so bool takes its place in Running.
    auto out = std::make_shared<test::Running<std::conditional_t<std::is_void_v<T>, bool, T>>>();
    // Counted before the task starts, so the wait below is for this request and not an earlier
    // one: for a second revoke in the same test, before is 1 and the wait is for 2.
    const int before = gateway.countOf(body);
    test::runInto(std::move(task), out);
    if (pastLimit) {
      EXPECT_TRUE(waitCount(body, before + 1));
      settle(50);
      // Virtual time moves after the gateway has counted the request, so it is the wait for an
      // answer that runs out.
      clock.advance(std::chrono::milliseconds(10'001));
    }
    EXPECT_TRUE(test::waitFor([&] { return out->done; }));
    if (!out->error) return std::nullopt;
    try {
      // An exception_ptr gives up its type by being rethrown. ApiKeysException becomes a failure;
      // another type passes out to the test.
      std::rethrow_exception(out->error);
    } catch (const ApiKeysException& e) {
      return e.failure();
    }
    return F::unavailable;
  }

  std::unique_ptr<GatewayKeys> keys;
};

TEST_F(ApiKeysApiTest, ListsCreatesAndRevokesAgainstTheGateway) {
  connected();
  ConnectionApiKeysApi api(*conn);
  // Added before the create, so the list below has this revoked key at 0 and the new one at 1.
  keys->addKey(QStringLiteral("old bot"), true, QStringLiteral("password_reset"));
  auto key = generateApiKey();

  auto created = std::make_shared<test::Running<CreatedApiKey>>();
  test::runInto(api.create(QStringLiteral("grid bot"), {QStringLiteral("read"), QStringLiteral("trade")},
                           {QStringLiteral("203.0.113.0/24")}, QStringLiteral("123456"), key->publicKeyBytes()),
                created);
  ASSERT_TRUE(test::waitFor([&] { return created->done; }));
  ASSERT_FALSE(created->error);
  const v0::ApiKeyCreate sent = gateway.receivedOf(Body::kApiKeyCreate).back().api_key_create();
  EXPECT_EQ(QByteArray::fromStdString(sent.public_key()), key->publicKeyBytes());
  EXPECT_EQ(sent.mfa_code(), "123456");
  EXPECT_EQ(sent.scopes_size(), 2);
  EXPECT_EQ(sent.ip_allow(0), "203.0.113.0/24");
  EXPECT_FALSE(QUuid::fromString(QString::fromStdString(sent.client_request_id())).isNull());
  // Nothing of the private key leaves the device.
  EXPECT_FALSE(QByteArray::fromStdString(sent.SerializeAsString()).toHex().contains(key->privateKeyHex().toLatin1()));

  auto listed = std::make_shared<test::Running<QList<ApiKeyEntry>>>();
  test::runInto(api.list(), listed);
  ASSERT_TRUE(test::waitFor([&] { return listed->done; }));
  ASSERT_TRUE(listed->value);
  ASSERT_EQ(listed->value->size(), 2);
  const ApiKeyEntry& old = listed->value->at(0);
  EXPECT_TRUE(old.revoked);
  EXPECT_EQ(old.revokedReason, "password_reset");
  const ApiKeyEntry& fresh = listed->value->at(1);
  EXPECT_EQ(fresh.keyId, created->value->keyId);
  EXPECT_EQ(fresh.label, "grid bot");
  EXPECT_EQ(fresh.ipAllow, QStringList{QStringLiteral("203.0.113.0/24")});
  EXPECT_EQ(fresh.lastUsedUs, 0);

  EXPECT_EQ(run(api.revoke(fresh.keyId), Body::kApiKeyRevoke), std::nullopt);
  EXPECT_TRUE(keys->account().keys.back().revoked());
}

TEST_F(ApiKeysApiTest, GatewayErrorsMapToFailures) {
  connected();
  ConnectionApiKeysApi api(*conn);
  // Codes without a failure of their own end as unavailable, and so does 77, a bare number cast to
  // the enum.
  const struct {
    v0::ErrorCode code;
    F failure;
  } cases[] = {{v0::ERROR_CODE_MFA_INVALID, F::wrongCode},     {v0::ERROR_CODE_MFA_REQUIRED, F::mfaRequired},
               {v0::ERROR_CODE_RATE_LIMITED, F::rateLimited},  {v0::ERROR_CODE_BAD_REQUEST, F::rejected},
               {v0::ERROR_CODE_NOT_ALLOWED, F::notAllowed},    {v0::ERROR_CODE_INTERNAL, F::unavailable},
               {v0::ERROR_CODE_UNKNOWN_SYMBOL, F::unavailable}, {v0::ErrorCode(77), F::unavailable}};
  for (const auto& c : cases) {
    keys->list = {GatewayKeys::Reply::error, c.code};
    EXPECT_EQ(run(api.list(), Body::kApiKeyListRequest), c.failure) << c.code;
  }
  EXPECT_EQ(ApiKeysException(F::mfaRequired).toString(), "ApiKeysException(ApiKeysFailure.mfaRequired)");
}

TEST_F(ApiKeysApiTest, AnswersForOtherRequestsAreNotTaken) {
  connected();
  ConnectionApiKeysApi api(*conn);
  auto key = generateApiKey();
  keys->create = {GatewayKeys::Reply::otherId};
  EXPECT_EQ(run(api.create(QStringLiteral("a"), {QStringLiteral("read")}, {}, QStringLiteral("123456"),
                           key->publicKeyBytes()),
                Body::kApiKeyCreate, true),
            F::noAnswer);
  // This error belongs to another request. Had it been taken, BAD_REQUEST would give rejected, as
  // in the table above, and not noAnswer.
  keys->revoke = {GatewayKeys::Reply::otherSeqError, v0::ERROR_CODE_BAD_REQUEST};
  EXPECT_EQ(run(api.revoke(QStringLiteral("ak_1")), Body::kApiKeyRevoke, true), F::noAnswer);
  keys->revoke = {GatewayKeys::Reply::otherId};
  EXPECT_EQ(run(api.revoke(QStringLiteral("ak_1")), Body::kApiKeyRevoke, true), F::noAnswer);
}

TEST_F(ApiKeysApiTest, OfflineSendsNothing) {
  // make stands here in place of connected, so the call meets a connection object that is not
  // connected.
  make();
  ConnectionApiKeysApi api(*conn);
  EXPECT_EQ(run(api.list(), Body::kApiKeyListRequest), F::offline);
  EXPECT_EQ(gateway.countOf(Body::kApiKeyListRequest), 0);
}

}  // namespace
}  // namespace qk
