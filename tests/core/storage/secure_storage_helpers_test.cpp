/*
 * Checks how failures of the secure storage are described, reported and worked around, with an
 * in-memory storage whose operations can be told to fail or hang. Descriptions are cut to size and
 * leave out the message of any error that is not a platform error, since such a text may hold a
 * secret. Reporting keeps a flag for the whole process, so its test resets that flag before and
 * after. The last test covers the in-memory storage itself, on whose late answers and hangs other
 * tests can build.
 */
#include "support/await_task.h"
#include "core/log.h"
#include "core/platform/memory_secure_storage.h"
#include "core/storage/secure_storage_helpers.h"

#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qk {

// A non-platform error, as a time limit would raise.
struct TimeoutError : std::runtime_error {
  // The message holds a token-like text on purpose: a description that used what() would show it
  // and fail the comparison with the bare type name.
  TimeoutError() : std::runtime_error("waited 5 s for qk_refresh_token=secret") {}
};

namespace {

using Op = MemorySecureStorage::Operation;
using Behaviour = MemorySecureStorage::Behaviour;

TEST(SecureStorageHelpersTest, BlankMeansNothingStored) {
  // An absent value, an empty one and one of whitespace alone count as nothing stored. One visible
  // character is enough to count as stored, even "0" or a letter with spaces around it.
  const std::vector<std::pair<std::optional<QString>, bool>> cases = {
      {std::nullopt, true},           {QString(), true},          {QStringLiteral("   "), true},
      {QStringLiteral(" \t\n"), true}, {QStringLiteral(" a "), false}, {QStringLiteral("0"), false}};
  for (const auto& [value, blank] : cases) {
    EXPECT_EQ(isBlankStored(value), blank) << (value ? value->toStdString() : "absent");
  }
}

TEST(SecureStorageHelpersTest, DescribesPlatformErrorsCutToSize) {
  const QString m160(160, QLatin1Char('m'));
  const QString d80(80, QLatin1Char('d'));
  struct Case {
    PlatformException error;
    QString described;
  };
  // The message is kept up to 160 characters and the details up to 80, with "..." added only when
  // something was cut. So 160 and 80 stay whole, while 200 becomes 160 plus dots and 81 becomes 80
  // plus dots. Missing details read "null", and a missing message leaves its place empty.
  const std::vector<Case> cases = {
      {PlatformException(QStringLiteral("-25300"), QStringLiteral("not found"), QStringLiteral("x")),
       QStringLiteral("PlatformException(-25300, not found, details: x)")},
      {PlatformException(QStringLiteral("c")), QStringLiteral("PlatformException(c, , details: null)")},
      {PlatformException(QStringLiteral("c"), QString(200, QLatin1Char('m'))),
       QStringLiteral("PlatformException(c, ") + m160 + QStringLiteral("..., details: null)")},
      {PlatformException(QStringLiteral("c"), m160, d80),
       QStringLiteral("PlatformException(c, ") + m160 + QStringLiteral(", details: ") + d80 +
           QStringLiteral(")")},
      {PlatformException(QStringLiteral("c"), QStringLiteral("m"), QString(81, QLatin1Char('d'))),
       QStringLiteral("PlatformException(c, m, details: ") + d80 + QStringLiteral("...)")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describeStorageError(c.error), c.described);
    EXPECT_EQ(describeStorageError(std::make_exception_ptr(c.error)), c.described);
  }
}

TEST(SecureStorageHelpersTest, DescribesOtherErrorsByTheirTypeNameAlone) {
  // The namespace is dropped from the name as well: qk::TimeoutError and std::runtime_error both
  // come out unqualified.
  EXPECT_EQ(describeStorageError(std::make_exception_ptr(TimeoutError())), QStringLiteral("TimeoutError"));
  EXPECT_EQ(describeStorageError(std::make_exception_ptr(std::runtime_error("the token is abc"))),
            QStringLiteral("runtime_error"));
  // A thrown value need not derive from std::exception; an int is still described by its type.
  EXPECT_EQ(describeStorageError(std::make_exception_ptr(42)), QStringLiteral("int"));
}

TEST(SecureStorageHelpersTest, OnlyTheFirstFailureOfARunIsReported) {
  // A failure reported earlier in this process would make the first report below return false and
  // log nothing.
  resetStorageFailureReportForTests();
  LogCapture log;
  EXPECT_TRUE(reportStorageFailure(
      QStringLiteral("read"),
      std::make_exception_ptr(PlatformException(QStringLiteral("locked"), QStringLiteral("keychain locked")))));
  EXPECT_FALSE(reportStorageFailure(QStringLiteral("write"), std::make_exception_ptr(TimeoutError())));
  EXPECT_FALSE(reportStorageFailure(QStringLiteral("delete"), std::make_exception_ptr(TimeoutError())));
  EXPECT_EQ(log.lines(),
            QStringList{QStringLiteral(
                "storage: WARNING: the secure storage failed on a read (PlatformException(locked, "
                "keychain locked, details: null)). A stored sign-in or device id may not be kept for "
                "the next launch, so the next launch may ask for the password. Further storage "
                "failures this run are not logged.")});
  resetStorageFailureReportForTests();
}

TEST(SecureStorageHelpersTest, DeleteOrBlankHidesAFailedDeleteBehindABlank) {
  MemorySecureStorage storage;
  storage.put(QStringLiteral("k1"), QStringLiteral("v1"));
  storage.put(QStringLiteral("k2"), QStringLiteral("v2"));

  test::awaitTask(deleteOrBlank(storage, QStringLiteral("k1")));
  EXPECT_FALSE(storage.stored(QStringLiteral("k1")));

  // With the delete failing, the helper overwrites the value with a single space, which
  // isBlankStored() reads as nothing stored.
  storage.setBehaviour(Op::remove, Behaviour::fail);
  test::awaitTask(deleteOrBlank(storage, QStringLiteral("k2")));
  EXPECT_EQ(storage.stored(QStringLiteral("k2")), QStringLiteral(" "));
  EXPECT_TRUE(isBlankStored(storage.stored(QStringLiteral("k2"))));

  // When the blank cannot be written either, the value could not be hidden at all, so the error
  // reaches the caller.
  storage.setBehaviour(Op::write, Behaviour::fail);
  EXPECT_THROW(test::awaitTask(deleteOrBlank(storage, QStringLiteral("k2"))), PlatformException);
}

TEST(MemorySecureStorageTest, AnswersLaterAndHangsUntilReleased) {
  MemorySecureStorage storage;
  bool done = false;
  storage.write(QStringLiteral("k"), QStringLiteral("v")).then([&] { done = true; });
  EXPECT_FALSE(done) << "never inside the call";
  EXPECT_TRUE(test::waitFor([&] { return done; }));

  storage.setBehaviour(Op::read, Behaviour::hang);
  std::optional<QString> read;
  bool readDone = false;
  storage.read(QStringLiteral("k")).then([&](std::optional<QString> v) {
    read = v;
    readDone = true;
  });
  test::pump(30);
  EXPECT_FALSE(readDone);
  EXPECT_EQ(storage.hanging(), 1);
  // The behaviour goes back to normal before the release, and the held read then finishes with the
  // stored value. It still counts as one call, as the last check shows.
  storage.setBehaviour(Op::read, Behaviour::normal);
  storage.releaseHung();
  EXPECT_TRUE(test::waitFor([&] { return readDone; }));
  EXPECT_EQ(read, QStringLiteral("v"));
  EXPECT_EQ(storage.calls(Op::read), 1);
}

}  // namespace
}  // namespace qk
