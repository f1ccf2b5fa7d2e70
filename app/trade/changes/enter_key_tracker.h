#pragma once

// Whether Enter or numpad Enter is held down right now. Qt cannot be asked
// about a key's state, so one application-wide filter follows every press
// and release; it must be installed before the first key of the run.

#include <QObject>

namespace qk {

class EnterKeyTracker : public QObject {
  Q_OBJECT
 public:
  // Installs the one tracker on the application (once) and returns it.
  static EnterKeyTracker& install();
  static bool enterDown();

 signals:
  // An Enter or numpad Enter came up, wherever the focus was.
  void enterReleased();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
  bool _return = false;
  bool _enter = false;
};

}  // namespace qk
