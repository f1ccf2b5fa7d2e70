/*
 * Checks how a pending sign-out is named and written as text, and how its marker files are handled
 * on disk. A token is hashed to a short id, which names both the storage key and the marker file,
 * while the stored value holds the time and the token with a bar between them. The marker tests
 * work on real files in a temporary folder and wait for each task to end before they look at the
 * result.
 */
#include "core/connection/pending_logout_record.h"

#include <gtest/gtest.h>

#include "core/connection/pending_logout_fixture.h"
#include "support/await_task.h"

namespace qk {
namespace {

using test::awaitTask;
using test::PendingLogoutStoreFixture;

TEST(PendingLogoutRecordTest, IdKeyAndValueFormats) {
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223...
  EXPECT_EQ(pendingLogoutIdFor(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea"));
  EXPECT_EQ(pendingLogoutKeyForId(QStringLiteral("ba7816bf8f01cfea")),
            QStringLiteral("qk_pending_logouts_ba7816bf8f01cfea"));
  EXPECT_EQ(pendingLogoutKeyFor(QStringLiteral("abc")),
            QStringLiteral("qk_pending_logouts_ba7816bf8f01cfea"));
  // UTF-8 bytes are hashed: SHA-256("é") = 5bcd...
  EXPECT_EQ(pendingLogoutIdFor(QStringLiteral("\u00e9")).size(), 16);
  // An accented letter must not fall together with its plain form, or two tokens would share one
  // record.
  EXPECT_NE(pendingLogoutIdFor(QStringLiteral("\u00e9")), pendingLogoutIdFor(QStringLiteral("e")));
  EXPECT_EQ(encodePendingLogout(QStringLiteral("tok"), 1'000'000), QStringLiteral("1000000|tok"));
  EXPECT_EQ(encodePendingLogout(QStringLiteral("tok"), 0), QStringLiteral("0|tok"));
  EXPECT_EQ(kLegacyPendingLogoutKey, std::string("qk_pending_logout_refresh_token"));
}

// The text is trimmed and split at its first bar. If the left part is a plain signed 64-bit number
// it is the time and the trimmed rest is the token, so "1|a|b" gives token "a|b" at time 1.
// Otherwise the whole text is the token, with time 0.
TEST(PendingLogoutRecordTest, DecodesStoredValues) {
  struct Case {
    const char* text;
    // Empty when the text holds no token at all, as with "123|" or blanks.
    std::optional<std::pair<const char*, qint64>> record;
  };
  const std::vector<Case> cases = {
      {"1000000|tok", {{"tok", 1'000'000}}},
      {"  1000000|tok \n", {{"tok", 1'000'000}}},
      {"12|  tok  ", {{"tok", 12}}},
      {"1|a|b", {{"a|b", 1}}},
      {"-5|tok", {{"tok", -5}}},
      {"bare-token", {{"bare-token", 0}}},
      {"|abc", {{"|abc", 0}}},                    // bar first: the whole text
      {"abc|def", {{"abc|def", 0}}},              // not a number before the bar
      {"1e3|tok", {{"1e3|tok", 0}}},
      {"+5|tok", {{"+5|tok", 0}}},
      {"99999999999999999999|tok", {{"99999999999999999999|tok", 0}}},  // beyond 64 bits
      {"123|", std::nullopt},                     // a number and a bar alone
      {"123|   ", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto record = decodePendingLogout(QString::fromUtf8(c.text));
    // Has to stop the test on a mismatch, because the lines below read both optionals.
    ASSERT_EQ(record.has_value(), c.record.has_value()) << c.text;
    if (!record) continue;
    EXPECT_EQ(record->token, QString::fromUtf8(c.record->first)) << c.text;
    EXPECT_EQ(record->notedAt, c.record->second) << c.text;
    EXPECT_FALSE(record->legacy);
  }
}

class DirectoryMarkersTest : public PendingLogoutStoreFixture {};

TEST_F(DirectoryMarkersTest, AddsListsAndRemovesMarkerFiles) {
  EXPECT_EQ(markers.folder(), supportDir + QStringLiteral("/pending_logouts"));
  EXPECT_TRUE(awaitTask(markers.list()).isEmpty());  // no folder yet

  awaitTask(markers.add(QStringLiteral("0123456789abcdef")));
  EXPECT_TRUE(hasMarker(QStringLiteral("0123456789abcdef")));
  // The marker is an empty file: its name carries all it has to say.
  EXPECT_EQ(QFileInfo(markerFolder() + QStringLiteral("/0123456789abcdef")).size(), 0);
  // Adding again keeps the file.
  awaitTask(markers.add(QStringLiteral("0123456789abcdef")));

  // Only plain files named by exactly 16 lower-case hex digits count.
  makeMarker(QStringLiteral("fedcba9876543210"));
  // Each name from here breaks the rule in one way: upper case, 15 digits, 17 digits, a "g", a
  // suffix. Where the file system ignores case, this one opens the existing lower-case file and
  // the expected list stays the same.
  makeMarker(QStringLiteral("0123456789ABCDEF"));
  makeMarker(QStringLiteral("0123456789abcde"));
  makeMarker(QStringLiteral("0123456789abcdef0"));
  makeMarker(QStringLiteral("0123456789abcdeg"));
  makeMarker(QStringLiteral("0123456789abcdef.tmp"));
  // A folder and a link with well-formed names are left out too, even though the link points to a
  // listed marker.
  QDir().mkpath(markerFolder() + QStringLiteral("/aaaaaaaaaaaaaaaa"));
  QFile::link(markerFolder() + QStringLiteral("/fedcba9876543210"),
              markerFolder() + QStringLiteral("/bbbbbbbbbbbbbbbb"));
  QStringList ids = awaitTask(markers.list());
  // Sorted so that the check does not depend on the order of the listing.
  ids.sort();
  EXPECT_EQ(ids, (QStringList{QStringLiteral("0123456789abcdef"), QStringLiteral("fedcba9876543210")}));

  awaitTask(markers.remove(QStringLiteral("0123456789abcdef")));
  EXPECT_FALSE(hasMarker(QStringLiteral("0123456789abcdef")));
  awaitTask(markers.remove(QStringLiteral("0123456789abcdef")));  // gone already: fine
  EXPECT_EQ(awaitTask(markers.list()), QStringList{QStringLiteral("fedcba9876543210")});
}

TEST_F(DirectoryMarkersTest, RaisesWhenTheFolderCannotBeUsed) {
  breakMarkerFolder();
  EXPECT_THROW(awaitTask(markers.add(QStringLiteral("0123456789abcdef"))), MarkerFileError);
  // The support folder is a file: the marker folder is missing, so nothing is listed.
  EXPECT_TRUE(awaitTask(markers.list()).isEmpty());

  repairMarkerFolder();
  // Now a plain file stands where the marker folder itself belongs. Unlike a missing folder, which
  // lists as empty, this raises.
  QFile f(markerFolder());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_THROW(awaitTask(markers.list()), MarkerFileError);
  EXPECT_THROW(awaitTask(markers.add(QStringLiteral("0123456789abcdef"))), MarkerFileError);
}

}  // namespace
}  // namespace qk
