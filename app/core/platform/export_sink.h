#pragma once

// Handing exported bytes to the user: the outcome kinds, the bytes of an
// exported text, and the sink that asks the save panel for a path and
// writes the file there.

#include <QByteArray>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

#include "core/platform/save_panel.h"

namespace qk {

enum class ExportOutcome { saved, shared, cancelled };

// What a sink did with the bytes: the outcome and the name of the file it
// wrote or shared (the one the user chose in the save panel, which need not
// be the suggested one); empty when cancelled.
struct ExportDelivery {
  ExportOutcome outcome = ExportOutcome::cancelled;
  QString fileName;
};

// The text as UTF-8 without a byte-order mark.
QByteArray statementBytes(const QString& text);

class ExportSink {
 public:
  virtual ~ExportSink() = default;
  // Throws std::runtime_error when the file cannot be written.
  virtual QCoro::Task<ExportDelivery> deliver(QByteArray bytes, QString suggestedName) = 0;
};

// The save panel for one file type, then the file replaced there whole on
// the file worker. Never answers `shared`.
class PlatformExportSink final : public ExportSink {
 public:
  // None: the platform's own panel.
  explicit PlatformExportSink(SaveFileType type, std::shared_ptr<SavePanel> panel = nullptr);
  QCoro::Task<ExportDelivery> deliver(QByteArray bytes, QString suggestedName) override;

  // The type of the history's CSV files.
  static SaveFileType csvType();

 private:
  SaveFileType _type;
  std::shared_ptr<SavePanel> _panel;
};

}  // namespace qk
