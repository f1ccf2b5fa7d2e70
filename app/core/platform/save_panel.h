#pragma once

// The system save panel: a suggested file name and one accepted file type
// in, the chosen path out (none when the user cancels). The program writes
// the file itself.

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qk {

struct SaveFileType {
  QString label;              // "CSV"
  QStringList mimeTypes;      // "text/csv"
  QStringList typeIds;        // uniform type identifiers, for platforms that use them
  QStringList extensions;     // without the dot: "csv"
};

class SavePanel {
 public:
  virtual ~SavePanel() = default;
  virtual QCoro::Task<std::optional<QString>> choosePath(QString suggestedName, SaveFileType type) = 0;
};

// The folder the save panel opens in: the user's documents folder.
QString savePanelFolder();

// QFileDialog in save mode over the active window, opened without a nested
// event loop, starting in the user's documents folder.
class QtSavePanel final : public SavePanel {
 public:
  QCoro::Task<std::optional<QString>> choosePath(QString suggestedName, SaveFileType type) override;
};

}  // namespace qk
