#pragma once

#include <QObject>

class QWidget;

namespace qk {

// Marks the window body under the shell's own banner row, which already
// shows the connection banner. Attached to its host widget.
class WindowBannerScope : public QObject {
  Q_OBJECT
 public:
  explicit WindowBannerScope(QWidget* host);

  // True when `place` is the host of a scope or lies below one. A pure
  // lookup up the parent chain.
  static bool covers(const QWidget* place);
};

}  // namespace qk
