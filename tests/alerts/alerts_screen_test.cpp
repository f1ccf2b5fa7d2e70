/*
 * Shows an AlertsScreen over a store fed by the test gateway and checks its sections, rows and
 * notices by object name. show() loads the store if the test has not, fills the symbol list and
 * builds the screen in the host window. A delete goes from a row's button or _delete() to the
 * gateway, whose scripted reply decides whether the row goes or a note with a retry button
 * appears. Widgets are held in QPointers across list changes and language switches, because
 * finding the same object again is what proves an update in place.
 */
#include "alerts/alerts_screen.h"

#include <QDateTime>
#include <QPointer>
#include <QTest>

#include "alerts/alerts_fixture.h"
#include "core/push_service.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "market/quote_figures.h"
#include "qk_ui/components/qk_toast.h"

namespace qk {
namespace {

class AlertsScreenTest : public test::AlertsFixture {
 protected:
  // A store the test has already loaded is kept, so alerts added before show() come either with
  // the first list or with the refresh that opening the screen makes. The symbol list is a fixture
  // member because the screen gets only a plain pointer to it.
  AlertsScreen* show(int width = 900, PushService* push = nullptr) {
    if (!store) loadedStore();
    symbols = std::make_unique<SymbolListNotifier>();
    v0::SymbolBrief eur;
    eur.set_name("EURUSD");
    // The digits place the decimal point of a whole-number price, so the two symbols differ here
    // to show that each row uses its own.
    eur.set_digits(5);
    v0::SymbolBrief jpy;
    jpy.set_name("USDJPY");
    jpy.set_digits(3);
    symbols->set(std::make_shared<const std::vector<v0::SymbolBrief>>(std::vector{eur, jpy}));
    screen = new AlertsScreen(store.get(), push, symbols.get(), [] { return std::optional<QString>(); },
                              host.get());
    screen->setGeometry(0, 0, width, 800);
    host->resize(width, 800);
    host->show();
    screen->show();
    return screen;
  }
  template <typename W = QWidget>
  W* named(const QString& name) const {
    return host->findChild<W*>(name);
  }
  // Parts stay made and hide when they do not apply.
  bool shown(const QString& name) const {
    // isVisibleTo() looks only at the widgets between this one and the host. A part that was never
    // made also gives false, so a check that something is not shown passes for a missing widget
    // too.
    QWidget* w = named(name);
    return w && w->isVisibleTo(host.get());
  }
  // The ASSERT leaves only this helper, not the calling test, which goes on after recording the
  // failure.
  void pressIcon(const QString& name) {
    auto* b = named<QkIconButton>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }

  std::unique_ptr<SymbolListNotifier> symbols;
  AlertsScreen* screen = nullptr;
};

TEST_F(AlertsScreenTest, SectionsRowsAndTheirTags) {
  clock.setWallUs(clock.nowUs() + 12 * 3'600'000'000LL);  // midday, away from a change of day
  const int64_t now = clock.nowUs();
  // One alert for each section: the first has no expiry, the second expired 1 µs ago, and the
  // third is added with a time at which it fired. The sections come from these times and not from
  // the order of adding.
  const uint64_t active = alerts->add(spec("EURUSD", 110000), now - 10);
  const uint64_t expired =
      alerts->add(spec("USDJPY", 150123, v0::AlertSet::CONDITION_ASK_BELOW, false, now - 1), now - 20);
  const uint64_t fired = alerts->add(spec("GER40", 1800000), now - 30, now - 5);
  show();
  ASSERT_TRUE(test::waitFor([&] { return named(QStringLiteral("alert-%1").arg(fired)) != nullptr; }));
  EXPECT_EQ(named<QkTextView>("alerts-active-heading")->plainText(), "Active · 1");
  EXPECT_EQ(named<QkTextView>("alerts-expired-heading")->plainText(), "Expired · 1");
  EXPECT_EQ(named<QkTextView>("alerts-fired-heading")->plainText(), "Fired · 1");
  // With five digits 110000 reads 1.10000, and with the three digits of USDJPY 150123 reads
  // 150.123.
  EXPECT_EQ(named<QkTextView>(QStringLiteral("alert-price-%1").arg(active))->plainText(), "1.10000");
  EXPECT_EQ(named<QkTextView>(QStringLiteral("alert-price-%1").arg(expired))->plainText(), "150.123");
  // Not in the symbol list: five decimals.
  EXPECT_EQ(named<QkTextView>(QStringLiteral("alert-price-%1").arg(fired))->plainText(), "18.00000");
  EXPECT_EQ(named<QkTag>(QStringLiteral("alert-fired-%1").arg(fired))->shownText(),
            "Fired " + formatLocalTime(now - 5));
  EXPECT_TRUE(shown(QStringLiteral("alert-expired-%1").arg(expired)));
  // This alert was added with sound off, so its sound mark stays hidden.
  EXPECT_FALSE(shown(QStringLiteral("alert-sound-%1").arg(expired)));
  EXPECT_FALSE(shown(QStringLiteral("alert-expiry-%1").arg(fired)));
  EXPECT_EQ(named<QkTextView>(QStringLiteral("alert-expiry-%1").arg(active))->plainText(), "No expiry");
  EXPECT_EQ(named(QStringLiteral("alert-%1").arg(active))->accessibleName(), "Edit EURUSD alert");
  // Only the active row offers editing, so the fired row carries no "Edit" name for screen
  // readers.
  EXPECT_TRUE(named(QStringLiteral("alert-%1").arg(fired))->accessibleName().isEmpty());
  EXPECT_TRUE(test::screenProblems(host.get()).isEmpty()) << test::screenProblems(host.get()).join("; ").toStdString();

  const QDateTime noon(QDate(2026, 3, 9), QTime(12, 0, 5));
  // Built from a local date and time, so the expected texts do not depend on the machine's time
  // zone.
  const int64_t day = noon.toMSecsSinceEpoch() * 1000;
  // 60 s earlier is still the same day and shows the time with seconds; 24 h earlier is another
  // day and shows the date with hours and minutes.
  EXPECT_EQ(AlertsScreen::timeOf(day - 60'000'000, day), "11:59:05");
  EXPECT_EQ(AlertsScreen::timeOf(day - 86'400'000'000, day), "2026.03.08 12:00");
}

TEST_F(AlertsScreenTest, DeleteOnceAndAFailedDeleteOffersRetry) {
  const uint64_t id = alerts->add(spec("EURUSD", 110000), clock.nowUs());
  show();
  ASSERT_TRUE(test::waitFor([&] { return named(QStringLiteral("alert-delete-%1").arg(id)) != nullptr; }));
  // Covers one request: the first delete is refused and the retry gets the gateway's normal
  // answer.
  alerts->remove = {test::GatewayAlerts::Reply::notOk, {}, {}, 1};
  pressIcon(QStringLiteral("alert-delete-%1").arg(id));
  // Checked right after the click, before any reply: the progress mark takes the button's place at
  // once.
  EXPECT_TRUE(shown(QStringLiteral("alert-deleting-%1").arg(id)));
  EXPECT_FALSE(shown(QStringLiteral("alert-delete-%1").arg(id)));
  // A second delete of the same alert while the first is under way must send nothing; the count of
  // 1 below shows it.
  screen->_delete(store->all().front());
  ASSERT_TRUE(test::waitFor([&] { return screen->note().has_value(); }));
  EXPECT_EQ(gateway.countOf(Body::kAlertDelete), 1);
  ASSERT_TRUE(test::waitFor([&] { return named<QkBanner>("alerts-note") != nullptr; }));
  const QString note = named<QkBanner>("alerts-note")->plainText();
  // The note has two parts, what failed at the start and why at the end, and each is checked by
  // itself.
  EXPECT_TRUE(note.startsWith("Couldn't delete the alert.")) << note.toStdString();
  EXPECT_TRUE(note.endsWith("The server couldn't do that. Try again.")) << note.toStdString();
  EXPECT_EQ(store->all().size(), 1);
  auto* retry = named<QkButton>("alerts-note-retry");
  ASSERT_NE(retry, nullptr);
  QTest::mouseClick(retry, Qt::LeftButton);
  ASSERT_TRUE(test::waitFor([&] { return store->all().isEmpty(); }));
  ASSERT_TRUE(test::waitFor([&] { return shown("alerts-empty"); }));
  // A delete that succeeds clears the note of the failed one, and the retry accounts for the
  // second message.
  EXPECT_FALSE(screen->note());
  EXPECT_EQ(gateway.countOf(Body::kAlertDelete), 2);
}

// Another alert arriving between the press on a row's delete button and its
// release leaves that row as it was: the release deletes.
TEST_F(AlertsScreenTest, ARowAndItsPressOutliveAChangeOfTheList) {
  const uint64_t first = alerts->add(spec("EURUSD", 110000), clock.nowUs());
  show();
  ASSERT_TRUE(test::waitFor([&] { return named(QStringLiteral("alert-delete-%1").arg(first)) != nullptr; }));
  QPointer<QWidget> row = named(QStringLiteral("alert-%1").arg(first));
  QPointer<QkIconButton> del = named<QkIconButton>(QStringLiteral("alert-delete-%1").arg(first));
  ASSERT_TRUE(row && del);
  // Press and release are sent apart, since a button counts as clicked only when it gets both. If
  // the row were rebuilt in between, the release would find no pressed button.
  QTest::mousePress(del, Qt::LeftButton, {}, del->rect().center());
  const uint64_t second = alerts->add(spec("GBPUSD", 120000), clock.nowUs());
  // Makes the store fetch the list again; the test waits for the second row, so the change has
  // surely reached the screen while the button is down.
  store->refresh();
  ASSERT_TRUE(test::waitFor([&] { return named(QStringLiteral("alert-%1").arg(second)) != nullptr; }));
  ASSERT_TRUE(del) << "the pressed button outlived the change";
  EXPECT_EQ(named(QStringLiteral("alert-%1").arg(first)), row.data());
  EXPECT_EQ(named<QkTextView>("alerts-active-heading")->plainText(), "Active · 2");
  QTest::mouseRelease(del, Qt::LeftButton, {}, del->rect().center());
  // The id is in deleting() as soon as the release returns, without waiting for the gateway.
  EXPECT_TRUE(screen->deleting().contains(first));
  EXPECT_TRUE(shown(QStringLiteral("alert-deleting-%1").arg(first)));
}

TEST_F(AlertsScreenTest, OnlyFiredAlertsShowOneSectionAndOpeningStartsNoSecondLoad) {
  alerts->add(spec("EURUSD", 110000), clock.nowUs() - 30, clock.nowUs() - 5);
  show();
  ASSERT_TRUE(test::waitFor([&] { return named("alerts-fired-heading") != nullptr; }));
  // The other headings stay, hidden.
  EXPECT_FALSE(named("alerts-active-heading")->isVisibleTo(host.get()));
  EXPECT_FALSE(named("alerts-expired-heading")->isVisibleTo(host.get()));
  // The store had loaded: opening refreshed it once.
  EXPECT_TRUE(waitCount(Body::kAlertListRequest, 2));
  // Reaching two is not enough: the pause gives a third request time to show before the count is
  // read again.
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kAlertListRequest), 2);
}

// The notices above the lists keep their widgets through a language switch
// and say it all in the new language: the push note of a build without push,
// a failed delete's note and its buttons, the stale-data header.
TEST_F(AlertsScreenTest, TheNoticesTakeANewLanguageInPlace) {
  auto* texts = new LocalizationScope(host.get(), LocaleId::fromTag(u"en"));
  loadedStore();
  // The unsupported flag is what brings up the push note; the callbacks are stubs that do nothing
  // of their own.
  PushService push(*conn, [] { return QStringLiteral("en"); }, [](const QString&) {},
                   []() -> QCoro::Task<void> { co_return; }(), /*unsupported=*/true);
  const uint64_t id = alerts->add(spec("EURUSD", 110000), clock.nowUs());
  store->refresh();
  // The list must hold the alert before refreshes start to fail, or there would be no row to
  // delete or to follow through the switch.
  ASSERT_TRUE(test::waitFor([&] { return store->all().size() == 1; }));
  show(900, &push);
  ASSERT_TRUE(test::waitFor([&] { return shown("alerts-push-unavailable"); }));
  // Refreshes the gateway refuses leave the list with the stale-data header.
  alerts->list = {test::GatewayAlerts::Reply::error, v0::ERROR_CODE_BAD_REQUEST, "no", -1};
  store->refresh();
  ASSERT_TRUE(test::waitFor([&] { return shown("alerts-stale"); }));
  alerts->remove = {test::GatewayAlerts::Reply::notOk, {}, {}, 1};
  screen->_delete(store->all().front());
  ASSERT_TRUE(test::waitFor([&] { return shown("alerts-note"); }));
  // The failed delete must not have taken the stale-data header away: all the notices have to be
  // up together before the switch.
  ASSERT_TRUE(shown("alerts-stale"));
  const QPointer<QWidget> pushNote = named("alerts-push-unavailable");
  const QPointer<QkBanner> note = named<QkBanner>("alerts-note");
  const QPointer<QkButton> retry = named<QkButton>("alerts-note-retry");
  const QPointer<QWidget> stale = named("alerts-stale");
  const QPointer<QWidget> row = named(QStringLiteral("alert-%1").arg(id));

  texts->setLocale(LocaleId::fromTag(u"zh-Hant"));
  test::pump(5);
  ASSERT_TRUE(pushNote && note && retry && stale && row);
  EXPECT_EQ(named("alerts-push-unavailable"), pushNote.data());
  EXPECT_EQ(named<QkBanner>("alerts-note"), note.data());
  EXPECT_EQ(named("alerts-stale"), stale.data());
  EXPECT_EQ(named(QStringLiteral("alert-%1").arg(id)), row.data());
  EXPECT_EQ(pushNote->findChild<QkTextView*>()->plainText(),
            QString::fromUtf8("此版本無法接收推送通知。應用程式開啟時，提醒仍會顯示在此處。"));
  // Both the sentence on what failed and the reason change, so the note is worded anew from the
  // failure and not kept as finished text.
  EXPECT_EQ(note->plainText(), QString::fromUtf8("無法刪除提醒。伺服器無法完成此操作。請重試。"));
  EXPECT_EQ(retry->label(), QString::fromUtf8("重試"));
  EXPECT_EQ(named<QkButton>("alerts-note-dismiss")->label(), QString::fromUtf8("關閉"));
  EXPECT_EQ(stale->findChild<QkTag*>()->shownText(), QString::fromUtf8("無法更新"));
  EXPECT_TRUE(test::screenProblems(host.get()).isEmpty()) << test::screenProblems(host.get()).join("; ").toStdString();
  // Ended here while the connection it was built on still exists; the fixture takes that down
  // later.
  push.dispose();
}

}  // namespace
}  // namespace qk
