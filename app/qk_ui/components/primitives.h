#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <cmath>
#include <vector>

namespace qk {

// Lays its children out in a row that shares the full width offered: every
// child gets an equal share unless its natural width is larger, in which
// case it keeps its natural width and the rest share what is left.
class QkShareRow : public QWidget {
  Q_OBJECT
 public:
  explicit QkShareRow(double gap = 8, QWidget* parent = nullptr);
  void addChild(QWidget* child);
  QList<QWidget*> shareChildren() const;
  double gap() const { return _gap; }
  void setGap(double gap);

  // The width of each child for a row `width` wide: the share rule.
  static std::vector<double> widths(double width, double gap, const std::vector<double>& natural);
  // The x of each child, given the widths.
  static std::vector<double> offsets(const std::vector<double>& widths, double gap);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  void relayout();
  double _gap;
  QList<QPointer<QWidget>> _children;
};

// Children flowing in lines: `gap` between children, `runGap` between lines,
// children centred vertically within their line.
class QkFlowBox : public QWidget {
  Q_OBJECT
 public:
  QkFlowBox(double gap, double runGap, QWidget* parent = nullptr);
  void addChild(QWidget* child);
  // The flow's children, in this order: a widget already in the flow is
  // kept (moved, never recreated, so its focus stays); one left out is hidden.
  void setChildren(const QList<QWidget*>& children);
  QList<QWidget*> flowChildren() const;
  int childCount() const { return int(_children.size()); }

  // Width on one line (natural), and the height when flowing in `width`.
  double naturalWidth() const;
  double minimumWidth() const;
  double heightFor(double width) const;
  int lineCountFor(double width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return int(std::ceil(heightFor(w))); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  struct Placed {
    QWidget* w;
    QRectF r;
    int line;
  };
  std::vector<Placed> place(double width, double* height) const;
  double _gap, _runGap;
  QList<QPointer<QWidget>> _children;
};

}  // namespace qk
