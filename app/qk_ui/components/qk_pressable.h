#pragma once

#include <QWidget>

#include "qk_ui/components/qk_lifetime.h"

namespace qk {

// Shared template of the kit's pressable widgets: hover and press flags, a
// tap (press and release inside) handed to onTap() when canTap() allows it.
class QkPressable : public QWidget {
  Q_OBJECT
 public:
  explicit QkPressable(QWidget* parent = nullptr);
  bool isHovered() const { return _hovered; }
  bool isPressedDown() const { return _pressed; }

 signals:
  void tapped();

 protected:
  virtual bool canTap() const { return true; }
  virtual void onTap() = 0;
  // The area that takes taps, in widget coordinates (all of it by default).
  virtual bool hitTest(const QPoint& pos) const { return rect().contains(pos); }
  // Runs the tap if allowed; used by mouse and keyboard activation.
  void activate();

  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  bool _hovered = false;
  bool _pressed = false;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
