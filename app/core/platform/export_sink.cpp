#include "core/platform/export_sink.h"

#include <QFuture>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <optional>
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
  // The file is written on a worker, so the window goes on while a large
  // export reaches the disk; a failure comes back here as its reason.
  auto promise = std::make_shared<QPromise<std::optional<std::string>>>();
  QFuture<std::optional<std::string>> written = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, target = *path, bytes = std::move(bytes)] {
    std::optional<std::string> failure;
    try {
      writeFileReplacing(target, bytes);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    promise->addResult(failure);
    promise->finish();
  });
  const std::optional<std::string> failure = co_await written;
  if (failure) throw std::runtime_error(*failure);
  co_return ExportOutcome::saved;
}

}  // namespace qk
