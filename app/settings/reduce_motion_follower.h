#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

namespace qk {

class SettingsController;

// Shows `child` unchanged and tells the settings controller the platform's
// reduce-motion flag, a moment after each change of it (the first reading
// always counts).
class ReduceMotionFollower : public QWidget {
  Q_OBJECT
 public:
  ReduceMotionFollower(SettingsController& controller, QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return _child; }

 private:
  void read();

  QPointer<SettingsController> _controller;
  QPointer<QWidget> _child;
  std::optional<bool> _last;
};

}  // namespace qk
