#pragma once

#include <QByteArray>
#include <QString>

namespace qk {

// "what: <strerror(err)>".
QString errnoText(const QString& what, int err);

// Writes `bytes` to folder + "/" + fileName, readable by its owner only
// (0600): into a temporary file beside it, flushed, then renamed over any
// file of that name, so a failure leaves no half file and the earlier file
// as it was. Blocking: call it off the UI thread. Empty when written, else
// what went wrong.
QString writeOwnerOnlyFile(const QString& folder, const QString& fileName, const QByteArray& bytes);

}  // namespace qk
