/*
 * Covers the recovery codes from the file writer up to the screen that shows them. The plain tests
 * call saveCodesFileTo on temporary folders and look at names, contents and permissions. The
 * RecoveryCodesTest cases put the screen on the fixture's host and give it a save operation: the
 * real writer aimed at a temporary folder, or a coroutine that the test makes fail or wait. File
 * names take their date from the virtual clock, so a test that checks the date sets the wall time
 * before it presses save.
 */
#include "account/mfa/recovery_codes_screen.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <sys/stat.h>

#include "account/screens/mfa_parts.h"
#include "account/mfa/recovery_codes_file.h"
#include "account/security/security_fixture.h"
#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/log.h"
#include "qk_ui/components/qk_routes.h"
#include "sensitive_clipboard_channel.h"

namespace qk {
namespace {

QStringList codes(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QStringLiteral("CODE%1-ABCDE").arg(i);
  return out;
}

// Permission bits alone, without the file type. -1 for a path that cannot be read matches no mode,
// so a missing file fails the comparison.
int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

// Gives an empty string for a file that cannot be opened, so a comparison with real contents also
// proves that the file exists.
QString readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Local noon of a day, in the virtual clock's microseconds.
int64_t localNoonUs(int y, int m, int d) {
  // Noon is far from both midnights, so the calendar day is clear. Milliseconds times 1000 give
  // the clock's microseconds.
  return QDateTime(QDate(y, m, d), QTime(12, 0)).toMSecsSinceEpoch() * 1000;
}

TEST(RecoveryCodesFile, NameAndContents) {
  // Month and day are padded to two digits, so the names sort by date.
  EXPECT_EQ(recoveryCodesFileName(QDate(2025, 3, 7)), "recovery-codes-2025-03-07.txt");
  EXPECT_EQ(recoveryCodesFileName(QDate(2026, 12, 31)), "recovery-codes-2026-12-31.txt");
  // A blank line follows the header, and the last code ends with a line feed too; the copied text
  // has neither.
  EXPECT_EQ(recoveryCodesFileText("Header", {"A", "B"}), "Header\n\nA\nB\n");
}

TEST(RecoveryCodesFile, WrittenOwnerOnlyThroughARename) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("recovery-codes-2025-03-07.txt");
  // An earlier file of that name, readable by everyone, with a second link.
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  // Set explicitly, because the mode of a newly created file depends on the umask.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
  const QString link = dir.filePath("kept-link");
  // The second link tells a rename from a rewrite: writing into the old file would change what is
  // read through this name as well.
  ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);

  // The first folder is for downloads and the second for documents; here only the first is given.
  // The non-ASCII header checks the UTF-8 encoding.
  const QString written = test::awaitTask(
      saveCodesFileTo({dir.path(), {}}, "recovery-codes-2025-03-07.txt", QString::fromUtf8("頭\n\nA\nB\n")));
  EXPECT_EQ(written, path);
  EXPECT_EQ(readAll(path), QString::fromUtf8("頭\n\nA\nB\n"));
  // The new file must not take over the 0644 of the one it replaces.
  EXPECT_EQ(modeOf(path), 0600);
  // Replaced by a rename: the old file lives on under its other link, untouched.
  EXPECT_EQ(readAll(link), "old");
  // No temporary file is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST(RecoveryCodesFile, FoldersAndErrors) {
  QTemporaryDir dir;
  const QString docs = dir.filePath("Documents");
  ASSERT_TRUE(QDir().mkpath(docs));
  // No downloads folder: the documents folder.
  EXPECT_EQ(test::awaitTask(saveCodesFileTo({{}, docs}, "f.txt", "x")), docs + "/f.txt");
  // With neither folder known there is nowhere to write, and the caller gets an exception instead
  // of an empty path.
  EXPECT_THROW(test::awaitTask(saveCodesFileTo({{}, {}}, "f.txt", "x")), std::runtime_error);
  // A downloads folder not made yet (a fresh home) is made, the owner's alone.
  const QString fresh = dir.filePath("home/Downloads");
  // Two levels are missing here, home and Downloads, and both have to be made.
  EXPECT_EQ(test::awaitTask(saveCodesFileTo({fresh, docs}, "g.txt", "x")), fresh + "/g.txt");
  EXPECT_EQ(QFileInfo(fresh).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
  EXPECT_EQ(QFileInfo(dir.filePath("home")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  // One that cannot be made: the documents folder.
  QFile plain(dir.filePath("plain"));
  // A regular file stands where a parent folder would be needed, so nothing can be made below it,
  // whatever rights the test runs with.
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  EXPECT_EQ(test::awaitTask(saveCodesFileTo({dir.filePath("plain/Downloads"), docs}, "h.txt", "x")), docs + "/h.txt");
  // Neither can be had: the error reaches the caller, nothing is written.
  EXPECT_THROW(test::awaitTask(saveCodesFileTo({dir.filePath("plain/Downloads"), dir.filePath("plain/Documents")},
                                               "i.txt", "x")),
               std::runtime_error);
}

class RecoveryCodesTest : public test::SecurityFixture {
 protected:
  // Without a save operation the screen uses the real writer, with the test's folder as downloads
  // and no documents folder to fall back on.
  RecoveryCodesScreen* open(QStringList list, SaveCodesFile save = {}) {
    if (!save) {
      save = [this](QString name, QString text) { return saveCodesFileTo({folder.path(), {}}, name, text); };
    }
    return place(new RecoveryCodesScreen(std::move(list), std::move(save), host.get(), &clock));
  }
  void tick() { QTest::mouseClick(find<TickRow>("mfa-codes-tick"), Qt::LeftButton); }
  // Removed with its contents when the test object goes.
  QTemporaryDir folder;
};

TEST_F(RecoveryCodesTest, CodesTwoToARow) {
  // An even and an odd count both fill five rows: nine codes leave half of the last row empty.
  for (int n : {10, 9}) {
    auto* screen = open(codes(n));
    auto* grid = static_cast<QGridLayout*>(find("mfa-codes")->layout());
    EXPECT_EQ(grid->rowCount(), 5) << n;
    EXPECT_EQ(find<QLabel>("mfa-code-0")->text(), "CODE0-ABCDE");
    EXPECT_EQ(find<QLabel>("mfa-code-1")->text(), "CODE1-ABCDE");
    EXPECT_EQ(find<QLabel>("mfa-code-8")->text(), "CODE8-ABCDE");
    // With nine codes the tenth cell is still there as a label without text.
    EXPECT_EQ(find<QLabel>("mfa-code-9")->text(), n == 10 ? "CODE9-ABCDE" : "");
    EXPECT_EQ(find("mfa-codes")->accessibleName(), "Recovery codes");
    // Deleted before the next round, so that lookups by name find the new screen's labels.
    delete screen;
  }
}

TEST_F(RecoveryCodesTest, DoneOnlyWhileTicked) {
  auto* screen = open(codes(4));
  QSignalSpy done(screen, &RecoveryCodesScreen::done);
  EXPECT_FALSE(pressable("mfa-codes-done"));
  EXPECT_TRUE(shown("mfa-codes-done-hint"));
  tick();
  EXPECT_TRUE(screen->ticked());
  EXPECT_TRUE(pressable("mfa-codes-done"));
  EXPECT_FALSE(shown("mfa-codes-done-hint"));
  // A second click takes the tick back and has to disable the button again, not just leave it
  // enabled once.
  tick();
  EXPECT_FALSE(pressable("mfa-codes-done"));
  EXPECT_TRUE(shown("mfa-codes-done-hint"));
  find<TickRow>("mfa-codes-tick")->setFocus();
  // Space does the same as a click, so the row can be used from the keyboard.
  QTest::keyClick(find<TickRow>("mfa-codes-tick"), Qt::Key_Space);
  ASSERT_TRUE(press("mfa-codes-done"));
  EXPECT_EQ(done.size(), 1);
}

TEST_F(RecoveryCodesTest, EscapeCloseAndBackAreRefused) {
  host->show();
  // Shown inside a dialog that Escape would otherwise dismiss.
  RecoveryCodesScreen* screen = nullptr;
  QkRoute* route = showQkDialog(host.get(), [&](QWidget* parent) {
    screen = new RecoveryCodesScreen(codes(2), [](QString, QString) -> QCoro::Task<QString> { co_return {}; },
                                     parent, &clock);
    return screen;
  }, true);
  // Lets the dialog finish opening, so the keys below meet a route that could be dismissed.
  test::pump(400);
  ASSERT_NE(screen, nullptr);
  QSignalSpy done(screen, &RecoveryCodesScreen::done);
  QWidget* focus = find<TickRow>("mfa-codes-tick");
  focus->setFocus();
  // Tried on the focused row and then on the screen itself, since a key ignored by a child goes on
  // to its parents.
  QTest::keyClick(focus, Qt::Key_Escape);
  QTest::keyClick(focus, Qt::Key_Back);
  QTest::keyClick(focus, Qt::Key_Left, Qt::AltModifier);  // the platform's back shortcut
  QTest::keyClick(screen, Qt::Key_Escape);
  QTest::mouseClick(screen, Qt::BackButton);
  // QWidget::close returns false when the close event was ignored.
  EXPECT_FALSE(screen->close());
  QCloseEvent closing;
  QCoreApplication::sendEvent(screen, &closing);
  // A QCloseEvent starts out accepted, so this holds only if the screen refused it.
  EXPECT_FALSE(closing.isAccepted());
  // A dismissal may take effect later than the event, so the route is looked at after a short
  // wait.
  test::pump(50);
  EXPECT_FALSE(route->isClosing());
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(done.size(), 0);
}

TEST_F(RecoveryCodesTest, CopyAllWithoutHeaderOrFinalLineFeed) {
  auto* screen = open({"A", "B", "C"});
  clipboardAnswers(false);
  ASSERT_TRUE(press("mfa-codes-copy"));
  ASSERT_TRUE(test::waitFor([&] { return screen->copyFailed(); }));
  EXPECT_EQ(find<MfaStatusLine>("mfa-copy-failed")->text(),
            "Couldn't copy this safely, so nothing was copied. Write it down instead.");
  EXPECT_EQ(button("mfa-codes-copy")->label(), "Copy all");
  clipboardAnswers(true);
  ASSERT_TRUE(press("mfa-codes-copy"));
  ASSERT_TRUE(test::waitFor([&] { return screen->copied(); }));
  EXPECT_FALSE(shown("mfa-copy-failed"));
  EXPECT_EQ(button("mfa-codes-copy")->label(), "Copied");
  // Three codes with two line feeds between them.
  EXPECT_EQ(copiedTexts.last(), "A\nB\nC");
}

// The copy keys on one selected code go through the runner's concealed copy.
TEST_F(RecoveryCodesTest, CopyKeysOnASelectedCodeCopyItConcealedUntilItsTime) {
  // The real channel stands in for clipboardAnswers here. It runs on the virtual clock, so the
  // test decides when the text is due for removal.
  SensitiveClipboardChannel runner(clock);
  runner.install();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Text left by an earlier test must not pass for a copy.
  clipboard->clear();
  auto* screen = open(codes(4));
  auto* code = find<QLabel>("mfa-code-1");
  ASSERT_NE(code, nullptr);
  code->setFocus();
  // Select all stays within the focused label, so only this one code is marked.
  QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(code->selectedText(), "CODE1-ABCDE");
  QTest::keyClick(code, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(test::waitFor([&] { return screen->copied(); }));
  EXPECT_EQ(clipboard->text(), "CODE1-ABCDE");
  const QMimeData* data = clipboard->mimeData();
  ASSERT_NE(data, nullptr);
  // The hint by which clipboard managers that know it keep the text out of their history.
  EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), "secret");
  EXPECT_EQ(button("mfa-codes-copy")->label(), "Copied");

  // One second short of the limit the code is still there; the next second makes 60 and clears it.
  clock.advance(std::chrono::seconds(59));
  test::pump(10);
  EXPECT_EQ(clipboard->text(), "CODE1-ABCDE");
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(test::waitFor([&] { return clipboard->text().isEmpty(); }));
}

TEST_F(RecoveryCodesTest, SaveWritesTheDatedFileAndReplacesItTheSameDay) {
  // Set before the press, as the name is built from this date.
  clock.setWallUs(localNoonUs(2025, 3, 7));
  auto* screen = open({"A", "B"});
  ASSERT_TRUE(press("mfa-codes-save"));
  ASSERT_TRUE(test::waitFor([&] { return screen->savedPath().has_value(); }));
  const QString path = folder.filePath("recovery-codes-2025-03-07.txt");
  EXPECT_EQ(*screen->savedPath(), path);
  EXPECT_EQ(readAll(path),
            "Recovery codes. Each one logs you in once. Keep this file somewhere safe.\n\nA\nB\n");
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(find<MfaStatusLine>("mfa-codes-save-status")->text(), "Saved to " + path);
  // Again on the same day: the same name, replaced.
  ASSERT_TRUE(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
  ASSERT_TRUE(press("mfa-codes-save"));
  // The saved path is the same as before and cannot show that the second save has ended. The mode
  // going from 0644 back to 0600 can.
  test::waitFor([&] { return modeOf(path) == 0600; });
  EXPECT_EQ(modeOf(path), 0600);
  // Another day: a second file.
  clock.setWallUs(localNoonUs(2025, 3, 8));
  ASSERT_TRUE(press("mfa-codes-save"));
  // savedPath already has a value from the first day, so the wait compares the path itself.
  ASSERT_TRUE(test::waitFor([&] { return screen->savedPath() == folder.filePath("recovery-codes-2025-03-08.txt"); }));
  // Three saves, two files: the second save replaced the first, and the hidden filter would also
  // show a leftover temporary file.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(RecoveryCodesTest, AFailedSaveIsLoggedAndALaterSuccessReplacesTheLine) {
  bool fail = true;
  // The flag is captured by reference, so changing it later turns the same operation into a
  // success. As this is a coroutine, the exception is kept in the task and comes out where the
  // screen awaits it.
  auto* screen = open({"A"}, [&](QString name, QString text) -> QCoro::Task<QString> {
    if (fail) throw std::runtime_error("disk full");
    co_return QStringLiteral("/somewhere/") + name;
  });
  ASSERT_TRUE(press("mfa-codes-save"));
  ASSERT_TRUE(test::waitFor([&] { return screen->saveFailed(); }));
  EXPECT_EQ(find<MfaStatusLine>("mfa-codes-save-status")->text(),
            "Couldn't save the file. Copy the codes instead.");
  // The log line ends with the exception's own text, which the screen does not show to the user.
  EXPECT_TRUE(logs.lines().contains("mfa: recovery codes file not written: disk full"));
  fail = false;
  ASSERT_TRUE(press("mfa-codes-save"));
  ASSERT_TRUE(test::waitFor([&] { return !screen->saveFailed(); }));
  EXPECT_TRUE(find<MfaStatusLine>("mfa-codes-save-status")->text().startsWith("Saved to /somewhere/"));
}

// Two saves at once: the line shows the later press's file, whichever ends first.
TEST_F(RecoveryCodesTest, TheLaterOfTwoOverlappingSavesIsShown) {
  AsyncSignal firstMayEnd;
  int started = 0;
  auto* screen = open({"A"}, [&](QString name, QString) -> QCoro::Task<QString> {
    // Copied into the coroutine, because started moves on while the first save is still waiting.
    const int mine = ++started;
    // The first save waits here until the test fires the signal; the second passes straight
    // through and ends first.
    if (mine == 1) co_await qCoro(&firstMayEnd, &AsyncSignal::fired);
    co_return QStringLiteral("/saved/%1-").arg(mine) + name;
  });
  clock.setWallUs(localNoonUs(2025, 3, 7));
  ASSERT_TRUE(press("mfa-codes-save"));
  // A different day gives the two saves different names, so the line shows which one it belongs
  // to.
  clock.setWallUs(localNoonUs(2025, 3, 8));
  ASSERT_TRUE(press("mfa-codes-save"));
  // The first save is still held, so a path can only come from the second.
  ASSERT_TRUE(test::waitFor([&] { return screen->savedPath().has_value(); }));
  EXPECT_EQ(*screen->savedPath(), "/saved/2-recovery-codes-2025-03-08.txt");
  bool firstEnded = false;
  // Marks that the signal has been delivered; the pump after it gives the resumed save time to
  // report its own path.
  QObject::connect(&firstMayEnd, &AsyncSignal::fired, &firstMayEnd, [&] { firstEnded = true; });
  firstMayEnd.fire();
  ASSERT_TRUE(test::waitFor([&] { return firstEnded; }));
  test::pump(10);
  // If the last save to end won, this would now be /saved/1-recovery-codes-2025-03-07.txt.
  EXPECT_EQ(*screen->savedPath(), "/saved/2-recovery-codes-2025-03-08.txt");
  EXPECT_EQ(find<MfaStatusLine>("mfa-codes-save-status")->text(), "Saved to /saved/2-recovery-codes-2025-03-08.txt");
}

TEST_F(RecoveryCodesTest, ChineseHeaderAndTexts) {
  // The language is set before the screen is built. It reaches the file's header as well as the
  // labels, while the file name keeps its English form.
  chinese();
  clock.setWallUs(localNoonUs(2025, 3, 7));
  auto* screen = open({"A"});
  EXPECT_EQ(button("mfa-codes-done")->label(), "完成");
  ASSERT_TRUE(press("mfa-codes-save"));
  ASSERT_TRUE(test::waitFor([&] { return screen->savedPath().has_value(); }));
  EXPECT_EQ(readAll(*screen->savedPath()),
            QString::fromUtf8("復原碼。每個復原碼可讓您登入一次。請將此檔案妥善保存。\n\nA\n"));
  EXPECT_EQ(find<MfaStatusLine>("mfa-codes-save-status")->text(),
            QString::fromUtf8("已儲存至 ") + *screen->savedPath());
}

}  // namespace
}  // namespace qk
