#pragma once

// The bar of drawing tools a chart tile shows under its toolbar: the eleven
// tools, undo, delete, show or hide all, and close. It keeps no state: it is
// rebuilt from the chart's tools state.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "chart/chart_tools_state.h"
#include "chart/tile/drawing_glyphs.h"

class QScrollArea;

namespace qk {

// The tile's drawing operations the strip calls.
struct DrawingStripActions {
  std::function<void(const QString& tool, const std::optional<QString>& text)> draw;
  std::function<void()> cancelDrawing;
  std::function<void(const QString& id)> removeDrawing;
  std::function<void(bool)> setDrawingsHidden;
  std::function<void()> undoDrawing;
  std::function<void()> hideDrawingStrip;
  // The text prompt; none: askDrawingText.
  std::function<void(QWidget* context, std::function<void(std::optional<QString>)>)> askText;
};

// Asks for a drawing's text in a dialog; `done` gets the trimmed text, or
// none when dismissed, cancelled or blank.
void askDrawingText(QWidget* context, const std::optional<QString>& initial, bool save,
                    std::function<void(std::optional<QString>)> done);

// Fades over the ends of a sideways-scrolling row while more lies beyond.
class EdgeFades : public QWidget {
  Q_OBJECT
 public:
  EdgeFades(QScrollArea* row, QWidget* parent = nullptr);
  bool startShown() const { return _start; }
  bool endShown() const { return _end; }
  QScrollArea* row() const { return _row; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void recompute();
  QScrollArea* _row;
  QWidget* _startFade;
  QWidget* _endFade;
  bool _start = false, _end = false;
};

class DrawingStripButton : public QAbstractButton {
  Q_OBJECT
 public:
  DrawingStripButton(const QString& tip, std::function<void()> action, bool selected, bool muted, bool touch,
                     QWidget* parent = nullptr);
  void setGlyph(DrawingGlyphKind kind) { _glyph = kind; }
  void setTool(const QString& name) { _tool = name; }
  void setCloseIcon() { _close = true; }
  bool selected() const { return _selected; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<DrawingGlyphKind> _glyph;
  QString _tool;
  bool _close = false;
  bool _selected, _muted, _touch;
};

class DrawingStrip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kNormalFrom = 560;
  static QString toolKey(const QString& tool) { return QStringLiteral("chart-drawing-tool-") + tool; }

  DrawingStrip(ChartToolsState state, DrawingStripActions actions, QWidget* parent = nullptr);
  void setState(ChartToolsState state);
  bool touch() const { return _touch; }
  EdgeFades* fades() const { return _fades; }
  QSize sizeHint() const override { return {kNormalFrom, 44}; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  void onTool(const QString& tool);
  ChartToolsState _state;
  DrawingStripActions _actions;
  bool _touch = false;
  EdgeFades* _fades = nullptr;
};

}  // namespace qk
