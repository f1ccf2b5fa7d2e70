#pragma once

#include <QString>

namespace qk {

// The application support directory: where the database files and the
// program's own marker files live. QStandardPaths::AppDataLocation unless a
// folder was set (tests point it at a temporary folder).
QString appSupportDirectory();
// Sets the folder appSupportDirectory() gives; an empty path restores the
// platform's. UI thread only.
void setAppSupportDirectory(const QString& path);

}  // namespace qk
