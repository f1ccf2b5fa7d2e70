/*
 * Tests the records of sign-outs still to be done, each kept as a value in secure storage plus a
 * marker file whose name is an id derived from the token. Listing goes from the markers to the
 * values and then to one legacy key that has no marker. The tests use the fixture to plant values
 * and markers directly, make chosen storage operations fail or break the marker folder, and then
 * compare what is listed, stored and logged. A listing also says whether it is complete, which is
 * separate from how many records it found.
 */
#include "account/session_store.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "core/connection/pending_logout_fixture.h"
#include "support/await_task.h"

namespace qk {
namespace {

using test::awaitTask;
using test::PendingLogoutStoreFixture;
using test::StoreBehaviour;
using test::StoreOp;

const QString kToken = QStringLiteral("refresh-abc");
// Only the start of a warning is compared; the operation and the error type follow it.
const QString kStorageWarning = QStringLiteral("storage: WARNING: the secure storage failed on a ");

class SessionStoreSignOutsTest : public PendingLogoutStoreFixture {};

TEST_F(SessionStoreSignOutsTest, WritesListsAndClearsOneRecord) {
  awaitTask(records.writePendingLogout(kToken, 1'000'000));
  // A record is the time it was noted, a bar and the token, so the token can be recovered from the
  // value alone.
  EXPECT_EQ(stored(kToken), QStringLiteral("1000000|") + kToken);
  EXPECT_TRUE(hasMarker(pendingLogoutIdFor(kToken)));

  const PendingLogoutsFound found = awaitTask(records.listPendingLogouts());
  EXPECT_TRUE(found.complete);
  ASSERT_EQ(found.records.size(), 1);
  EXPECT_EQ(found.records[0].token, kToken);
  EXPECT_EQ(found.records[0].notedAt, 1'000'000);
  EXPECT_FALSE(found.records[0].legacy);

  awaitTask(records.clearPendingLogout(kToken));
  EXPECT_FALSE(stored(kToken));
  EXPECT_FALSE(hasMarker(pendingLogoutIdFor(kToken)));
  EXPECT_TRUE(awaitTask(records.listPendingLogouts()).records.isEmpty());
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SessionStoreSignOutsTest, NothingHappensWhilePersistenceIsOff) {
  // Planted directly in storage, so there is something that each call could wrongly list or
  // remove.
  storage.put(pendingLogoutKeyFor(kToken), encodePendingLogout(kToken, 5));
  makeMarker(pendingLogoutIdFor(kToken));
  storage.put(QString::fromLatin1(kLegacyPendingLogoutKey), QStringLiteral("legacy"));
  persistence = false;

  awaitTask(records.writePendingLogout(QStringLiteral("other"), 1));
  EXPECT_FALSE(stored(QStringLiteral("other")));
  const PendingLogoutsFound found = awaitTask(records.listPendingLogouts());
  // With persistence off there is nothing to look for, so the empty answer counts as complete and
  // not as a failed listing.
  EXPECT_TRUE(found.complete);
  EXPECT_TRUE(found.records.isEmpty());
  awaitTask(records.clearPendingLogout(kToken));
  awaitTask(records.clearLegacyPendingLogout());
  EXPECT_TRUE(stored(kToken));
  EXPECT_TRUE(hasMarker(pendingLogoutIdFor(kToken)));
  EXPECT_TRUE(storage.stored(QString::fromLatin1(kLegacyPendingLogoutKey)));
  // Storage isn't even asked. The fixture's own put and stored calls don't count towards these
  // numbers.
  for (auto op : {StoreOp::read, StoreOp::write, StoreOp::remove}) EXPECT_EQ(storage.calls(op), 0);
}

TEST_F(SessionStoreSignOutsTest, AFailedWriteIsReportedAndRaised) {
  storage.setBehaviour(StoreOp::write, StoreBehaviour::fail);
  EXPECT_THROW(awaitTask(records.writePendingLogout(kToken, 1)), PlatformException);
  // A marker without a value would point at nothing, so a failed write must not leave one.
  EXPECT_FALSE(hasMarker(pendingLogoutIdFor(kToken)));
  EXPECT_TRUE(log.containsPrefix(kStorageWarning + QStringLiteral("write (PlatformException(")));

  // The record is stored but its marker cannot be made: raised too.
  storage.setBehaviour(StoreOp::write, StoreBehaviour::normal);
  breakMarkerFolder();
  EXPECT_THROW(awaitTask(records.writePendingLogout(kToken, 1)), MarkerFileError);
  EXPECT_EQ(log.lines().size(), 1);  // one warning per run
}

TEST_F(SessionStoreSignOutsTest, ListingDropsMarkersWithoutAUsableRecord) {
  const QString good = QStringLiteral("good-token");
  const QString other = QStringLiteral("other-token");
  // A proper record among the bad ones shows that these are skipped one by one and don't end the
  // listing.
  awaitTask(records.writePendingLogout(good, 7));
  // A marker with nothing stored, one with a blank, one undecodable, and
  // one whose record holds the token of another id.
  const QString missing = QStringLiteral("1111111111111111");
  const QString blank = QStringLiteral("2222222222222222");
  const QString undecodable = QStringLiteral("3333333333333333");
  const QString foreign = QStringLiteral("4444444444444444");
  for (const QString& id : {missing, blank, undecodable, foreign}) makeMarker(id);
  storage.put(pendingLogoutKeyForId(blank), QStringLiteral("   "));
  // A time and a bar but no token after it, so there is nothing to sign out.
  storage.put(pendingLogoutKeyForId(undecodable), QStringLiteral("123|"));
  // The value itself decodes well, but the id made from its token isn't the id of the marker that
  // led to it.
  storage.put(pendingLogoutKeyForId(foreign), encodePendingLogout(other, 1));

  const PendingLogoutsFound found = awaitTask(records.listPendingLogouts());
  EXPECT_TRUE(found.complete);
  ASSERT_EQ(found.records.size(), 1);
  EXPECT_EQ(found.records[0].token, good);
  for (const QString& id : {missing, blank, undecodable, foreign}) EXPECT_FALSE(hasMarker(id)) << id.toStdString();
  EXPECT_TRUE(hasMarker(pendingLogoutIdFor(good)));
  // The entries themselves are left.
  EXPECT_EQ(storage.stored(pendingLogoutKeyForId(foreign)), encodePendingLogout(other, 1));
  EXPECT_EQ(storage.stored(pendingLogoutKeyForId(undecodable)), QStringLiteral("123|"));
  // A record without its marker is not listed.
  storage.put(pendingLogoutKeyFor(other), encodePendingLogout(other, 1));
  // Listing starts from the markers, so this value is never looked up and the count stays at one.
  EXPECT_EQ(awaitTask(records.listPendingLogouts()).records.size(), 1);
}

TEST_F(SessionStoreSignOutsTest, ReadsTheLegacyRecord) {
  struct Case {
    QString value;
    std::optional<std::pair<QString, qint64>> record;
  };
  // With a bar, the part before it is the time: "1000|legacy-token" gives 1000 and the token.
  // Without one, the whole value is the token and the time is 0. A blank value, or one that ends
  // at the bar, gives no record.
  const std::vector<Case> cases = {
      {QStringLiteral("1000|legacy-token"), {{QStringLiteral("legacy-token"), 1000}}},
      {QStringLiteral("bare-legacy"), {{QStringLiteral("bare-legacy"), 0}}},
      {QStringLiteral("  "), std::nullopt},
      {QStringLiteral("55|"), std::nullopt},
  };
  for (const Case& c : cases) {
    // Each round overwrites the same key and no markers exist, so what is listed comes from the
    // current row.
    storage.put(QString::fromLatin1(kLegacyPendingLogoutKey), c.value);
    const PendingLogoutsFound found = awaitTask(records.listPendingLogouts());
    EXPECT_TRUE(found.complete);
    // A value that can't be used gives no record, but the listing is still complete, because the
    // read itself worked.
    ASSERT_EQ(found.records.size(), c.record ? 1 : 0) << c.value.toStdString();
    if (!c.record) continue;
    EXPECT_EQ(found.records[0].token, c.record->first);
    EXPECT_EQ(found.records[0].notedAt, c.record->second);
    EXPECT_TRUE(found.records[0].legacy);
  }
  awaitTask(records.clearLegacyPendingLogout());
  EXPECT_FALSE(storage.stored(QString::fromLatin1(kLegacyPendingLogoutKey)));
}

TEST_F(SessionStoreSignOutsTest, UnreadableStorageMakesTheListingIncomplete) {
  awaitTask(records.writePendingLogout(kToken, 3));
  storage.setBehaviour(StoreOp::read, StoreBehaviour::fail);
  PendingLogoutsFound found = awaitTask(records.listPendingLogouts());
  // Complete is false because a record may exist that couldn't be read; the empty list alone would
  // look like nothing left to do.
  EXPECT_FALSE(found.complete);
  EXPECT_TRUE(found.records.isEmpty());
  EXPECT_TRUE(hasMarker(pendingLogoutIdFor(kToken)));  // kept for a later listing
  EXPECT_TRUE(log.containsPrefix(kStorageWarning + QStringLiteral("read (")));

  // Markers that cannot be listed: incomplete, the legacy key is still read.
  storage.setBehaviour(StoreOp::read, StoreBehaviour::normal);
  storage.put(QString::fromLatin1(kLegacyPendingLogoutKey), QStringLiteral("9|legacy"));
  QDir(markerFolder()).removeRecursively();
  // A plain file takes the place of the folder, so listing the markers fails although the path
  // exists.
  QFile f(markerFolder());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  found = awaitTask(records.listPendingLogouts());
  EXPECT_FALSE(found.complete);
  // The record written at the start is still in storage, but without its marker it can't be found;
  // only the legacy one is left.
  ASSERT_EQ(found.records.size(), 1);
  EXPECT_EQ(found.records[0].token, QStringLiteral("legacy"));
  EXPECT_TRUE(found.records[0].legacy);
}

TEST_F(SessionStoreSignOutsTest, ClearingSurvivesFailingDeletes) {
  awaitTask(records.writePendingLogout(kToken, 3));
  // The delete fails: a blank takes the value's place, the marker goes.
  storage.setBehaviour(StoreOp::remove, StoreBehaviour::fail);
  awaitTask(records.clearPendingLogout(kToken));
  // A blank is as good as deleted, since a listing takes it as no record, and the token is gone
  // from storage.
  EXPECT_EQ(stored(kToken), QStringLiteral(" "));
  EXPECT_FALSE(hasMarker(pendingLogoutIdFor(kToken)));
  // The fallback worked, so the failed delete isn't worth a warning. The first warning is
  // therefore still to come in the next step.
  EXPECT_TRUE(log.lines().isEmpty());

  // Neither delete nor blank works: reported, swallowed, marker still removed.
  awaitTask(records.writePendingLogout(kToken, 3));
  // Writing is broken only after the record has been stored again; deleting has been failing since
  // the first step.
  storage.setBehaviour(StoreOp::write, StoreBehaviour::fail);
  EXPECT_NO_THROW(awaitTask(records.clearPendingLogout(kToken)));
  EXPECT_TRUE(log.containsPrefix(kStorageWarning + QStringLiteral("delete (")));
  EXPECT_FALSE(hasMarker(pendingLogoutIdFor(kToken)));
  // The value is still in storage, yet with the marker gone the sign-out doesn't come back.
  EXPECT_TRUE(awaitTask(records.listPendingLogouts()).records.isEmpty());
  // The legacy key has no marker to remove, and clearing it must not throw either while both
  // operations fail.
  EXPECT_NO_THROW(awaitTask(records.clearLegacyPendingLogout()));
}

}  // namespace
}  // namespace qk
