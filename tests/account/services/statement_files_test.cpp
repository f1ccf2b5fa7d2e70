/*
 * Checks how statement files are named, written, cleaned up and themed, and which page loads the
 * navigation guard lets through. The folder tests share a fixture with a fresh temporary
 * directory, and each file task is awaited to its end before the disk is inspected. Two of them
 * point TMPDIR at that directory, which is state of the whole process, so they unset it again as
 * their last step. Naming and theming are tables of inputs and exact results, while the guard test
 * is one sequence of calls whose order matters.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "account/services/statement_files.h"
#include "account/services/statement_html.h"
#include "core/log.h"
#include "support/await_task.h"

namespace qk {
namespace {

TEST(StatementFileName, PeriodPartByKind) {
  struct Case {
    const char* kind;
    const char* start;
    const char* end;
    const char* expected;
  };
  // A monthly period shortens to year and month only when its dates have the full form: "2024-6"
  // falls back to start and end joined by an underscore. Characters that don't fit turn into one
  // dash each, so "../x" becomes "---x" and, after the dash of the prefix, four dashes stand in a
  // row. "é" gives a single dash, as characters are counted and not UTF-8 bytes.
  const Case cases[] = {
      {"daily", "2024-06-03", "2024-06-03", "statement-2024-06-03.html"},
      {"monthly", "2024-06-01", "2024-06-30", "statement-2024-06.html"},
      {"monthly", "2024-6", "2024-6-30", "statement-2024-6_2024-6-30.html"},
      {"weekly", "2024-06-01", "2024-06-07", "statement-2024-06-01_2024-06-07.html"},
      {"daily", "2024/06/03", "2024/06/03", "statement-2024-06-03.html"},
      {"daily", "", "", "statement-period.html"},
      {"daily", "../x", "../x", "statement----x.html"},
      {"daily", "é", "é", "statement--.html"},
  };
  for (const Case& c : cases) {
    const QString name = statementFileName(QString::fromUtf8(c.kind), QString::fromUtf8(c.start), QString::fromUtf8(c.end));
    EXPECT_EQ(name.toStdString(), c.expected);
    // The builder and the recogniser have to agree on each row, even on the names made from an
    // empty or an odd period.
    EXPECT_TRUE(isStatementFileName(name)) << c.expected;
  }
}

class SharedStatements : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& name) const { return dir.path() + "/" + name; }
  void file(const QString& name) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  QTemporaryDir dir;
};

TEST_F(SharedStatements, DeletesOnlyRegularFilesNamedAsStatements) {
  file("statement-2024-06.html");
  // Near misses: nothing after the prefix, then a capital S, then a name of another kind.
  file("statement-.html");
  file("Statement-2024.html");
  file("notes.txt");
  // The name fits but it is a directory, so the name alone must not be enough.
  ASSERT_TRUE(QDir(dir.path()).mkdir("statement-x.html"));
  // A link named like a statement, pointing at a file outside: neither
  // followed nor deleted.
  QTemporaryDir outside;
  // The target bears a statement name too, so only the link itself can be what protects it.
  const QString target = outside.path() + "/statement-2024-07.html";
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QFile::link(target, path("statement-2024-08.html")));

  // Of the six entries in the folder one qualifies, and the result counts the files deleted.
  EXPECT_EQ(test::awaitTask(deleteSharedStatements(dir.path())), 1);
  EXPECT_FALSE(QFileInfo::exists(path("statement-2024-06.html")));
  for (const char* kept : {"statement-.html", "Statement-2024.html", "notes.txt", "statement-x.html"})
    EXPECT_TRUE(QFileInfo::exists(path(QString::fromLatin1(kept)))) << kept;
  // isSymLink looks at the link itself, while exists follows it; the target is therefore checked
  // by its own path below.
  EXPECT_TRUE(QFileInfo(path("statement-2024-08.html")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(SharedStatements, MissingFolderCountsNothing) {
  // A folder that isn't there is an ordinary case: the result is 0 and nothing is thrown.
  EXPECT_EQ(test::awaitTask(deleteSharedStatements(dir.path() + "/gone")), 0);
}

TEST_F(SharedStatements, TemporaryFolderIsPrivateAndCleaned) {
  qputenv("TMPDIR", dir.path().toLocal8Bit());
  const auto folder = statementTempDirectory();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->startsWith(dir.path()));
  // The mask covers reading by the group and reading or writing by others. Mode 0700 gives 0 here,
  // while 0755 would leave both read bits set.
  EXPECT_EQ(QFileInfo(*folder).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
  // A shared-system copy beside the folder is never touched.
  file("statement-2024-06.html");
  {
    QFile f(*folder + "/statement-2024-06.html");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The call takes no path and finds the folder itself. Two files of the same name, one inside the
  // folder and one a level above, show where its reach ends.
  test::awaitTask(clearSharedStatements());
  EXPECT_FALSE(QFileInfo::exists(*folder + "/statement-2024-06.html"));
  EXPECT_TRUE(QFileInfo::exists(path("statement-2024-06.html")));
  qunsetenv("TMPDIR");
}

TEST_F(SharedStatements, TemporaryFolderThatIsALinkIsRefused) {
  qputenv("TMPDIR", dir.path().toLocal8Bit());
  QTemporaryDir elsewhere;
  // The folder name is fixed per user id, so the test can put a link in its place beforehand. The
  // link leads to a valid directory, so a check that follows links would accept it.
  const QString name = dir.path() + "/qk-statements-" + QString::number(::getuid());
  ASSERT_TRUE(QFile::link(elsewhere.path(), name));
  QString error;
  // A refusal is an empty optional, with the reason in the string passed in.
  EXPECT_FALSE(statementTempDirectory(&error));
  EXPECT_FALSE(error.isEmpty());
  qunsetenv("TMPDIR");
}

TEST_F(SharedStatements, WrittenFileIsTheBytesOwnerOnly) {
  // The "é" takes two bytes in UTF-8, so a change of encoding on the way to disk would show in the
  // comparison.
  const QByteArray bytes = QStringLiteral("<html>é</html>").toUtf8();
  test::awaitTask(writeStatementFile(path("statement-2024-06.html"), bytes));
  QFile f(path("statement-2024-06.html"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(f.fileName()).constData(), &st), 0);
  // st_mode also holds the file type; the mask leaves the permission bits, and 0600 is read and
  // write for the owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A failed write throws and leaves nothing behind.
  EXPECT_THROW(test::awaitTask(writeStatementFile(path("no/such/statement.html"), bytes)), std::runtime_error);
  // Hidden entries are listed as well, so a leftover with a leading dot would count. The one file
  // is the successful write from above.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ThemedStatementHtml, RewritesSchemeAndAddsThePolicy) {
  const QString policy = QString::fromLatin1(kStatementPolicy);
  struct Case {
    QString in;
    bool dark;
    QString expected;
  };
  // The policy goes straight after the doctype, or first if there is none, since markup ahead of a
  // doctype would put the page in quirks mode. A dark media query becomes "all" or "not all" by
  // the wanted theme, whatever its case and spacing, and a light one stays as it is. The
  // colour-scheme meta tag is written anew in one form.
  const Case cases[] = {
      {QStringLiteral("\uFEFF<!DOCTYPE html><p>"), true, QStringLiteral("\uFEFF<!DOCTYPE html>") + policy + "<p>"},
      {QStringLiteral("<p>x</p>"), false, policy + "<p>x</p>"},
      {QStringLiteral("<style>@media ( prefers-color-scheme : dark ){a{}}</style>"), true,
       policy + "<style>@media all{a{}}</style>"},
      {QStringLiteral("<style>@MEDIA(PREFERS-COLOR-SCHEME:DARK){a{}}</style>"), false,
       policy + "<style>@media not all{a{}}</style>"},
      {QStringLiteral("<style>@media (prefers-color-scheme: light){a{}}</style>"), true,
       policy + "<style>@media (prefers-color-scheme: light){a{}}</style>"},
      {QStringLiteral("<meta name='color-scheme' content='light dark' />"), true,
       policy + "<meta name=\"color-scheme\" content=\"dark\">"},
      {QStringLiteral("<META NAME=\"color-scheme\" CONTENT=\"dark\">"), false,
       policy + "<meta name=\"color-scheme\" content=\"light\">"},
  };
  for (const Case& c : cases) EXPECT_EQ(themedStatementHtml(c.in, c.dark), c.expected) << c.in.toStdString();
}

TEST(StatementNavigationGuard, AllowsOneMainFrameLoadOfTheDocumentAfterEachNewLoad) {
  StatementNavigationGuard guard;
  // The guard starts out ready for one load. These two refusals, a subframe and a foreign address,
  // don't use it up, so the next call still passes.
  EXPECT_FALSE(guard.allow(QUrl("about:blank"), false));
  EXPECT_FALSE(guard.allow(QUrl("https://example.com/"), true));
  EXPECT_TRUE(guard.allow(QUrl("about:blank"), true));
  EXPECT_FALSE(guard.allow(QUrl("about:blank"), true));
  EXPECT_FALSE(guard.allow(std::nullopt, true));
  guard.newLoad();
  // After newLoad a main-frame load without an address is accepted as well; just above, the same
  // call was refused because the one load was spent.
  EXPECT_TRUE(guard.allow(std::nullopt, true));
  for (const char* url : {"data:text/html,x", "DATA:text/html,x", "file:///etc/passwd", "qrc:/x"}) {
    // Each address gets a fresh allowance, so a refusal here comes from the scheme and not from an
    // earlier load.
    guard.newLoad();
    const QString scheme = QUrl(QString::fromLatin1(url)).scheme().toLower();
    // Both spellings of "data" must pass; "file" and "qrc" must not.
    EXPECT_EQ(guard.allow(QUrl(QString::fromLatin1(url)), true), scheme == "data") << url;
  }
}

}  // namespace
}  // namespace qk
