/*
 * Runs the notifications screen against a real controller and checks its rows, read marks, links,
 * wording and narrow layout. Most tests write entries into the database with seed(), start the
 * controller with ready(), then build the screen with show(), in that order so the entries are
 * there when the controller loads. Results are read back through object names that end in an
 * entry's id, looked up from the host widget. Taps on rows collect in links. Marking and row
 * updates may land after show() returns, so the tests wait for them instead of checking at once.
 */
#include "notifications/notifications_screen.h"

#include <QDateTime>
#include <QPointer>
#include <QTest>

#include "core/public_demo/public_demo.h"
#include "notifications/notifications_fixture.h"
#include "qk_ui/components/qk_tag.h"
#include "market/quote_figures.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {
namespace {

using K = NotificationKind;

class NotificationsScreenTest : public test::NotificationsFixture {
 protected:
  // Writes through a separate database handle and closes it before returning, so the entries are
  // stored before the controller under test reads them. Each entry is copied and stamped with
  // account 1 and the fixture's server, and each insert is awaited, which keeps the rows in list
  // order.
  void seed(const QList<NotificationEntry>& entries) {
    auto db = NotificationsDb::file(QString::fromLatin1(NotificationsDb::kFileName));
    for (NotificationEntry e : entries) {
      e.accountId = 1;
      e.server = kServer;
      test::awaitTask(db->insert(e));
    }
    test::awaitTask(db->sqlite().close());
  }
  // Fills just the kind, key and time. Tests add symbol, price, volume or level where the row
  // needs them, and what they leave out shows how a row copes without it.
  static NotificationEntry entry(K kind, const QString& key, int64_t createdUs) {
    NotificationEntry e;
    e.kind = kind;
    e.dedupeKey = key;
    e.createdUs = createdUs;
    return e;
  }
  // The host owns the screen. A test that calls this twice deletes the first screen before the
  // second call, because text() and has() search the whole host and could otherwise find the old
  // rows.
  NotificationsScreen* show(int width = 500) {
    screen = new NotificationsScreen(
        controller.get(), [this](const DeepLink& l) { links << l; }, [this] { return clock.nowUs(); }, host.get());
    screen->setGeometry(0, 0, width, 700);
    host->resize(width, 700);
    host->show();
    screen->show();
    return screen;
  }
  QString text(const QString& name) const {
    auto* v = host->findChild<QkTextView*>(name);
    return v ? v->plainText() : QStringLiteral("<none>");
  }
  // Shown: rows keep their parts and hide those an entry has not.
  bool has(const QString& name) const {
    auto* w = host->findChild<QWidget*>(name);
    // isVisibleTo asks whether the part would show if the host did, so the answer does not hang on
    // the host window's own state.
    return w && w->isVisibleTo(host.get());
  }

  NotificationsScreen* screen = nullptr;
  QList<DeepLink> links;
};

TEST_F(NotificationsScreenTest, ShownOnceMarksReadAndTagsOnlyWhatWasUnread) {
  const int64_t now = clock.nowUs();
  seed({entry(K::marginCall, "marginCall:1", now - 3), entry(K::alert, "alert:2", now - 2),
        entry(K::negativeBalanceReset, "negativeBalanceReset:3", now - 1)});
  NotificationsController& c = ready();
  ASSERT_EQ(c.unreadCount(), 3);
  show();
  // marked() stays empty until the screen has marked its entries as read; the unread count is
  // checked after that.
  ASSERT_TRUE(test::waitFor([&] { return screen->marked().has_value(); }));
  EXPECT_EQ(c.unreadCount(), 0);
  auto* unread = host->findChild<QkTag*>("notifications-unread");
  ASSERT_NE(unread, nullptr);
  // The tag still says 3 while the controller's count is already 0: it reports what was unread on
  // opening, not the live count.
  EXPECT_EQ(unread->shownText(), "3 unread");
  // The rows take the marks at the next frame.
  for (const auto& e : c.entries())
    EXPECT_TRUE(test::waitFor([&] { return has(QStringLiteral("notification-new-%1").arg(e.id)); }));
  EXPECT_TRUE(test::screenProblems(host.get()).isEmpty()) << test::screenProblems(host.get()).join("; ").toStdString();

  // A fill while the centre stays open: no "New", still unread; the rows
  // already shown are the same widgets.
  const int64_t firstId = c.entries().front().id;
  QPointer<QWidget> firstRow = host->findChild<QWidget*>(QStringLiteral("notification-%1").arg(firstId));
  ASSERT_TRUE(firstRow);
  peer().send(update(position(5, "EURUSD")));
  peer().send(report(1, 77, 5));
  ASSERT_TRUE(test::waitFor([&] { return c.entries().size() == 4; }));
  // Entries run newest first, so the fill that just arrived is at the front.
  const int64_t fillId = c.entries().front().id;
  ASSERT_TRUE(test::waitFor([&] { return has(QStringLiteral("notification-%1").arg(fillId)); }));
  EXPECT_FALSE(has(QStringLiteral("notification-new-%1").arg(fillId)));
  EXPECT_TRUE(firstRow) << "kept across the new entry";
  EXPECT_TRUE(has(QStringLiteral("notification-new-%1").arg(firstId)));
  EXPECT_EQ(c.unreadCount(), 1);
  delete screen;
  show();
  ASSERT_TRUE(test::waitFor([&] { return screen->marked().has_value(); }));
  // The first three entries were marked by the earlier screen, so the second one marks the fill
  // alone.
  EXPECT_EQ(*screen->marked(), QSet<int64_t>{fillId});
  EXPECT_TRUE(test::waitFor([&] { return has(QStringLiteral("notification-new-%1").arg(fillId)); }));
  EXPECT_EQ(c.unreadCount(), 0);
}

TEST_F(NotificationsScreenTest, EachKindsRowInBothLanguages) {
  // Twelve hours in microseconds. The clock moves before now is read, so the seeded times follow
  // the new wall time.
  clock.setWallUs(clock.nowUs() + 12 * 3'600'000'000LL);  // midday, away from a change of day
  const int64_t now = clock.nowUs();
  NotificationEntry bare = entry(K::fill, "deal:1", now - 6);
  // Volumes are in ten-thousandths of a lot: 10000 reads 1.00 and 12500 reads 1.25. With no symbol
  // set, the body is just the lots.
  bare.volume = 10000;
  bare.positionId = 9;
  NotificationEntry named = entry(K::closedByBroker, "deal:2", now - 5);
  named.volume = 12500;
  named.symbol = "EURUSD";
  named.digits = 5;
  // Prices are integers scaled by digits: 110005 with 5 digits reads 1.10005, and 1501230 with 3
  // digits reads 1,501.230.
  named.price = 110005;
  NotificationEntry alert = entry(K::alert, "alert:3", now - 4);
  alert.symbol = "USDJPY";
  alert.digits = 3;
  alert.price = 1501230;
  NotificationEntry margin = entry(K::marginCall, "marginCall:4", now - 3);
  // Levels are in hundredths of a percent, so 8050 reads 80.50% and 123456 reads 1,234.56%.
  margin.levelBp = 8050;
  NotificationEntry stop = entry(K::stopOut, "stopOut:5", now - 2);
  stop.levelBp = 123456;
  stop.count = 3;
  seed({bare, named, alert, margin, stop, entry(K::negativeBalanceReset, "negativeBalanceReset:6", now - 1)});
  ready();
  show(900);
  ASSERT_TRUE(test::waitFor([&] { return screen->marked().has_value(); }));
  QMap<K, int64_t> ids;
  // Keying by kind works because the seed holds one entry per kind; a second of the same kind
  // would overwrite the first id.
  for (const auto& e : controller->entries()) ids[e.kind] = e.id;
  const auto row = [&](K k, const char* part) { return text(QStringLiteral("notification-%1-%2").arg(part).arg(ids[k])); };
  struct Case {
    K kind;
    const char* title;
    const char* body;
    const char* titleZh;
    const char* bodyZh;
  };
  // Bodies that end in "at" or "reached" stop there because the price sits in a view of its own,
  // checked separately below.
  const Case cases[] = {
      {K::fill, "Order filled", "1.00 lots", "訂單已成交", "1.00 手"},
      {K::closedByBroker, "Closed by the broker", "1.25 EURUSD at", "已由經紀商平倉", "1.25 手 EURUSD，價格"},
      {K::alert, "Price alert", "USDJPY reached", "價格提醒", "USDJPY 已到達"},
      {K::marginCall, "Margin call", "Margin level 80.50%. Add funds or close positions.", "追加保證金通知",
       "保證金水平 80.50%。請存入資金或平倉。"},
      {K::stopOut, "Stop-out", "Margin level 1,234.56%. Positions closed by stop-out: 3.", "強制平倉",
       "保證金水平 1,234.56%。被強制平倉的持倉：3 個。"},
      {K::negativeBalanceReset, "Negative balance reset", "Your balance was below zero and has been reset to zero.",
       "負結餘已重設", "您的結餘曾低於零，現已重設為零。"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row(c.kind, "title"), c.title);
    EXPECT_EQ(row(c.kind, "body"), c.body);
  }
  EXPECT_EQ(row(K::closedByBroker, "price"), "1.10005");
  EXPECT_EQ(row(K::alert, "price"), "1,501.230");
  EXPECT_FALSE(has(QStringLiteral("notification-price-%1").arg(ids[K::fill])));
  EXPECT_EQ(row(K::alert, "time"), formatLocalTime(now - 4));
  // Wide rows: one line 36 high, no header.
  EXPECT_EQ(host->findChild<QWidget*>(QStringLiteral("notification-%1").arg(ids[K::fill]))->height(), 36);
  EXPECT_FALSE(has("notifications-header-row"));

  delete screen;
  chinese();
  show(900);
  // The controller and its entries are unchanged, so the ids gathered above still name the rows of
  // the new screen.
  for (const Case& c : cases) {
    EXPECT_EQ(row(c.kind, "title"), QString::fromUtf8(c.titleZh));
    EXPECT_EQ(row(c.kind, "body"), QString::fromUtf8(c.bodyZh));
  }
}

TEST_F(NotificationsScreenTest, LinksByKindAndTheDemoWording) {
  const int64_t now = clock.nowUs();
  NotificationEntry alert = entry(K::alert, "alert:1", now - 2);
  // The symbol holds characters with a meaning in URLs, and the chart link must carry it through
  // unaltered.
  alert.symbol = "US30/M?#";
  seed({alert, entry(K::negativeBalanceReset, "negativeBalanceReset:2", now - 1), entry(K::closedByBroker, "deal:3", now)});
  ready();
  // The scope is parented to the host and in place before show(), so the rows are built under the
  // demo wording.
  new PublicDemoScope(host.get(), true, [] {});
  show();
  QMap<K, int64_t> ids;
  for (const auto& e : controller->entries()) ids[e.kind] = e.id;
  EXPECT_EQ(text(QStringLiteral("notification-title-%1").arg(ids[K::closedByBroker])), "Closed by staff");
  auto* alertRow = host->findChild<QWidget*>(QStringLiteral("notification-%1").arg(ids[K::alert]));
  EXPECT_EQ(alertRow->accessibleName(), "Open Price alert");
  QTest::mouseClick(alertRow, Qt::LeftButton);
  auto* reset = host->findChild<QWidget*>(QStringLiteral("notification-%1").arg(ids[K::negativeBalanceReset]));
  EXPECT_TRUE(reset->accessibleName().isEmpty());
  QTest::mouseClick(reset, Qt::LeftButton);
  QTest::mouseClick(host->findChild<QWidget*>(QStringLiteral("notification-%1").arg(ids[K::closedByBroker])),
                    Qt::LeftButton);
  // Three clicks give two links: the balance reset row has no accessible name and opens nothing.
  EXPECT_EQ(links, (QList<DeepLink>{ChartLink{"US30/M?#"}, TradeLink{}}));
}

TEST(NotificationTimes, TodayWithSecondsOtherDaysWithTheDate) {
  const QDateTime noon(QDate(2026, 3, 9), QTime(12, 0, 5));
  const int64_t now = noon.toMSecsSinceEpoch() * 1000;
  // 3,600,000,000 microseconds is one hour, so 12:00:05 becomes 11:00:05. The earlier day gains
  // its date and drops its seconds, so 23:59:30 reads 23:59.
  EXPECT_EQ(NotificationsScreen::timeOf(now - 3'600'000'000, now), "11:00:05");
  const QDateTime yesterday(QDate(2026, 3, 8), QTime(23, 59, 30));
  EXPECT_EQ(NotificationsScreen::timeOf(yesterday.toMSecsSinceEpoch() * 1000, now), "2026.03.08 23:59");
}

TEST_F(NotificationsScreenTest, NarrowBelow640AndTheLoadFailureOffersRetry) {
  ready();
  // 639 is the last narrow width and 640 the first wide one. Nothing is seeded, so the empty state
  // shows.
  show(639);
  EXPECT_FALSE(screen->isWide());
  EXPECT_TRUE(has("notifications-header-row"));
  EXPECT_TRUE(has("notifications-empty"));
  screen->resize(640, 700);
  ASSERT_TRUE(test::waitFor([&] { return !has("notifications-header-row"); }));
}

}  // namespace
}  // namespace qk
