#pragma once

// The draggable, keyboard-operable edge between two panels: turns drags and
// keys into PanelResize values for its owner, shows the snap tag beside the
// pointer, resets on a double click or Enter and toggles on Space.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/desktop_layout.h"

class QVariantAnimation;

namespace qk {

class Clock;

struct PanelDividerParams {
  Qt::Orientation axis = Qt::Vertical;  // vertical: a vertical line dragged sideways
  int direction = 1;
  double size = 0;
  bool closed = false;
  double collapsedSize = 0;
  PanelLimits limits;
  QString label;
  std::function<QString(double)> valueText;
  QString closedText;
  std::function<void(const PanelResize&)> onResize;
  std::function<void()> onReset;
  std::function<void()> onToggle;
  std::function<void()> onCommit;
};

// The label shown beside the pointer for a tag; empty for none.
QString panelTagText(const QWidget* place, PanelTag tag);

class PanelDivider : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kThickness = 6;
  static constexpr double kStep = 8;

  explicit PanelDivider(PanelDividerParams params, Clock* clock = nullptr, QWidget* parent = nullptr);
  ~PanelDivider() override;

  // The owner hands the current size, state and limits on every layout pass.
  void setParams(PanelDividerParams params);
  const PanelDividerParams& params() const { return _p; }

  bool isDragging() const { return _dragging; }
  bool isOutOfRange() const { return _outOfRange; }
  bool lineShown() const;
  double lineOpacity() const;
  QColor lineColor() const;
  PanelTag shownTag() const { return _tag; }
  // The tag label while a drag shows one.
  QWidget* tagLabel() const { return _tagLabel; }
  QString valueText() const;
  QString tooltipText() const;
  // The spoken value after a step of +1 or -1 (empty while closed).
  QString steppedValueText(int s) const;
  // An accessibility step: +1 or -1.
  void step(int s);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* e) override;

 private:
  void _press(const QPointF& global, bool primaryMouseOnly);
  void _move(const QPointF& global);
  void _release(const QPointF& global, bool isRelease);
  void _endDrag();
  void _setTag(const QPointF& global, PanelTag tag);
  void _placeTag();
  void _retranslate();

  PanelDividerParams _p;
  Clock* _clock;
  bool _hovered = false;
  bool _focused = false;
  bool _dragging = false;
  bool _cancelled = false;
  bool _outOfRange = false;
  bool _moved = false;
  std::optional<int64_t> _lastClickMs;
  QPointF _lastClickPos;
  QPointF _dragStart;
  double _startSize = 0;
  bool _startedClosed = false;
  std::optional<PanelResize> _lastResize;
  QPointer<QWidget> _tagLabel;
  QPointF _tagPos;
  PanelTag _tag = PanelTag::none;
  QVariantAnimation* _pulse = nullptr;
};

}  // namespace qk
