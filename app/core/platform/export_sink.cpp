#include "core/platform/export_sink.h"

#include <QSaveFile>
#include <stdexcept>

namespace qk {

QByteArray statementBytes(const QString& text) { return text.toUtf8(); }

void writeFileReplacing(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // QSaveFile writes beside the target and renames on commit.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
  if (file.write(bytes) != bytes.size()) {
    const std::string why = file.errorString().toStdString();
    file.cancelWriting();
    throw std::runtime_error(why);
  }
  if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
}

PlatformExportSink::PlatformExportSink(SaveFileType type, std::shared_ptr<SavePanel> panel)
    : _type(std::move(type)), _panel(panel ? std::move(panel) : std::make_shared<QtSavePanel>()) {}

SaveFileType PlatformExportSink::csvType() {
  return {QStringLiteral("CSV"),
          {QStringLiteral("text/csv")},
          {QStringLiteral("public.comma-separated-values-text")},
          {QStringLiteral("csv")}};
}

QCoro::Task<ExportOutcome> PlatformExportSink::deliver(QByteArray bytes, QString suggestedName) {
  // Kept alive for the panel's whole wait even if the sink goes away.
  std::shared_ptr<SavePanel> panel = _panel;
  auto choosing = panel->choosePath(suggestedName, _type);
  const std::optional<QString> path = co_await std::move(choosing);
  if (!path) co_return ExportOutcome::cancelled;
  writeFileReplacing(*path, bytes);
  co_return ExportOutcome::saved;
}

}  // namespace qk
