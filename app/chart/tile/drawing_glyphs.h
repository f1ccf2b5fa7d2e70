#pragma once

// The drawing tools' own painted symbols, on a 24-unit design grid.

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace qk {

enum class DrawingGlyphKind { undo, trash, eye, eyeOff, lock, dots, check };

// Paints `kind` into the square `box` in `color`.
void paintDrawingGlyph(QPainter& p, const QRectF& box, DrawingGlyphKind kind, const QColor& color,
                       double strokeWidth = 1.5);
// Paints the icon of a drawing tool; any unknown name is a plain rising line.
void paintDrawingIcon(QPainter& p, const QRectF& box, const QString& toolName, const QColor& color);

// The tools in catalogue order, and the strip's four groups of them.
const QStringList& drawingTools();
const QList<QStringList>& drawingToolGroups();

// A 1 x 24 px line in the divider colour with `space` px on each side.
QWidget* drawingDivider(QWidget* parent, int space);

// A glyph as a widget; without a colour it takes its parent's foreground.
class DrawingGlyph : public QWidget {
  Q_OBJECT
 public:
  DrawingGlyph(DrawingGlyphKind kind, double size, std::optional<QColor> color = {}, double strokeWidth = 1.5,
               QWidget* parent = nullptr);
  DrawingGlyphKind kind() const { return _kind; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  DrawingGlyphKind _kind;
  std::optional<QColor> _color;
  double _stroke;
};

class DrawingIcon : public QWidget {
  Q_OBJECT
 public:
  explicit DrawingIcon(const QString& toolName, double size = 20, QWidget* parent = nullptr);
  const QString& toolName() const { return _name; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _name;
};

}  // namespace qk
