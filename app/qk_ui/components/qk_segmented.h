#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_pressable.h"

namespace qk {


struct QkSegment {
  QString label;
  QString fontFamily;  // empty: the interface font
};

// The segmented control: a rounded track of choices, the chosen one raised.
class QkSegmented : public QkPressable {
  Q_OBJECT
 public:
  explicit QkSegmented(const QList<QkSegment>& segments = {}, QWidget* parent = nullptr);
  ~QkSegmented() override;

  void setSegments(const QList<QkSegment>& segments);
  void setKeys(const QStringList& keys);
  // The identity key of segment i (empty when none), and the segment of a key.
  QString keyAt(int i) const { return i >= 0 && i < _keys.size() ? _keys[i] : QString(); }
  int indexOfKey(const QString& key) const { return int(_keys.indexOf(key)); }
  void setSelected(int index);
  int selected() const { return _selected; }
  void setOnChanged(std::function<void(int)> onChanged);
  void setMinTapHeight(std::optional<double> h);
  void setSegmentHeight(std::optional<double> h);
  void setCompact(bool compact);
  void setFill(bool fill);
  void setBoldSelected(bool bold);
  void setFocusedIndex(int index);  // -1: none
  void setSemanticLabel(const QString& label);
  int segmentCount() const { return int(_segments.size()); }
  QString segmentLabel(int i) const { return i >= 0 && i < _segments.size() ? _segments[i].label : QString(); }
  int focusedIndex() const { return _focusedIndex; }
  bool choosable() const { return bool(_onChanged); }
  // Chooses segment i as a tap on it does (assistive activation).
  void choose(int i);

  bool dense() const { return _compact && !_fill; }
  double segmentHeight() const;
  double textSize() const;
  // Extra tap margin above and below the track (0 when unwrapped).
  double tapExtra() const;
  // Segment rectangles in widget coordinates.
  QList<QRectF> segmentRects() const;
  // The segment under a point of this widget, tap clamping applied.
  int segmentAt(const QPointF& pos) const;
  // The widget that widens taps, when the control is wrapped.
  QWidget* expandedTapArea() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void onTap() override;
  bool hitTest(const QPoint& pos) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  bool event(QEvent* e) override;

 private:
  friend class QkSegmentedTapArea;
  double segmentPadding() const { return dense() ? 8 : 12; }
  double naturalSegmentWidth(int i) const;
  void changed();
  void syncTapArea();
  void tapAt(const QPointF& pos);

  QList<QkSegment> _segments;
  QStringList _keys;
  int _selected = 0;
  std::function<void(int)> _onChanged;
  std::optional<double> _minTapHeight;
  std::optional<double> _height;
  bool _compact = false;
  bool _fill = false;
  bool _boldSelected = false;
  int _focusedIndex = -1;
  int _pressedSegment = -1;
  QPointer<QkFocusRing> _ring;
  QPointer<QWidget> _tapArea;
};

}  // namespace qk
