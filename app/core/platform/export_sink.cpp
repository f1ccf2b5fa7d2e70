/*
 * Asks the save panel for a path, then has replaceFile() write the bytes on the file worker. A
 * failed write leaves deliver() as an exception, so `saved` is answered only once the file is in
 * place.
 */
#include "core/platform/export_sink.h"

#include <QFileInfo>

#include "core/platform/file_worker.h"

namespace qk {

QByteArray statementBytes(const QString& text) { return text.toUtf8(); }

PlatformExportSink::PlatformExportSink(SaveFileType type, std::shared_ptr<SavePanel> panel)
    : _type(std::move(type)), _panel(panel ? std::move(panel) : std::make_shared<QtSavePanel>()) {}

SaveFileType PlatformExportSink::csvType() {
  return {QStringLiteral("CSV"),
          {QStringLiteral("text/csv")},
          {QStringLiteral("public.comma-separated-values-text")},
          {QStringLiteral("csv")}};
}

QCoro::Task<ExportDelivery> PlatformExportSink::deliver(QByteArray bytes, QString suggestedName) {
  // Kept alive for the panel's whole wait even if the sink goes away.
  std::shared_ptr<SavePanel> panel = _panel;
  auto choosing = panel->choosePath(suggestedName, _type);
  const std::optional<QString> path = co_await std::move(choosing);
  // No path means nothing is written; a default delivery already says `cancelled` with an empty
  // name.
  if (!path) co_return ExportDelivery{};
  auto writing = replaceFile(*path, std::move(bytes), FileAccess::usual);
  co_await std::move(writing);
  co_return ExportDelivery{ExportOutcome::saved, QFileInfo(*path).fileName()};
}

}  // namespace qk
