/*
 * Names statement files, keeps the per-user temporary folder for shared copies, and writes a
 * statement where the user chooses. File work on the folder goes through fileWork, and its
 * problems come back as text that is logged after the wait. The name builder and the name check
 * belong together, because clearing deletes only files whose names pass the check.
 */
#include "account/services/statement_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "core/platform/file_worker.h"
#include "core/platform/owner_only_file.h"

namespace qk {

namespace {

// Carries the outcome out of the file work, so that cleanFolder itself logs nothing.
struct CleanResult {
  int deleted = 0;
  QStringList logLines;
};

// Deletes the statement files directly inside the folder and leaves everything else. A missing
// folder, or a link in its place, gives zero and no log line. One file that cannot be deleted does
// not stop the rest.
CleanResult cleanFolder(const QString& folder) {
  CleanResult r;
  const QByteArray path = QFile::encodeName(folder);
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return r;
  DIR* dir = ::opendir(path.constData());
  if (!dir) {
    r.logLines << QStringLiteral("statements: could not list the shared copies: ") +
                      errnoText(QStringLiteral("cannot open ") + folder, errno);
    return r;
  }
  // Entries are checked and deleted relative to the opened folder, so renaming the path meanwhile
  // does not lead to another folder.
  const int dfd = ::dirfd(dir);
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    const QString name = QFile::decodeName(e->d_name);
    if (isStatementFileName(name)) {
      struct stat entry {};
      // Not following links: a link is not a regular file here.
      if (::fstatat(dfd, e->d_name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode)) {
        if (::unlinkat(dfd, e->d_name, 0) == 0)
          ++r.deleted;
        else
          r.logLines << QStringLiteral("statements: could not delete a shared copy: ") +
                            errnoText(QStringLiteral("cannot delete ") + name, errno);
      }
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call, or an earlier failed delete would look like a failed listing.
    errno = 0;
  }
  if (errno != 0)
    r.logLines << QStringLiteral("statements: could not list the shared copies: ") +
                      errnoText(QStringLiteral("cannot read ") + folder, errno);
  ::closedir(dir);
  return r;
}

}  // namespace

// A monthly period starting 2024-03-01 gives statement-2024-03.html, a single day gives that day,
// and other periods give both ends, as in statement-2024-01-01_2024-03-31.html. A monthly start
// shorter than seven characters falls through to the other two forms.
QString statementFileName(const QString& periodKind, const QString& periodStart, const QString& periodEnd) {
  QString period;
  if (periodKind == QLatin1String("monthly") && periodStart.size() >= 7)
    period = periodStart.left(7);
  else if (periodStart == periodEnd)
    period = periodStart;
  else
    period = periodStart + QLatin1Char('_') + periodEnd;
  // Replacing everything outside this set, slashes and dots included, keeps the result a single
  // file name that isStatementFileName accepts.
  for (QChar& c : period) {
    const char16_t u = c.unicode();
    const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                      u == u'_' || u == u'-';
    if (!keep) c = u'-';
  }
  if (period.isEmpty()) period = QStringLiteral("period");
  return QStringLiteral("statement-") + period + QStringLiteral(".html");
}

// Decides what cleanFolder may delete. It has to accept every name statementFileName makes, so
// change the two together.
bool isStatementFileName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^statement-[A-Za-z0-9_-]+\\.html$"));
  return pattern.match(name).hasMatch();
}

std::optional<QString> statementTempDirectory(QString* error) {
  const QString base = QDir::tempPath();
  if (base.isEmpty()) {
    if (error) *error = QStringLiteral("the platform gives no temporary folder");
    return std::nullopt;
  }
  const QString folder = base + QStringLiteral("/qk-statements-") + QString::number(::getuid());
  const QByteArray path = QFile::encodeName(folder);
  // An existing entry is no failure here, but it may be anything of that name, so the check below
  // applies to it as well as to a new folder.
  if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST) {
    if (error) *error = errnoText(QStringLiteral("cannot create ") + folder, errno);
    return std::nullopt;
  }
  // A shared temporary folder: trust only a real folder of our own that
  // nobody else may write into.
  struct stat st {};
  // lstat does not follow a link, so a link to a folder fails too. Any group or other permission
  // bit is refused: mode 0700 passes and 0755 does not.
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    if (error) *error = folder + QStringLiteral(" is not a private folder of this user");
    return std::nullopt;
  }
  return folder;
}

// The folder is taken by value because the coroutine can outlive the caller's string. The result
// counts files really deleted, not those found.
QCoro::Task<int> deleteSharedStatements(QString folder) {
  auto cleaning = fileWork<CleanResult>([folder] { return cleanFolder(folder); });
  const CleanResult r = co_await std::move(cleaning);
  for (const QString& line : r.logLines) logLine(line);
  co_return r.deleted;
}

QCoro::Task<void> clearSharedStatements() {
  // Finding (or making) the folder is file work too.
  struct Cleared {
    std::optional<CleanResult> result;  // none: no folder to clear
    QString error;
  };
  auto clearing = fileWork<Cleared>([] {
    Cleared c;
    if (const std::optional<QString> folder = statementTempDirectory(&c.error)) c.result = cleanFolder(*folder);
    return c;
  });
  const Cleared c = co_await std::move(clearing);
  if (!c.result) {
    logLine(QStringLiteral("statements: no temporary folder to clear: ") + c.error);
    co_return;
  }
  for (const QString& line : c.result->logLines) logLine(line);
}

// The file is written with owner-only access, wherever the user chose to put it.
QCoro::Task<void> writeStatementFile(QString path, QByteArray bytes) {
  auto writing = replaceFile(std::move(path), std::move(bytes), FileAccess::ownerOnly);
  co_await std::move(writing);
}

// Without a panel the Qt one is used, so deliver can rely on having one.
PlatformStatementSink::PlatformStatementSink(std::shared_ptr<SavePanel> panel)
    : _panel(panel ? std::move(panel) : std::make_shared<QtSavePanel>()) {}

SaveFileType PlatformStatementSink::htmlType() {
  return {QStringLiteral("HTML"), {QStringLiteral("text/html")}, {QStringLiteral("public.html")}, {QStringLiteral("html")}};
}

QCoro::Task<ExportDelivery> PlatformStatementSink::deliver(QByteArray bytes, QString suggestedName) {
  // Kept alive for the panel's whole wait even if the sink goes away.
  std::shared_ptr<SavePanel> panel = _panel;
  auto choosing = panel->choosePath(suggestedName, htmlType());
  const std::optional<QString> path = co_await std::move(choosing);
  // No path means nothing was chosen: nothing is written and a default ExportDelivery is returned.
  if (!path) co_return ExportDelivery{};
  auto write = writeStatementFile(*path, bytes);
  co_await std::move(write);
  // Reports the name the user settled on, which may differ from the suggested one, without its
  // folder.
  co_return ExportDelivery{ExportOutcome::saved, QFileInfo(*path).fileName()};
}

}  // namespace qk
