#pragma once

// The toolbox's fit measurement: the list of a toolbox tab reports the
// height around it and the height of every row, so the toolbox divider can
// offer the height at which all rows show without scrolling.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QWidget>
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
  void clear();
  void dispose() { _disposed = true; }

  std::optional<double> chrome() const { return _chrome; }
  int count() const { return _count; }

 signals:
  void changed();

 private:
  void _notify() {
    if (!_disposed) emit changed();
  }

  bool _disposed = false;
  std::optional<double> _chrome;
  int _count = 0;
  QMap<int, double> _heights;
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

// Wraps the list of a toolbox tab.
class FitList : public QWidget {
  Q_OBJECT
 public:
  explicit FitList(QWidget* child, QWidget* parent = nullptr);
  ~FitList() override;
  QWidget* child() const { return _child; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void _report();
  QWidget* _child;
  QPointer<ToolboxFitSink> _reportedTo;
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

 private:
  void _report();
  int _index;
  int _count;
  QWidget* _child;
};

}  // namespace qk
