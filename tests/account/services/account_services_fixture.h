#pragma once

// The account service pages against the local test gateway: a signed-in
// connection (pinned TLS, virtual time), the device's saved accounts in
// memory storage, and a themed window holding the scopes the pages read.

#include <QLabel>
#include <QTemporaryDir>

#include "account/saved_accounts.h"
#include "account/security/security_fixture.h"
#include "core/platform/memory_secure_storage.h"
#include "core/storage/secure_storage_helpers.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "test_gateway/gateway_account_services.h"

namespace qk::test {

// The English texts, for comparing what a page shows.
inline const AppLocalizations& english() {
  static const auto l = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  return *l;
}

class AccountServicesFixture : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    services = std::make_unique<GatewayAccountServices>(gateway);
    services->accountOf = [this](GatewayPeer&) { return account; };
    services->codeOk = [](GatewayPeer&, const QString& code) { return code == QLatin1String("123456"); };
  }
  void TearDown() override {
    host.reset();
    pump(20);
    saved.reset();
    SecurityFixture::TearDown();
  }

  // Signed in to account 1 with `currency`, protocol 0.15.0 and a profile
  // of the account's kind; the saved accounts and the scopes attached.
  void signIn(const QString& currency = QStringLiteral("USD")) {
    LoginAckFields f;
    f.protocolVersion = QStringLiteral("0.15.0");
    f.refreshToken = QStringLiteral("refresh-1");
    f.login = account.login;
    v0::ServerMessage ack = loginAck(f);
    ack.mutable_login_ack()->mutable_profile()->set_is_demo(account.demo);
    gateway.answer(Body::kLogin, {ack});
    make().start();
    ASSERT_TRUE(waitKind(Kind::connected));
    v0::ServerMessage figures;
    figures.mutable_account_update()->set_currency(currency.toStdString());
    figures.mutable_account_update()->set_withdrawable_e8(account.withdrawableE8);
    peer().send(figures);
    ASSERT_TRUE(waitFor([&] { return conn->accountCurrency().value() == currency; }));
    scope();
    new SavedAccountsScope(host.get(), saved.get());
  }
  void seedAccounts(const QString& json) {
    memory.put(session_keys::savedAccounts, json);
    awaitTask(saved->load());
  }

  // Moves virtual time in steps the heartbeats answer, so the session stays up.
  void pass(std::chrono::milliseconds total) {
    gateway.on(Body::kHeartbeat, [](GatewayPeer& p, const v0::ClientMessage& m) {
      p.send(heartbeatEcho(0, m.heartbeat().ts_us()));
    });
    for (auto left = total; left.count() > 0;) {
      const auto step = std::min(left, std::chrono::milliseconds(4000));
      clock.advance(step);
      settle(30);
      left -= step;
    }
  }

  bool enabled(const QString& key) const {
    auto* b = find<QkButton>(key);
    return b && b->isVisibleTo(host.get()) && b->isActionEnabled();
  }
  void pressWhenReady(const QString& key) {
    ASSERT_TRUE(waitFor([&] { return enabled(key); })) << key.toStdString();
    auto* b = find<QkButton>(key);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    pump(10);
  }
  QkRoute* topRoute() const { return QkRouteStack::of(host.get())->top(); }
  void answerConfirm(bool ok) {
    ASSERT_TRUE(waitFor([&] { return topRoute() != nullptr; }));
    auto* b = topRoute()->findChild<QWidget*>(ok ? "confirm-ok" : "confirm-cancel");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(waitFor([&] { return b->isVisible(); }));
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    ASSERT_TRUE(waitFor([&] { return topRoute() == nullptr; }));
  }
  QString textOf(const QString& key) const {
    if (auto* v = find<QkTextView>(key)) return v->plainText();
    return {};
  }

  GatewayAccountServices::Account account{1, QStringLiteral("demo7"), QStringLiteral("Secret-1"), true, false,
                                          QStringLiteral("USD"), int64_t(2'000) * 100'000'000};
  std::unique_ptr<GatewayAccountServices> services;
  MemorySecureStorage memory;
  SessionStore store{memory};
  SessionSavedAccountsStorage accountStorage{store};
  std::unique_ptr<SavedAccounts> saved = std::make_unique<SavedAccounts>(nullptr, accountStorage, &clock);
};

}  // namespace qk::test
