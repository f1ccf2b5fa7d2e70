#pragma once

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

namespace qk {

// Tracks the toolkit's focus-highlight mode: keyboard and mouse input keep the
// traditional mode (focus rings shown), touch input switches it off.
class QkFocusHighlight : public QObject {
  Q_OBJECT
 public:
  static QkFocusHighlight& instance();
  bool traditional() const { return _traditional; }
  void setTraditional(bool on);

 signals:
  void modeChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QkFocusHighlight();
  bool _traditional = true;
};

// The 2 px keyboard focus ring around a control. Painted by a small widget
// that sits just above its target among the target's siblings, so the ring
// can lie outside the target without changing the target's size.
class QkFocusRing : public QWidget {
  Q_OBJECT
 public:
  QkFocusRing(QWidget* target, double radius, double gap);

  void setRingVisible(bool visible);
  bool ringVisible() const { return _visible; }
  void setRadius(double radius);
  void setGap(double gap);
  double radius() const { return _radius; }
  double gap() const { return _gap; }
  // Rings a part of the target (target coordinates) instead of all of it.
  void setTargetRect(std::optional<QRectF> rect);

  // Centre line of the ring around a child box, and its corner radius.
  static QRectF ringRect(const QRectF& child, double gap);
  static double ringRadius(double radius, double gap);
  static void paintRing(QPainter& p, const QRectF& child, double radius, double gap,
                        const QColor& color);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  QRectF childRectInTarget() const;
  QWidget* roomyHost(const QRect& inTarget) const;
  // Hosts the ring in `host`, following the widgets between it and the target.
  void follow(QWidget* host);

  QPointer<QWidget> _target;
  QList<QPointer<QWidget>> _between;
  double _radius;
  double _gap;
  bool _visible = false;
  std::optional<QRectF> _targetRect;
  QRectF _childInSelf;
};

}  // namespace qk
