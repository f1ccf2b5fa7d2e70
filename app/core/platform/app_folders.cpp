/*
 * Answers where the support folder is: a non-empty override kept in one function-local static
 * wins, otherwise QStandardPaths is asked on each call.
 */
#include "core/platform/app_folders.h"

#include <QStandardPaths>

namespace qk {

namespace {
QString& overridden() {
  static QString path;
  return path;
}
}  // namespace

QString appSupportDirectory() {
  if (!overridden().isEmpty()) return overridden();
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void setAppSupportDirectory(const QString& path) { overridden() = path; }

}  // namespace qk
