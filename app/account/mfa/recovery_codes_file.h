#pragma once

// The text file of recovery codes: its name, its contents and how it is
// written.

#include <QDate>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace qk {

// "recovery-codes-2025-03-07.txt" for 7 March 2025.
QString recoveryCodesFileName(const QDate& localDate);

// The header, an empty line, then one code per line; every line ends in a
// line feed.
QString recoveryCodesFileText(const QString& header, const QStringList& codes);

// Where the file goes: the downloads folder, else the documents folder.
struct CodesFolders {
  QString downloads;  // empty: the platform has none
  QString documents;

  // The platform's folders.
  static CodesFolders platform();
};

// Writes `text` as UTF-8 to the chosen folder + "/" + `fileName`, replacing a
// file of that name, and gives the full path once the data is on disk. The
// file is readable by its owner only (0600): written to a temporary file
// beside it, flushed, then renamed over the old one, so a failure leaves the
// earlier file as it was. Runs on a background thread; errors reach the
// caller as std::runtime_error.
QCoro::Task<QString> saveCodesFileTo(CodesFolders folders, QString fileName, QString text);

// saveCodesFileTo with the platform's folders.
QCoro::Task<QString> saveCodesFile(QString fileName, QString text);

}  // namespace qk
