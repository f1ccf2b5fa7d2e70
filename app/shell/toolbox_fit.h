#pragma once

// The toolbox's fit measurement: the list of a toolbox tab reports the
// height around it and the height of every row, so the toolbox divider can
// offer the height at which all rows show without scrolling.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace qk {

enum class ToolboxTab { trade, history, alerts, journal };
QString toolboxTabName(ToolboxTab tab);

class ToolboxFitSink : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  std::optional<double> fit() const;
  void setChrome(double height);
  void setItem(int index, int count, double height);
  // The whole report of a list at once: one notification at most, however
  // many rows it holds.
  void setAll(double chrome, const QList<double>& heights);
  void clear();
  void dispose() { _disposed = true; }

  std::optional<double> chrome() const { return _chrome; }
  int count() const { return _count; }

 signals:
  void changed();

 private:
  void _notify() {
    _sum.reset();
    if (!_disposed) emit changed();
  }

  bool _disposed = false;
  std::optional<double> _chrome;
  int _count = 0;
  // By row; NaN where a row has not reported. A whole-list report shares
  // the list it was given.
  QList<double> _heights;
  // The rows' total (none while one is missing), worked out once per
  // change: the shell asks on every layout.
  mutable std::optional<std::optional<double>> _sum;
};

// Hands a toolbox tab's content its sink and the toolbox panel's full shown
// height. Attached to its host widget.
class ToolboxFitScope : public QObject {
  Q_OBJECT
 public:
  ToolboxFitScope(QWidget* host, ToolboxFitSink* sink, double height);
  void update(ToolboxFitSink* sink, double height);
  ToolboxFitSink* sink() const { return _sink; }
  double height() const { return _height; }
  static ToolboxFitScope* maybeOf(const QWidget* place);

 signals:
  void changed();

 private:
  QPointer<ToolboxFitSink> _sink;
  double _height;
};

// What a list that paints its rows itself (no FitItem per row) reports:
// the height inside the list above the rows (a header that scrolls with
// them) and each row's height.
struct FitRows {
  double lead = 0;
  QList<double> heights;
};

// Follows a toolbox list's layout and reports its fit to the scope above it:
// after every resize, and again when the list shows (also at the same size,
// since hiding it cleared the sink). Painted lists give their rows here.
class FitWatch : public QObject {
  Q_OBJECT
 public:
  using Rows = std::function<FitRows()>;
  explicit FitWatch(QWidget* list, Rows rows = {});
  ~FitWatch() override;
  // The rows changed: report again.
  void report();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _list;
  Rows _rows;
  QPointer<ToolboxFitSink> _reportedTo;
};

// Wraps the list of a toolbox tab.
class FitList : public QWidget {
  Q_OBJECT
 public:
  explicit FitList(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return _child; }

 private:
  QWidget* _child;
};

// Wraps one row of a toolbox list.
class FitItem : public QWidget {
  Q_OBJECT
 public:
  FitItem(int index, int count, QWidget* child, QWidget* parent = nullptr);
  void setIndex(int index, int count);
  QWidget* child() const { return _child; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void _report();
  int _index;
  int _count;
  QWidget* _child;
};

}  // namespace qk
