#include "core/platform/save_panel.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>

namespace qk {

QCoro::Task<std::optional<QString>> QtSavePanel::choosePath(QString suggestedName, SaveFileType type) {
  auto* dialog = new QFileDialog(QApplication::activeWindow());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  QStringList patterns;
  for (const QString& e : type.extensions) patterns << QStringLiteral("*.") + e;
  dialog->setNameFilter(type.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
  if (!type.extensions.isEmpty()) dialog->setDefaultSuffix(type.extensions.constFirst());
  dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  dialog->selectFile(suggestedName);
  QPointer<QFileDialog> guard(dialog);
  dialog->open();
  const int result = co_await qCoro(dialog, &QFileDialog::finished);
  if (!guard || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
  co_return dialog->selectedFiles().constFirst();
}

}  // namespace qk
