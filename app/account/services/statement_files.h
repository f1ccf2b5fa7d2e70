#pragma once

// Statement files: the suggested name, the sink a statement is handed to,
// and the clean-up of copies left in the terminal's temporary folder.

#include <QByteArray>
#include <QString>
#include <optional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "core/platform/export_sink.h"
#include "core/platform/save_panel.h"

namespace qk {

// "statement-" + period + ".html": the month for a monthly statement, the
// day when start equals end, else start "_" end; other characters than
// ASCII letters, digits, "_" and "-" become "-".
QString statementFileName(const QString& periodKind, const QString& periodStart, const QString& periodEnd);

// True for the names statementFileName makes: only those are cleaned up.
bool isStatementFileName(const QString& name);

// Hands the bytes over under the suggested name; a write error is thrown.
using StatementSink = ExportSink;

// The save panel for an HTML file, then the file written owner-only
// (writeStatementFile) at the chosen path. Never answers `shared`.
class PlatformStatementSink final : public StatementSink {
 public:
  // None: the platform's own panel.
  explicit PlatformStatementSink(std::shared_ptr<SavePanel> panel = nullptr);
  QCoro::Task<ExportDelivery> deliver(QByteArray bytes, QString suggestedName) override;

  // "HTML", text/html, public.html, html.
  static SaveFileType htmlType();

 private:
  std::shared_ptr<SavePanel> _panel;
};

// The terminal's own folder for shared statement copies under the
// platform's temporary folder, made owner-only (0700) when missing. None,
// with `error` set, when it cannot be had or is not ours (a link, another
// owner, open to others). Blocking: the file worker's form.
std::optional<QString> statementTempDirectory(QString* error = nullptr);

// Deletes the regular files in `folder` named as statementFileName makes
// them; links and folders are neither followed nor deleted. Gives the
// number deleted; runs on the file worker; never fails (problems are logged).
QCoro::Task<int> deleteSharedStatements(QString folder);

// deleteSharedStatements on statementTempDirectory, both on the file
// worker. Never fails.
QCoro::Task<void> clearSharedStatements();

// Writes the bytes to `path` owner-only (0600) through a temporary file and
// a rename, on the file worker; throws std::runtime_error on failure.
QCoro::Task<void> writeStatementFile(QString path, QByteArray bytes);

}  // namespace qk
