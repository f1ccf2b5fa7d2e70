#pragma once

// A vertical list that builds only the items in view (plus a margin) and
// drops them again once scrolled away, so a history of tens of thousands of
// rows costs what the screen shows. Items may be wider than the viewport
// (tables): the content then scrolls sideways under a pinned header.

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <functional>
#include <vector>

namespace qk {

class FitWatch;

class HistoryLazyList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using HeightOf = std::function<int(int index, int width)>;
  using Build = std::function<QWidget*(int index, QWidget* parent)>;

  explicit HistoryLazyList(QWidget* parent = nullptr);

  // A new item source; built items are dropped. Widgets marked with
  // keepItem() are hidden instead of deleted.
  void setSource(int count, HeightOf heightOf, Build build);
  // New callbacks for the same items; built items stay.
  void setCallbacks(HeightOf heightOf, Build build) {
    _heightOf = std::move(heightOf);
    _build = std::move(build);
  }
  // More items at the end (or fewer); items already built stay.
  void setCount(int count);
  int count() const { return _count; }
  // The narrowest the content may be; wider than the viewport scrolls sideways.
  void setContentMinWidth(int width);
  int contentWidth() const;
  // A header above the items that follows the sideways scroll.
  void setHeader(QWidget* header, int height);

  // The built widget of an item, or null.
  QWidget* itemWidget(int index) const;
  int itemTop(int index) const;
  int offset() const;
  int maxExtent() const;
  void jumpTo(int offset);
  // Scrolls so that the item's top sits at `alignment` of the viewport.
  void showItem(int index, double alignment);
  // Builds one item again (its content changed).
  void rebuildItem(int index);
  // Rebuilds the items in view (the texts changed).
  void rebuildVisible();
  static void keepItem(QWidget* w);

 signals:
  void scrolled();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* e) override;

 private:
  void _relayout();
  void _measure();
  void _place();
  void _drop(int index);

  int _count = 0;
  HeightOf _heightOf;
  Build _build;
  int _minWidth = 0;
  QPointer<QWidget> _header;
  int _headerHeight = 0;
  std::vector<int> _tops;  // _count + 1 entries
  int _measuredWidth = -1;
  int _measuredCount = -1;
  QHash<int, QWidget*> _built;
  bool _placing = false;
  FitWatch* _fit = nullptr;
};

}  // namespace qk
