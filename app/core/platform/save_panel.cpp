#include "core/platform/save_panel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>

#include "core/connection/async_limit.h"

namespace qk {

QString savePanelFolder() {
  // A folder that does not exist would leave the panel in the process's
  // working folder: the documents folder is made when missing, and the home
  // folder stands in when it cannot be.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir().mkpath(documents)) return documents;
  return QDir::homePath();
}

QCoro::Task<std::optional<QString>> QtSavePanel::choosePath(QString suggestedName, SaveFileType type) {
  // Not deleted on close: the dialog is gone before a queued resumption on
  // its own finished() would run, so the answer is taken here instead.
  auto* dialog = new QFileDialog(QApplication::activeWindow());
  // Qt's own panel, which takes the application palette of the theme in
  // force; a desktop's native panel would show the desktop's colours.
#ifndef Q_OS_MACOS
  dialog->setOption(QFileDialog::DontUseNativeDialog);
#endif
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  QStringList patterns;
  for (const QString& e : type.extensions) patterns << QStringLiteral("*.") + e;
  dialog->setNameFilter(type.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
  if (!type.extensions.isEmpty()) dialog->setDefaultSuffix(type.extensions.constFirst());
  dialog->setDirectory(savePanelFolder());
  dialog->selectFile(suggestedName);
  struct Answer {
    AsyncSignal done;
    std::optional<QString> path;
    bool told = false;
    void tell() {
      if (told) return;
      told = true;
      done.fire();
    }
  };
  auto answer = std::make_shared<Answer>();
  QObject::connect(dialog, &QDialog::finished, &answer->done, [answer, dialog](int result) {
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) answer->path = dialog->selectedFiles().constFirst();
    dialog->deleteLater();
    answer->tell();
  });
  // A dialog destroyed without finishing (its window closed) answers nothing.
  QObject::connect(dialog, &QObject::destroyed, &answer->done, [answer] { answer->tell(); });
  dialog->open();
  co_await qCoro(&answer->done, &AsyncSignal::fired);
  co_return answer->path;
}

}  // namespace qk
