/*
 * Drives the fired-alert toasts end to end: a message from the test gateway reaches the store, and
 * the tests read the notices and toasts that come of it. SetUp puts a content widget in the host
 * window; make() then loads the store and builds the notice host over that content, so alerts
 * added before make() are in the store's first list. The callbacks given to the notice host write
 * to fixture members, and that is how sounds and opened charts are seen.
 */
#include "alerts/alert_notice_host.h"

#include <QPointer>
#include <QTest>

#include "alerts/alerts_fixture.h"
#include "core/deep_link/deep_link.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/qk_routes.h"

namespace qk {
namespace {

class AlertNoticeHostTest : public test::AlertsFixture {
 protected:
  // The window gets its size first because content copies the rect once; the other way round it
  // would keep the earlier size.
  void SetUp() override {
    AlertsFixture::SetUp();
    host->resize(1000, 700);
    content = new QWidget(host.get());
    content->setGeometry(host->rect());
  }
  // The store is loaded before the notice host is built, since store.get() is null until
  // loadedStore() has run. Waiting for the window to be exposed comes before any geometry is read
  // or mouse click sent.
  AlertNoticeHost& make() {
    loadedStore();
    notices = new AlertNoticeHost(content, {.store = store.get(),
                                            .digitsOf = [](const QString& s) -> std::optional<int> {
                                              // With five digits a price of 120000 reads 1.20000.
                                              // Other symbols have no digits here, so their toast
                                              // names the symbol without a price.
                                              if (s == "EURUSD") return 5;
                                              return std::nullopt;
                                            },
                                            .openChart = [this](const QString& s) { router.open(chartLinkFor(s)); },
                                            .sound = [this] { ++sounds; }});
    host->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    return *notices;
  }
  // Sends the message straight to the client without adding an alert at the gateway, so the id may
  // be one the store has never listed.
  void pushFired(uint64_t id, const char* symbol, int64_t price) {
    v0::ServerMessage m;
    m.mutable_alert_fired()->set_alert_id(id);
    m.mutable_alert_fired()->set_symbol(symbol);
    m.mutable_alert_fired()->set_price(price);
    peer().send(m);
  }
  // Joins the texts of all toasts into one list, so a match says that some toast shows the text,
  // not which one.
  QStringList shownTexts() const {
    QStringList out;
    for (QkToast* t : notices->toasts()) {
      for (auto* v : t->findChildren<QkTextView*>()) {
        if (!v->plainText().isEmpty()) out << v->plainText();
      }
    }
    return out;
  }

  QWidget* content = nullptr;
  AlertNoticeHost* notices = nullptr;
  int sounds = 0;
  QStringList opened;
  DeepLinkRouter router{[](const QString&) { return true; }, [] { return true; }};
};

TEST_F(AlertNoticeHostTest, AtMostThreeToastsSoundingOnlyWhenTheAlertAsks) {
  auto* scope = new LocalizationScope(host.get(), LocaleId::fromTag(u"en"));
  // The two alerts differ in price and in their sound flag; both are added before make() so that
  // the store knows the flag when they fire.
  const uint64_t loud = alerts->add(spec("EURUSD", 110000, v0::AlertSet::CONDITION_BID_ABOVE, true), clock.nowUs());
  const uint64_t quiet = alerts->add(spec("EURUSD", 120000, v0::AlertSet::CONDITION_BID_ABOVE, false), clock.nowUs());
  AlertNoticeHost& h = make();
  alerts->fire(QString(), loud, clock.nowUs());
  ASSERT_TRUE(test::waitFor([&] { return h.notices().size() == 1; }));
  EXPECT_EQ(sounds, 1);
  alerts->fire(QString(), quiet, clock.nowUs());
  pushFired(999, "XAUUSD", 200050);  // unknown to the store: shown, silent
  pushFired(998, "EURUSD", 130000);
  // Four alerts have fired, with notice ids 0 to 3. A size of 3 alone would already hold after the
  // third, so the front id of 1 is what shows that the oldest was dropped.
  ASSERT_TRUE(test::waitFor([&] { return h.notices().size() == 3 && h.notices().front().id == 1; }));
  EXPECT_EQ(sounds, 1);
  QStringList keys;
  for (QkToast* t : h.toasts()) keys << t->objectName();
  EXPECT_EQ(keys, (QStringList{"alert-notice-1", "alert-notice-2", "alert-notice-3"}));
  EXPECT_TRUE(shownTexts().contains("EURUSD reached 1.20000"));
  EXPECT_TRUE(shownTexts().contains("Price alert for XAUUSD"));
  // Oldest at the top, newest at the bottom, 16 from the right and 40 from the bottom.
  const QList<QkToast*> toasts = h.toasts();
  EXPECT_LT(toasts[0]->y(), toasts[2]->y());
  // QRect::bottom() is top + height - 1, hence the + 1: in a window 700 high the toast ends at
  // 660. The same goes for right() in the next check.
  EXPECT_EQ(toasts[2]->geometry().bottom() + 1, host->height() - 40);
  EXPECT_EQ(toasts[2]->geometry().right() + 1, host->width() - 16);
  EXPECT_LE(toasts[2]->width(), 440);
  EXPECT_TRUE(test::screenProblems(host.get()).isEmpty()) << test::screenProblems(host.get()).join("; ").toStdString();

  // Dismissing one keeps the rest, the same toasts; ids go on growing.
  const QPointer<QkToast> second(toasts[1]), third(toasts[2]);
  QTest::mouseClick(toasts[0]->dismissButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return h.notices().size() == 2; }));
  pushFired(997, "EURUSD", 140000);
  ASSERT_TRUE(test::waitFor([&] { return h.notices().size() == 3; }));
  // The ids freed by the dropped and the dismissed notice are not used again: after 3 comes 4.
  EXPECT_EQ(h.notices().back().id, 4);
  ASSERT_TRUE(second && third);
  EXPECT_EQ(h.toasts().at(0), second.data());
  EXPECT_EQ(h.toasts().at(1), third.data());

  // A language switch gives the shown toasts their new words in place.
  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  test::pump(5);
  ASSERT_TRUE(second && third);
  EXPECT_EQ(h.toasts().at(0), second.data());
  EXPECT_TRUE(shownTexts().contains(QString::fromUtf8("EURUSD 已到達 1.30000"))) << shownTexts().join("|").toStdString();
  EXPECT_EQ(second->dismissButton()->toolTip(), QString::fromUtf8("關閉通知"));
}

TEST_F(AlertNoticeHostTest, ChartOpensTheSymbolThroughTheRouterOnlyForASymbolName) {
  router.attach([this](const QString& s) { opened << s; }, [] {});
  AlertNoticeHost& h = make();
  pushFired(1, "EURUSD", 110000);
  pushFired(2, "US30.c#1", 3900000);
  pushFired(3, "US30/M?", 3900000);
  ASSERT_TRUE(test::waitFor([&] { return h.notices().size() == 3; }));
  EXPECT_EQ(chartLinkFor("US30/M?#"), "qk://chart/US30%2FM%3F%23");
  // "#" is encoded, so it stays in the symbol; "/" and "?" are no symbol's.
  QkToast* hash = h.toasts().at(1);
  ASSERT_NE(hash->actionButton(), nullptr);
  EXPECT_EQ(hash->actionButton()->objectName(), "alert-notice-chart");
  QTest::mouseClick(hash->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return h.notices().size() == 2; }));
  EXPECT_EQ(opened, QStringList{"US30.c#1"});
  // Pressing the chart button also removed its own toast, so index 1 now holds the US30/M? one.
  QkToast* slash = h.toasts().at(1);
  ASSERT_NE(slash->actionButton(), nullptr);
  QTest::mouseClick(slash->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return h.notices().size() == 1; }));
  EXPECT_EQ(opened, QStringList{"US30.c#1"}) << "a link outside the symbol pattern opens nothing";
  EXPECT_EQ(h.notices().front().symbol, "EURUSD");
}

TEST_F(AlertNoticeHostTest, ToastsStayAboveADialogOpenedLater) {
  AlertNoticeHost& h = make();
  pushFired(1, "EURUSD", 110000);
  ASSERT_TRUE(test::waitFor([&] { return h.notices().size() == 1; }));
  QkRoute* dialog = showQkDialog(content, [](QWidget* parent) { return new QWidget(parent); });
  ASSERT_NE(dialog, nullptr);
  QkToast* toast = h.toasts().front();
  ASSERT_TRUE(test::waitFor([&] {
    const QObjectList kids = host->children();
    // Qt keeps sibling widgets in stacking order in children(), and raise() moves one to the end,
    // so a higher index means drawn on top. The dialog is added after the toast, so the toast has
    // to be raised again for this to hold.
    return kids.indexOf(toast) > kids.indexOf(dialog);
  }));
  dialog->dismiss();
}

}  // namespace
}  // namespace qk
