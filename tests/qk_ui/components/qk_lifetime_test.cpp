/*
 * Checks that work outliving its owner can tell that the owner is gone. A QkLifetime hands out
 * tokens that turn false, and wraps callbacks that stop acting, once it is ended or destroyed; the
 * tests use it directly, across a coroutine wait and with signal connections.
 */
#include "qk_ui/components/qk_lifetime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <qcoro/qcorotimer.h>
#include <qcoro/qcorotask.h>

namespace qk {
namespace {

// Waits for a timer, then records whether its owner was still there.
QCoro::Task<> waitThenRecord(QkLifeToken life, std::shared_ptr<int> resumedAlive, std::shared_ptr<int> resumed) {
  // The parameters are taken by value, so the coroutine keeps its own token and counters while
  // suspended.
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(5);
  co_await timer;
  ++*resumed;
  if (!life) co_return;
  ++*resumedAlive;
}

TEST(QkLifetimeTest, TokensAndGuardedCallsGoDeadWhenTheOwnerEndsOrGoes) {
  int hits = 0;
  std::function<void(int)> add;
  std::function<int()> five;
  QkLifeToken kept;
  {
    QkLifetime life;
    kept = life.token();
    add = life.guard([&hits](int n) { hits += n; });
    five = life.guard([] { return 5; });
    add(2);
    const auto constCall = life.guard([&hits] { ++hits; });
    // Calling through a constant copy shows that a guarded call works where its wrapper is const.
    [constCall] { constCall(); }();
    EXPECT_TRUE(kept);
    EXPECT_EQ(five(), 5);
    life.end();
    EXPECT_TRUE(life.ended());
    EXPECT_FALSE(kept);
    EXPECT_EQ(five(), 0) << "an ended guard returns a default value";
    add(100);
  }
  add(1000);
  // 2 from add(2) and 1 from constCall(); the 100 and the 1000 came after the end and were
  // dropped.
  EXPECT_EQ(hits, 3);
  EXPECT_FALSE(kept);
  EXPECT_FALSE(QkLifeToken()) << "a default token is never alive";

  QkLifeToken afterDestruction;
  { QkLifetime life; afterDestruction = life.token(); }
  EXPECT_FALSE(afterDestruction);
}

TEST(QkLifetimeTest, AResumedWaitSeesWhetherItsOwnerIsStillThere) {
  auto alive = std::make_shared<int>(0);
  auto resumed = std::make_shared<int>(0);
  auto kept = std::make_unique<QkLifetime>();
  auto gone = std::make_unique<QkLifetime>();
  waitThenRecord(kept->token(), alive, resumed);
  waitThenRecord(gone->token(), alive, resumed);
  // The owner goes while both coroutines wait. Both still resume, but only one finds its token
  // alive.
  gone.reset();
  QTRY_COMPARE(*resumed, 2);
  EXPECT_EQ(*alive, 1);
}

TEST(QkLifetimeTest, AGuardedConnectTakesTheCallbacksOwnArgumentsAndStopsWithItsOwner) {
  QObject sender;
  QStringList seen;
  auto life = std::make_unique<QkLifetime>();
  // The signal carries a name, yet this callback takes no argument: each callback gets only as
  // many as it accepts.
  qkConnect(&sender, &QObject::objectNameChanged, *life, [&seen] { seen << QStringLiteral("changed"); });
  qkConnect(&sender, &QObject::objectNameChanged, *life, [&seen](const QString& name) { seen << name; });
  sender.setObjectName(QStringLiteral("one"));
  life.reset();
  sender.setObjectName(QStringLiteral("two"));
  EXPECT_EQ(seen, (QStringList{QStringLiteral("changed"), QStringLiteral("one")}));
}

}  // namespace
}  // namespace qk
