#pragma once

#include <QLinearGradient>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QScrollBar;
class QGraphicsOpacityEffect;

namespace qk {

// The always-visible thin scroll bar of the kit: 4 px thumb, radius 2,
// 2 px from the side, textSecondary at 55 %.
class QkScrollThumb : public QWidget {
  Q_OBJECT
 public:
  QkScrollThumb(Qt::Orientation axis, QScrollBar* bar, QWidget* parent);
  // The thumb's rectangle in this widget's coordinates (empty when nothing scrolls).
  QRectF thumbRect() const;
  // Where the thumb widget goes over a scrolling area: the band along its side.
  static QRect stripFor(Qt::Orientation axis, const QRect& area);
  static constexpr double kThickness = 4;
  static constexpr double kMargin = 2;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void syncMask();
  Qt::Orientation _axis;
  QPointer<QScrollBar> _bar;
  std::optional<double> _dragFrom;
  int _valueFrom = 0;
};

// Wraps a scrolling area: fades the content out over 28 px towards an edge
// beyond which more content lies, shows a thin always-visible scroll bar,
// and marks each faded edge with an empty widget named keyName + "-fade-start"
// or keyName + "-fade-end".
class QkScrollEdgeFades : public QWidget {
  Q_OBJECT
 public:
  // Builds the scrolling child; it must scroll with the given area.
  using Builder = std::function<QWidget*(QWidget* place, QScrollArea* controller)>;

  QkScrollEdgeFades(Qt::Orientation axis, const QString& keyName, QWidget* parent = nullptr);
  // Puts the child built by `builder` in the scroll area.
  void build(const Builder& builder);
  // Shorthand: `content` becomes the scroll area's widget.
  void setContent(QWidget* content);

  QScrollArea* controller() const { return _area; }
  Qt::Orientation axis() const { return _axis; }
  const QString& keyName() const { return _keyName; }
  bool startFadeShown() const { return _start; }
  bool endFadeShown() const { return _end; }
  QWidget* startMarker() const { return _startMarker; }
  QWidget* endMarker() const { return _endMarker; }
  QkScrollThumb* thumb() const { return _thumb; }

  // 28 / extent, kept within 0..0.5; 0 for an empty extent.
  static double fadeFraction(double extent);
  // The opacity mask along the axis for the current flags and size.
  QLinearGradient maskGradient() const;
  static constexpr double kFade = 28;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollBar* bar() const;
  void follow();
  void applyMask();
  void layoutOverlays();

  Qt::Orientation _axis;
  QString _keyName;
  QScrollArea* _area = nullptr;
  QGraphicsOpacityEffect* _effect = nullptr;
  QkScrollThumb* _thumb = nullptr;
  QWidget* _startMarker = nullptr;
  QWidget* _endMarker = nullptr;
  bool _start = false;
  bool _end = false;
};

// Tells its owner the size its child took after layout, once per change,
// after the current frame (and only while it is still shown).
class SizeReporter : public QWidget {
  Q_OBJECT
 public:
  using OnSize = std::function<void(QSizeF)>;
  explicit SizeReporter(OnSize onSize, QWidget* parent = nullptr);

  void setChild(QWidget* child);
  QWidget* child() const { return _child; }
  // Replaces the action; does not report again by itself.
  void setOnSize(OnSize onSize) { _onSize = std::move(onSize); }
  std::optional<QSizeF> lastSize() const { return _last; }
  int reports() const { return _reports; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void laidOut();
  OnSize _onSize;
  QPointer<QWidget> _child;
  std::optional<QSizeF> _last;
  int _reports = 0;
  bool _queued = false;
};

}  // namespace qk
