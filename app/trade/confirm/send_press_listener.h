#pragma once

// The raw press-and-release detector under send buttons: reports a pointer
// going down, moving, going up and being cancelled, and cancels a press
// whose pointer strays beyond the slop, so that a send happens only on a
// clean release.

#include <QPointF>
#include <QWidget>
#include <functional>
#include <map>

namespace qk {

enum class PressPointerKind { mouse, touch, stylus, trackpad };

struct PressEvent {
  int pointer = 0;
  PressPointerKind kind = PressPointerKind::mouse;
  QPointF position;  // global
  Qt::MouseButtons buttons = Qt::LeftButton;
  int64_t timeMs = 0;
  QPointF local;  // in the listener, as the pointer met it
};

class SendPressListener : public QWidget {
  Q_OBJECT
 public:
  using Handler = std::function<void(const PressEvent&)>;
  static constexpr double kDefaultSlop = 18;

  // `child` is the button face; the listener takes the pointer events of
  // its whole area.
  SendPressListener(QWidget* child, Handler onDown, Handler onUp, Handler onMove = {}, Handler onCancel = {},
                    QWidget* parent = nullptr);

  QWidget* child() const { return _child; }
  // The slop for a pointer of `kind`: inside a sheet at most 1 for a mouse
  // and 18 for every other kind.
  double slopFor(PressPointerKind kind) const;
  bool inSheet() const { return _inSheet; }
  int tracked() const { return int(_tracked.size()); }
  // Used when the device's gesture settings give none.
  void setDeviceSlop(double slop) { _deviceSlop = slop; }

  void down(const PressEvent& e);
  void move(const PressEvent& e);
  void up(const PressEvent& e);
  void cancel(const PressEvent& e);

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool event(QEvent*) override;

 private:
  void _readSettings();

  QWidget* _child;
  Handler _onDown, _onUp, _onMove, _onCancel;
  std::map<int, QPointF> _tracked;
  double _slop = kDefaultSlop;
  double _deviceSlop = 0;
  bool _inSheet = false;
};

}  // namespace qk
