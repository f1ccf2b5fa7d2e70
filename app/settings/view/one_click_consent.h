#pragma once

// The consent asked before one-click trading is first switched on.

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "qk_ui/components/qk_pressable.h"

namespace qk {

class QkFocusRing;

// Shows the consent dialog above the window of `context`; true only when it
// was closed by "Turn on one click" (Cancel, Escape and a click outside give
// false).
QCoro::Task<bool> showOneClickConsent(QWidget* context);

// The dialog's panel.
class OneClickConsentDialog : public QWidget {
  Q_OBJECT
 public:
  explicit OneClickConsentDialog(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The consent's "Cancel": takes the keyboard focus as soon as it shows, so
// Enter or Space at that moment cancels.
class StrongButton : public QkPressable {
  Q_OBJECT
 public:
  StrongButton(const QString& label, std::function<void()> action, double height = 32,
               double textSize = 13, QWidget* parent = nullptr);
  QkFocusRing* ring() const { return _ring; }
  QSize sizeHint() const override;

 protected:
  void onTap() override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  std::function<void()> _action;
  double _height;
  double _textSize;
  QkFocusRing* _ring;
};

}  // namespace qk
