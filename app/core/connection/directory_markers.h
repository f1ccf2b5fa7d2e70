#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <qcoro/qcorotask.h>
#include <string>

namespace qk {

// A marker file could not be made, removed or listed. The message names
// the folder or file, never a stored value.
class MarkerFileError : public std::exception {
 public:
  explicit MarkerFileError(QString message);
  const QString& message() const { return _message; }
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _message;
  std::string _what;
};

// One empty marker file per stored sign-out, named by its 16-digit id, in
// the folder "pending_logouts" of the application support directory. The
// records are found through these files.
class DirectoryMarkers {
 public:
  using DirectoryProvider = std::function<QString()>;

  // The provider is asked on every call, so a folder set later applies.
  explicit DirectoryMarkers(DirectoryProvider supportDirectory = {});

  QString folder() const;

  // Creates the folder when missing, then the empty file (an existing file
  // stays as it is). Throws MarkerFileError.
  QCoro::Task<void> add(QString id) const;
  // Deletes the file when it exists. Throws MarkerFileError.
  QCoro::Task<void> remove(QString id) const;
  // Names of the plain files directly in the folder that are ids, in
  // listing order; empty when the folder does not exist. Throws
  // MarkerFileError.
  QCoro::Task<QStringList> list() const;

 private:
  DirectoryProvider _supportDirectory;
};

}  // namespace qk
